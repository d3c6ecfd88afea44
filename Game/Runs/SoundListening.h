#pragma once
// A listening run of the program, for the end-to-end test of sound and for hearing the game on a
// machine without a sound card. With TACTICS_SOUND_OUT=FILE in its environment the program plays its
// sound on OpenAL's loopback device instead of a sound card and, after every frame, mixes the
// frame's stretch of sound into FILE, a 16-bit stereo WAVE file of 44100 Hz finished when the
// program ends. In a bounded run (TACTICS_TICKS) a frame's stretch is its step of the game clock
// (one tick, or a captured frame's time), also while the game is held; otherwise the frame's real
// time. Every sound time (repeat locks, delays, music fades) runs on the mixed sound, so the file
// holds what a player would have heard, however fast the frames come.
//
// With TACTICS_SOUND_CUES=FILE as well, one line per mixed stretch: "STRETCH FIRST FRAMES TICK HELD
// SCHEMES", the stretch's number, its first frame in the WAVE file and its length in frames, the
// game's tick (-1 before the mission runs), 1 while the game clock is paused, and the schemes of the
// 3D sounds the game asked for during the frame within their full-strength reach of the listener
// (comma-separated, "-" for none): a fight the camera is away from is not a cue.
//
// With TACTICS_SOUND_PAUSE=TICK:FRAMES, once the game has run tick TICK the game window's pause is
// toggled as the pause key does, and toggled back FRAMES frames later.
//
// Without TACTICS_SOUND_OUT nothing changes.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Platform/Clock/Clock.h"

class GameWindow;

class SoundListening {
 public:
  static constexpr const char* OutputVariable = "TACTICS_SOUND_OUT";
  static constexpr const char* CuesVariable = "TACTICS_SOUND_CUES";
  static constexpr const char* PauseVariable = "TACTICS_SOUND_PAUSE";
  static constexpr int Rate = 44100;

  SoundListening() = default;
  ~SoundListening();
  SoundListening(const SoundListening&) = delete;
  SoundListening& operator=(const SoundListening&) = delete;

  // Reads the variables and opens the files; a variable that cannot be used ends start-up with a
  // failure naming it.
  void ReadEnvironment();
  bool IsActive() const { return out_ != nullptr; }

  // Before the audio device opens: the loopback device and the mixed sound's clock.
  void BeforeSoundStarts();
  // After a frame: the pause schedule, then the frame's stretch mixed and written. `step` is the
  // frame's stretch in seconds.
  void AfterFrame(float step, GameWindow* window);
  // Finishes the files (the WAVE header gets its sizes) and gives the sound clock back.
  void Finish();

  // Back to the state of a new program, nothing open. For tests.
  void Reset();

 private:
  // Counts the mixed frames, from an offset: at its start the sound clock is not near 0, where a
  // scheme's first start would count as a repeat.
  class MixClock : public platform::ClockSource {
   public:
    std::int64_t Counter() const override { return mixed.load(std::memory_order_acquire) + Rate * 10; }
    std::int64_t Frequency() const override { return Rate; }
    std::atomic<std::int64_t> mixed{0};
  };

  void StepPause(GameWindow* window);
  void WriteCues(int frames, int tick, bool held);

  std::FILE* out_ = nullptr;
  std::FILE* cues_ = nullptr;
  std::uint32_t bytes_ = 0;
  double owed_ = 0.0;
  int stretches_ = 0;
  int pauseTick_ = -1;
  int pauseFrames_ = 0;
  int pausedFor_ = -1;
  MixClock clock_;
  bool clockInstalled_ = false;
};
