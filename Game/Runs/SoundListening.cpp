/*
 * Records the game's sound into a WAVE file, frame by frame, with an optional text line for each
 * stretch. ReadEnvironment opens the files and BeforeSoundStarts then puts the loopback driver and
 * the mix clock in place, so it has to come after it. AfterFrame turns the frame's time into a
 * number of sample frames, mixes and writes them, and moves the clock on by the same number, which
 * keeps sound time and file position in step. Finish writes the final header and closes the files.
 */
#include "Game/Runs/SoundListening.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "Engine/sound/AudioDevice.h"
#include "Engine/sound/SoundClock.h"
#include "Engine/sound/SoundManager.h"
#include "Engine/sound/SoundWriter.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Runs/EnvironmentSwitch.h"
#include "Game/Session/Game.h"

namespace {

// The longest the mix waits for the sound thread to take in a frame's requests: far beyond a pass
// (a millisecond), so only a thread that no longer runs reaches it.
constexpr auto PassBound = std::chrono::seconds(10);

bool IsCount(const char* text, const char* end) {
  // strtol leaves end at the start when it read nothing, and it accepts leading spaces and signs;
  // both tests together leave only text that begins with a digit.
  return text != end && std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

}  // namespace

SoundListening::~SoundListening() { Finish(); }

void SoundListening::Reset() {
  // Finish comes before the counters are cleared, because it writes bytes_ into the header of a
  // file still open.
  Finish();
  bytes_ = 0;
  owed_ = 0.0;
  stretches_ = 0;
  pauseTick_ = -1;
  pauseFrames_ = 0;
  pausedFor_ = -1;
  clock_.mixed = 0;
}

void SoundListening::ReadEnvironment() {
  Reset();
  if (const char* pause = switches::Value(PauseVariable); pause != nullptr) {
    char* end = nullptr;
    // For "600:30" the first strtol stops at the colon with 600, frames then points at "30", and
    // the second reads 30 up to the end of the text. Tick 0 is accepted, a count of 0 is not.
    const long tick = std::strtol(pause, &end, 10);
    const bool tickRead = IsCount(pause, end) && *end == ':';
    const char* frames = tickRead ? end + 1 : end;
    const long count = tickRead ? std::strtol(frames, &end, 10) : 0;
    if (!tickRead || !IsCount(frames, end) || *end != '\0' || tick > 10000000 || count < 1 || count > 10000000) {
      throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" is not TICK:FRAMES") % switches::Shown(PauseVariable) %
          switches::Shown(pause);
    }
    pauseTick_ = static_cast<int>(tick);
    pauseFrames_ = static_cast<int>(count);
  }
  out_ = switches::OpenWritten(OutputVariable, "wbe");
  // Without an output file the cue file is not opened, even when its variable is set.
  if (out_ == nullptr) return;
  // The data size is not known yet; this header of size 0 holds the place at the start until
  // Finish writes over it.
  const std::string header = sound::WaveHeader(sound::PcmFormat(sound::AudioDevice::RenderChannels, Rate, 16), 0);
  std::fwrite(header.data(), 1, header.size(), out_);
  cues_ = switches::OpenWritten(CuesVariable, "we");
}

void SoundListening::BeforeSoundStarts() {
  if (!IsActive()) return;
  sound::AudioDevice::Instance().UseDriver(sound::MakeLoopbackDriver());
  sound::SetSoundClock(&clock_);
  clockInstalled_ = true;
  sound::SoundManager::Instance().KeepRequestJournal(true);
}

void SoundListening::StepPause(GameWindow* window) {
  // pausedFor_ is -1 until the pause begins, then counts frames, and stays at pauseFrames_ once
  // the game has resumed, so the schedule runs only once.
  if (pauseTick_ < 0 || pausedFor_ >= pauseFrames_) return;
  if (window == nullptr || !Game::Instance().HasName()) return;
  if (pausedFor_ < 0) {
    if (Game::Instance().GetEpoch() < pauseTick_) return;
    window->TogglePause();
    pausedFor_ = 0;
    debug::LogFormat(common::format(L"Listening: paused after tick %d") % Game::Instance().GetEpoch());
    return;
  }
  // The frame that paused does not count: with 2 frames asked for, the next call makes it 1 and
  // the one after makes it 2 and resumes.
  if (++pausedFor_ < pauseFrames_) return;
  window->TogglePause();
  debug::LogFormat(common::format(L"Listening: resumed after %d frames") % pauseFrames_);
}

void SoundListening::AfterFrame(float step, GameWindow* window) {
  if (!IsActive()) return;
  StepPause(window);
  // The fraction of a sample frame is carried over, so rounding does not build up. A step of 1/64
  // second is 689.0625 frames: 689 are mixed and 0.0625 stays owed, until the sixteenth such step
  // yields 690.
  owed_ += static_cast<double>(step) * Rate;
  const int frames = static_cast<int>(owed_);
  owed_ -= frames;
  sound::SoundManager& sounds = sound::SoundManager::Instance();
  // What this frame asked for is heard in this frame's stretch: the thread takes it in first.
  if (!sounds.WaitForPass(PassBound)) debug::LogLine(L"Listening: the sound thread does not run");
  std::vector<std::int16_t> mixed(static_cast<std::size_t>(frames) * sound::AudioDevice::RenderChannels);
  // A failed mix is written as silence of the same length, so later sound keeps its place in the
  // file.
  if (frames > 0 && !sounds.Mix(mixed.data(), frames)) mixed.assign(mixed.size(), 0);
  const Game& game = Game::Instance();
  // Written before the clock moves on, as the line gives the first frame of this stretch.
  WriteCues(frames, game.HasName() ? game.GetEpoch() : -1,
            managers::TimeManager::Instance().Clock().GetState() == common::Timer::Paused);
  clock_.mixed += frames;
  std::string bytes;
  bytes.reserve(mixed.size() * 2);
  // Low byte first, as WAVE wants it, whatever the machine's own byte order: -2 is 0xFFFE and goes
  // out as FE, FF.
  for (const std::int16_t sample : mixed) {
    bytes += static_cast<char>(static_cast<std::uint16_t>(sample) & 0xFF);
    bytes += static_cast<char>(static_cast<std::uint16_t>(sample) >> 8);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
  bytes_ += static_cast<std::uint32_t>(bytes.size());
  ++stretches_;
}

void SoundListening::WriteCues(int frames, int tick, bool held) {
  // The journal is taken even without a cue file, since BeforeSoundStarts turns it on in either
  // case.
  const std::vector<std::wstring> asked = sound::SoundManager::Instance().TakeRequestJournal();
  if (cues_ == nullptr) return;
  std::string schemes;
  for (const std::wstring& scheme : asked) schemes += (schemes.empty() ? "" : ",") + common::WideToNarrow(scheme);
  std::fprintf(cues_, "%d %lld %d %d %d %s\n", stretches_, static_cast<long long>(clock_.mixed.load()), frames, tick,
               held ? 1 : 0, schemes.empty() ? "-" : schemes.c_str());
}

void SoundListening::Finish() {
  // The sound clock points at a member of this object, so it has to be given back before the
  // object goes.
  if (clockInstalled_) {
    sound::SetSoundClock(nullptr);
    clockInstalled_ = false;
  }
  if (cues_ != nullptr) {
    std::fclose(cues_);
    cues_ = nullptr;
  }
  if (out_ == nullptr) return;
  const std::string header = sound::WaveHeader(sound::PcmFormat(sound::AudioDevice::RenderChannels, Rate, 16), bytes_);
  std::fseek(out_, 0, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), out_);
  std::fclose(out_);
  // With out_ null, IsActive turns false and a second Finish, such as the destructor's, does
  // nothing more.
  out_ = nullptr;
}
