#pragma once
// Decal descriptors for tests: a "Decals/" folder holding "crater" and "track" (and whatever a test
// adds), mounted on the current file-system root.
#include <filesystem>
#include <string>

#include "Foundation/common/Serialization.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "GameComponents/Decal/Decal.h"

namespace map {
namespace testing {

inline void WriteDecalDesc(const std::filesystem::path& folder, const std::wstring& name, const DecalDesc& desc) {
  std::filesystem::create_directories(folder);
  common::SaveArchive<common::XmlOArchiveFile>(desc, "DecalDesc", name,
                                               poly::PolyContext(poly::PolyContext_Impl_CRT::Create(folder.wstring())));
}

// Writes the two descriptors the map tests place and mounts the folder as "Decals/".
inline void MountDecalDescs(const std::filesystem::path& folder) {
  DecalDesc crater;
  crater.Texture = L"Decals/crater.dds";
  crater.SizeRange = math::vec2(1.0f, 400.0f);
  crater.DefSize = 4.0f;
  WriteDecalDesc(folder, L"crater", crater);
  DecalDesc track = crater;
  track.Texture = L"Decals/track.dds";
  track.Priority = 1;
  WriteDecalDesc(folder, L"track", track);
  poly::PolyContext()->Mount(L"Decals/", poly::PolyContext_Impl_CRT::Create(folder.wstring()));
}

}  // namespace testing
}  // namespace map
