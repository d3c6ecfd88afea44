/*
 * Owns the colouring instance and the meshes for selection marks, and tracks which mesh buffers
 * are locked. AddMarkMesh appends a mesh, whose position in meshes_ is the index that the lock and
 * unlock methods take. ReleaseResources uses the same lock flags to unlock before it lets the
 * meshes go.
 */
#include "Game/Hud/SelectionManager.h"

#include "Engine/render/ColoringEffect.h"
#include "Engine/render/Renderer.h"

namespace managers {

SelectionManager& SelectionManager::Instance() { return common::Singleton<SelectionManager>::Instance(); }

SelectionManager::SelectionManager() = default;

SelectionManager::~SelectionManager() = default;

void SelectionManager::CreateEffectInstance() {
  instance_ = std::make_unique<render::ColoringEffectInstance>(render::ColorValue(0.0f, 1.0f, 0.0f, 1.0f),
                                                               math::mat4x4(), 3.0f, false, true, true);
}

void SelectionManager::ReleaseResources() {
  instance_.reset();
  for (std::size_t mark = 0; mark < meshes_.size(); ++mark) {
    UnlockMark(mark);
    // Unlocking and detaching both go through the entry's mesh, so they come before the list is
    // cleared.
    meshes_[mark].Mesh->DetachOwner();
  }
  meshes_.clear();
}

render::RenderMesh* SelectionManager::AddMarkMesh() {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return nullptr;
  MarkMesh mark;
  renderer->CreateRenderMesh(mark.Mesh, this);
  if (!mark.Mesh) return nullptr;
  mark.Mesh->Create();
  meshes_.push_back(mark);
  // meshes_ keeps the owning reference; the caller gets a plain pointer.
  return meshes_.back().Mesh.get();
}

render::MeshLock SelectionManager::LockMarkVertices(std::size_t mark) {
  // An index outside the list throws std::out_of_range here, before anything is locked.
  MarkMesh& entry = meshes_.at(mark);
  render::MeshLock lock = entry.Mesh->LockVertices(0, 0);
  entry.VerticesLocked = true;
  return lock;
}

render::MeshLock SelectionManager::LockMarkIndices(std::size_t mark) {
  MarkMesh& entry = meshes_.at(mark);
  render::MeshLock lock = entry.Mesh->LockIndices(0, 0);
  entry.IndicesLocked = true;
  return lock;
}

void SelectionManager::UnlockMark(std::size_t mark) {
  MarkMesh& entry = meshes_.at(mark);
  if (entry.VerticesLocked) entry.Mesh->UnlockVertices();
  if (entry.IndicesLocked) entry.Mesh->UnlockIndices();
  // Clearing both flags makes a second call harmless: it finds nothing left to unlock.
  entry.VerticesLocked = entry.IndicesLocked = false;
}

void SelectionManager::GetBufferDesc(render::MeshBufferDesc& out) const {
  out.Fvf = MarkFvf;
  out.Stride = MarkStride;
  out.VertexCount = MarkVertices;
  out.IndexCount = MarkIndices;
  out.PrimitiveType = MarkPrimitive;
  out.BufferKind = MarkBufferKind;
}

}  // namespace managers
