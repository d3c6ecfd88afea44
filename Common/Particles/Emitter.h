#pragma once
// One emitter of a particle system: where and how fast it emits, how its particles live, move and
// look, and its cycle's timing. Systems hold their emitters and copy them for every owner.
//
// So far the record a template file holds, kept as read: nothing emits or draws yet (see
// ParticleSystem), but the timing already tells how long an effect can last.
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "Foundation/common/Counted.h"
#include "Foundation/math/Color.h"
#include "Foundation/math/LinearFunc.h"
#include "Foundation/math/Vector.h"

namespace partsys {

// The timing of one emitter, in seconds, as its template stores it: enough to know how long its
// effect can last without running it.
struct EmitterTiming {
  float EmitStart = 0.0f;  // delay of the first emission cycle
  float Life = 1.0f;       // length of an emission cycle
  bool Loop = true;        // cycles repeat for ever
  float ParticleLife = 1.0f;
  float ParticleLifeSpread = 0.0f;  // symmetric: a particle lives up to ParticleLife + spread
};

class Emitter;
using EmitterPtr = boost::intrusive_ptr<Emitter>;

class Emitter : public common::basic_counted {
 public:
  // The defaults of an emitter made by the file reader.
  Emitter();
  // Takes the timing's fields; everything else keeps the defaults.
  explicit Emitter(const EmitterTiming& timing);
  Emitter(const Emitter&) = default;
  Emitter& operator=(const Emitter&) = delete;
  ~Emitter() override;
  // A copy for another system: every file field.
  virtual EmitterPtr Clone() const;

  EmitterTiming GetTiming() const { return {EmitStart, Life, Loop, ParticleLife, ParticleLifeSpread}; }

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

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

}  // namespace partsys
