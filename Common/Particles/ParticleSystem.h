#pragma once
// A particle system: the emitters of one effect (exhaust smoke, dust behind tracks, muzzle flash) with
// the transform its owner places it by. Owners get their own copy of a named template from the
// ParticleSystemPool and keep it as long as they show the effect.
//
// A copy's emitters are on the pool's list, which updates and draws them, from the copy's construction
// to its destruction; a template's are not. Presentation only: the simulation never reads a running
// particle system (an owner in the simulation may fix its own lifetime from the template's timing,
// which needs no running).
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/math/Matrix.h"
#include "Particles/Emitter.h"

namespace partsys {

class ParticleSystem;
// Moves a template file's record into the system (ParticleFile.cpp).
void TakeLoadedParticleSystem(ParticleSystem& system, ParticleSystem& loaded);

class ParticleSystem : public common::basic_counted {
 public:
  // A template's defaults: time scale 1, identity transform, emitting, visible, enabled.
  ParticleSystem() = default;
  // A copy of a template for one owner: its time scale, transform and a copy of each emitter, owned by
  // the copy and listed with the pool; emission not stopped.
  ParticleSystem(const ParticleSystem& from);
  ParticleSystem& operator=(const ParticleSystem&) = delete;
  ~ParticleSystem() override;

  // Restarts every stopped emitter (dropping its particles).
  void Start();
  // Stops every emitter, letting live particles finish; the system is stopped until ResumeEmission,
  // which goes on emitting without dropping them.
  void StopEmission();
  void ResumeEmission();
  bool IsStopped() const { return stopped_; }
  // Whether any emitter is alive (particles left or still emitting).
  bool IsAlive() const;
  // Shows or hides every emitter's particles.
  void SetVisible(bool visible);
  bool IsVisible() const { return visible_; }
  // The emitters' enable switch: a disabled system neither emits nor draws.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  // The owner's placement; new particles are emitted through it.
  void SetTransform(const math::mat4x4& transform) { transform_ = transform; }
  const math::mat4x4& GetTransform() const { return transform_; }
  // One frame of every emitter at the game clock's time (the pool's UpdateAll does the same for all).
  void Update();

  // The emitters, in order; copies take copies of their template's.
  void AddEmitter(const EmitterPtr& emitter);
  // An emitter with that timing and the defaults otherwise.
  void AddEmitterTiming(const EmitterTiming& timing) { AddEmitter(EmitterPtr(new Emitter(timing))); }  // For tests.
  const std::vector<EmitterPtr>& GetEmitters() const { return emitters_; }
  // The emitters' timings, in emitter order.
  std::vector<EmitterTiming> GetEmitterTimings() const;
  // The longest time, in seconds, before every emitter has stopped and its
  // last particle has died, from the template data alone (no random draw): the latest emitter's
  // start + cycle + longest particle life. Negative when a looping emitter never ends; 0 without
  // emitters.
  float GetLongestLifetime() const;

  // The template file's record: "Emitters", then "TimeScale" (ParticleFile.cpp).
  template <class Archive>
  void serialize(Archive& archive, unsigned version);

  float TimeScale = 1.0f;

 private:
  friend void TakeLoadedParticleSystem(ParticleSystem& system, ParticleSystem& loaded);

  math::mat4x4 transform_;
  std::vector<EmitterPtr> emitters_;
  bool stopped_ = false;
  bool visible_ = true;
  bool enabled_ = true;
};

using ParticleSystemPtr = boost::intrusive_ptr<ParticleSystem>;

}  // namespace partsys
