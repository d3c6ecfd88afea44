// The main renderer's drawing operations: render meshes and their draws, geometry drawn from memory,
// the auxiliary draw queue and its flush, the textured debug quad, vertex declarations and cursors.
// Every state goes through the state cache; the running effect's changes are committed right before
// each draw, and a draw from memory leaves stream 0 and the indices unset in the cache as on the device.
#include <algorithm>
#include <cstring>

#include "Engine/d3dMesh/d3dMesh.h"
#include "Engine/d3dRenderer/d3dFormats.h"
#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/d3dTexture/d3dTexture.h"
#include "Engine/render/AuxDrawQueue.h"
#include "Engine/render/ColoringEffect.h"
#include "Engine/render/InstanceStream.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Foundation/common/Log.h"
#include "Foundation/debug/Trace.h"

namespace render {
namespace d3dRender {

namespace {

constexpr std::uint32_t PositionTex1 = 0x102;  // position and one pair of texture coordinates

// The device declaration behind a holder the renderer hands out.
class d3dVertexDeclaration final : public VertexDeclaration {
 public:
  // Filled by CreateVertexDeclaration and released together with the holder. The code that binds
  // or compares a declaration reaches the device object by casting the holder back to this type.
  gfx::Ptr<gfx::VertexDeclaration> declaration;
};

gfx::PrimitiveType DevicePrimitive(int type) { return static_cast<gfx::PrimitiveType>(ToD3DPrimitiveType(type)); }

// Element usages of the program by the device's: 7 and 10 are both texture coordinates.
constexpr gfx::DeclUsage ElementUsages[11] = {
    gfx::DeclUsagePosition,    gfx::DeclUsagePositionT, gfx::DeclUsageNormal,   gfx::DeclUsageBlendWeight,
    gfx::DeclUsageBlendIndices, gfx::DeclUsagePSize,    gfx::DeclUsageColor,    gfx::DeclUsageTexCoord,
    gfx::DeclUsageBinormal,    gfx::DeclUsageTangent,   gfx::DeclUsageTexCoord};

// The position of vertex n of a mesh whose format has one.
math::vec3 PositionOf(const geometry::Mesh& mesh, int n) {
  // The format must have a position slot and n must be a valid vertex number, since neither is
  // checked here. DrawPolygon tests the slot once at its start, and its vertexAt tests each n.
  return mesh.vertices.Element<math::vec3>(n, geometry::SlotPosition);
}

}  // namespace

// ---- render meshes

void d3dRenderer::CreateRenderMesh(RenderMeshPtr& out, MeshOwnerProxy* owner) {
  try {
    // Whatever the constructor throws reaches the caller as one common::failure with a fixed text;
    // the original error is not passed on.
    out = new d3dMesh(owner, this);
  } catch (...) {
    throw common::failure(common::SourceLocation{L"Common/Engine/d3dRenderer", 674}, L"RenderMesh:: Allocation failed ");
  }
}

// Binds the mesh without drawing it. DrawSubset binds nothing itself, so this call has to come
// before it. A mesh that is not a d3dMesh is ignored and leaves the earlier bindings in place.
void d3dRenderer::SetMesh(RenderMeshPtr mesh) {
  auto* own = dynamic_cast<d3dMesh*>(mesh.get());
  if (own == nullptr || !device_) return;
  stateManager_.SetFVF(own->GetFvf());
  stateManager_.SetStreamSource(0, own->GetVertexBuffer(), 0, static_cast<std::uint32_t>(own->GetStride()));
  // The same limit as in DrawSubset: fewer than two indices means the mesh is drawn without them.
  // Indices bound earlier then stay bound, which does not matter because a non-indexed draw does
  // not read them.
  if (own->GetIndexCount() > 1) stateManager_.SetIndices(own->GetIndexBuffer());
}

// Binds the mesh to one of several streams. Unlike SetMesh it sets no vertex format, because a
// format describes a single stream; the layout over several streams has to come from a
// declaration, as set by SetVertexDeclaration.
void d3dRenderer::SetMeshStream(RenderMeshPtr mesh, int stream) {
  auto* own = dynamic_cast<d3dMesh*>(mesh.get());
  if (own == nullptr || !device_ || stream < 0) return;
  stateManager_.SetStreamSource(static_cast<std::uint32_t>(stream), own->GetVertexBuffer(), 0,
                                static_cast<std::uint32_t>(own->GetStride()));
  if (own->GetIndexCount() > 1) stateManager_.SetIndices(own->GetIndexBuffer());
}

// Draws a part of the mesh that SetMesh or SetMeshStream has bound. The mesh passed here only
// decides between the indexed and the plain draw and whether there is anything to draw; its
// buffers are not bound again.
void d3dRenderer::DrawSubset(RenderMeshPtr mesh, const geometry::DrawRange& range) {
  auto* own = dynamic_cast<d3dMesh*>(mesh.get());
  // A mesh whose buffers went with the device draws nothing until they are made again.
  if (own == nullptr || !device_ || own->GetVertexBuffer() == nullptr) return;
  // Effect parameters changed since the pass began reach the device only when committed, so this
  // has to stay ahead of both draw calls below.
  stateManager_.CommitEffectChanges();
  const gfx::PrimitiveType type = DevicePrimitive(range.type);
  if (own->GetIndexCount() < 2) {
    if (own->GetVertexCount() > 1)
      device_->DrawPrimitive(type, static_cast<std::uint32_t>(range.startVertex),
                             static_cast<std::uint32_t>(range.primitiveCount));
    return;
  }
  if (own->GetIndexBuffer() == nullptr) return;
  // The base vertex is 0, so index values count from the start of the vertex buffer. startVertex
  // and vertexCount only tell the device which span of vertices the indices touch; they do not
  // shift the indices.
  device_->DrawIndexedPrimitive(type, 0, static_cast<std::uint32_t>(range.startVertex),
                                static_cast<std::uint32_t>(range.vertexCount),
                                static_cast<std::uint32_t>(range.startIndex),
                                static_cast<std::uint32_t>(range.primitiveCount));
}

// ---- geometry from memory

void d3dRenderer::DrawUserPrimitives(const geometry::Mesh& mesh, const geometry::DrawRange& range) {
  // Sets the format from the mesh's own vertices and leaves the rest to DrawUserIndexed. An empty
  // mesh returns first, so the cached vertex format stays as it was.
  if (mesh.vertices.Count() < 1 || !device_) return;
  stateManager_.SetFVF(mesh.vertices.Fvf());
  DrawUserIndexed(mesh, range);
}

// Sets no vertex format or declaration: the caller must have set one that matches the mesh's
// stride, as DrawUserPrimitives does. With more than one index the draw is indexed, otherwise it
// takes the vertices in order, and with neither it draws nothing.
void d3dRenderer::DrawUserIndexed(const geometry::Mesh& mesh, const geometry::DrawRange& range) {
  if (!device_) return;
  const int vertices = mesh.vertices.Count();
  const auto stride = static_cast<std::uint32_t>(mesh.vertices.Stride());
  if (range.primitiveCount <= 0) return;
  const gfx::PrimitiveType type = DevicePrimitive(range.type);
  if (mesh.indices.Count() > 1) {
    stateManager_.CommitEffectChanges();
    device_->DrawIndexedPrimitiveUP(type, static_cast<std::uint32_t>(range.startVertex),
                                    static_cast<std::uint32_t>(range.vertexCount),
                                    static_cast<std::uint32_t>(range.primitiveCount), mesh.indices.indices.data(),
                                    gfx::FormatIndex16, mesh.vertices.VertexAt(0), stride);
    // A draw from memory makes the device drop stream 0 and, when indexed, the index buffer.
    // Without this the cache would still hold the old buffers and could skip binding them again
    // for the next mesh.
    stateManager_.ForgetUserStreams();
  } else if (vertices > 1) {
    stateManager_.CommitEffectChanges();
    device_->DrawPrimitiveUP(type, static_cast<std::uint32_t>(range.primitiveCount), mesh.vertices.VertexAt(0),
                             stride);
    stateManager_.ForgetUserStreams();
  }
}

// Draws one sub-batch of the queue straight from its memory. The primitive count is worked out
// from the whole vertex or index count and not from a draw range. It expects FlushAuxDrawQueue to
// have an effect pass open with the batch's parameters set.
void d3dRenderer::AuxDrawMesh(const AuxSubBatch& subBatch) {
  const geometry::Mesh& mesh = subBatch.Mesh();
  if (!device_) return;
  const int vertices = mesh.vertices.Count();
  const int indices = mesh.indices.Count();
  const auto stride = static_cast<std::uint32_t>(mesh.vertices.Stride());
  stateManager_.SetFVF(mesh.vertices.Fvf());
  int count = 0;
  bool indexed = false;
  switch (mesh.type) {
    case geometry::PointList:
      count = vertices;
      break;
    case geometry::LineStrip:
      indexed = indices > 1;
      // A strip has one line fewer than it has elements: 5 indices give 4 lines. A single vertex
      // gives 0 and an empty mesh -1, and both are stopped by the count test after the switch.
      count = indexed ? indices - 1 : vertices - 1;
      break;
    case geometry::LineList:
      indexed = indices > 1;
      count = indexed ? indices / 2 : vertices / 2;
      break;
    case geometry::TriangleList:
      // Indices are used only if they make at least one whole triangle; otherwise the vertices are
      // taken in order. With 7 indices the count is 2 and the last index is left over.
      indexed = indices / 3 > 0 && indices > 2;
      count = indexed ? indices / 3 : (vertices >= 3 ? vertices / 3 : 0);
      break;
    default:
      return;
  }
  if (count <= 0) return;
  const gfx::PrimitiveType type = DevicePrimitive(mesh.type);
  stateManager_.CommitEffectChanges();
  if (indexed) {
    device_->DrawIndexedPrimitiveUP(type, 0, static_cast<std::uint32_t>(vertices), static_cast<std::uint32_t>(count),
                                    mesh.indices.indices.data(), gfx::FormatIndex16, mesh.vertices.VertexAt(0),
                                    stride);
  } else {
    device_->DrawPrimitiveUP(type, static_cast<std::uint32_t>(count), mesh.vertices.VertexAt(0), stride);
  }
  stateManager_.ForgetUserStreams();
}

void d3dRenderer::DrawGeometryMesh(geometry::Mesh& mesh, EffectInstance& instance) {
  // The range has to be brought up to date before it is copied, because DrawMesh is given the copy
  // and does not see later changes to the mesh's own range.
  if (mesh.IsDirty()) mesh.UpdateDrawRange();
  const geometry::DrawRange range = mesh.drawRange;
  DrawMesh(MeshInterfacePtr(new GeometryMeshProxy(mesh)), range, instance);
}

void d3dRenderer::DrawColoredMesh(MeshInterfacePtr mesh, const ColorValue& color, float parameter,
                                  const math::mat4x4& world) {
  // In the immediate mode the one default instance is overwritten by each call. In the deferred
  // mode the draw happens later, so each queued mesh needs an instance of its own; sharing one
  // would give all of them the last colour and world matrix.
  ColoringEffectInstance* instance = defaultColoringInstance_.get();
  if (instance == nullptr) return;
  if (deferred_) {
    // The pool grows only when all its instances are in use by queued meshes; otherwise an old one
    // is filled again. The instances are held by pointer, so those already handed to queued draws
    // keep their address when the vector grows.
    if (coloredMeshesQueued_ == coloredMeshInstances_.size())
      coloredMeshInstances_.push_back(std::make_unique<ColoringEffectInstance>());
    ColoringEffectInstance* own = coloredMeshInstances_[coloredMeshesQueued_++].get();
    own->Params = instance->Params;
    instance = own;
  }
  instance->Color = color;
  instance->World = world;
  // Set after Params has been copied from the default instance, so the copy cannot overwrite it.
  // Only r differs from the defaults; the other components go through unchanged.
  instance->Params.r = parameter;
  DrawMeshInstance(std::move(mesh), *instance);
}

// ---- the auxiliary draw queue

AuxSubBatch& d3dRenderer::AuxTarget(int type, const ColorValue& color, const math::mat4x4& world) {
  return auxDrawQueue_->Find(world, color, type);
}

void d3dRenderer::DrawLine(const math::vec3& from, const math::vec3& to, const ColorValue& color,
                           const math::mat4x4& world) {
  AuxSubBatch& sub = AuxTarget(geometry::LineList, color, world);
  // A line that does not fit is dropped whole and without notice. The test asks for three free
  // places although two are filled, so one place always remains after the append.
  if (sub.Free() < 3) return;
  const math::vec3 points[2] = {from, to};
  sub.Append(points, 2);
}

void d3dRenderer::DrawTriangle(const math::vec3& a, const math::vec3& b, const math::vec3& c, const ColorValue& color,
                               const math::mat4x4& world) {
  // Mode and blend belong to the queue's current state, not to the arguments of the lookup. They
  // are set just for the lookup and put back at once, so later lines and points are queued under
  // the caller's state again.
  AuxDrawState& state = auxDrawQueue_->State();
  const AuxDrawState saved = state;
  state.Mode = 3;
  // Alpha just below one still counts as opaque: 0.995 is drawn without blending, 0.5 with it.
  // DrawPolygon uses the same limit.
  state.Blend = color.a < 0.99f;
  AuxSubBatch& sub = AuxTarget(geometry::TriangleList, color, world);
  state = saved;
  if (sub.Free() < 4) return;
  const math::vec3 points[3] = {a, b, c};
  sub.Append(points, 3);
}

void d3dRenderer::DrawPoint(const math::vec3& point, const ColorValue& color, const math::mat4x4& world) {
  AuxTarget(geometry::PointList, color, world).Append(&point, 1);
}

void d3dRenderer::DrawPolyline(const math::vec3* points, int count, const ColorValue& color,
                               const math::mat4x4& world) {
  if (points == nullptr || count < 2) return;
  AuxSubBatch& sub = AuxTarget(geometry::LineList, color, world);
  // Each inner point is stored twice, as the end of one line and the start of the next, so 4
  // points become 3 pairs or 6 vertices. Halving the free room keeps this within bounds: with 6
  // places free, 3 points are taken and 4 places filled. The rest of the polyline is dropped.
  const int taken = std::min(count, sub.Free() / 2);
  for (int i = 0; i + 1 < taken; ++i) sub.Append(points + i, 2);
}

void d3dRenderer::DrawLineList(const math::vec3* points, int count, const ColorValue& color,
                               const math::mat4x4& world) {
  if (points == nullptr || count < 2) return;
  AuxSubBatch& sub = AuxTarget(geometry::LineList, color, world);
  // Only whole pairs: a last point without its partner is left out.
  const int taken = std::min(count, sub.Free() / 2) & ~1;
  sub.Append(points, taken);
}

// Copies the positions of a mesh into the queue as separate points, lines or triangles. The mesh
// is not kept, so the caller may change or free it before the flush. Other vertex data is ignored,
// and a format without positions draws nothing.
void d3dRenderer::DrawPolygon(const geometry::Mesh& mesh, const ColorValue& color, int mode,
                              const math::mat4x4& world) {
  const geometry::VertexFormat* format = mesh.vertices.Format();
  if (format == nullptr || !format->Has(geometry::SlotPosition)) return;
  geometry::DrawRange range = mesh.drawRange;
  if (mesh.IsDirty()) {
    // A stale range is taken as the whole mesh, as UpdateDrawRange would make it.
    range = geometry::DrawRange();
    range.type = mesh.type;
    range.vertexCount = mesh.vertices.Count();
    range.primitiveCount =
        geometry::PrimitiveCount(mesh.type, mesh.indices.Count() > 0 ? mesh.indices.Count() : range.vertexCount);
  }
  // How many elements the range covers, and how many make one primitive in the sub-batch.
  int elements = 0;
  int per = 1;
  int target = mesh.type;
  switch (mesh.type) {
    case geometry::PointList:
      elements = range.primitiveCount;
      break;
    case geometry::LineList:
      // Counts from the range are in primitives, while the copying below works in elements: 4
      // lines of a list need 8 elements, taken two at a time.
      elements = range.primitiveCount * 2;
      per = 2;
      break;
    case geometry::LineStrip:
      // Consecutive pairs go to the line list, so that separate strips stay apart.
      elements = range.primitiveCount > 0 ? range.primitiveCount + 1 : 0;
      per = 2;
      target = geometry::LineList;
      break;
    case geometry::TriangleList:
      elements = range.primitiveCount * 3;
      per = 3;
      break;
    default:
      return;
  }
  if (elements <= 0) return;

  std::vector<math::vec3> points;
  const int vertexCount = mesh.vertices.Count();
  const bool indexed = mesh.indices.Count() > 0;
  // Fetches the position of the k-th element of the range, through the indices if there are any.
  // It returns false for an index place or a vertex number outside the mesh, so a range or index
  // that does not fit is never read through.
  auto vertexAt = [&](int k, math::vec3& out) {
    int n = 0;
    if (indexed) {
      const int at = range.startIndex + k;
      if (at < 0 || at >= mesh.indices.Count()) return false;
      n = mesh.indices.indices[static_cast<std::size_t>(at)];
    } else {
      n = range.startVertex + k;
    }
    if (n < 0 || n >= vertexCount) return false;
    out = PositionOf(mesh, n);
    return true;
  };
  if (mesh.type == geometry::LineStrip) {
    math::vec3 a, b;
    // Neighbouring elements overlap by one: elements 0, 1, 2 give the pairs 0-1 and 1-2. A bad
    // element removes only the one or two lines that touch it.
    for (int k = 0; k + 1 < elements; ++k) {
      if (vertexAt(k, a) && vertexAt(k + 1, b)) {
        points.push_back(a);
        points.push_back(b);
      }
    }
  } else {
    for (int k = 0; k + per <= elements; k += per) {
      math::vec3 p[3];
      bool whole = true;
      // Once one corner fails, the others are not fetched and the whole primitive is skipped.
      // Adding just the good corners would shift every later primitive in the list.
      for (int j = 0; j < per; ++j) whole = whole && vertexAt(k + j, p[j]);
      if (whole) points.insert(points.end(), p, p + per);
    }
  }
  if (points.empty()) return;

  AuxDrawState& state = auxDrawQueue_->State();
  const AuxDrawState saved = state;
  state.Mode = mode;
  state.Blend = color.a < 0.99f;
  AuxSubBatch& sub = AuxTarget(target, color, world);
  state = saved;
  // Rounds the room down to whole primitives: 8 free places leave 6 for triangles. A mesh that is
  // too large is therefore cut between primitives and never inside one.
  const int room = sub.Free() / per * per;
  sub.Append(points.data(), std::min(room, static_cast<int>(points.size())));
}

// Draws all queued batches in a single pass of the default colouring effect. The batches stay in
// the queue, as emptying it is not done here. Without an effect or a device nothing is drawn and
// the queue is left as it is.
void d3dRenderer::FlushAuxDrawQueue() {
  ColoringEffect* effect = defaultColoring_;
  if (auxDrawQueue_->Empty() || effect == nullptr || !device_) return;
  const int passes = effect->Begin();
  if (passes > 0) {
    effect->BeginPass(0);
    for (const AuxBatch& batch : auxDrawQueue_->Batches()) {
      // The parameters change while the pass is already open. They take effect because AuxDrawMesh
      // commits them before each of its draws.
      const AuxDrawState& s = batch.Params.State;
      effect->SetParams(batch.Params.Color, batch.Params.World, static_cast<float>(s.Mode), s.Blend, s.SwitchA,
                        s.SwitchB);
      for (const auto& sub : batch.SubBatches) AuxDrawMesh(*sub);
    }
    effect->EndPass();
  }
  // Begin is paired with End even when it reports no passes; only the pass itself is skipped then.
  effect->End();
}

// ---- the textured quad

gfx::BaseTexture* d3dRenderer::GetDeviceTexture(const TexturePtr& texture) const {
  // The namespace has to be written out: without it the name would find this member first and the
  // call would repeat itself without end.
  if (gfx::BaseTexture* own = d3dRender::GetDeviceTexture(texture)) return own;
  // Only a plain null texture exists: volume and cube textures without one bind it too.
  return nullTexture_ ? nullTexture_->GetDeviceTexture() : nullptr;
}

void d3dRenderer::DrawTexturedQuad(const math::vec3& centre, float halfWidth, float halfHeight,
                                   const math::vec3& direction, TexturePtr texture) {
  if (!device_) return;
  // Spans the quad at right angles to the direction. For (1, 0, 0), u is (0, 1, 0) and v is (0, 0,
  // 1), so the width lies level and the height along z. The direction should have unit length, as
  // its length scales both axes, and must not lie along z, where both become zero.
  const math::vec3 u = math::Cross(math::vec3(0.0f, 0.0f, 1.0f), direction);
  const math::vec3 v = math::Cross(direction, u);
  struct QuadVertex {
    math::vec3 position;
    float tu, tv;
  };
  const QuadVertex quad[4] = {{centre + u * halfWidth + v * halfHeight, 0.0f, 0.0f},
                              {centre + u * halfWidth - v * halfHeight, 1.0f, 0.0f},
                              {centre - u * halfWidth + v * halfHeight, 0.0f, 1.0f},
                              {centre - u * halfWidth - v * halfHeight, 1.0f, 1.0f}};
  static_assert(sizeof(QuadVertex) == 20, "position and one pair of texture coordinates");
  // Two triangles that share the edge between corners 1 and 2 and have the same winding, so
  // culling treats both halves alike.
  static constexpr std::uint16_t Indices[6] = {2, 1, 0, 1, 2, 3};
  stateManager_.SetRenderState(gfx::RsLighting, 0);
  // With blending off the texture covers what is behind it. The two blend factors set next have an
  // effect only once something turns blending on.
  stateManager_.SetRenderState(gfx::RsAlphaBlendEnable, 0);
  stateManager_.SetRenderState(gfx::RsSrcBlend, gfx::BlendSrcAlpha);
  stateManager_.SetRenderState(gfx::RsDestBlend, gfx::BlendInvSrcAlpha);
  // The fixed-function path: no shaders of an effect drawn before may stay bound.
  stateManager_.SetVertexShader(nullptr);
  stateManager_.SetPixelShader(nullptr);
  stateManager_.SetFVF(PositionTex1);
  stateManager_.SetTexture(0, GetDeviceTexture(texture));
  // Drawn at once: in the deferred mode the device's scene opens only inside EndScene, so a quad drawn
  // during the scene opens (and closes) one of its own.
  const bool opened = gfx::Succeeded(device_->BeginScene());
  device_->DrawIndexedPrimitiveUP(gfx::PrimitiveTriangleList, 0, 4, 2, Indices, gfx::FormatIndex16, quad,
                                  sizeof(QuadVertex));
  if (opened) device_->EndScene();
  stateManager_.ForgetUserStreams();
  const ColorValue white(1.0f, 1.0f, 1.0f, 1.0f);
  const math::mat4x4 identity;
  // Outlines the four sides and leaves out the diagonal 1-2. The lines only enter the auxiliary
  // queue, so they appear with its next flush and not together with the quad.
  DrawLine(quad[0].position, quad[1].position, white, identity);
  DrawLine(quad[0].position, quad[2].position, white, identity);
  DrawLine(quad[2].position, quad[3].position, white, identity);
  DrawLine(quad[1].position, quad[3].position, white, identity);
}

// ---- vertex declarations

void d3dRenderer::CreateVertexDeclaration(VertexDeclarationDesc& description) {
  // Cleared first, so a failure leaves the description without a holder; callers detect it by
  // that, since nothing is thrown. A holder still stored here has to be released beforehand,
  // because this drops the pointer.
  description.Holder = nullptr;
  std::vector<gfx::VertexElement> elements;
  elements.reserve(description.Elements.size() + 1);
  bool valid = static_cast<bool>(device_);
  for (const VertexElementDesc& e : description.Elements) {
    // The limits keep the usage inside the 11 entries of ElementUsages and stop the casts below
    // from wrapping: an offset of 65536 would become 0. Stream 0xFF is excluded because it marks
    // the end of a declaration.
    if (e.Type < 0 || e.Type > 5 || e.Usage < 0 || e.Usage > 10 || e.Stream < 0 || e.Stream > 0xFE || e.Offset < 0 ||
        e.Offset > 0xFFFF || e.UsageIndex < 0 || e.UsageIndex > 0xFF) {
      valid = false;
      break;
    }
    elements.push_back(gfx::VertexElement{static_cast<std::uint16_t>(e.Stream), static_cast<std::uint16_t>(e.Offset),
                                          static_cast<std::uint8_t>(e.Type), gfx::DeclMethodDefault,
                                          static_cast<std::uint8_t>(ElementUsages[e.Usage]),
                                          static_cast<std::uint8_t>(e.UsageIndex)});
  }
  elements.push_back(gfx::DeclEnd());
  auto holder = std::make_unique<d3dVertexDeclaration>();
  const gfx::Result r = valid ? device_->CreateVertexDeclaration(elements.data(), holder->declaration.out())
                              : gfx::ResultInvalidCall;
  if (gfx::Failed(r)) {
    debug::trace(L"Failed to create declaration (%x)\n") % static_cast<std::uint32_t>(r);
    return;
  }
  // Ownership passes to the description. ReleaseInstanceStream is the counterpart that deletes the
  // holder.
  description.Holder = holder.release();
}

void d3dRenderer::SetVertexDeclaration(VertexDeclaration* declaration) {
  if (!device_) return;
  auto* own = dynamic_cast<d3dVertexDeclaration*>(declaration);
  // A null holder, or one of another type, unsets the current declaration instead of leaving the
  // previous one active.
  stateManager_.SetVertexDeclaration(own != nullptr ? own->declaration.get() : nullptr);
}

void d3dRenderer::ReleaseInstanceStream(VertexDeclaration*& holder) {
  if (holder == nullptr) return;
  if (auto* own = dynamic_cast<d3dVertexDeclaration*>(holder)) {
    // The cache must not keep comparing against a declaration that is gone.
    if (stateManager_.GetVertexDeclaration() == own->declaration.get()) stateManager_.SetVertexDeclaration(nullptr);
  }
  delete holder;
  // The caller's pointer is cleared through the reference, so releasing the same holder variable
  // twice does nothing the second time.
  holder = nullptr;
}

// ---- cursors

bool d3dRenderer::RegisterCursor(int id, const CursorDesc& description) {
  if (cursors_.Find(id) != nullptr) {
    debug::LogFormat(common::format(L"CursorId %d already registered") % id);
    return false;
  }
  return cursors_.Add(id, MakeCursor(description), !resourcesReleased_);
}

bool d3dRenderer::UnregisterCursor(int id) {
  if (cursors_.Find(id) == nullptr) {
    debug::LogFormat(common::format(L"CursorId %d already unregistered") % id);
    return false;
  }
  // The comparison has to come before the removal, while the current id can still be the one being
  // removed.
  if (cursors_.GetCurrentId() == id) hasCursor_ = false;
  return cursors_.Remove(id);
}

int d3dRenderer::SetCursor(int id) {
  const int previous = cursors_.Select(id);
  // Taken from the id that is current after the selection and not from the argument, so the flag
  // follows what was really selected. The id -1 stands for no cursor.
  hasCursor_ = cursors_.GetCurrentId() != -1;
  return previous;
}

bool d3dRenderer::ShowCursor(bool show) { return device_ ? device_->ShowCursor(show) : false; }

void d3dRenderer::SetCursorPosition(int x, int y) {
  if (cursors_.GetCurrentId() == -1) return;
  // The cursor is updated even if x is -1; that value only keeps the device position from being
  // changed. y has no such special value.
  cursors_.Update();
  if (x != -1 && device_) device_->SetCursorPosition(x, y, 0);
}

bool d3dRenderer::HasCursor() const { return hasCursor_; }

void d3dRenderer::DrawCursor(int id, int x, int y, float time) {
  // A change of id restarts the animation. A cursor first drawn at time 12.0 asks for its frame at
  // 0.0, and at 12.5 for the one at 0.5.
  if (id != softwareCursorId_) {
    softwareCursorId_ = id;
    softwareCursorStart_ = time;
  }
  d3dBaseCursor* cursor = cursors_.Find(id);
  if (cursor == nullptr) {
    // Forgetting the id makes the animation start from the beginning if a cursor is registered
    // under it later.
    softwareCursorId_ = -1;
    return;
  }
  d3dSoftwareCursorInstance& instance = cursors_.SoftwareInstance();
  math::vec4 texCoords;
  instance.Texture = cursor->GetFrame(texCoords, time - softwareCursorStart_);
  instance.TexCoords = texCoords;
  // The hot spot, not the corner, lies at x and y. With x 100, a hot spot at 4 and a size of 32,
  // the quad runs from 96 to 128.
  const float left = static_cast<float>(x - cursor->HotSpotX);
  const float top = static_cast<float>(y - cursor->HotSpotY);
  instance.Quad = math::vec4(left, top, left + static_cast<float>(cursor->Size), top + static_cast<float>(cursor->Size));
  DrawGeometryMesh(cursors_.SoftwareQuad(), instance);
}

}  // namespace d3dRender
}  // namespace render
