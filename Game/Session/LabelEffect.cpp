/*
 * Draws a batch of camera-facing quads through one shared shader effect. A batch's arrays are
 * copied into a render mesh made or enlarged on demand, and the renderer then draws that mesh with
 * the batch's effect instance. The effect's parameters are common to its instances, so each
 * instance sets its own texture again when its pass at level 0 is prepared.
 */
#include "Game/Session/LabelEffect.h"

#include <cstring>

#include "Engine/render/Camera.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/TextureData.h"
#include "Foundation/common/Exception.h"
#include "Foundation/math/Vector.h"

namespace managers {

LabelEffect::LabelEffect(render::EffectImplPtr impl)
    : BasicEffect(std::move(impl)),
      up_(Impl().GetParameter("vBillBrdUp")),
      right_(Impl().GetParameter("vBillBrdRight")),
      texture_(Impl().GetParameter("tTexture")),
      viewProjection_(Impl().GetParameter("mViewProj")),
      eye_(Impl().GetParameter("vEyePos")) {}

int LabelEffect::Begin() {
  Impl().SetTechnique(0);
  return Impl().Begin();
}

// Right and up are directions and take w 0; the eye is a point and takes w 1. Without a renderer
// or a camera the camera parameters keep their last values and only the texture is set.
void LabelEffect::SetParameters(const render::TexturePtr& texture) {
  render::Renderer* renderer = render::GetRenderer();
  if (const render::Camera* camera = renderer != nullptr ? renderer->GetCamera() : nullptr) {
    Impl().SetMatrix(viewProjection_, camera->viewProjection);
    Impl().SetVector(right_, math::vec4(camera->right.x, camera->right.y, camera->right.z, 0.0f));
    Impl().SetVector(up_, math::vec4(camera->up.x, camera->up.y, camera->up.z, 0.0f));
    Impl().SetVector(eye_, math::vec4(camera->eye.x, camera->eye.y, camera->eye.z, 1.0f));
  }
  SetTexture(texture_, texture);
}

LabelEffectInstance::LabelEffectInstance(const render::TexturePtr& texture)
    : EffectInstance(render::GetSharedEffect<LabelEffect>()), Texture(texture) {}

void LabelEffectInstance::Apply() { static_cast<LabelEffect&>(Effect()).SetParameters(Texture); }

int LabelEffectInstance::PreparePass(int level) {
  if (level == 0) Apply();
  return 0;
}

void LabelEffectInstance::GetName(std::wstring& out) const {
  out = Texture && Texture->GetData() ? Texture->GetData()->GetName() : std::wstring();
}

// The render mesh was made with this object as its owner, so that tie is cut before the object
// goes.
LabelBatchMesh::~LabelBatchMesh() {
  if (mesh_) mesh_->DetachOwner();
}

void LabelBatchMesh::GetBufferDesc(render::MeshBufferDesc& out) const {
  out.Fvf = Fvf;
  out.Stride = Stride;
  out.VertexCount = capacity_ * 4;
  out.IndexCount = capacity_ * 6;
  out.PrimitiveType = geometry::TriangleList;
  out.BufferKind = 1;
}

void LabelBatchMesh::Draw(const void* vertices, int vertexCount, const std::uint16_t* indices, int indexCount,
                          render::EffectInstance& instance) {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr || vertexCount == 0) return;
  const int quads = vertexCount / 4;
  // The mesh is remade only when missing or too small. Capacity doubles from 64, so 100 quads get
  // 128; it is stored before the mesh is made because GetBufferDesc sizes the buffers from it,
  // here 512 vertices and 768 indices.
  if (!mesh_ || quads > capacity_) {
    int capacity = 64;
    while (capacity < quads) capacity *= 2;
    capacity_ = capacity;
    if (mesh_) mesh_->DetachOwner();
    mesh_.reset();
    renderer->CreateRenderMesh(mesh_, this);
    if (!mesh_) throw common::failure(COMMON_HERE, L"The renderer made no mesh for the labels");
    mesh_->Create();
  }
  const render::MeshLock vertexLock = mesh_->LockVertices(0, 0);
  if (vertexLock.Data != nullptr) {
    std::memcpy(vertexLock.Data, vertices, static_cast<std::size_t>(vertexCount) * Stride);
  }
  mesh_->UnlockVertices();
  const render::MeshLock indexLock = mesh_->LockIndices(0, 0);
  if (indexLock.Data != nullptr) {
    std::memcpy(indexLock.Data, indices, static_cast<std::size_t>(indexCount) * sizeof(std::uint16_t));
  }
  mesh_->UnlockIndices();
  geometry::DrawRange range;
  range.type = geometry::TriangleList;
  range.startIndex = 0;
  // Three indices make a triangle: 3 quads bring 18 indices and so 6 triangles.
  range.primitiveCount = indexCount / 3;
  range.startVertex = 0;
  range.vertexCount = vertexCount;
  renderer->DrawMesh(mesh_, range, instance);
}

}  // namespace managers
