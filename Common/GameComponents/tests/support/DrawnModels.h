#pragma once
// Models that draw on the null renderer through the skin effects (models::InstallSkinEffects), for
// tests that count what the map and the objects draw.
#include "Engine/render/Mesh.h"
#include "Models/Model.h"

namespace objects::testing {

// Gives the model one triangle on a root bone, drawn by one subset; its box and locators stay.
inline void GiveOneSubset(models::Model& model) {
  model.RootBone = new models::Bone;
  model.RootBone->Name = L"root";
  model.BoneCount = 1;
  model.Frames.assign(1, models::Frame());
  render::Mesh mesh(0x002, geometry::TriangleList, 3, 3);
  mesh.indices.indices = {0, 1, 2};
  mesh.UpdateDrawRange();
  model.Meshes.assign(1, mesh);
  model.Meshes[0].RecreateRenderMesh();
  models::Subset subset;
  subset.GeometryMeshSubset = {geometry::TriangleList, 0, 1, 0, 3};
  subset.StartFrame = 0;
  subset.FrameCount = 1;
  subset.BonePalette = {0};
  model.Subsets.assign(1, subset);
}

}  // namespace objects::testing
