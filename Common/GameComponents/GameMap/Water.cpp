/*
 * Draws the gathered water batches with one shared effect instance. Init makes that instance,
 * Restore turns the gathered vertices into render meshes, and Render draws the batches that have
 * one, so Restore has to follow the gathering.
 */
#include "GameComponents/GameMap/Water.h"

#include "Engine/render/Renderer.h"
#include "GameComponents/GameMap/MapEffects.h"

namespace map {

WaterSurface::WaterSurface() = default;
WaterSurface::~WaterSurface() = default;

void WaterSurface::Init(const render::WaterDesc& description) {
  // Dropped before the renderer check, so a repeated Init without a renderer leaves no old look
  // behind.
  instance_.reset();
  if (render::GetRenderer() == nullptr) return;
  instance_ = std::make_unique<render::WaterEffectInstance>();
  instance_->Water().SetDesc(description);
}

void WaterSurface::Restore() {
  for (render::Mesh& batch : GetBatches()) {
    batch.UpdateDrawRange();
    batch.RecreateRenderMesh(1);
  }
}

void WaterSurface::Render() {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr || !instance_) return;
  for (render::Mesh& batch : GetBatches()) {
    if (batch.GetRenderMesh()) renderer->DrawMeshInstance(batch.GetRenderMesh(), *instance_);
  }
}

void WaterSurface::Clear() {
  MeshBatchList::Clear();
  instance_.reset();
}

int WaterSurface::GetVertexCount() const {
  int count = 0;
  for (const render::Mesh& batch : GetBatches()) count += batch.vertices.Count();
  return count;
}

}  // namespace map
