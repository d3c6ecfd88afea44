#pragma once
// The sound manager as the simulation sees it: objects ask for 3D sounds at their position, stop their
// loops and drop their sounds, and the tick driver marks each new tick. Until the audio device exists
// the manager is silent: it accepts every request and plays nothing, keeping only its volumes, its
// focus and whether the application started it. The sound thread will read
// positions through SoundEmitter under the emitter's own lock, so an emitter must stay alive while a
// sound follows it; the manager keeps it through its counted holder.
#include <cstdint>
#include <mutex>
#include <string>

#include "Foundation/common/Counted.h"
#include "Foundation/common/Singleton.h"
#include "Foundation/math/Vector.h"

namespace sound {

// A thing a sound can follow. Both reads take the emitter's own lock, as they come from the sound
// thread while the simulation moves the emitter.
class SoundEmitter {
 public:
  virtual math::vec3 GetCurrentPosition() const = 0;
  // How far the emitter moves during the running tick.
  virtual math::vec3 GetMotionDelta() const = 0;
  // The counted object that keeps the emitter alive while a sound follows it.
  virtual common::basic_counted& GetSoundHolder() = 0;

 protected:
  ~SoundEmitter() = default;
};

class SoundManager {
 public:
  static SoundManager& Instance();

  // Back to the state of a new manager. For tests.
  void Reset();

  // A 3D sound of that name at the emitter's position, owned by the emitter unless detached (then it
  // plays on at that position after the emitter is gone). An empty name plays nothing.
  void PlayObjectSound(SoundEmitter& emitter, const std::wstring& name, bool detached);
  // Ends the looping of the emitter's sound of that name.
  void StopObjectLoop(SoundEmitter& emitter, const std::wstring& name);
  // Removes every sound the emitter owns.
  void RemoveObjectSounds(SoundEmitter& emitter);

  // The application's sound start-up, after the audio device was opened or not.
  void Init();
  bool IsInitialized() const;
  // Channel 0 effects, 1 music; the gain from 0 to 1.
  void SetVolume(int channel, float value);
  float GetVolume(int channel) const;
  // Application focus, every application tick: pauses and resumes what plays.
  void SetActive(bool active);
  bool IsActive() const;
  // Drops what plays: with false at the end of a mission, with true at the application's shut-down.
  void Clear(bool shutdown);

  // Under the sound lock: a new game tick began.
  void MarkTick();
  // The number of ticks marked so far.
  std::int64_t GetMarkedTicks() const;

 private:
  friend struct Loki::CreateUsingNew<SoundManager>;
  SoundManager() = default;
  ~SoundManager() = default;
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  mutable std::mutex lock_;
  std::int64_t markedTicks_ = 0;
  bool initialized_ = false;
  bool active_ = true;
  float volumes_[2] = {1.0f, 1.0f};
};

}  // namespace sound
