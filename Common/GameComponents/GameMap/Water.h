#pragma once
// The map's water surface: the water meshes of the visible patches (ocean patches a quad at sea level,
// relief patches their own water) gathered into a few large render meshes whenever the set of visible
// patches changes, and drawn with the water effect after the ground.
#include <memory>

#include "GameComponents/GameMap/BasePatch.h"
#include "GameComponents/GameMap/MeshBatch.h"
#include "GameComponents/GameMap/WaterDesc.h"

namespace render {
class WaterEffectInstance;
}

namespace map {

class WaterSurface : public MeshBatchList, public WaterMeshBuilder {
 public:
  WaterSurface();
  ~WaterSurface() override;
  WaterSurface(const WaterSurface&) = delete;
  WaterSurface& operator=(const WaterSurface&) = delete;

  // Makes the water instance with the map's look; without a renderer nothing draws and there is none.
  void Init(const render::WaterDesc& description);
  // A new set of visible patches starts: the batches are emptied.
  void Begin() { MeshBatchList::Clear(); }
  void Reserve(int /*vertices*/) override {}
  void Append(const geometry::Mesh& mesh) override { AppendMesh(mesh); }
  // The set is complete: every batch gets its render mesh made again.
  void Restore();
  void Render();
  // With the map: batches and instance go.
  void Clear();

  render::WaterEffectInstance* GetInstance() const { return instance_.get(); }
  int GetVertexCount() const;

 private:
  std::unique_ptr<render::WaterEffectInstance> instance_;
};

}  // namespace map
