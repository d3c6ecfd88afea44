#pragma once
// Sound schemes and effects. Game code names a scheme ("Button_Click4", a gun's shot, an engine loop);
// a scheme, a section of "schemes.ini", groups alternative effects with the rules for playing them
// (priority, repeat lock, audible distance, volume, random pitch, whether a loop may be cut short). An
// effect is one sound file or a section of "effects.ini" listing parts, some looping, with an optional
// start delay. The sound manager owns the schemes and calls these rules under its lock.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/sound/Sample.h"
#include "Foundation/math/Vector.h"

namespace common {
class IniFile;
}

namespace sound {

class SoundStream;

// What the scheme rules read from the sound manager.
class SoundContext {
 public:
  virtual std::uint32_t SoundClock() const = 0;
  virtual math::vec3 ListenerPosition() const = 0;
  virtual float EffectsVolume() const = 0;
  virtual bool TooManySounds() const = 0;
  // A cached, whole-decoded stream of that sound file; null when none can be made.
  virtual SoundStream* GetStream(const std::wstring& name) = 0;
  // 0 to 32767, like the C library's rand().
  virtual int Rand() = 0;

 protected:
  ~SoundContext() = default;
};

struct SoundInstance {
  Sample3DPtr Sample;
  std::vector<std::wstring> PartNames;
  std::uint32_t StartTime = 0;  // 0: started or starting now
  float MaxDistance = 0.0f;
  float MaxDistanceSq = 0.0f;
  bool Looping = false;
  bool Silent = false;
};

struct SoundPart {
  std::wstring File;
  bool Loop = false;
};

class SoundEffect {
 public:
  // A section of the effects file. Throws common::IniFile::bad_value when "Loops" holds other than numbers.
  SoundEffect(const common::IniFile& ini, const std::wstring& section);
  // A single non-looping file.
  explicit SoundEffect(const std::wstring& file);

  bool CanPlay(SoundContext& context, const math::vec3& position) const;
  SoundInstance CreateSample(SoundContext& context, const math::vec3& position);

  std::wstring Name;
  std::vector<SoundPart> Parts;
  float Delay = 0.0f;
  float DisableRepeat = 0.0f;
  std::uint32_t LastStart = 0;
  bool Looping = false;
  float PitchShift = 0.0f;
  float Volume = 1.0f;
  float Distance = 1.0f;
};

class SoundScheme {
 public:
  // Reads one section of the schemes file; the effects it names come from the effects file.
  SoundScheme(const common::IniFile& schemes, const std::wstring& section, const std::wstring& effectsFile);

  // The scheme's priority when an effect was picked, -1 when none can play.
  float PickEffect(SoundContext& context, const math::vec3& position);
  SoundInstance CreateInstance(SoundContext& context, const math::vec3& position);
  SamplePtr PlayInterface(SoundContext& context);

  std::wstring Name;
  std::vector<SoundEffect> Effects;
  float DisableRepeat = 0.0f;
  bool NoFog = false;
  float Priority = 0.0f;
  std::uint32_t LastStart = 0;
  int CurrentEffect = -1;
  bool Breakable = true;
  float Volume = 1.0f;
  float Distance = 1.0f;
};

// Splits an ini list at ',', ';' and ' ', dropping empty items.
std::vector<std::wstring> SplitSoundList(const std::wstring& text);

}  // namespace sound
