/*
 * Tests for reading sound schemes and effects from ini files and for the rules by which a scheme
 * chooses and creates sounds. A scheme first picks an effect for a position, where a negative
 * result means it may not play now, and then creates an instance of that pick. The clock,
 * listener, volume, streams and random numbers come from a context, and the fake one here holds
 * them fixed or seeded, so limits can be tested to the millisecond. Settings are written once in
 * SetUp and parsed anew for each scheme a test asks for.
 */
#include <map>
#include <set>

#include "Engine/sound/SoundScheme.h"
#include "Engine/sound/SoundStream.h"
#include "Foundation/common/IniFile.h"
#include "SoundTestSupport.h"

namespace {

using sound_test::Wave;

// The manager's side of the scheme rules, held still for the test.
class FakeContext : public sound::SoundContext {
 public:
  std::uint32_t SoundClock() const override { return clock; }
  math::vec3 ListenerPosition() const override { return listener; }
  float EffectsVolume() const override { return effects; }
  bool TooManySounds() const override { return tooMany; }
  sound::SoundStream* GetStream(const std::wstring& name) override {
    // Opens each name once and keeps ownership, so the returned pointer lives as long as the
    // context. The map also records what was asked for: while it is empty, no stream has been
    // requested.
    auto& stream = streams[name];
    if (!stream) stream = sound::OpenSoundStream(name, false);
    return stream.get();
  }
  // Gives 0 to 32767. The fixed seed makes the picks and pitches the same on each run.
  int Rand() override { return static_cast<int>(random() % 32768u); }

  std::uint32_t clock = 100000;
  math::vec3 listener;
  float effects = 1.0f;
  bool tooMany = false;
  std::map<std::wstring, std::unique_ptr<sound::SoundStream>> streams;
  std::minstd_rand random{3};
};

class SoundSchemes : public sound_test::SoundFixture {
 protected:
  void SetUp() override {
    for (const char* name : {"a.wav", "b.wav", "c.wav", "start.wav", "loop.wav", "end.wav"}) {
      WriteSound(name, Wave(1, 8000, 8, 8000));
    }
    // The part names are split by a comma, a space and a semicolon on purpose, and Loops gives two
    // values for three parts, so the last part has to fall back to not looping. "yes" is there to
    // be rejected as a number.
    WriteIni("effects.ini",
             "[Burst]\nSounds=start.wav, loop.wav;end.wav\nLoops=0 1\nDelay=0.5\n"
             "[Idle]\nSounds=loop.wav\nLoops=1\n"
             "[Bad]\nSounds=a.wav\nLoops=yes\n");
    WriteIni("schemes.ini",
             "[Small]\nSounds=a.wav\nDistance=0.2\n"
             "[Both]\nEffects=Idle\nSounds=a.wav b.wav\n"
             "[EmptyEffects]\nEffects=\nSounds=a.wav,b.wav\n"
             "[Burst]\nEffects=Burst\nPriority=2\nVolume=0.5\n"
             "[Two]\nSounds=a.wav b.wav\n"
             "[Three]\nSounds=a.wav b.wav c.wav\n"
             "[Locked]\nSounds=a.wav\nDisableRepeat=2\n"
             "[Loop]\nEffects=Idle\n"
             "[Pitch]\nSounds=a.wav\nPitchShift=0.1\n"
             "[Bad]\nEffects=Bad\n");
  }
  sound::SoundScheme Scheme(const wchar_t* name) {
    // Parses both files again on each call, so two schemes of the same name share no state such as
    // the last pick or start time.
    return sound::SoundScheme(common::IniFile(SoundsFolder() + L"schemes.ini"), name, SoundsFolder() + L"effects.ini");
  }
  FakeContext context_;
};

TEST_F(SoundSchemes, ReadingSchemesAndEffects) {
  // The file says 0.2, so a distance this small is raised to 0.5.
  EXPECT_EQ(Scheme(L"Small").Distance, 0.5f);
  const sound::SoundScheme both = Scheme(L"Both");
  // Effects wins over Sounds when both are given: one effect, not three. An Effects key without a
  // value counts as not given, and each of the two sounds becomes an effect.
  ASSERT_EQ(both.Effects.size(), 1u);
  EXPECT_EQ(both.Effects[0].Name, L"Idle");
  EXPECT_EQ(Scheme(L"EmptyEffects").Effects.size(), 2u);
  const sound::SoundScheme burst = Scheme(L"Burst");
  ASSERT_EQ(burst.Effects.size(), 1u);
  const sound::SoundEffect& effect = burst.Effects[0];
  ASSERT_EQ(effect.Parts.size(), 3u);
  EXPECT_FALSE(effect.Parts[0].Loop);
  EXPECT_TRUE(effect.Parts[1].Loop);
  EXPECT_FALSE(effect.Parts[2].Loop);
  // One looping part is enough to make the whole effect count as looping.
  EXPECT_TRUE(effect.Looping);
  EXPECT_EQ(effect.Delay, 0.5f);
  EXPECT_EQ(effect.Volume, 0.5f);  // copied from the scheme
  EXPECT_TRUE(burst.Breakable);
  EXPECT_THROW(Scheme(L"Bad"), common::IniFile::bad_value);
}

TEST_F(SoundSchemes, PicksNeverRepeatTheLastEffect) {
  sound::SoundScheme two = Scheme(L"Two");
  sound::SoundScheme three = Scheme(L"Three");
  // -1 is no valid index, so the first comparison also checks that a real effect was picked. With
  // two effects the rule forces strict alternation; with three, 50 picks must reach them all.
  int previousTwo = -1, previousThree = -1;
  std::set<int> seen;
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(two.PickEffect(context_, math::vec3()), 0.0f);
    EXPECT_NE(two.CurrentEffect, previousTwo);
    previousTwo = two.CurrentEffect;
    ASSERT_EQ(three.PickEffect(context_, math::vec3()), 0.0f);
    EXPECT_NE(three.CurrentEffect, previousThree);
    previousThree = three.CurrentEffect;
    seen.insert(three.CurrentEffect);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(SoundSchemes, RepeatLockAndRange) {
  sound::SoundScheme locked = Scheme(L"Locked");
  ASSERT_GE(locked.PickEffect(context_, math::vec3()), 0.0f);
  // The lock starts here and not at the pick, since this create succeeds at the same clock value.
  // DisableRepeat=2 means 2000 ms: started at 100000, the scheme is refused at 101999 and free
  // again at 102000.
  EXPECT_TRUE(locked.CreateInstance(context_, math::vec3()).Sample);
  context_.clock += 1999;
  EXPECT_LT(locked.PickEffect(context_, math::vec3()), 0.0f);
  EXPECT_FALSE(locked.CreateInstance(context_, math::vec3()).Sample);
  context_.clock += 1;
  EXPECT_GE(locked.PickEffect(context_, math::vec3()), 0.0f);

  sound::SoundScheme far = Scheme(L"Two");
  // One unit beyond 200, the range that applies when a scheme gives no Distance.
  const math::vec3 away(0.0f, 0.0f, 201.0f);
  EXPECT_LT(far.PickEffect(context_, away), 0.0f);
  // Set by hand because the pick was refused. CreateInstance must check the range itself and not
  // depend on the pick having done so.
  far.CurrentEffect = 0;
  EXPECT_FALSE(far.CreateInstance(context_, away).Sample);
}

TEST_F(SoundSchemes, AFarLoopIsSilentFromItsFirstLoopingPart) {
  sound::SoundScheme burst = Scheme(L"Burst");
  const math::vec3 away(0.0f, 0.0f, 500.0f);
  // The result equals the scheme's Priority of 2 even at 500 units, where a sound that doesn't
  // loop would be refused.
  ASSERT_EQ(burst.PickEffect(context_, away), 2.0f);  // loops can always play
  const sound::SoundInstance silent = burst.CreateInstance(context_, away);
  ASSERT_TRUE(silent.Sample);
  EXPECT_TRUE(silent.Silent);
  EXPECT_FALSE(silent.Sample->HasSource());
  // The start part is dropped because nobody could hear it, so part 0 of this sample is loop.wav.
  EXPECT_EQ(silent.PartNames, (std::vector<std::wstring>{L"loop.wav", L"end.wav"}));
  EXPECT_EQ(silent.MaxDistance, 200.0f);
  auto* parts = dynamic_cast<sound::MultiSample3D*>(silent.Sample.get());
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->GetCurrentPart(), 0);
  EXPECT_TRUE(context_.streams.empty());  // nothing loaded for a silent loop

  // Uses the effect picked above. Within range the start part is kept, and Delay=0.5 sets the
  // start to 100000 + 500.
  const sound::SoundInstance near = burst.CreateInstance(context_, math::vec3());
  ASSERT_TRUE(near.Sample);
  EXPECT_FALSE(near.Silent);
  EXPECT_EQ(near.PartNames.size(), 3u);
  EXPECT_EQ(near.StartTime, context_.clock + 500);  // delayed, not yet playing
  EXPECT_FALSE(near.Sample->IsPlaying());
  EXPECT_EQ(near.Sample->Volume, 0.5f);
}

TEST_F(SoundSchemes, PitchShiftSpreadsAroundOne) {
  sound::SoundScheme pitch = Scheme(L"Pitch");
  // Both begin outside the possible range, so the first pitch replaces them.
  float low = 2.0f, high = 0.0f;
  for (int i = 0; i < 200; ++i) {
    ASSERT_GE(pitch.PickEffect(context_, math::vec3()), 0.0f);
    const sound::SoundInstance instance = pitch.CreateInstance(context_, math::vec3());
    ASSERT_TRUE(instance.Sample);
    low = std::min(low, instance.Sample->GetPitch());
    high = std::max(high, instance.Sample->GetPitch());
  }
  EXPECT_GE(low, 0.9f);
  EXPECT_LE(high, 1.1f);
  // The spread must also be used: a pitch stuck at 1 would pass the two checks above but not
  // these.
  EXPECT_LT(low, 0.95f);
  EXPECT_GT(high, 1.05f);
}

TEST_F(SoundSchemes, InterfaceSoundsPlayTheEffectFile) {
  sound::SoundScheme two = Scheme(L"Two");
  context_.effects = 0.5f;
  // No pick is needed beforehand, and the sample is already playing on return, with the context's
  // effects volume as its gain.
  const sound::SamplePtr sample = two.PlayInterface(context_);
  ASSERT_TRUE(sample);
  EXPECT_TRUE(sample->IsPlaying());
  EXPECT_EQ(sample->GetGain(), 0.5f);
  EXPECT_EQ(two.LastStart, context_.clock);
}

}  // namespace
