#pragma once
// One input of the decal descriptor target: a descriptor file ("DecalDesc", wide XML) as it comes from
// "Decals/", or a decal as exchanged in XML ("Decal"). A descriptor that loads must size, cut and
// texture a decal on flat ground, whatever numbers it holds.
#include <string>

#include "GameComponents/Decal/Decal.h"
#include "RecordReaders.h"

namespace fuzz {

inline void UseLoadedDecalDesc(const map::DecalDesc& desc) {
  geometry::Mesh ground(0x012, geometry::TriangleList, 4, 6);
  const math::vec3 corners[4] = {{-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}, {50, 0, -50}};
  for (int k = 0; k < 4; ++k) {
    ground.vertices.Element<math::vec3>(k, geometry::SlotPosition) = corners[k];
    ground.vertices.Element<math::vec3>(k, geometry::SlotNormal) = math::vec3(0, 1, 0);
  }
  ground.indices.SetTriangle(0, 0, 1, 2);
  ground.indices.SetTriangle(1, 0, 2, 3);
  for (const float size : {0.0f, 1.0f, 1e30f}) {
    map::Decal decal(&desc, 0);
    decal.SetSize(size);
    decal.Rotation = 0.5f;
    decal.ClearMesh();
    decal.CutFrom(ground);
    decal.FinishMesh();
  }
}

inline void ReadDecalDesc(const std::string& bytes) {
  map::DecalDesc desc;
  if (Read<common::XmlIArchiveFile>(bytes, "DecalDesc", desc)) UseLoadedDecalDesc(desc);
}

// A decal as exchanged in XML ("Decal"): whatever it holds, a decal made of it with a loaded
// descriptor is sized, turned and cut.
inline void ReadDecalExchange(const std::string& bytes) {
  map::DecalExchangeStruct exchanged;
  if (!Read<common::XmlIArchiveFile>(bytes, "Decal", exchanged)) return;
  const map::DecalDesc desc;
  map::Decal decal(&desc, 0);
  decal.SetSize(exchanged.Size);
  decal.Rotation = exchanged.Angle;
  decal.Position = exchanged.Position;
  (void)decal.GetTransform();
}

}  // namespace fuzz
