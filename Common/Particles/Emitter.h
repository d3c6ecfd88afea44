#pragma once
// One emitter of a particle system: where and how fast it emits, how its particles live, move and
// look, and its cycle's timing. Systems hold their emitters and copy them for every owner.
//
// Particles are never stepped: each keeps its start and the constants of its motion, and its place at
// any age is a closed form (a drift under gravity plus a start velocity that decays exponentially).
// An update only drops the dead and appends the newly born; drawing evaluates every particle afresh.
// Effects are eye candy: their random draws come from the platform's C-runtime-style generator and
// their times from the game clock's seconds, never from anything the simulation reads.
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Engine/render/Texture.h"
#include "Foundation/common/Counted.h"
#include "Foundation/math/Color.h"
#include "Foundation/math/LinearFunc.h"
#include "Foundation/math/Vector.h"

namespace partsys {

class ParticleSystem;
class ParticleSystemPool;

// The timing of one emitter, in seconds, as its template stores it: enough to know how long its
// effect can last without running it.
struct EmitterTiming {
  float EmitStart = 0.0f;  // delay of the first emission cycle
  float Life = 1.0f;       // length of an emission cycle
  bool Loop = true;        // cycles repeat for ever
  float ParticleLife = 1.0f;
  float ParticleLifeSpread = 0.0f;  // symmetric: a particle lives up to ParticleLife + |spread|

  // The longest a particle lives: the life plus the spread's size (the spread is drawn both ways,
  // whatever its sign), never below 0.
  float LongestParticleLife() const;
};

// The gravity particles drift under, scaled by an emitter's GravityInfluence.
constexpr math::vec3 Gravity{0.0f, -9.81f, 0.0f};

// One live particle: its start and the constants of its motion.
struct Particle {
  math::vec3 Position;  // start, world space
  float Size = 0.0f;
  float BirthTime = 0.0f;
  float Life = 0.0f;
  float StartAngle = 0.0f;
  float RotateSpeed = 0.0f;
  float DecayTime = 0.0f;  // tau: mass / deceleration
  math::vec3 Drift;        // the terminal velocity
  math::vec3 Offset;       // what the decaying start velocity adds in the end, reversed
  int FrameIndex = 0;      // 0 the whole texture, else the image of the strip, from 1

  // The place at the age: Position + Drift t - Offset (1 - e^(-t / tau)).
  math::vec3 PositionAt(float age) const;
};

class Emitter;
using EmitterPtr = boost::intrusive_ptr<Emitter>;

class Emitter : public common::basic_counted {
 public:
  // Live particles an emitter never exceeds, whatever its MaxParticles says: a damaged template must
  // not take the memory of the machine.
  static constexpr int ParticleLimit = 16384;

  // The defaults of an emitter made by the file reader; its cycle starts now.
  Emitter();
  // Takes the timing's fields; everything else keeps the defaults.
  explicit Emitter(const EmitterTiming& timing);
  Emitter& operator=(const Emitter&) = delete;
  ~Emitter() override;
  // A copy for another system: every file field, the texture and the owner; no particles, the
  // carried count 0, emitting, visible and alive, its cycle starting now.
  virtual EmitterPtr Clone() const;

  EmitterTiming GetTiming() const { return {EmitStart, Life, Loop, ParticleLife, ParticleLifeSpread}; }

  // Restarts a stopped emitter (dropping its particles); an emitting one goes on.
  void Start();
  // A new cycle from now (after EmitStart): emitting, no particles.
  void Restart();
  // Stop lets the live particles finish; Resume goes on emitting without dropping them.
  void Resume() { Emitting = true; }
  void Stop() { Emitting = false; }
  bool IsAlive() const { return Alive; }

  // One frame at the game clock's time: the dead go, the cycle of a looping emitter is re-based, the
  // particles due since the last update are born.
  void Update();
  void Update(float now);
  // Hands the live particles to the pool's buffers for this frame's drawing.
  void FillBuffer(ParticleSystemPool& pool);
  void FillBuffer(ParticleSystemPool& pool, float now);

  // Loads the texture by its name; a name that gives none (empty, outside the mounts, a file that
  // does not load) gets the pool's texture over the renderer's default data: never none.
  void LoadTexture();

  // The record's items, in file order (see ParticleFile.cpp).
  std::wstring Name = L"Emitter";
  int Type = 0;  // 0 directed, 1 random
  int Form = 0;  // 0 point, 1 line, 2 ring, 3 disc, 4 sphere, 5 ball
  std::wstring Texture;
  int Technique = 0;  // 0 replace, 1 add
  float Size = 1.0f;
  math::vec3 Center;
  math::vec3 Orientation{0.0f, 1.0f, 0.0f};
  math::vec3 Direction{0.0f, 1.0f, 0.0f};
  int MaxParticles = 1024;
  float Life = 1.0f;
  float EmitStart = 0.0f;
  bool Loop = true;
  float EmitSpeed = 5.0f;
  float EmitSpread = 0.0f;
  float EmitDeviation = 0.0f;
  float ParticleLife = 1.0f;
  float ParticleSpeed = 1.0f;
  float ParticleMass = 1.0f;
  float ParticleSize = 1.0f;
  math::LinearFunc<float> SizeFunc{1.0f, 1.0f};
  math::LinearFunc<math::color4> ColorFunc{math::color4(1.0f, 1.0f, 1.0f, 1.0f), math::color4(1.0f, 1.0f, 1.0f, 1.0f)};
  math::LinearFunc<float> EmitFunc{1.0f, 1.0f};
  float GravityInfluence = 0.0f;
  // Drag; never below the shared tolerance, so a particle's decay time stays finite.
  float Deceleration = 1.0f;
  float StartAngle = 0.0f;
  float StartAngleSpread = 0.0f;
  float RotateSpeed = 0.0f;
  float RotateSpeedSpread = 0.0f;
  bool RandomDirection = true;
  float ParticleSpeedSpread = 0.0f;
  float ParticleSizeSpread = 0.0f;
  float ParticleLifeSpread = 0.0f;
  float ParticleMassSpread = 0.0f;
  int TextureType = 0;
  int ImageId = 0;

  // The running state.
  std::vector<Particle> Particles;  // in order of birth
  render::TexturePtr TextureResource;  // the texture loaded for the name; never null
  ParticleSystem* Owner = nullptr;     // the system holding the emitter
  float EmitAccumulator = 0.0f;        // particles due but not yet born
  bool Emitting = true;
  bool Visible = true;
  bool Alive = true;
  float LastEmitTime = 0.0f;
  float EmissionStart = 0.0f;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 protected:
  Emitter(const Emitter& from);

 private:
  // Emits what is due since the last update; wrapped: a looping emitter's cycle began anew.
  void Emit(float now, bool wrapped);
  // The rate curve's area over the window, in cycles.
  float EmittedArea(float from, float to, bool wrapped) const;
  void EmitParticle(float birthTime);
  math::vec3 StartPosition() const;
  math::vec3 StartDirection(const math::vec3& position) const;
  bool OwnerEnabled() const;
};

// A colour as the drawing takes it: 0xAARRGGBB, each channel clamped to 0..1 and rounded.
std::uint32_t PackColor(const math::color4& color);
math::color4 UnpackColor(std::uint32_t argb);

}  // namespace partsys
