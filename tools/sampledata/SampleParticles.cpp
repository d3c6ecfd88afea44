// The particle systems of the sample's explosions, written with the engine's particle-file writer into
// "Media/Particles/": "burst.psy" (a shell bursting: a short bright flash and a column of dark smoke
// that rises, spreads and thins out), "dust.psy" (a bullet striking: a small puff of dust) and
// "fire.psy" (a fire burning on: flames and a plume of smoke, for the fire objects), with
// their textures "Particles/glow.dds" (a soft white spot) and "Particles/smoke.dds" (a cloudy puff).
// The detonation descriptors (data/) name them for every kind of ground and for hits on objects.
//
// Every template is read back as the game reads it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Foundation/poly/PolyContext.h"
#include "Particles/ParticleFile.h"
#include "Particles/ParticleSystem.h"
#include "SampleData.h"

namespace sampledata {

namespace {

void WriteParticleTextures(const Output& output) {
  const std::filesystem::path folder = output.Root() / "Media/Particles";
  std::filesystem::create_directories(folder);
  WriteDdsFile(folder / "glow.dds", DrawImage(32, [](float x, float y) {
                 const float d = std::min(1.0f, std::hypot(x - 0.5f, y - 0.5f) * 2.0f);
                 const float a = (1.0f - d) * (1.0f - d);
                 return Argb(1.0f, 1.0f, 1.0f, a);
               }),
               "Particles/glow.dds");
  WriteDdsFile(folder / "smoke.dds", DrawImage(64, [](float x, float y) {
                 const float d = std::min(1.0f, std::hypot(x - 0.5f, y - 0.5f) * 2.0f);
                 const float cloud = 0.7f + 0.3f * TileNoise(x, y, 4, 61);
                 const float a = std::clamp((1.0f - d * d) * cloud, 0.0f, 1.0f);
                 const float shade = 0.8f + 0.2f * TileNoise(x, y, 8, 67);
                 return Argb(shade, shade, shade, a);
               }),
               "Particles/smoke.dds");
}

partsys::EmitterPtr Flash() {
  partsys::EmitterPtr e(new partsys::Emitter);
  e->Name = L"Flash";
  e->Type = 1;
  e->Form = 5;
  e->Size = 0.5f;
  e->Texture = L"Particles/glow.dds";
  e->Technique = 1;
  e->Loop = false;
  e->Life = 0.15f;
  e->EmitSpeed = 160.0f;
  e->MaxParticles = 32;
  e->ParticleLife = 0.35f;
  e->ParticleLifeSpread = 0.1f;
  e->ParticleSpeed = 6.0f;
  e->ParticleSpeedSpread = 2.0f;
  e->ParticleSize = 2.5f;
  e->ParticleSizeSpread = 0.8f;
  e->Deceleration = 4.0f;
  e->SizeFunc = math::LinearFunc<float>(0.6f, 1.6f);
  e->ColorFunc = math::LinearFunc<math::color4>(math::color4(1.0f, 0.85f, 0.4f, 1.0f), math::color4(0.9f, 0.3f, 0.05f, 0.0f));
  return e;
}

// Flames licking up from a fire, for as long as it burns.
partsys::EmitterPtr Flames() {
  partsys::EmitterPtr e(new partsys::Emitter);
  e->Name = L"Flames";
  e->Type = 0;
  e->Form = 3;
  e->Size = 0.8f;
  e->Orientation = math::vec3(0.0f, 1.0f, 0.0f);
  e->Direction = math::vec3(0.0f, 1.0f, 0.0f);
  e->EmitSpread = 15.0f;
  e->Texture = L"Particles/glow.dds";
  e->Technique = 1;
  e->Loop = true;
  e->Life = 1.0f;
  e->EmitSpeed = 30.0f;
  e->MaxParticles = 40;
  e->ParticleLife = 0.8f;
  e->ParticleLifeSpread = 0.3f;
  e->ParticleSpeed = 2.5f;
  e->ParticleSpeedSpread = 1.0f;
  e->ParticleSize = 1.4f;
  e->ParticleSizeSpread = 0.4f;
  e->GravityInfluence = -0.1f;
  e->SizeFunc = math::LinearFunc<float>(1.0f, 0.3f);
  e->ColorFunc = math::LinearFunc<math::color4>(math::color4(1.0f, 0.75f, 0.3f, 0.9f), math::color4(0.8f, 0.2f, 0.05f, 0.0f));
  return e;
}

partsys::EmitterPtr Smoke(float size, float life, int count, const math::color4& colour) {
  partsys::EmitterPtr e(new partsys::Emitter);
  e->Name = L"Smoke";
  e->Type = 0;
  e->Form = 3;
  e->Size = size * 0.4f;
  e->Orientation = math::vec3(0.0f, 1.0f, 0.0f);
  e->Direction = math::vec3(0.0f, 1.0f, 0.0f);
  e->EmitSpread = 35.0f;
  e->Texture = L"Particles/smoke.dds";
  e->Technique = 0;
  e->Loop = false;
  e->Life = 0.4f;
  e->EmitSpeed = static_cast<float>(count) / 0.4f;
  e->MaxParticles = count;
  e->ParticleLife = life;
  e->ParticleLifeSpread = life * 0.3f;
  e->ParticleSpeed = size * 1.5f;
  e->ParticleSpeedSpread = size * 0.5f;
  e->ParticleSize = size;
  e->ParticleSizeSpread = size * 0.3f;
  e->Deceleration = 1.5f;
  // Slightly lighter than air: the smoke keeps rising slowly once its push has died away.
  e->GravityInfluence = -0.04f;
  e->StartAngleSpread = 180.0f;
  e->RotateSpeed = 20.0f;
  e->RotateSpeedSpread = 15.0f;
  e->SizeFunc = math::LinearFunc<float>(0.7f, 2.8f);
  math::color4 faded = colour;
  faded.a = 0.0f;
  e->ColorFunc = math::LinearFunc<math::color4>(colour, faded);
  return e;
}

// The smoke of a fire that burns on: a column rising from above the flames, widening and thinning as
// it climbs, grey rather than black so that the flames show under it. Its push carries it some four
// units up, and it goes on rising slowly until it is gone, some ten units over the fire.
partsys::EmitterPtr Plume() {
  partsys::EmitterPtr e(new partsys::Emitter);
  e->Name = L"Plume";
  e->Type = 0;
  e->Form = 3;
  e->Size = 0.6f;
  e->Orientation = math::vec3(0.0f, 1.0f, 0.0f);
  e->Direction = math::vec3(0.0f, 1.0f, 0.0f);
  e->EmitSpread = 12.0f;
  e->Texture = L"Particles/smoke.dds";
  e->Technique = 0;
  e->Loop = true;
  e->Life = 6.0f;
  e->EmitSpeed = 8.0f;
  e->MaxParticles = 48;
  e->ParticleLife = 6.0f;
  e->ParticleLifeSpread = 1.0f;
  e->ParticleSpeed = 2.5f;
  e->ParticleSpeedSpread = 0.5f;
  e->ParticleSize = 1.5f;
  e->ParticleSizeSpread = 0.4f;
  e->Deceleration = 0.6f;
  e->GravityInfluence = -0.08f;
  e->StartAngleSpread = 180.0f;
  e->RotateSpeed = 15.0f;
  e->RotateSpeedSpread = 10.0f;
  e->SizeFunc = math::LinearFunc<float>(0.8f, 3.5f);
  // Clear where it leaves the flames, thickest just above them, thinning to nothing.
  e->ColorFunc.Nodes = {{0.0f, math::color4(0.35f, 0.33f, 0.3f, 0.0f)},
                        {0.15f, math::color4(0.3f, 0.28f, 0.26f, 0.5f)},
                        {1.0f, math::color4(0.45f, 0.45f, 0.45f, 0.0f)}};
  return e;
}

void WriteTemplate(const std::wstring& name, const std::vector<partsys::EmitterPtr>& emitters) {
  partsys::ParticleSystem system;
  for (const partsys::EmitterPtr& emitter : emitters) system.AddEmitter(emitter);
  partsys::SaveParticleSystem(system, L"Particles/" + name);
  partsys::ParticleSystem back;
  partsys::LoadParticleSystem(back, name);
  if (back.GetEmitters().size() != emitters.size()) {
    throw SampleDataError("Particles/" + std::string(name.begin(), name.end()) + " reads back wrong");
  }
}

void WriteSampleParticles(const Output& output) {
  output.Mount(L"Particles/", "Media/Particles");
  WriteParticleTextures(output);
  WriteTemplate(L"burst.psy", {Flash(), Smoke(3.0f, 2.5f, 24, math::color4(0.22f, 0.2f, 0.18f, 0.85f))});
  WriteTemplate(L"dust.psy", {Smoke(0.8f, 1.0f, 6, math::color4(0.55f, 0.5f, 0.4f, 0.7f))});
  WriteTemplate(L"fire.psy", {Flames(), Plume()});
}

}  // namespace

SAMPLEDATA_GENERATOR("particles", WriteSampleParticles);

}  // namespace sampledata
