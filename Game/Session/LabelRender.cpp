/*
 * Gathers label quads into batches by texture name and draws one mesh for each batch that holds
 * any. A frame runs BeginFrame, then AddLabel for each label, then Render; without BeginFrame the
 * quads of the last frame would be drawn again. Batches and their meshes stay until Clear or
 * Reset.
 */
#include "Game/Session/LabelRender.h"

#include <cwctype>

#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Foundation/common/Log.h"
#include "Game/Session/LabelEffect.h"

namespace managers {

namespace {

std::wstring LowerCaseName(const render::TexturePtr& texture) {
  std::wstring name = texture && texture->GetData() ? texture->GetData()->GetName() : std::wstring();
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return name;
}

}  // namespace

// LabelBatchMesh::Draw copies Vertex arrays as raw bytes at this stride: 12 for the position and 8
// for each pair make 28.
static_assert(sizeof(LabelRender::Vertex) == LabelBatchMesh::Stride, "label vertex layout");

LabelRender::Batch::Batch(const render::TexturePtr& texture, const std::wstring& name) : Texture(texture), Name(name) {}
// Defined here, where the types behind the unique_ptr members are complete, as deleting them
// needs.
LabelRender::Batch::~Batch() = default;
LabelRender::Batch::Batch(Batch&&) noexcept = default;
LabelRender::Batch& LabelRender::Batch::operator=(Batch&&) noexcept = default;

LabelRender& LabelRender::Instance() { return common::Singleton<LabelRender>::Instance(); }

LabelRender::~LabelRender() {
  if (!batches_.empty()) debug::WriteLogLine(L"Label Render not Released properly");
}

void LabelRender::Reset() {
  labelMode_ = DefaultLabelMode;
  batches_.clear();
}

void LabelRender::BeginFrame() {
  for (Batch& batch : batches_) {
    batch.Vertices.clear();
    batch.Indices.clear();
  }
}

void LabelRender::AddLabel(const render::TexturePtr& texture, const math::vec3& point, float size,
                           const math::vec2& uvMin, const math::vec2& uvMax) {
  const std::wstring name = LowerCaseName(texture);
  Batch* batch = nullptr;
  for (Batch& candidate : batches_) {
    if (candidate.Name == name) {
      batch = &candidate;
      break;
    }
  }
  if (batch == nullptr) {
    // The batch keeps the first texture seen under the name; later ones of that name are drawn
    // with it.
    batches_.emplace_back(texture, name);
    batch = &batches_.back();
  }
  // The indices are 16 bits: a batch past that many quads takes no more this frame.
  if (batch->Vertices.size() / 4 >= MaxQuads) return;
  // After the check above, the first corner is at most 65532, so the quad's last, 65535, still
  // fits 16 bits.
  const auto first = static_cast<std::uint16_t>(batch->Vertices.size());
  // The texture's u follows the offset's second part and v its first, so the image lies a quarter
  // turn against the offsets.
  batch->Vertices.push_back({point, math::vec2(-1.0f, size), math::vec2(uvMax.x, uvMax.y)});
  batch->Vertices.push_back({point, math::vec2(1.0f, size), math::vec2(uvMax.x, uvMin.y)});
  batch->Vertices.push_back({point, math::vec2(1.0f, -size), math::vec2(uvMin.x, uvMin.y)});
  batch->Vertices.push_back({point, math::vec2(-1.0f, -size), math::vec2(uvMin.x, uvMax.y)});
  // Two triangles share the diagonal from corner 0 to 2; a batch's second quad gets 4, 5, 6, 4, 6,
  // 7.
  for (const std::uint16_t corner : {0, 1, 2, 0, 2, 3}) {
    batch->Indices.push_back(static_cast<std::uint16_t>(first + corner));
  }
}

void LabelRender::Render() {
  if (render::GetRenderer() == nullptr) return;
  for (Batch& batch : batches_) {
    if (batch.Vertices.empty()) continue;
    if (!batch.Instance) batch.Instance = std::make_unique<LabelEffectInstance>(batch.Texture);
    if (!batch.Mesh) batch.Mesh = std::make_unique<LabelBatchMesh>();
    batch.Mesh->Draw(batch.Vertices.data(), static_cast<int>(batch.Vertices.size()), batch.Indices.data(),
                     static_cast<int>(batch.Indices.size()), *batch.Instance);
  }
}

void LabelRender::Clear() { batches_.clear(); }

}  // namespace managers
