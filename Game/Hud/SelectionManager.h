#pragma once
// The resources that draw selection marks under selected units: one colouring instance (green) and the
// mark meshes. The application makes them when the renderer is ready and releases them before the
// renderer is deleted, since both belong to the renderer's device.
#include <memory>
#include <vector>

#include "Engine/render/Mesh.h"
#include "Engine/render/RenderFwd.h"
#include "Foundation/common/Singleton.h"

namespace render {
class ColoringEffectInstance;
}

namespace managers {

class SelectionManager : public render::MeshOwnerProxy {
 public:
  // The layout of every mark mesh: positions only, 5000 vertices and 15000 indices of triangles.
  static constexpr std::uint32_t MarkFvf = 2;
  static constexpr int MarkStride = 12;
  static constexpr int MarkVertices = 5000;
  static constexpr int MarkIndices = 15000;
  static constexpr int MarkPrimitive = 4;
  static constexpr int MarkBufferKind = 1;

  static SelectionManager& Instance();

  // Back to the state of a new manager, the resources released. For tests.
  void Reset() { ReleaseResources(); }

  // The green colouring instance of the marks (made again when it exists).
  void CreateEffectInstance();
  // Deletes the instance and lets every mark mesh go, unlocking first what is still locked.
  void ReleaseResources();
  bool HasResources() const { return instance_ != nullptr; }  // For tests.
  render::ColoringEffectInstance* GetEffectInstance() const { return instance_.get(); }  // For tests.

  // A new mark mesh through the global renderer; null without one.
  render::RenderMesh* AddMarkMesh();  // For tests.
  std::size_t GetMarkMeshCount() const { return meshes_.size(); }  // For tests.
  // Locks the whole vertex or index buffer of a mark mesh, for its owner to fill; the manager
  // remembers the lock, so a release in the middle of a fill still unlocks.
  render::MeshLock LockMarkVertices(std::size_t mark);  // For tests.
  render::MeshLock LockMarkIndices(std::size_t mark);  // For tests.
  void UnlockMark(std::size_t mark);

  // A mark mesh keeps nothing to copy back after a device reset: its owner refills it each frame.
  void FillRenderMesh() override {}
  void GetBufferDesc(render::MeshBufferDesc& out) const override;

 private:
  friend struct Loki::CreateUsingNew<SelectionManager>;
  SelectionManager();
  ~SelectionManager() override;
  SelectionManager(const SelectionManager&) = delete;
  SelectionManager& operator=(const SelectionManager&) = delete;

  struct MarkMesh {
    render::RenderMeshPtr Mesh;
    bool VerticesLocked = false;
    bool IndicesLocked = false;
  };

  std::unique_ptr<render::ColoringEffectInstance> instance_;
  std::vector<MarkMesh> meshes_;
};

}  // namespace managers
