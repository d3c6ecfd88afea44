#include "GameComponents/Decal/Decal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace map {

// ---- Decal ---------------------------------------------------------------------------------------

Decal::Decal(const DecalDesc* desc, std::uint32_t serial)
    : Desc(desc), Serial(serial), Mesh(MeshFormat, geometry::TriangleList, 0, 0) {}

bool Decal::SetSize(float size) {
  math::vec2 next;
  if (!Desc) {
    const float s = size <= 0.0f ? 1.0f : size;
    next = math::vec2(s, s);
  } else {
    float s = size <= 0.0f ? Desc->DefSize : size;
    s = std::max(s, Desc->SizeRange.x);
    s = std::min(s, Desc->SizeRange.y);
    const float w = Desc->TexSize.x;
    const float h = Desc->TexSize.y;
    const math::vec2 aspect = w > h ? math::vec2(1.0f, h / w) : math::vec2(w / h, 1.0f);
    next = aspect * s;
  }
  const bool same = std::fabs(next.x - Size.x) <= math::Epsilon && std::fabs(next.y - Size.y) <= math::Epsilon;
  Size = next;
  return !same;
}

math::mat4x4 Decal::GetTransform() const {
  math::mat4x4 transform;
  transform.RotationAxis(math::AxisY, Rotation);
  transform.SetTranslation(Position);
  return transform;
}

math::box Decal::GetLocalBox() const {
  return math::box(math::vec3(), math::vec3(std::fabs(Size.x * 0.5f), FLT_MAX, std::fabs(Size.y * 0.5f)));
}

void Decal::ClearMesh() { Mesh.Create(MeshFormat, geometry::TriangleList, 0, 0); }

// The cut and the texturing come with map rendering.
void Decal::CutFrom(const geometry::Mesh& /*ground*/) {}
void Decal::FinishMesh() {}

// ---- Decal manager -------------------------------------------------------------------------------

DecalManager::DecalManager() = default;
DecalManager::~DecalManager() = default;

DecalDesc* DecalManager::GetDesc(const std::wstring& name) {
  std::unique_ptr<DecalDesc>& desc = descs_[name];
  if (!desc) {
    // Reading "Decals/" + name comes with map rendering; until then every name has the defaults.
    desc = std::make_unique<DecalDesc>();
    desc->Name = name;
  }
  return desc.get();
}

Decal* DecalManager::CreateDecal(const std::wstring& name, const math::vec3& position, float size, float angle) {
  auto decal = std::make_unique<Decal>(GetDesc(name), nextSerial_++);
  decal->SetSize(size);
  decal->Rotation = angle;
  decal->Position = position;
  created_.push_back(std::move(decal));
  return created_.back().get();
}

void DecalManager::AddToPatch(Decal* decal, int patch) { patchDecals_[patch].insert(decal); }

void DecalManager::BeginDecal(Decal& decal) { decal.ClearMesh(); }

void DecalManager::EndDecal(Decal& decal) { decal.FinishMesh(); }

void DecalManager::ClearBatches() { visible_.clear(); }

void DecalManager::ShowPatchDecals(int patch) {
  const auto found = patchDecals_.find(patch);
  if (found != patchDecals_.end()) visible_.insert(found->second.begin(), found->second.end());
}

// Batches and drawing come with map rendering.
void DecalManager::RebuildBatches() {}
void DecalManager::Render() {}

void DecalManager::Clear() {
  visible_.clear();
  patchDecals_.clear();
  stored_.clear();
  created_.clear();
  descs_.clear();
  nextSerial_ = 0;
}

std::vector<const Decal*> DecalManager::GetPatchDecals(int patch) const {
  const auto found = patchDecals_.find(patch);
  if (found == patchDecals_.end()) return {};
  return std::vector<const Decal*>(found->second.begin(), found->second.end());
}

}  // namespace map
