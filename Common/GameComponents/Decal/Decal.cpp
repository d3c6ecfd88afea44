/*
 * Builds ground decals by cutting the ground's triangles to the decal's rectangle, and groups the
 * results by texture for drawing. A decal is created by the manager, emptied by BeginDecal, filled
 * by CutFrom for each ground mesh and completed by EndDecal. For drawing, ClearBatches starts a
 * new selection, ShowPatchDecals adds patches to it, RebuildBatches merges the selected meshes and
 * Render draws them. The manager owns the decals and their descriptions; patches and the visible
 * selection hold plain pointers, which last until Clear.
 */
#include "GameComponents/Decal/Decal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Engine/render/Renderer.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Serialization.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameMap/MeshBatch.h"

namespace map {

// ---- Decal ---------------------------------------------------------------------------------------

Decal::Decal(const DecalDesc* desc, std::uint32_t serial)
    : Desc(desc), Serial(serial), Mesh(MeshFormat, geometry::TriangleList, 0, 0) {}

// Returns whether the size changed by more than Epsilon. A size of zero or less asks for the
// default, and the longer side of the texture area gets the full size: with TexSize 0.5 x 0.25 and
// size 4 inside the range, the decal becomes 4 x 2.
bool Decal::SetSize(float size) {
  math::vec2 next;
  if (!Desc) {
    const float s = size <= 0.0f ? 1.0f : size;
    next = math::vec2(s, s);
  } else {
    float s = size <= 0.0f ? Desc->DefSize : size;
    // The limits apply to the default size too.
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
  // FLT_MAX in y keeps height out of the test, just as CutFrom cuts by side planes alone.
  return math::box(math::vec3(), math::vec3(std::fabs(Size.x * 0.5f), FLT_MAX, std::fabs(Size.y * 0.5f)));
}

void Decal::ClearMesh() { Mesh.Create(MeshFormat, geometry::TriangleList, 0, 0); }

namespace {

struct CutVertex {
  math::vec3 position;
  math::vec3 normal;
};

// Keeps the polygon's part on the side the plane's normal points to. A vertex on the plane is kept
// and repeated as the crossing of the edges meeting it.
void ClipDecalPolygon(std::vector<CutVertex>& polygon, const math::plane& plane) {
  std::vector<CutVertex> kept;
  kept.reserve(polygon.size() + 2);
  const std::size_t n = polygon.size();
  for (std::size_t k = 0; k < n; ++k) {
    const CutVertex& p = polygon[k];
    // The modulo joins the last vertex to the first, so the closing edge is clipped too.
    const CutVertex& q = polygon[(k + 1) % n];
    const float dp = plane.Distance(p.position);
    const float dq = plane.Distance(q.position);
    if (dp + math::Epsilon >= 0.0f) kept.push_back(p);
    // Distances of opposite sign give a negative product: dp = 3 and dq = -1 give -3, and t = 3 /
    // 4 puts the new point three quarters of the way from p to q.
    if (dp * dq <= math::Epsilon) {
      // An edge lying in the plane (0 / 0) takes its first point.
      const float denominator = dp - dq;
      const float t = std::fabs(denominator) > 0.0f ? dp / denominator : 0.0f;
      kept.push_back({math::Lerp(p.position, q.position, t), math::Normalize(math::Lerp(p.normal, q.normal, t))});
    }
  }
  polygon.swap(kept);
}

}  // namespace

// Appends to the mesh without clearing it, so several ground meshes can contribute to one decal.
// The planes are moved into the space of the ground vertices, so those are used as they are.
void Decal::CutFrom(const geometry::Mesh& ground) {
  const math::mat4x4 transform = GetTransform();
  const float hx = Size.x * 0.5f;
  const float hz = Size.y * 0.5f;
  // Each entry is the middle of one side of the rectangle and a normal pointing inwards, the side
  // that clipping keeps.
  const std::pair<math::vec3, math::vec3> local[4] = {{{hx, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
                                                      {{0.0f, 0.0f, hz}, {0.0f, 0.0f, -1.0f}},
                                                      {{-hx, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
                                                      {{0.0f, 0.0f, -hz}, {0.0f, 0.0f, 1.0f}}};
  math::plane planes[4];
  for (int k = 0; k < 4; ++k) {
    const math::vec3 normal = math::TransformNormal(local[k].second, transform);
    const float length = normal.Length();
    planes[k] = math::plane(math::Transform(local[k].first, transform),
                            length <= math::Epsilon ? math::vec3() : normal * (1.0f / length));
  }
  const geometry::VertexBuffer& vertices = ground.vertices;
  const bool normals = vertices.Format() != nullptr && vertices.Format()->Has(geometry::SlotNormal);
  const std::vector<std::uint16_t>& indices = ground.indices.indices;
  // Triangles wholly beside the decal's footprint (its circle, in x and z) are passed over at once.
  const float reach = 0.5f * Size.Length() + math::Epsilon;
  // Half the diagonal reaches the corners at any rotation: a 6 x 8 decal gives 5, plus Epsilon.
  const float minX = Position.x - reach, maxX = Position.x + reach;
  const float minZ = Position.z - reach, maxZ = Position.z + reach;
  // True only if all three corners lie beyond the same side. A large triangle that encloses the
  // footprint has corners beyond different sides and so goes on to the clipping.
  const auto beside = [&](std::size_t t) {
    bool left = true, right = true, near = true, far = true;
    for (std::size_t k = 0; k < 3; ++k) {
      const int index = indices[t + k];
      if (index >= vertices.Count()) return false;
      const math::vec3& p = vertices.Element<math::vec3>(index, geometry::SlotPosition);
      left = left && p.x < minX;
      right = right && p.x > maxX;
      near = near && p.z < minZ;
      far = far && p.z > maxZ;
    }
    return left || right || near || far;
  };
  std::vector<CutVertex> polygon;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    if (beside(t)) continue;
    polygon.clear();
    for (std::size_t k = 0; k < 3; ++k) {
      const int index = indices[t + k];
      // A bad index leaves fewer than three corners, and the check after the loop drops the
      // triangle.
      if (index >= vertices.Count()) break;
      polygon.push_back({vertices.Element<math::vec3>(index, geometry::SlotPosition),
                         normals ? vertices.Element<math::vec3>(index, geometry::SlotNormal) : math::AxisY});
    }
    if (polygon.size() < 3) continue;
    for (const math::plane& plane : planes) {
      ClipDecalPolygon(polygon, plane);
      if (polygon.size() < 3) break;
    }
    if (polygon.size() < 3) continue;
    // Taken before the vertices are added, since the polygon's corner numbers count from here.
    const int base = Mesh.vertices.Count();
    for (const CutVertex& vertex : polygon) {
      const int index = Mesh.vertices.AddVertex();
      Mesh.vertices.Element<math::vec3>(index, geometry::SlotPosition) = vertex.position;
      Mesh.vertices.Element<math::vec3>(index, geometry::SlotNormal) = vertex.normal;
    }
    // The clipped polygon is convex, so a fan from corner 0 covers it: five corners give 0-1-2,
    // 0-2-3 and 0-3-4.
    for (std::size_t k = 2; k < polygon.size(); ++k) {
      for (const std::size_t corner : {std::size_t{0}, k - 1, k})
        Mesh.indices.indices.push_back(static_cast<std::uint16_t>(base + static_cast<int>(corner)));
    }
  }
  Mesh.SetDirty();
}

// Must run once after the last cut, because each call raises the vertices by LiftHeight again.
// Both sides of Size must be nonzero, as the texture coordinates divide by them.
void Decal::FinishMesh() {
  const math::mat4x4 transform = GetTransform();
  math::mat4x4 inverse = transform;
  inverse.Invert();
  const math::vec3 tangent = math::TransformNormal(math::AxisX, transform);
  const math::vec2 origin = Desc ? Desc->TexOrigin : math::vec2(0.0f, 0.0f);
  const math::vec2 size = Desc ? Desc->TexSize : math::vec2(1.0f, 1.0f);
  geometry::VertexBuffer& vertices = Mesh.vertices;
  for (int k = 0; k < vertices.Count(); ++k) {
    math::vec3& position = vertices.Element<math::vec3>(k, geometry::SlotPosition);
    position.y += LiftHeight;
    const math::vec3 local = math::Transform(position, inverse);
    // Local x from -Size.x / 2 to Size.x / 2 maps to 0 to 1 across the texture area. The other
    // axis is flipped, so the +z side gets 0 and the -z side 1.
    vertices.Element<math::vec2>(k, geometry::SlotTexCoord0) =
        math::vec2(origin.x + (local.x / Size.x + 0.5f) * size.x, origin.y + (0.5f - local.z / Size.y) * size.y);
    vertices.Element<math::vec3>(k, geometry::SlotTexCoord0 + 1) = tangent;
  }
  Mesh.UpdateDrawRange();
  Mesh.SetDirty();
}

// ---- Decal manager -------------------------------------------------------------------------------

DecalManager::DecalManager() = default;
DecalManager::~DecalManager() = default;

// Each description is loaded on first use and then shared. A failed load is not stored, so the
// next request tries the file again.
DecalDesc* DecalManager::GetDesc(const std::wstring& name) {
  const auto found = descs_.find(name);
  if (found != descs_.end()) return found->second.get();
  auto desc = std::make_unique<DecalDesc>();
  try {
    // The name comes from data: the file is opened only below the confined root.
    common::LoadArchive<common::XmlIArchiveFile>(*desc, "DecalDesc", L"Decals/" + name,
                                                 poly::PolyContext().Confined());
  } catch (const std::exception&) {
    throw common::failure(COMMON_HERE, (common::format(L"Invalid decal desc %s") % name).str());
  }
  desc->Name = name;
  return descs_.emplace(name, std::move(desc)).first->second.get();
}

// The new decal has an empty mesh and belongs to no patch until AddToPatch is called.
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

bool DecalManager::ByPriority::operator()(const Decal* a, const Decal* b) const {
  const std::int32_t pa = a->Desc ? a->Desc->Priority : 0;
  const std::int32_t pb = b->Desc ? b->Desc->Priority : 0;
  // Serial separates decals of equal priority; without it a set in this order would treat them as
  // one and keep only the first.
  return pa != pb ? pa < pb : a->Serial < b->Serial;
}

DecalBatch::DecalBatch(const render::TexturePtr& texture, const render::TexturePtr& bump)
    : Texture(texture), Bump(bump), Mesh(Decal::MeshFormat, geometry::TriangleList, 0, 0) {
  // Without a renderer there is no effect instance, and Render passes over such a batch.
  if (render::GetRenderer() != nullptr) Instance = std::make_unique<DecalEffectInstance>(texture, bump);
}

DecalBatch::~DecalBatch() = default;

void DecalManager::ClearBatches() {
  visible_.clear();
  batches_.clear();
}

void DecalManager::ShowPatchDecals(int patch) {
  const auto found = patchDecals_.find(patch);
  if (found != patchDecals_.end()) visible_.insert(found->second.begin(), found->second.end());
}

void DecalManager::RebuildBatches() {
  batches_.clear();
  for (const Decal* decal : visible_) {
    if (!decal->Desc || decal->Mesh.vertices.Count() == 0) continue;
    std::vector<std::unique_ptr<DecalBatch>>& batches = batches_[decal->Desc->Texture];
    // A texture whose decals would reach the 16-bit vertex limit continues in a further batch rather
    // than failing the rebuild at every frame for the rest of the mission.
    if (batches.empty() ||
        batches.back()->Mesh.vertices.Count() + decal->Mesh.vertices.Count() >= BatchVertexLimit) {
      // A further batch takes its textures from the first one, so the first decal decides the bump
      // texture for all that share a Texture name.
      const DecalBatch* first = batches.empty() ? nullptr : batches.front().get();
      batches.push_back(std::make_unique<DecalBatch>(first ? first->Texture : decal->Desc->ColorTexture,
                                                     first ? first->Bump : decal->Desc->BumpTexture));
    }
    // A single decal beyond the limit cannot be drawn: it is left out.
    if (decal->Mesh.vertices.Count() >= BatchVertexLimit) continue;
    AppendMeshTo(batches.back()->Mesh, decal->Mesh);
  }
  for (auto& entry : batches_) {
    for (auto& batch : entry.second) {
      // Done only after all decals are merged, so the render mesh is built once per batch.
      batch->Mesh.UpdateDrawRange();
      batch->Mesh.RecreateRenderMesh();
    }
  }
}

void DecalManager::Render() {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return;
  for (auto& entry : batches_) {
    for (auto& batch : entry.second) {
      if (batch->Instance && batch->Mesh.GetRenderMesh())
        renderer->DrawMeshInstance(batch->Mesh.GetRenderMesh(), *batch->Instance);
    }
  }
}

void DecalManager::Clear() {
  // The containers of plain pointers are emptied before created_ and descs_, so none of them is
  // left pointing at a destroyed decal, nor a decal at a destroyed description.
  visible_.clear();
  batches_.clear();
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
