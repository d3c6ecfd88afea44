#pragma once
// The terrain types by name: the keys of the scripts' table "terrains" and the per-terrain rows of the
// descriptors. A terrain type is its index here.
namespace scripts {

constexpr int TerrainTypeCount = 15;
extern const wchar_t* const TerrainTypeNames[TerrainTypeCount];

}  // namespace scripts
