#pragma once
// The null back end's render mesh: vertex and 16-bit index memory sized from its owner's description,
// with the same lock rules as a device mesh, and nothing drawn.
#include <cstdint>
#include <vector>

#include "Engine/render/Mesh.h"

namespace render {

class ConsoleRenderer;

class ConsoleMesh : public RenderMesh {
 public:
  ConsoleMesh(MeshOwnerProxy* owner, ConsoleRenderer* renderer);
  ~ConsoleMesh() override;

  void Bind(const geometry::DrawRange&) override {}
  void Draw(const geometry::DrawRange&) override {}

  // Memory of stride x vertex count bytes when both are positive, 2 x index count bytes when that is.
  void Create() override;
  // "Vertices already locked", "No Vertex Buffer", "trying to lock 0 vertices from offset specified",
  // and a range past the memory, as common::failure.
  MeshLock LockVertices(int first, int count) override;
  void UnlockVertices() override;
  MeshLock LockIndices(int first, int count) override;
  void UnlockIndices() override;

  bool VerticesLocked() const { return verticesLocked_; }
  bool IndicesLocked() const { return indicesLocked_; }
  // The renderer is going away: the destructor no longer reaches it.
  void DetachRenderer() { renderer_ = nullptr; }

 private:
  ConsoleRenderer* renderer_;
  std::vector<std::uint8_t> vertices_;
  std::vector<std::uint16_t> indices_;
  bool verticesLocked_ = false;
  bool indicesLocked_ = false;
};

}  // namespace render
