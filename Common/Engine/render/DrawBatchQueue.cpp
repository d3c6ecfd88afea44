#include "Engine/render/DrawBatchQueue.h"

#include "Engine/render/Effect.h"
#include "Engine/render/Mesh.h"

namespace render {

DrawBatchQueue::DrawBatchQueue() = default;
DrawBatchQueue::~DrawBatchQueue() = default;

void DrawBatchQueue::Add(const MeshInterfacePtr& mesh, const geometry::DrawRange& range, EffectInstance& instance) {
  BasicEffectPtr effect = instance.GetEffect();
  if (!effect || !mesh) return;
  const int priority = effect->GetPriority();
  auto it = groups_.begin();
  for (; it != groups_.end(); ++it) {
    if (it->Effect == effect) break;
    if (it->Effect->GetPriority() > priority) {
      it = groups_.insert(it, Group{effect, {}});
      break;
    }
  }
  if (it == groups_.end()) it = groups_.insert(it, Group{effect, {}});
  it->Draws.push_back(Draw_{mesh, range, &instance});
}

void DrawBatchQueue::Draw() {
  for (Group& group : groups_) {
    const int passes = group.Effect->Begin();
    for (int pass = 0; pass < passes; ++pass) {
      group.Effect->BeginPass(pass);
      for (Draw_& draw : group.Draws) {
        draw.Mesh->Bind(draw.Range);
        draw.Instance->Apply();
        draw.Mesh->Draw(draw.Range);
      }
      group.Effect->EndPass();
    }
    group.Effect->End();
  }
}

void DrawBatchQueue::Clear() { groups_.clear(); }

std::size_t DrawBatchQueue::Count() const {
  std::size_t count = 0;
  for (const Group& group : groups_) count += group.Draws.size();
  return count;
}

}  // namespace render
