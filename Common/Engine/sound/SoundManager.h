#pragma once
// The one entry point for sound. It owns the schemes, the cache of decoded sound files, the playing 3D
// sounds and the play requests of the running tick, the interface sound and two music slots (0 the
// front-end music, 1 the mission music); it keeps the effects and music volumes, follows the game's
// pause and the application's focus, and runs the sound thread that updates everything every
// millisecond. Callers name schemes and files and never touch OpenAL. Without an open audio device
// the manager starts no thread and every play request does nothing.
//
// Play requests do not play at once: they queue with a weight, and once per simulation tick the sound
// thread turns them into sounds, loudest and nearest first, keeping at most 13 audible. Loops that
// leave hearing range or found no free place stay as silent entries and come back when the listener
// approaches.
//
// Threads: the sound thread only runs update passes. It never lets go of a game object: the holders
// of entries and requests it drops are set aside, and the main thread lets go of them at its next
// sound call, after leaving the lock, so an object always dies on the main thread and never under
// the sound lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Engine/sound/Music.h"
#include "Engine/sound/Sample.h"
#include "Engine/sound/SoundScheme.h"
#include "Foundation/common/Counted.h"
#include "Foundation/common/Singleton.h"
#include "Foundation/math/Vector.h"

namespace sound {

// A thing a sound can follow. Both reads take the emitter's own lock, as they come from the sound
// thread while the simulation moves the emitter; the sound lock is always taken first.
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

using SoundHolderPtr = boost::intrusive_ptr<common::basic_counted>;

struct PlayRequest {
  SoundEmitter* Object = nullptr;
  SoundHolderPtr Holder;
  float Weight = 0.0f;
  SoundScheme* Scheme = nullptr;
  math::vec3 Position{0.0f, 0.0f, 0.0f};
  bool Fixed = false;
};

struct PlayingSound {
  SoundEmitter* Object = nullptr;
  SoundHolderPtr Holder;
  SoundScheme* Scheme = nullptr;
  math::vec3 Position{0.0f, 0.0f, 0.0f};
  bool Fixed = false;
  SoundInstance Instance;
};

// The sound lock: recursive, and it keeps the longest time a caller other than the sound thread
// waited for it (the main thread's stall behind an update pass). An uncontended lock costs no clock
// reading.
class SoundLock {
 public:
  void lock();
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }
  // The sound thread's way in: not timed.
  void LockForPass() { mutex_.lock(); }

  std::chrono::nanoseconds GetWorstWait() const { return std::chrono::nanoseconds(worstWait_.load(std::memory_order_relaxed)); }
  void ResetWorstWait() { worstWait_.store(0, std::memory_order_relaxed); }

 private:
  std::recursive_mutex mutex_;
  std::atomic<std::int64_t> worstWait_{0};
};

class SoundManager : private SoundContext {
 public:
  static constexpr int MaxAudible = 13;
  static constexpr std::int64_t CacheLimit = 33554432;

  static SoundManager& Instance();

  // Back to the state of a new manager (thread stopped, everything dropped). For tests.
  void Reset();

  // Reads every scheme of "<soundsFolder>schemes.ini" (effects from "effects.ini" beside it) and starts
  // the sound thread, when the audio device is open; without it only the scheme list is emptied.
  void Init(const std::wstring& soundsFolder = L"Media/Sounds/", bool startThread = true);
  bool IsInitialized() const;
  // Channel 0 effects, 1 music; the gain from 0 to 1.
  void SetVolume(int channel, float value);
  float GetVolume(int channel) const;
  // The game's nested pause; the counter starts at 1, so game sounds wait for the game screen. Only
  // sounds that play are paused, and only paused ones resume: a sound that ended stays ended.
  void Pause();
  void Resume();
  int GetPauseCount() const;  // For tests.
  // Application focus, every application tick.
  void SetActive(bool active);
  bool IsActive() const;
  // Whether the game clock (managers::TimeManager) was paused at the last call of the main thread:
  // the copy the sound thread reads. While it is, the 3D pass processes nothing and music still plays.
  bool IsGameClockPaused() const;  // For tests.
  // Drops what plays: with false at the end of a mission, with true at the application's shut-down.
  void Clear(bool shutdown);

  // Fills an empty slot with music from that file; slot 0 plays at once, slot 1 with the next Resume.
  // A missing or empty file raises common::failure and leaves the slot empty.
  void PlayMusic(int slot, const std::wstring& file);
  void PlayInterfaceSound(const std::wstring& scheme);
  void PlayInterfaceFile(const std::wstring& file);
  void StopInterfaceSound();
  bool HasInterfaceSound() const;

  // 3D sounds of a scheme at a position, following the emitter unless fixed.
  void PlaySound3D(SoundEmitter* object, const math::vec3& position, const std::wstring& scheme, bool fixed);
  void PlayAt(const math::vec3& position, const std::wstring& scheme);
  void PlayObjectSound(SoundEmitter& object, const std::wstring& scheme, bool fixed);
  // Ends the loop of the emitter's sound of that scheme (at once when the scheme is breakable).
  void StopObjectLoop(SoundEmitter& object, const std::wstring& scheme);
  // Removes every sound the emitter owns.
  void RemoveObjectSounds(SoundEmitter& object);

  // Moves the listener (Listener::Instance) and hands it to OpenAL, under the lock.
  void SetListener(const math::vec3& position, const math::vec3& forward, const math::vec3& up);

  // Under the sound lock: a new game tick began.
  void NotifyTick();
  // The number of ticks notified so far.
  std::int64_t GetNotifiedTicks() const;  // For tests.

  // One pass as the sound thread runs it, on the main thread (for tests with the thread off).
  void Update();
  // The passes the sound thread has finished.
  std::uint64_t GetPassCount() const { return passes_.load(std::memory_order_acquire); }
  // Waits until the sound thread has run a whole pass that began after this call (so it has seen
  // everything asked before), at most the bound; without a thread runs one pass here. False when
  // the bound ran out.
  bool WaitForPass(std::chrono::milliseconds bound);
  // Mixes the next frames of what plays (16-bit stereo) on a device that mixes on demand
  // (AudioDevice::Render), under the lock; false without one.
  bool Mix(std::int16_t* destination, int frames);

  // Kept only when asked for (a listening run): the scheme of every 3D sound queued within its
  // full-strength reach of the listener (the scheme's distance x 100), in order.
  void KeepRequestJournal(bool keep);
  std::vector<std::wstring> TakeRequestJournal();

  // Callers hold the sound lock.
  SoundStream* GetStream(const std::wstring& name) override;
  std::vector<SoundStream*> GetStreams(const std::vector<std::wstring>& names);

  // What plays, for tests and the debug view; read under the lock.
  SoundLock& GetLock() const { return lock_; }
  const std::vector<PlayingSound>& GetPlaying() const { return playing_; }  // For tests and benchmarks.
  const std::vector<PlayRequest>& GetRequests() const { return requests_; }  // For tests.
  SoundScheme* FindScheme(const std::wstring& name);
  std::int64_t GetCacheTotal() const { return cacheTotal_; }  // For tests.
  std::size_t GetCacheCount() const { return cache_.size(); }
  bool IsCached(const std::wstring& name) const;
  Music* GetMusic(int slot) const;
  Sample* GetInterfaceSound() const { return interfaceSound_.get(); }  // For tests.
  bool IsThreadRunning() const { return thread_.joinable(); }  // For tests.
  // Holders set aside by passes and not yet let go of by the main thread.
  std::size_t GetReleasedCount() const;  // For tests.

 private:
  friend struct Loki::CreateUsingNew<SoundManager>;
  SoundManager() = default;
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // The lock for a call of the main thread. When the outermost call leaves, after the lock, the
  // holders set aside are let go of.
  class MainCall {
   public:
    explicit MainCall(const SoundManager& manager);
    ~MainCall();
    MainCall(const MainCall&) = delete;
    MainCall& operator=(const MainCall&) = delete;

   private:
    SoundManager& manager_;
  };

  struct CachedStream {
    std::wstring Name;
    std::unique_ptr<SoundStream> Stream;
    std::uint32_t LastUse = 0;
  };

  // SoundContext
  std::uint32_t SoundClock() const override { return clock_; }
  math::vec3 ListenerPosition() const override;
  float EffectsVolume() const override { return volumes_[0]; }
  bool TooManySounds() const override { return tooManySounds_; }
  int Rand() override;

  void StopThread();
  void ThreadProc();
  void Pass();
  void SyncGameClock();
  void ClearLocked(bool shutdown);
  void SetAside(SoundHolderPtr& holder);
  std::vector<PlayingSound>::iterator ErasePlaying(std::vector<PlayingSound>::iterator entry);
  void ClearEntries();
  void PlayScheme(SoundEmitter* object, const math::vec3& position, const std::wstring& scheme, bool fixed);
  bool IsActiveEntry(PlayingSound& entry);
  void Update3D();
  void PauseSamples();
  void ResumeSamples();

  mutable SoundLock lock_;
  int callDepth_ = 0;
  std::vector<SoundHolderPtr> released_;
  std::thread thread_;
  std::atomic<bool> stopThread_{false};
  std::atomic<std::uint64_t> passes_{0};
  std::mutex passLock_;
  std::condition_variable passDone_;
  bool initialized_ = false;
  float volumes_[2] = {1.0f, 1.0f};
  std::uint32_t clock_ = 0;
  bool newTick_ = false;
  std::int64_t notifiedTicks_ = 0;
  bool active_ = true;
  bool gameClockPaused_ = false;
  int pauseCount_ = 1;
  bool tooManySounds_ = false;
  std::vector<CachedStream> cache_;
  std::int64_t cacheTotal_ = 0;
  std::vector<std::unique_ptr<SoundScheme>> schemes_;
  std::vector<PlayRequest> requests_;
  std::vector<PlayingSound> playing_;
  SamplePtr interfaceSound_;
  MusicPtr music_[2];
  std::minstd_rand random_{1};
  bool keepJournal_ = false;
  std::vector<std::wstring> journal_;
};

}  // namespace sound
