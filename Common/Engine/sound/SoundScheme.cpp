/*
 * Decides whether a sound may start and builds the sample that plays it. Loading a scheme copies
 * its volume, pitch range and distance into its effects. A positioned sound takes two calls:
 * PickEffect leaves the chosen index in CurrentEffect, then CreateInstance has that effect build
 * the sample. PlayInterface is a separate one-call path without a position. Schemes and effects
 * each carry their own LastStart, so there are two repeat locks, both measured on the context's
 * clock.
 */
#include "Engine/sound/SoundScheme.h"

#include <cmath>

#include <boost/lexical_cast.hpp>

#include "Engine/sound/SoundStream.h"
#include "Foundation/common/IniFile.h"

namespace sound {

namespace {

float DistanceBetween(const math::vec3& a, const math::vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Within the repeat lock of a thing last started at `last`.
bool Locked(std::uint32_t clock, std::uint32_t last, float disableRepeat) {
  // The clock counts milliseconds and the lock is in seconds: with 0.5, a start at 1000 still
  // blocks at 1400 (400 < 500) but not at 1500. The unsigned subtraction stays correct when the
  // clock wraps past zero. A lock of 0 never blocks.
  return static_cast<float>(clock - last) < disableRepeat * 1000.0f;
}

}  // namespace

std::vector<std::wstring> SplitSoundList(const std::wstring& text) {
  std::vector<std::wstring> items;
  std::wstring item;
  for (wchar_t c : text) {
    if (c == L',' || c == L';' || c == L' ') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

SoundEffect::SoundEffect(const common::IniFile& file, const std::wstring& section) : Name(section) {
  common::IniFile ini(file.file);
  ini.section = section;
  for (const std::wstring& name : SplitSoundList(ini.getstring(L"Sounds", L""))) Parts.push_back({name, false});
  const std::vector<std::wstring> loops = SplitSoundList(ini.getstring(L"Loops", L""));
  // Loops pairs with Sounds by position: Sounds "a,b,c" with Loops "0,1" makes only b loop.
  // Missing flags stay false, and surplus ones are not even parsed.
  for (std::size_t i = 0; i < loops.size() && i < Parts.size(); ++i) {
    int value = 0;
    try {
      value = boost::lexical_cast<int>(loops[i]);
    } catch (const boost::bad_lexical_cast&) {
      throw common::IniFile::bad_value(
          typeid(int), "ini file " + std::string(file.file.begin(), file.file.end()) + ": section " +
                           std::string(section.begin(), section.end()) + ": key Loops: not a number");
    }
    Parts[i].Loop = value != 0;
    Looping = Looping || Parts[i].Loop;
  }
  ini.get(L"DisableRepeat", DisableRepeat, 0.0f);
  ini.get(L"Delay", Delay, 0.0f);
}

SoundEffect::SoundEffect(const std::wstring& file) : Name(file) { Parts.push_back({file, false}); }

bool SoundEffect::CanPlay(SoundContext& context, const math::vec3& position) const {
  // A looping effect may be picked out of range or while locked, because CreateSample can still
  // build it as a silent instance.
  if (Looping) return true;
  if (Locked(context.SoundClock(), LastStart, DisableRepeat)) return false;
  return DistanceBetween(context.ListenerPosition(), position) <= Distance * 200.0f;
}

SoundInstance SoundEffect::CreateSample(SoundContext& context, const math::vec3& position) {
  const std::uint32_t clock = context.SoundClock();
  const bool blocked = Locked(clock, LastStart, DisableRepeat);
  if (blocked && !Looping) return {};
  const float d = DistanceBetween(context.ListenerPosition(), position);
  const float maximum = Distance * 200.0f;
  const bool far = context.TooManySounds() || d > maximum;
  if (far && !Looping) return {};

  std::size_t first = 0;
  // When far, the parts before the first looping one are dropped: of start, loop, stop the
  // instance keeps loop and stop. Nearby, all three stay.
  if (far) {
    while (first < Parts.size() && !Parts[first].Loop) ++first;
    if (first == Parts.size()) return {};
  }
  if (first >= Parts.size()) return {};
  const bool silent = Parts[first].Loop && (far || blocked);
  const bool multi = Parts.size() - first > 1;

  SoundInstance instance;
  for (std::size_t i = first; i < Parts.size(); ++i) instance.PartNames.push_back(Parts[i].File);
  // With Delay 1.5 at clock 10000 this is 11500, and the sample is built now but not played here.
  // Zero lets this call play it.
  instance.StartTime = Delay > 0.0f ? clock + static_cast<std::uint32_t>(Delay * 1000.0f) : 0;
  instance.MaxDistance = maximum;
  instance.MaxDistanceSq = maximum * maximum;
  instance.Looping = Looping;
  instance.Silent = silent;
  instance.Sample = multi ? Sample3DPtr(new MultiSample3D()) : Sample3DPtr(new Sample3D());
  Sample3D& sample = *instance.Sample;

  if (!silent) {
    std::vector<SoundStream*> streams;
    for (const std::wstring& name : instance.PartNames) {
      if (SoundStream* stream = context.GetStream(name)) streams.push_back(stream);
    }
    if (streams.empty()) return {};
    sample.Create3D(streams);
  }

  if (PitchShift != 0.0f) {
    // Rand's 0 to 32767 becomes -1 to 1, so PitchShift 0.1 gives a pitch between 0.9 and 1.1.
    sample.SetPitch(1.0f + (static_cast<float>(context.Rand()) / 32767.0f * 2.0f - 1.0f) * PitchShift);
  }
  sample.SetPosition(position);
  sample.Volume = Volume;
  sample.SetGain(context.EffectsVolume());
  sample.SetDistances(Distance * 100.0f, maximum);
  sample.SetLooping(Looping);
  for (std::size_t i = first; i < Parts.size(); ++i) {
    if (!Parts[i].Loop) continue;
    // The index counts from the first kept part: in start, loop, stop the loop is part 1 nearby
    // and part 0 when far. Only the first looping part is selected.
    const int loopPart = static_cast<int>(i - first);
    if (auto* parts = dynamic_cast<MultiSample3D*>(&sample)) {
      if (sample.HasSource()) {
        parts->QueuePart(loopPart);
      } else {
        parts->SetCurrentPart(loopPart);
      }
    }
    break;
  }
  if (!silent) {
    if (instance.StartTime == 0) sample.Play();
    // The lock runs from this call even when Delay postpones the sound. A silent instance leaves
    // LastStart alone.
    LastStart = clock;
  }
  return instance;
}

SoundScheme::SoundScheme(const common::IniFile& schemes, const std::wstring& section, const std::wstring& effectsFile)
    : Name(section) {
  common::IniFile ini(schemes.file);
  ini.section = section;
  float pitchShift = 0.0f;
  ini.get(L"Priority", Priority, 0.0f);
  ini.get(L"DisableRepeat", DisableRepeat, 0.0f);
  ini.get(L"NoFog", NoFog, false);
  ini.get(L"Distance", Distance, 1.0f);
  if (Distance < 0.5f) Distance = 0.5f;
  ini.get(L"PitchShift", pitchShift, 0.0f);
  ini.get(L"Breakable", Breakable, true);
  ini.get(L"Volume", Volume, 1.0f);

  const std::vector<std::wstring> effects = SplitSoundList(ini.getstring(L"Effects", L""));
  const common::IniFile effectsIni(effectsFile);
  auto add = [&](SoundEffect effect) {
    // These three come from the scheme; Delay and DisableRepeat remain the effect's own.
    effect.PitchShift = pitchShift;
    effect.Volume = Volume;
    effect.Distance = Distance;
    Effects.push_back(std::move(effect));
  };
  if (!effects.empty()) {
    for (const std::wstring& name : effects) add(SoundEffect(effectsIni, name));
  } else {
    for (const std::wstring& name : SplitSoundList(ini.getstring(L"Sounds", L""))) add(SoundEffect(name));
  }
}

float SoundScheme::PickEffect(SoundContext& context, const math::vec3& position) {
  const int n = static_cast<int>(Effects.size());
  if (n == 0 || Locked(context.SoundClock(), LastStart, DisableRepeat)) return -1.0f;
  for (int attempt = 0; attempt < n; ++attempt) {
    int pick = 0;
    if (n >= 2) {
      // The draw ends at n - 2, so stepping to pick + 1 below stays within Effects. With two
      // effects the draw is always 0, and the picks alternate.
      pick = context.Rand() % (n - 1);
      // One effect never twice in a row: the previous pick hands over to the next one.
      if (pick == CurrentEffect) pick = pick + 1;
    }
    // Stored even when CanPlay refuses, so the next attempt moves on to a different effect.
    CurrentEffect = pick;
    if (Effects[static_cast<std::size_t>(pick)].CanPlay(context, position)) return Priority;
  }
  return -1.0f;
}

SoundInstance SoundScheme::CreateInstance(SoundContext& context, const math::vec3& position) {
  if (Locked(context.SoundClock(), LastStart, DisableRepeat)) return {};
  if (CurrentEffect < 0 || CurrentEffect >= static_cast<int>(Effects.size())) return {};
  SoundInstance instance = Effects[static_cast<std::size_t>(CurrentEffect)].CreateSample(context, position);
  // Unlike the effect's own lock, this one also starts for a silent instance.
  if (instance.Sample) LastStart = context.SoundClock();
  return instance;
}

SamplePtr SoundScheme::PlayInterface(SoundContext& context) {
  const int n = static_cast<int>(Effects.size());
  if (n == 0 || Locked(context.SoundClock(), LastStart, DisableRepeat)) return nullptr;
  // This draw leaves CurrentEffect alone and consults neither CanPlay nor the effect's own repeat
  // lock.
  const SoundEffect& effect = Effects[static_cast<std::size_t>(context.Rand() % n)];
  SoundStream* stream = context.GetStream(effect.Name);
  if (stream == nullptr) return nullptr;
  SamplePtr sample(new Sample(*stream, false));
  sample->Volume = Volume;
  sample->SetGain(context.EffectsVolume());
  sample->Play();
  LastStart = context.SoundClock();
  return sample;
}

}  // namespace sound
