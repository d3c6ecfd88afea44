#pragma once
// Units descriptors hold: times in whole ticks of the game clock, speeds per tick, angles in radians.
// Files, script tables and the editor show seconds, per-second speeds and degrees.
#include <string>

#include "Scripts/TerrainTypes.h"

namespace descs {

extern const float DegreesPerRadian;  // 57.2957764
extern const float RadiansPerDegree;  // 0.0174532924

// The names of the terrain types, indexed by terrain type (the scripts' table "terrains" holds them too).
using scripts::TerrainTypeCount;
using scripts::TerrainTypeNames;

// Folders, extensions and editor file filters of the files descriptor fields name.
extern const std::wstring DescsFolder;        // "Descs/"
extern const std::wstring DescExtension;      // ".dsc"
extern const std::wstring DescFilter;         // "Desc files (*.dsc)|*.dsc||"
extern const std::wstring ScriptsFolder;      // "Scripts"
extern const std::wstring ScriptFilter;       // "LuaScript files|*.lua||"
extern const std::wstring ModelsFolder;       // "Models/"
extern const std::wstring ModelTexturesFolder;  // "ModelTextures/"
extern const std::wstring ModelExtension;     // ".mdl"
extern const std::wstring ModelFilter;        // "Model files|*.mdl|XML Model files|*.xmdl|All files|*.*||"
extern const std::wstring ParticlesFolder;    // "Particles/"
extern const std::wstring ParticleExtension;  // ".psy"
extern const std::wstring ParticleFilter;     // "Particle Systems|*.psy||"
extern const std::wstring DecalsFolder;       // "Decals/"
extern const std::wstring DecalFilter;        // "Decals files (*.dcd)|*.dcd||"

}  // namespace descs
