// mixcheck [--music] MIX.wav CUES
//   Listens to what a listening run of the program mixed (TACTICS_SOUND_OUT, TACTICS_SOUND_CUES; see
//   Game/Runs/SoundListening.h) and checks that a player would have heard the game. With --music, of a
//   mission played without a pause: the mission's music is heard from its first second on (the
//   band above the engines' rumble is never empty for half a second) and the mix is never silent for
//   more than half a second. Without it, of the sample's demo with its pause:
//   - the game is never silent while it runs;
//   - every stretch in which units fired or shells burst (the game asked for a shot, a burst or a
//     hit) stands out from the quiet stretches around it, and the loudest stretches of the whole
//     mix are such stretches or their echoes;
//   - while the game is held (the pause) no shot, burst or engine is heard, only the music, the
//     mission's fading out and the front-end music of the menu coming in, which is still heard once
//     the mission's is gone;
//   - what was held goes on afterwards.
//   Engines are told from the music by their low notes: the engines' rumble lies below 100 Hz, where
//   the music has nothing (its lowest notes are above 140 Hz).
//   Prints what it measured; exits 0 when every check holds, 1 when one does not, 2 when a file
//   cannot be read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/sound/SoundStream.h"

namespace {

// Levels are of full scale (1 = the loudest 16-bit sample).
constexpr double SilenceRms = 0.002;
// A stretch with a shot or a burst peaks this much above the quiet stretches' median peak.
constexpr double StandOut = 1.5;
// The music is written at a peak of 0.3; held stretches hold nothing louder.
constexpr double MusicPeak = 0.4;
// A full fade of the music takes 1.25 s: after it only the front-end music plays in a held game.
constexpr double FadeSeconds = 1.3;
constexpr double MenuMusicRms = 0.01;
constexpr int Loudest = 10;
// The engines' band: below this frequency.
constexpr double EngineBandHz = 80.0;
// While held, the engines' band holds at most this share of what it holds while the game runs quietly.
constexpr double HeldEngines = 0.25;
// After the pause the engines' band holds at least this share of what it holds while the game runs
// quietly.
constexpr double EnginesGoOn = 0.5;
constexpr std::size_t AroundThePause = 20;

const char* const Battle[] = {"Rifle_Shot", "Cannon_Shot", "Shell_Burst", "Bullet_Hit"};

// With --music: the music's band lies above this frequency, where the engines' rumble is not; from
// the mission's first second on, each half second of it holds at least this level.
constexpr double MusicBandHz = 140.0;
constexpr double MusicBandRms = 0.01;
constexpr double MusicFromSeconds = 1.0;
// The longest stretch of silence a running mission may have, and the windows it is measured in.
constexpr double LongestSilenceSeconds = 0.5;
constexpr double SilenceWindowSeconds = 0.01;

struct Stretch {
  int number = 0;
  long long first = 0;
  int frames = 0;
  int tick = 0;
  bool held = false;
  std::string schemes;
  bool battle = false;
  double rms = 0.0;
  double peak = 0.0;
  double low = 0.0;  // the rms of the engines' band
};

// A second-order low pass, or high pass (the audio cookbook's), Q = 0.707.
class LowPass {
 public:
  LowPass(double cutoff, double rate, bool high = false) {
    const double w = 2.0 * 3.14159265358979 * cutoff / rate;
    const double alpha = std::sin(w) / (2.0 * 0.7071);
    const double a0 = 1.0 + alpha;
    const double side = high ? -1.0 : 1.0;
    b0_ = (1.0 - side * std::cos(w)) / 2.0 / a0;
    b1_ = side * (1.0 - side * std::cos(w)) / a0;
    b2_ = b0_;
    a1_ = -2.0 * std::cos(w) / a0;
    a2_ = (1.0 - alpha) / a0;
  }
  double operator()(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
};

int failures = 0;

void Check(bool holds, const std::string& what) {
  std::printf("%s %s\n", holds ? "ok:  " : "FAIL:", what.c_str());
  if (!holds) ++failures;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string Describe(const Stretch& s) {
  char line[256];
  std::snprintf(line, sizeof line, "stretch %d (tick %d%s): rms %.3f peak %.3f engines %.4f %s", s.number, s.tick,
                s.held ? ", held" : "", s.rms, s.peak, s.low, s.schemes.c_str());
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const bool musicThroughout = argc == 4 && std::string(argv[1]) == "--music";
  if (musicThroughout) ++argv;
  if (argc != (musicThroughout ? 4 : 3)) {
    std::fprintf(stderr, "usage: mixcheck [--music] MIX.wav CUES\n");
    return 2;
  }
  std::ifstream wave(argv[1], std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(wave)), std::istreambuf_iterator<char>());
  sound::WaveLayout layout;
  try {
    layout = sound::ParseWave(bytes.data(), bytes.size());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mixcheck: %s: %s\n", argv[1], error.what());
    return 2;
  }
  if (layout.Format.BitsPerSample != 16 || layout.Format.Channels != 2) {
    std::fprintf(stderr, "mixcheck: %s: not 16-bit stereo\n", argv[1]);
    return 2;
  }
  const auto* pcm = bytes.data() + layout.DataOffset;
  const long long frameCount = static_cast<long long>(layout.DataSize / 4);
  auto sample = [&](long long frame, int channel) {
    const unsigned char* at = pcm + frame * 4 + channel * 2;
    return static_cast<std::int16_t>(at[0] | (at[1] << 8)) / 32768.0;
  };

  std::ifstream cues(argv[2]);
  if (!cues) {
    std::fprintf(stderr, "mixcheck: %s cannot be read\n", argv[2]);
    return 2;
  }
  // The engines' band of the whole mix (both channels summed), filtered twice for a steep edge.
  std::vector<double> low(static_cast<std::size_t>(frameCount));
  {
    LowPass first(EngineBandHz, layout.Format.SamplesPerSec), second(EngineBandHz, layout.Format.SamplesPerSec);
    for (long long f = 0; f < frameCount; ++f) low[static_cast<std::size_t>(f)] = second(first(0.5 * (sample(f, 0) + sample(f, 1))));
  }
  std::vector<Stretch> stretches;
  for (std::string line; std::getline(cues, line);) {
    Stretch s;
    int held = 0;
    std::istringstream in(line);
    if (!(in >> s.number >> s.first >> s.frames >> s.tick >> held >> s.schemes) || s.first + s.frames > frameCount) {
      std::fprintf(stderr, "mixcheck: %s: a cue that does not fit the mix: %s\n", argv[2], line.c_str());
      return 2;
    }
    s.held = held != 0;
    for (const char* name : Battle) s.battle = s.battle || s.schemes.find(name) != std::string::npos;
    double sum = 0.0, lowSum = 0.0;
    for (long long f = s.first; f < s.first + s.frames; ++f) {
      for (int c = 0; c < 2; ++c) {
        const double v = sample(f, c);
        sum += v * v;
        s.peak = std::max(s.peak, std::fabs(v));
      }
      lowSum += low[static_cast<std::size_t>(f)] * low[static_cast<std::size_t>(f)];
    }
    s.rms = s.frames > 0 ? std::sqrt(sum / (2.0 * s.frames)) : 0.0;
    s.low = s.frames > 0 ? std::sqrt(lowSum / s.frames) : 0.0;
    stretches.push_back(s);
  }

  if (musicThroughout) {
    const auto started = std::find_if(stretches.begin(), stretches.end(), [](const Stretch& s) { return s.tick >= 0; });
    if (started == stretches.end()) {
      std::fprintf(stderr, "mixcheck: %s: the mission never ran\n", argv[2]);
      return 2;
    }
    const double rate = layout.Format.SamplesPerSec;
    const long long window = static_cast<long long>(SilenceWindowSeconds * rate);
    long long silentRun = 0, longest = 0, longestEnd = 0;
    for (long long f = started->first; f + window <= frameCount; f += window) {
      double sum = 0.0;
      for (long long g = f; g < f + window; ++g) sum += sample(g, 0) * sample(g, 0) + sample(g, 1) * sample(g, 1);
      silentRun = std::sqrt(sum / (2.0 * window)) < SilenceRms ? silentRun + window : 0;
      if (silentRun > longest) {
        longest = silentRun;
        longestEnd = f + window;
      }
    }
    char line[200];
    std::snprintf(line, sizeof line, "the mission is never silent for more than %.1f s (longest %.2f s, up to %.2f s into it)",
                  LongestSilenceSeconds, longest / rate, (longestEnd - started->first) / rate);
    Check(longest <= static_cast<long long>(LongestSilenceSeconds * rate), line);
    // The music's band, both channels summed, filtered twice for a steep edge; in half seconds.
    LowPass first(MusicBandHz, rate, true), second(MusicBandHz, rate, true);
    const long long from = started->first + static_cast<long long>(MusicFromSeconds * rate);
    const long long half = static_cast<long long>(rate / 2.0);
    double faintest = -1.0;
    long long faintestAt = 0;
    double sum = 0.0;
    for (long long f = started->first; f < frameCount; ++f) {
      const double v = second(first(0.5 * (sample(f, 0) + sample(f, 1))));
      if (f < from) continue;
      sum += v * v;
      if ((f - from + 1) % half != 0) continue;
      const double level = std::sqrt(sum / static_cast<double>(half));
      if (faintest < 0.0 || level < faintest) {
        faintest = level;
        faintestAt = f + 1 - half;
      }
      sum = 0.0;
    }
    std::snprintf(line, sizeof line, "the music plays from the mission's first second on (faintest half second %.4f, %.1f s into it)",
                  faintest, (faintestAt - started->first) / rate);
    Check(faintest >= MusicBandRms, line);
    return failures == 0 ? 0 : 1;
  }

  std::vector<double> quietPeaks, quietLows;
  std::vector<const Stretch*> battle, held, silent;
  for (const Stretch& s : stretches) {
    if (s.held) {
      held.push_back(&s);
    } else if (s.tick >= 0) {
      if (s.rms < SilenceRms) silent.push_back(&s);
      if (s.battle) battle.push_back(&s);
      if (s.schemes == "-") {
        quietPeaks.push_back(s.peak);
        quietLows.push_back(s.low);
      }
    }
  }
  const double quiet = Median(quietPeaks);
  const double engines = Median(quietLows);
  std::printf("%zu stretches, %zu with shots or bursts, %zu held; the quiet ones' median peak %.3f, engines %.4f\n",
              stretches.size(), battle.size(), held.size(), quiet, engines);

  Check(silent.empty(), "the running game is never silent" + (silent.empty() ? std::string() : ": " + Describe(*silent.front())));

  Check(battle.size() >= 5, "units fire and shells burst in the mix");
  int unheard = 0;
  for (const Stretch* s : battle) {
    const std::size_t at = static_cast<std::size_t>(s - stretches.data());
    const double peak = std::max(s->peak, at + 1 < stretches.size() ? stretches[at + 1].peak : 0.0);
    if (peak < StandOut * quiet) {
      if (unheard++ < 5) std::printf("       not heard: %s\n", Describe(*s).c_str());
    }
  }
  Check(unheard == 0, "every shot and burst stands out from the quiet stretches");

  std::vector<const Stretch*> loudest;
  for (const Stretch& s : stretches) loudest.push_back(&s);
  std::sort(loudest.begin(), loudest.end(), [](const Stretch* a, const Stretch* b) { return a->rms > b->rms; });
  loudest.resize(std::min<std::size_t>(loudest.size(), Loudest));
  int offBattle = 0;
  for (const Stretch* s : loudest) {
    const std::size_t at = static_cast<std::size_t>(s - stretches.data());
    bool near = false;
    for (std::size_t back = 0; back <= 2 && back <= at; ++back) near = near || stretches[at - back].battle;
    std::printf("       loud: %s%s\n", Describe(*s).c_str(), near ? "" : "  <- no shot or burst");
    if (!near) ++offBattle;
  }
  Check(offBattle == 0, "the loudest stretches fall on shots and bursts");

  Check(held.size() >= 20, "the game was held for a while");
  if (!held.empty()) {
    const Stretch* loudestHeld = *std::max_element(held.begin(), held.end(), [](const Stretch* a, const Stretch* b) { return a->peak < b->peak; });
    Check(loudestHeld->peak <= MusicPeak, "no shot or burst is heard while the game is held: " + Describe(*loudestHeld));
    // Once the mission's music has faded out only the menu's plays.
    const double fade = FadeSeconds * layout.Format.SamplesPerSec;
    double menuSum = 0.0;
    long long menuFrames = 0;
    const Stretch* loudestEngines = nullptr;
    for (const Stretch* s : held) {
      if (s->first - held.front()->first < fade) continue;
      menuSum += s->rms * s->rms * s->frames;
      menuFrames += s->frames;
      if (loudestEngines == nullptr || s->low > loudestEngines->low) loudestEngines = s;
    }
    Check(loudestEngines != nullptr && loudestEngines->low <= HeldEngines * engines,
          "no engine is heard while the game is held" + (loudestEngines ? ": " + Describe(*loudestEngines) : std::string()));
    const double menu = menuFrames > 0 ? std::sqrt(menuSum / static_cast<double>(menuFrames)) : 0.0;
    char line[160];
    std::snprintf(line, sizeof line, "the menu's music plays once the mission's has faded out (rms %.3f)", menu);
    Check(menu >= MenuMusicRms, line);
    // What was held goes on: after the pause the engines' band is back to what it holds while the
    // game runs quietly.
    const std::size_t to = static_cast<std::size_t>(held.back() - stretches.data()) + 1;
    std::vector<double> after;
    for (std::size_t i = to; i < std::min(to + AroundThePause, stretches.size()); ++i) after.push_back(stretches[i].low);
    std::snprintf(line, sizeof line, "the engines go on after the pause (%.4f)", Median(after));
    Check(!after.empty() && Median(after) >= EnginesGoOn * engines, line);
  }
  return failures == 0 ? 0 : 1;
}
