// The sample's sounds and music, synthesised here (no recorded audio): shots, a shell burst and a
// bullet hit, the engine loops of the tank (start, loop and stop), the truck and the airplane,
// footsteps and a soldier's acknowledgement, the interface clicks, the menu music and a mission
// track. Written under "Media/Sounds/" as WAVE files (the engine's writer) and Ogg Vorbis files
// (libvorbis through the engine's encoder). The schemes and effects that name them are the
// hand-written "schemes.ini" and "effects.ini" beside them; reading back checks that every file they
// name decodes and that the parts of one effect share their layout, as they share one source.
//
// Loops are built of whole periods of every tone they hold, so they repeat without a click.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Engine/sound/SoundScheme.h"
#include "Engine/sound/SoundStream.h"
#include "Engine/sound/SoundWriter.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/TextConversion.h"
#include "SampleData.h"

namespace sampledata {
namespace {

constexpr int EffectRate = 22050;
constexpr int MusicRate = 44100;
constexpr float TwoPi = 6.28318530718f;

using Samples = std::vector<float>;

// The same noise on every run: xorshift32, values from -1 to 1.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  float Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_) / 2147483648.0f - 1.0f;
  }

 private:
  std::uint32_t state_;
};

// A one-pole low pass at the cut-off frequency.
class LowPass {
 public:
  LowPass(float cutoff, int rate) : a_(1.0f - std::exp(-TwoPi * cutoff / static_cast<float>(rate))) {}
  float operator()(float x) { return y_ += a_ * (x - y_); }

 private:
  float a_;
  float y_ = 0.0f;
};

Samples Generate(float seconds, int rate, const std::function<float(float t)>& sample) {
  Samples out(static_cast<std::size_t>(seconds * static_cast<float>(rate)));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = sample(static_cast<float>(i) / static_cast<float>(rate));
  return out;
}

void Normalize(Samples& samples, float peak) {
  float most = 0.0f;
  for (float s : samples) most = std::max(most, std::fabs(s));
  if (most > 0.0f) {
    for (float& s : samples) s *= peak / most;
  }
}

// Rises over the first `attack` seconds.
float Attack(float t, float attack) { return t < attack ? t / attack : 1.0f; }

// ---- Weapons and impacts -------------------------------------------------------------------------

// Noise dying away: white, or below a cut-off, or between two (below `below`, above `above`).
struct NoiseLayer {
  float level;
  float decay;  // seconds to fall to 1/e
  float below;  // 0: no upper edge
  float above;  // 0: no lower edge
};

// The sound of one blow: layers of noise over one tone gliding from `from` to `to` Hz (to 1/e of the
// way in `glide` seconds), each dying away at its own pace.
struct Blast {
  std::uint32_t seed;
  float seconds, attack, peak;
  std::vector<NoiseLayer> layers;
  float toneLevel, toneDecay, from, to, glide;
};

Samples Blow(const Blast& blast) {
  Noise noise(blast.seed);
  std::vector<std::pair<LowPass, LowPass>> filters;
  for (const NoiseLayer& layer : blast.layers) {
    filters.emplace_back(LowPass(layer.below > 0.0f ? layer.below : 1.0f, EffectRate), LowPass(layer.above > 0.0f ? layer.above : 1.0f, EffectRate));
  }
  float phase = 0.0f;
  Samples out = Generate(blast.seconds, EffectRate, [&](float t) {
    const float n = noise.Next();
    float sum = 0.0f;
    for (std::size_t i = 0; i < blast.layers.size(); ++i) {
      const NoiseLayer& layer = blast.layers[i];
      const float below = layer.below > 0.0f ? filters[i].first(n) : n;
      const float above = layer.above > 0.0f ? filters[i].second(n) : 0.0f;
      sum += (below - above) * layer.level * std::exp(-t / layer.decay);
    }
    const float frequency = blast.glide > 0.0f ? blast.to + (blast.from - blast.to) * std::exp(-t / blast.glide) : blast.from;
    phase += TwoPi * frequency / EffectRate;
    sum += std::sin(phase) * blast.toneLevel * std::exp(-t / blast.toneDecay);
    return Attack(t, blast.attack) * sum;
  });
  Normalize(out, blast.peak);
  return out;
}

// A sharp crack with its echo over a short thump of the rifle's body.
Samples RifleShot(std::uint32_t seed, float body) {
  return Blow({seed, 0.4f, 0.001f, 0.8f, {{1.0f, 0.012f, 0.0f, 0.0f}, {2.5f, 0.09f, 900.0f, 0.0f}}, 0.5f, 0.04f, body, body, 0.0f});
}

// A boom falling from 70 to 35 Hz under the roar of the charge.
Samples CannonShot() {
  return Blow({11, 1.2f, 0.002f, 0.95f, {{3.0f, 0.12f, 600.0f, 0.0f}, {0.6f, 0.008f, 0.0f, 0.0f}}, 1.0f, 0.3f, 70.0f, 35.0f, 0.15f});
}

// A long rumble with the debris's hiss at its start.
Samples ShellBurst() {
  return Blow({23, 1.8f, 0.004f, 0.95f, {{4.0f, 0.45f, 400.0f, 0.0f}, {1.5f, 0.08f, 2500.0f, 0.0f}}, 0.6f, 0.5f, 45.0f, 45.0f, 0.0f});
}

// A short knock between 800 Hz and 3 kHz.
Samples BulletHit() { return Blow({31, 0.15f, 0.0001f, 0.5f, {{1.0f, 0.02f, 3000.0f, 800.0f}}, 0.3f, 0.01f, 600.0f, 600.0f, 0.0f}); }

// ---- Engines -------------------------------------------------------------------------------------

// A harmonic engine note: partials 1..n of the fundamental with falling strength and fixed phases.
struct EngineNote {
  int partials;
  std::vector<float> phases;

  explicit EngineNote(int count, std::uint32_t seed) : partials(count) {
    Noise noise(seed);
    for (int k = 0; k < count; ++k) phases.push_back((noise.Next() + 1.0f) * 3.14159265f);
  }
  // The note at the running phase of the fundamental (radians).
  float At(float phase) const {
    float sum = 0.0f;
    for (int k = 1; k <= partials; ++k) sum += std::sin(static_cast<float>(k) * phase + phases[static_cast<std::size_t>(k - 1)]) / static_cast<float>(k);
    return sum;
  }
};

// Short decaying bursts at a rate that divides the length: the clatter of treads or steps.
float Bursts(const Samples& burst, float t, float rate) {
  const float period = 1.0f / rate;
  const float at = std::fmod(t, period);
  const auto index = static_cast<std::size_t>(at * EffectRate);
  return index < burst.size() ? burst[index] : 0.0f;
}

Samples NoiseBurst(std::uint32_t seed, float seconds, float decay, float cutoff) {
  Noise noise(seed);
  LowPass filter(cutoff, EffectRate);
  return Generate(seconds, EffectRate, [&](float t) { return filter(noise.Next()) * std::exp(-t / decay); });
}

constexpr float TankHz = 30.0f;
constexpr float TankLoopSeconds = 2.0f;
const EngineNote& TankNote() {
  static const EngineNote note(8, 41);
  return note;
}

Samples TankLoop() {
  const Samples clatter = NoiseBurst(43, 0.05f, 0.008f, 3000.0f);
  Samples out = Generate(TankLoopSeconds, EffectRate, [&](float t) {
    const float rumble = TankNote().At(TwoPi * TankHz * t) * (1.0f + 0.25f * std::sin(TwoPi * 8.0f * t));
    return rumble + Bursts(clatter, t, 8.0f) * 4.0f;
  });
  return out;
}

// The engine starting (rising to the loop's note, ending on the loop's first phase) or stopping
// (falling from it): the parts queue on one source with the loop.
Samples TankChange(bool starting) {
  const float seconds = 0.8f;
  const std::size_t count = static_cast<std::size_t>(seconds * EffectRate);
  Samples out(count);
  // The fundamental's frequency over the part: from 15 Hz up to the loop's, or from it down to 12.
  auto frequency = [&](float x) { return starting ? 15.0f + (TankHz - 15.0f) * x : TankHz - (TankHz - 12.0f) * x; };
  std::vector<float> phase(count);
  float running = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    phase[i] = running;
    running += TwoPi * frequency(static_cast<float>(i) / static_cast<float>(count)) / EffectRate;
  }
  // Starting, the phase runs into the loop's start; stopping, it runs on from the loop's end.
  const float offset = starting ? -running : 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(count);
    const float level = starting ? 0.3f + 0.7f * x : 1.0f - x;
    out[i] = TankNote().At(phase[i] + offset) * level;
  }
  return out;
}

Samples TruckLoop() {
  static const EngineNote note(6, 53);
  return Generate(1.0f, EffectRate, [&](float t) {
    return note.At(TwoPi * 48.0f * t) * (1.0f + 0.2f * std::sin(TwoPi * 6.0f * t));
  });
}

Samples AircraftLoop() {
  static const EngineNote note(10, 61);
  Noise noise(67);
  // Wind: many tones on the loop's frequency grid (0.5 Hz), so it repeats without a seam.
  std::vector<std::pair<float, float>> wind;
  for (int i = 0; i < 60; ++i) {
    const float frequency = 200.0f + std::floor((noise.Next() + 1.0f) * 900.0f);
    wind.emplace_back(frequency, (noise.Next() + 1.0f) * 3.14159265f);
  }
  Samples out = Generate(2.0f, EffectRate, [&](float t) {
    float air = 0.0f;
    for (const auto& [frequency, phase] : wind) air += std::sin(TwoPi * frequency * t + phase);
    return note.At(TwoPi * 90.0f * t) * (1.0f + 0.3f * std::sin(TwoPi * 22.5f * t)) + air * 0.03f;
  });
  Normalize(out, 0.6f);
  return out;
}

Samples Footsteps() {
  const Samples step = NoiseBurst(71, 0.2f, 0.03f, 1500.0f);
  Samples out = Generate(1.0f, EffectRate, [&](float t) {
    const float second = t >= 0.5f ? 0.8f : 1.0f;
    return Bursts(step, t, 2.0f) * second;
  });
  Normalize(out, 0.6f);
  return out;
}

// ---- Voices and the interface --------------------------------------------------------------------

// A tone with short ramps at both ends, between `from` and `to` seconds.
float Beep(float t, float from, float to, float frequency) {
  if (t < from || t >= to) return 0.0f;
  const float ramp = std::min({1.0f, (t - from) / 0.005f, (to - t) / 0.005f});
  return std::sin(TwoPi * frequency * (t - from)) * ramp;
}

Samples Acknowledge() {
  Noise noise(79);
  LowPass hiss(4000.0f, EffectRate);
  Samples out = Generate(0.45f, EffectRate, [&](float t) {
    const float radio = t < 0.4f ? hiss(noise.Next()) * 0.15f : 0.0f;
    return Beep(t, 0.0f, 0.15f, 880.0f) + Beep(t, 0.2f, 0.35f, 1175.0f) + radio;
  });
  Normalize(out, 0.5f);
  return out;
}

Samples Click(float frequency, std::uint32_t seed) {
  Noise noise(seed);
  Samples out = Generate(0.04f, EffectRate, [&](float t) {
    return std::sin(TwoPi * frequency * t) * std::exp(-t / 0.008f) + noise.Next() * std::exp(-t / 0.002f) * 0.5f;
  });
  Normalize(out, 0.5f);
  return out;
}

Samples Sweep(float from, float to) {
  float phase = 0.0f;
  const float seconds = 0.18f;
  Samples out = Generate(seconds, EffectRate, [&](float t) {
    phase += TwoPi * (from + (to - from) * t / seconds) / EffectRate;
    return std::sin(phase) * std::sin(3.14159265f * t / seconds);
  });
  Normalize(out, 0.4f);
  return out;
}

// ---- Music ---------------------------------------------------------------------------------------

float NoteHz(int semitonesFromA4) { return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f); }

// A soft pad of the chord's notes (semitones from A4), fading in and out over its span.
float Pad(const std::vector<int>& chord, float t, float length, float detune) {
  const float level = std::min({1.0f, t / 0.4f, (length - t) / 0.4f});
  float sum = 0.0f;
  for (int note : chord) {
    const float hz = NoteHz(note - 12);
    sum += std::sin(TwoPi * (hz + detune) * t) + 0.5f * std::sin(TwoPi * (hz * 2.0f - detune) * t);
  }
  return sum * std::max(level, 0.0f) / static_cast<float>(chord.size());
}

float Pluck(float t, float hz) { return std::sin(TwoPi * hz * t) * std::exp(-t / 0.15f); }

// Stereo music: each chord for `chordSeconds`; the left channel holds the pad, the right the pad
// and a plucked arpeggio of the chord an octave up; the mission track adds a drum on every beat.
Samples Music(const std::vector<std::vector<int>>& chords, float chordSeconds, bool drum) {
  const float seconds = chordSeconds * static_cast<float>(chords.size());
  const auto frames = static_cast<std::size_t>(seconds * MusicRate);
  Samples out(frames * 2);
  const float step = 0.25f;
  for (std::size_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / MusicRate;
    const auto index = std::min(static_cast<std::size_t>(t / chordSeconds), chords.size() - 1);
    const std::vector<int>& chord = chords[index];
    const float within = t - static_cast<float>(index) * chordSeconds;
    const float pad = Pad(chord, within, chordSeconds, 0.7f);
    const auto beat = static_cast<std::size_t>(within / step);
    const float arpeggio = Pluck(within - static_cast<float>(beat) * step, NoteHz(chord[beat % chord.size()] + 12));
    float left = pad;
    float right = Pad(chord, within, chordSeconds, -0.7f) + 0.4f * arpeggio;
    if (drum) {
      // A tom, not a bass drum: the music leaves the engines' low rumble alone.
      const float sinceBeat = std::fmod(t, 0.6f);
      const float hit = std::sin(TwoPi * (160.0f + 60.0f * std::exp(-sinceBeat / 0.05f)) * sinceBeat) * std::exp(-sinceBeat / 0.15f);
      left += 0.8f * hit;
      right += 0.8f * hit;
    }
    out[2 * i] = left;
    out[2 * i + 1] = right;
  }
  Normalize(out, 0.3f);
  return out;
}

// ---- Files ---------------------------------------------------------------------------------------

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw SampleDataError("cannot write " + path.string());
}

void WriteWave(const std::filesystem::path& folder, const std::string& name, const Samples& samples) {
  WriteFile(folder / name, sound::WaveImage(sound::PcmFormat(1, EffectRate, 16), sound::Pcm16(samples)));
}

void WriteOgg(const std::filesystem::path& folder, const std::string& name, int channels, int rate, const Samples& samples) {
  WriteFile(folder / name, sound::OggVorbisImage(channels, rate, samples, 0.3f));
}

// Opens the sound as the game does; it must decode to something, in the layout wanted when given.
sound::WaveFormat ReadBack(const std::wstring& name, bool streaming) {
  const sound::StreamFailuresToLog quiet;
  const std::unique_ptr<sound::SoundStream> stream = sound::OpenSoundStream(name, streaming);
  if (stream->Size() <= 0) throw SampleDataError("the sound " + common::WideToNarrow(name) + " does not decode");
  return stream->Format();
}

void CheckSchemes(const std::filesystem::path& sounds) {
  const common::IniFile schemes((sounds / "schemes.ini").wstring());
  std::vector<std::wstring> sections;
  schemes.GetSectionNames(sections);
  if (sections.empty()) throw SampleDataError("no sound schemes in " + (sounds / "schemes.ini").string());
  for (const std::wstring& section : sections) {
    const sound::SoundScheme scheme(schemes, section, (sounds / "effects.ini").wstring());
    if (scheme.Effects.empty()) throw SampleDataError("the sound scheme " + common::WideToNarrow(section) + " plays nothing");
    for (const sound::SoundEffect& effect : scheme.Effects) {
      const sound::WaveFormat first = ReadBack(effect.Parts.front().File, false);
      for (const sound::SoundPart& part : effect.Parts) {
        const sound::WaveFormat format = ReadBack(part.File, false);
        if (format.Channels != first.Channels || format.BitsPerSample != first.BitsPerSample ||
            format.SamplesPerSec != first.SamplesPerSec) {
          throw SampleDataError("the parts of the sound effect " + common::WideToNarrow(effect.Name) + " differ in layout");
        }
      }
    }
  }
}

void WriteSampleSounds(const Output& output) {
  const std::filesystem::path sounds = output.Root() / "Media/Sounds";
  output.Mount(L"Sounds/", "Media/Sounds");

  WriteWave(sounds, "weapons/rifle_shot.wav", RifleShot(3, 140.0f));
  WriteWave(sounds, "weapons/rifle_shot2.wav", RifleShot(5, 120.0f));
  WriteOgg(sounds, "weapons/cannon_shot.ogg", 1, EffectRate, CannonShot());
  WriteOgg(sounds, "impacts/shell_burst.ogg", 1, EffectRate, ShellBurst());
  WriteWave(sounds, "impacts/bullet_hit.wav", BulletHit());

  // The parts of one effect share a source: the same layout, mono 16-bit.
  Samples loop = TankLoop();
  Samples start = TankChange(true);
  Samples stop = TankChange(false);
  float peak = 0.0f;
  for (const Samples* part : {&loop, &start, &stop}) {
    for (float s : *part) peak = std::max(peak, std::fabs(s));
  }
  for (Samples* part : {&loop, &start, &stop}) {
    for (float& s : *part) s *= 0.6f / peak;
  }
  WriteWave(sounds, "engines/tank_start.wav", start);
  WriteOgg(sounds, "engines/tank_engine.ogg", 1, EffectRate, loop);
  WriteWave(sounds, "engines/tank_stop.wav", stop);
  Samples truck = TruckLoop();
  Normalize(truck, 0.5f);
  WriteWave(sounds, "engines/truck_engine.wav", truck);
  WriteOgg(sounds, "engines/aircraft_engine.ogg", 1, EffectRate, AircraftLoop());
  WriteWave(sounds, "soldiers/footsteps.wav", Footsteps());
  WriteWave(sounds, "soldiers/acknowledge.wav", Acknowledge());

  const float clicks[] = {1800.0f, 1400.0f, 1100.0f, 900.0f};
  for (int i = 0; i < 4; ++i) {
    WriteWave(sounds, "interface/click" + std::to_string(i + 1) + ".wav", Click(clicks[i], 83u + static_cast<std::uint32_t>(i)));
  }
  WriteWave(sounds, "interface/tick.wav", Click(2500.0f, 89));
  WriteWave(sounds, "interface/panel_show.wav", Sweep(400.0f, 900.0f));
  WriteWave(sounds, "interface/panel_hide.wav", Sweep(900.0f, 400.0f));

  // A minor, F, C, G for the menu; D minor, B flat, F, C over a tom for the mission. No note lies
  // below 140 Hz, where the engines rumble.
  WriteOgg(sounds, "music/brief01.ogg", 2, MusicRate, Music({{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}}, 3.0f, false));
  WriteOgg(sounds, "music/mission.ogg", 2, MusicRate, Music({{-7, -4, 0}, {1, 5, 8}, {-4, 0, 3}, {3, 7, 10}}, 3.6f, true));

  CheckSchemes(sounds);
  for (const wchar_t* music : {L"music/brief01.ogg", L"music/mission.ogg"}) {
    if (ReadBack(music, true).Channels != 2) throw SampleDataError("the music is not stereo");
  }
}

}  // namespace

SAMPLEDATA_GENERATOR("sounds", WriteSampleSounds);

}  // namespace sampledata
