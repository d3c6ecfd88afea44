/*
 * Defines the angle conversion factors and the folder, extension and file filter strings shared by
 * descriptor code.
 */
#include "Descs/descs/Units.h"

namespace descs {

// 180/pi in single precision: 0.610865 radians times this is about 35 degrees.
const float DegreesPerRadian = 57.2957764f;
const float RadiansPerDegree = 0.0174532924f;

const std::wstring DescsFolder = L"Descs/";
const std::wstring DescExtension = L".dsc";
const std::wstring DescFilter = L"Desc files (*.dsc)|*.dsc||";
// Held without the closing slash the other folders carry, so a path built from it needs a
// separator.
const std::wstring ScriptsFolder = L"Scripts";
const std::wstring ScriptFilter = L"LuaScript files|*.lua||";
const std::wstring ModelsFolder = L"Models/";
const std::wstring ModelTexturesFolder = L"ModelTextures/";
const std::wstring ModelExtension = L".mdl";
const std::wstring ModelFilter = L"Model files|*.mdl|XML Model files|*.xmdl|All files|*.*||";
const std::wstring ParticlesFolder = L"Particles/";
const std::wstring ParticleExtension = L".psy";
const std::wstring ParticleFilter = L"Particle Systems|*.psy||";
const std::wstring DecalsFolder = L"Decals/";
const std::wstring DecalFilter = L"Decals files (*.dcd)|*.dcd||";

}  // namespace descs
