#pragma once
// Deferred mesh draws of one frame. Renderer::DrawMesh in deferred mode hands its call here; at the end
// of the scene the queue draws everything once per effect, effects in ascending draw priority (equal
// priorities in the order they were first queued), each effect begun once with its passes around all
// of its draws.
//
// For now the draws of an effect are kept in call order and each applies its instance itself; the
// grouping of compatible instances that sets shared parameters once comes with the batch queue's own
// work.
//
// Instances are referred to, not held: an instance handed to DrawMesh must stay alive until the queue
// is cleared at the end of the scene. Meshes and effects are held until then.
#include <cstddef>
#include <vector>

#include "Engine/render/RenderFwd.h"
#include "Foundation/geometry/Mesh.h"

namespace render {

class DrawBatchQueue {
 public:
  DrawBatchQueue();
  ~DrawBatchQueue();
  DrawBatchQueue(const DrawBatchQueue&) = delete;
  DrawBatchQueue& operator=(const DrawBatchQueue&) = delete;

  void Add(const MeshInterfacePtr& mesh, const geometry::DrawRange& range, EffectInstance& instance);
  // Draws every queued call; the queue keeps them until Clear.
  void Draw();
  // Drops every call, releasing meshes and effects.
  void Clear();
  std::size_t Count() const;

 private:
  struct Draw_ {
    MeshInterfacePtr Mesh;
    geometry::DrawRange Range;
    EffectInstance* Instance;
  };
  struct Group {
    BasicEffectPtr Effect;
    std::vector<Draw_> Draws;
  };
  std::vector<Group> groups_;  // ascending priority
};

}  // namespace render
