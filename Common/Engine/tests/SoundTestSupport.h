#pragma once
// Sound fixtures: OpenAL on its loopback device (no sound card; it mixes only when a test asks, on the
// test's thread, so OpenAL runs no mixing thread beside the test's), a temporary "Sounds/" folder with
// WAVE and Ogg files written here, captured message boxes, and a manual clock.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/sound/AudioDevice.h"
#include "Engine/sound/SoundManager.h"
#include "Engine/sound/SoundWriter.h"
#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Debug/Sinks.h"

namespace sound_test {

inline void PutU16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
inline void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}
inline std::string Chunk(const char* id, const std::string& data) {
  std::string out(id, 4);
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  out += data;
  if (data.size() & 1) out += '\0';
  return out;
}
inline std::string FmtChunk(unsigned tag, unsigned channels, unsigned rate, unsigned bits) {
  std::string fmt;
  PutU16(fmt, tag);
  PutU16(fmt, channels);
  PutU32(fmt, rate);
  PutU32(fmt, rate * channels * bits / 8);
  PutU16(fmt, channels * bits / 8);
  PutU16(fmt, bits);
  return Chunk("fmt ", fmt);
}
// A RIFF WAVE image around the given chunks.
inline std::string Riff(const std::string& chunks) { return Chunk("RIFF", "WAVE" + chunks); }
// PCM bytes counting up, so reads can be checked byte by byte.
inline std::string Pcm(std::size_t bytes) {
  std::string data(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 7 + 1);
  return data;
}
inline std::string Wave(unsigned channels, unsigned rate, unsigned bits, std::size_t bytes) {
  return sound::WaveImage(sound::PcmFormat(static_cast<int>(channels), static_cast<int>(rate), static_cast<int>(bits)),
                          Pcm(bytes));
}

// A short Ogg Vorbis file of a sine tone.
inline std::string OggVorbis(int channels, int rate, int frames) {
  std::vector<float> samples(static_cast<std::size_t>(frames * channels));
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      samples[static_cast<std::size_t>(i * channels + c)] = 0.3f * std::sin(static_cast<float>(i) * 0.05f * (c + 1));
    }
  }
  return sound::OggVorbisImage(channels, rate, samples, 0.1f);
}

// Every sound test runs with the device open on OpenAL's loopback device, "Sounds/" on a temporary
// folder, message boxes captured and a manual millisecond clock.
class SoundFixture : public ::testing::Test {
 protected:
  SoundFixture() : clock_(1000, 1000000), scoped_(clock_) {
    // OpenAL starts its back ends at its first call: none that talks to a sound server.
    ::setenv("ALSOFT_DRIVERS", "null", 0);
    if (!poly::GetRootContext()) poly::CreateRootContext();
    folder_.MakeFolder("Sounds");
    poly::GetRootContext()->Mount(L"Sounds/", poly::PolyContext_Impl_CRT::Create(folder_.Root() + L"Sounds/"));
    previousBox_ = platform::SetMessageBoxSink([this](const platform::MessageBoxRequest& request) {
      boxes_.push_back(request.text);
      return platform::IDOK;
    });
    sound::SoundManager::Instance().Reset();
    sound::AudioDevice::Instance().UseDriver(sound::MakeLoopbackDriver());
    sound::AudioDevice::Instance().Open(nullptr, 2, MixRate, 16);
    sound::Listener::Instance() = sound::Listener();
    // The game clock the sound thread follows, on the manual clock.
    managers::TimeManager::Instance().Reset();
  }
  ~SoundFixture() override {
    sound::SoundManager::Instance().Reset();
    sound::AudioDevice::Instance().Reset();
    managers::TimeManager::Instance().Reset();
    debug::LogFile::Instance().Reset();
    platform::SetMessageBoxSink(previousBox_);
    poly::GetRootContext()->Unmount(L"Sounds/");
  }

  // From now on the log goes to a file of the test's folder; LogText reads what it holds.
  void CaptureLog() { debug::LogFile::Instance().Open(folder_.Root() + L"sound.log"); }
  std::string LogText() const {
    std::ifstream in(folder_.Path() / "sound.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // The sounds of a small game: "shot.wav", "engine.wav", "start.wav", "end.wav" (8-bit mono at
  // 8000 Hz, of those byte counts); the effects "Engine" (a loop) and "Burst" (start, loop, end); the
  // schemes "Shot", "Engine", "Burst" of priority 1 and "Click", then the scheme sections given.
  void WriteGameSounds(std::size_t shot, std::size_t engine, std::size_t ends, const std::string& moreSchemes) const {
    WriteSound("shot.wav", Wave(1, 8000, 8, shot));
    WriteSound("engine.wav", Wave(1, 8000, 8, engine));
    WriteSound("start.wav", Wave(1, 8000, 8, ends));
    WriteSound("end.wav", Wave(1, 8000, 8, ends));
    WriteIni("effects.ini", "[Engine]\nSounds=engine.wav\nLoops=1\n[Burst]\nSounds=start.wav engine.wav end.wav\nLoops=0,1,0\n");
    WriteIni("schemes.ini",
             "[Shot]\nSounds=shot.wav\nPriority=1\n[Engine]\nEffects=Engine\nPriority=1\n"
             "[Burst]\nEffects=Burst\nPriority=1\n[Click]\nSounds=shot.wav\n" + moreSchemes);
  }

  void WriteSound(const std::string& name, const std::string& bytes) const { folder_.Write("Sounds/" + name, bytes); }
  void WriteIni(const std::string& name, const std::string& text) const { folder_.Write("Sounds/" + name, text); }
  std::wstring SoundsFolder() const { return folder_.Root() + L"Sounds/"; }
  void Advance(int milliseconds) { clock_.AdvanceCounter(milliseconds); }
  // Mixes that many milliseconds of what plays; the stereo frames.
  std::vector<std::int16_t> Mix(int milliseconds) {
    std::vector<std::int16_t> frames(static_cast<std::size_t>(MixRate * milliseconds / 1000 * 2));
    EXPECT_TRUE(sound::SoundManager::Instance().Mix(frames.data(), static_cast<int>(frames.size() / 2)));
    return frames;
  }
  // Mixes 10 ms at a time until the condition holds, at most ten seconds of sound.
  template <class Condition>
  bool MixUntil(Condition condition) {
    for (int i = 0; i < 1000; ++i) {
      if (condition()) return true;
      Mix(10);
    }
    return condition();
  }

  static constexpr int MixRate = 44100;

  TempFolder folder_;
  platform::ManualClock clock_;
  platform::ScopedClock scoped_;
  std::vector<std::wstring> boxes_;
  platform::MessageBoxSink previousBox_;
};

}  // namespace sound_test
