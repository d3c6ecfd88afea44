/*
 * Drives the sound manager step by step, without its thread. A play call for a 3D sound merely
 * queues a request; a simulation tick followed by an update turns the weightiest requests into
 * playing entries, which the tests then inspect. Music and interface sounds skip that queue and
 * take effect at once. The manager, the audio device, the listener and the game clock are
 * process-wide, so a test that changes them has to keep the next one in mind.
 */
#include <AL/al.h>

#include "Engine/sound/SoundStream.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "SoundTestSupport.h"

namespace {

using sound_test::Wave;

// A sound source the tests can move: position and motion are public and are changed between ticks.
class FakeEmitter : public common::basic_counted, public sound::SoundEmitter {
 public:
  explicit FakeEmitter(math::vec3 at) : position(at) {}
  math::vec3 GetCurrentPosition() const override { return position; }
  math::vec3 GetMotionDelta() const override { return motion; }
  // The emitter is its own holder, so a reference counted on the holder keeps the emitter itself
  // alive.
  common::basic_counted& GetSoundHolder() override { return *this; }

  math::vec3 position;
  math::vec3 motion;
};
using EmitterPtr = boost::intrusive_ptr<FakeEmitter>;

class SoundManagerTest : public sound_test::SoundFixture {
 protected:
  void SetUp() override {
    // Two seconds each, so what starts is still playing when the test looks.
    WriteGameSounds(16000, 16000, 16000, "[Quiet]\nSounds=shot.wav\nPriority=0\n[Hold]\nEffects=Burst\nPriority=1\nBreakable=0\n");
    // One channel of 8-bit samples at 8000 a second uses 8000 bytes a second, so 16000 bytes last
    // two seconds.
    for (const char* name : {"menu.wav", "mission.wav"}) WriteSound(name, Wave(1, 8000, 8, 16000));
    // The files must be in place before this call. False means no sound thread, so updates happen
    // exactly where a test asks for them and the results do not depend on timing.
    Manager().Init(SoundsFolder(), false);
    Manager().Resume();  // the game screen is shown
  }
  static sound::SoundManager& Manager() { return sound::SoundManager::Instance(); }
  // One simulation tick, then one pass of the sound thread.
  void Tick() {
    // The notification has to come first: an update without a new tick leaves the requests
    // waiting.
    Manager().NotifyTick();
    Manager().Update();
  }
  // Loops that are out of range or outweighed stay in the list as silent entries, so this count
  // can be lower than the size of the list.
  int Audible() const {
    int count = 0;
    for (const auto& entry : Manager().GetPlaying()) count += entry.Instance.Silent ? 0 : 1;
    return count;
  }
};

// With the device closed, initialising does not raise an error; it leaves the manager
// uninitialised, and the play calls after it do nothing. Game code can therefore make them without
// asking whether there is sound.
TEST_F(SoundManagerTest, WithoutADeviceNothingPlaysAndNoThreadRuns) {
  Manager().Reset();
  sound::AudioDevice::Instance().Close();
  Manager().Init(SoundsFolder());
  EXPECT_FALSE(Manager().IsInitialized());
  EXPECT_FALSE(Manager().IsThreadRunning());
  Manager().PlayAt(math::vec3(), L"Shot");
  Manager().PlayInterfaceSound(L"Click");
  Manager().PlayMusic(0, L"menu.wav");
  Tick();
  EXPECT_TRUE(Manager().GetPlaying().empty());
  EXPECT_FALSE(Manager().HasInterfaceSound());
  EXPECT_EQ(Manager().GetMusic(0), nullptr);
}

TEST_F(SoundManagerTest, TheThreadRunsUntilShutDown) {
  // Initialises again on top of the fixture's set-up, this time with the thread.
  Manager().Init(SoundsFolder(), true);
  EXPECT_TRUE(Manager().IsThreadRunning());
  // True shuts the manager down altogether and stops the thread. Clear(false), used in other
  // tests, drops the game's sounds but keeps the front-end music.
  Manager().Clear(true);
  EXPECT_FALSE(Manager().IsThreadRunning());
  EXPECT_FALSE(Manager().IsInitialized());
}

// The emitters stand at distances 10 to 29. Numbers 0 to 12 are shots and take the 13 audible
// places. Shots 13 and 14 are dropped, since a single shot that cannot be heard is not worth
// keeping. Loops 15 to 19 stay as silent entries, which makes 13 + 5 = 18.
TEST_F(SoundManagerTest, RequestsWaitForTheTickAndTheThirteenWeightiestPlay) {
  // Holds the emitters for the whole test, as the requests point to them.
  std::vector<EmitterPtr> emitters;
  for (int i = 0; i < 20; ++i) {
    emitters.emplace_back(new FakeEmitter(math::vec3(0.0f, 0.0f, 10.0f + static_cast<float>(i))));
    // The five farthest are engine loops, the rest single shots.
    Manager().PlayObjectSound(*emitters.back(), i >= 15 ? L"Engine" : L"Shot", false);
  }
  Manager().Update();
  EXPECT_TRUE(Manager().GetPlaying().empty());
  ASSERT_EQ(Manager().GetRequests().size(), 20u);
  EXPECT_EQ(Manager().GetRequests().front().Object, emitters.front().get());  // nearest first
  Tick();
  EXPECT_TRUE(Manager().GetRequests().empty());
  EXPECT_EQ(Audible(), 13);
  // The 13 nearest shots and loops play; of the rest only the loops stay, silent.
  ASSERT_EQ(Manager().GetPlaying().size(), 18u);
  for (const auto& entry : Manager().GetPlaying()) {
    // The nearest 13 are all shots, so here an entry is silent exactly when it is a loop.
    EXPECT_EQ(entry.Instance.Silent, entry.Scheme->Name == L"Engine");
  }
}

// Priority 0 gives weight 0, so the quiet sound sorts behind the shot although it was asked for
// first.
TEST_F(SoundManagerTest, ZeroPriorityComesLastAndSameTickRequestsBothPlay) {
  EmitterPtr tank(new FakeEmitter(math::vec3(0.0f, 0.0f, 10.0f)));
  Manager().PlayAt(math::vec3(0.0f, 0.0f, 100.0f), L"Quiet");
  Manager().PlayObjectSound(*tank, L"Shot", false);
  ASSERT_EQ(Manager().GetRequests().size(), 2u);
  EXPECT_EQ(Manager().GetRequests()[1].Weight, 0.0f);
  // The same shot from the same object in the same tick is not merged with the first, so three
  // requests lead to three playing entries.
  Manager().PlayObjectSound(*tank, L"Shot", false);
  EXPECT_EQ(Manager().GetRequests().size(), 3u);
  Tick();
  EXPECT_EQ(Manager().GetPlaying().size(), 3u);
  // A loop the object already plays is not asked for again.
  Manager().PlayObjectSound(*tank, L"Engine", false);
  Tick();
  // The repeated loop is refused in the call itself, which is why the queue is already empty
  // before the next tick.
  Manager().PlayObjectSound(*tank, L"Engine", false);
  EXPECT_TRUE(Manager().GetRequests().empty());
}

TEST_F(SoundManagerTest, LoopsGoSilentOutOfRangeAndComeBackOnePerSchemePerTick) {
  EmitterPtr a(new FakeEmitter(math::vec3(0.0f, 0.0f, 50.0f)));
  EmitterPtr b(new FakeEmitter(math::vec3(0.0f, 0.0f, 60.0f)));
  Manager().PlayObjectSound(*a, L"Engine", false);
  Manager().PlayObjectSound(*b, L"Engine", false);
  Tick();
  ASSERT_EQ(Audible(), 2);
  a->position.z = b->position.z = 300.0f;
  // An update alone is enough to silence loops that have moved out of range; no new tick is
  // needed.
  Manager().Update();
  EXPECT_EQ(Audible(), 0);
  EXPECT_EQ(Manager().GetPlaying().size(), 2u);
  // A silent loop gives its audio source back for others to use, while its entry stays so that it
  // can return.
  EXPECT_FALSE(Manager().GetPlaying()[0].Instance.Sample->HasSource());
  a->position.z = b->position.z = 40.0f;
  // Both loops are in range again, but just one of a scheme comes back in each tick, so the second
  // has to wait for the next. The first start is not held back like this: both began in the same
  // tick above.
  Tick();
  EXPECT_EQ(Audible(), 1);
  Tick();
  EXPECT_EQ(Audible(), 2);
  EXPECT_TRUE(Manager().GetPlaying()[0].Instance.Sample->IsPlaying());
}

TEST_F(SoundManagerTest, AttachedSoundsFollowTheirObjectAndFixedOnesStay) {
  EmitterPtr jeep(new FakeEmitter(math::vec3(0.0f, 0.0f, 10.0f)));
  jeep->motion = math::vec3(0.5f, 0.0f, 0.0f);
  Manager().PlayObjectSound(*jeep, L"Engine", false);
  // The last argument fixes the sound at the place where it was asked for. The engine loop passes
  // false and stays attached to the jeep.
  Manager().PlayObjectSound(*jeep, L"Shot", true);
  Tick();
  ASSERT_EQ(Manager().GetPlaying().size(), 2u);
  jeep->position.x = 5.0f;
  Tick();
  for (const auto& entry : Manager().GetPlaying()) {
    const sound::Sample3D& sample = *entry.Instance.Sample;
    if (entry.Fixed) {
      EXPECT_EQ(sample.GetPosition().x, 0.0f);
      EXPECT_EQ(sample.GetVelocity().x, 0.0f);
      EXPECT_EQ(entry.Object, nullptr);
    } else {
      EXPECT_EQ(sample.GetPosition().x, 5.0f);
      // The emitter reports its motion per tick and the sample wants a speed, so 0.5 is multiplied
      // by 20 to give 10.
      EXPECT_EQ(sample.GetVelocity().x, 10.0f);
    }
  }
  Manager().RemoveObjectSounds(*jeep);
  EXPECT_EQ(Manager().GetPlaying().size(), 1u);  // the fixed one belongs to no object
}

// Both loops are stopped at once but remain in the list with their looping flag cleared, as they
// may still have a part to play.
TEST_F(SoundManagerTest, StoppingALoopBreaksItOrLetsItFinish) {
  EmitterPtr gun(new FakeEmitter(math::vec3(0.0f, 0.0f, 10.0f)));
  Manager().PlayObjectSound(*gun, L"Burst", false);
  Manager().PlayObjectSound(*gun, L"Hold", false);
  Tick();
  ASSERT_EQ(Manager().GetPlaying().size(), 2u);
  Manager().StopObjectLoop(*gun, L"Burst");
  Manager().StopObjectLoop(*gun, L"Hold");
  for (const auto& entry : Manager().GetPlaying()) {
    auto* parts = dynamic_cast<sound::MultiSample3D*>(entry.Instance.Sample.get());
    ASSERT_NE(parts, nullptr);
    EXPECT_FALSE(entry.Instance.Looping);
    // Hold is declared with Breakable=0 and may finish its part, which shows as -1. Burst can be
    // broken off, which shows as -2.
    EXPECT_EQ(parts->GetCurrentPart(), entry.Scheme->Name == L"Burst" ? -2 : -1);
  }
  // A single shot of an object is simply removed.
  Manager().PlayObjectSound(*gun, L"Shot", false);
  Tick();
  // The shot disappears within this call, without a tick, and leaves the two stopped loops.
  Manager().StopObjectLoop(*gun, L"Shot");
  EXPECT_EQ(Manager().GetPlaying().size(), 2u);
}

// Tick still notifies and updates, so it is the paused game clock that holds things back. The new
// request stays queued, and the engine keeps its old position of 0 although the tank has moved to
// 7. The first tick after the pause catches up.
TEST_F(SoundManagerTest, WhileTheGameClockIsPausedNothingIsProcessed) {
  EmitterPtr tank(new FakeEmitter(math::vec3(0.0f, 0.0f, 10.0f)));
  Manager().PlayObjectSound(*tank, L"Engine", false);
  Tick();
  common::Timer& clock = managers::TimeManager::Instance().Clock();
  clock.Start();
  clock.Pause(true);
  Manager().PlayObjectSound(*tank, L"Shot", false);
  tank->position.x = 7.0f;
  Tick();
  EXPECT_TRUE(Manager().IsGameClockPaused());
  EXPECT_EQ(Manager().GetRequests().size(), 1u);
  EXPECT_EQ(Manager().GetPlaying()[0].Instance.Sample->GetPosition().x, 0.0f);
  clock.Pause(false);
  Tick();
  EXPECT_EQ(Manager().GetPlaying().size(), 2u);
}

// However the game is held (the pause key, the lost focus, the in-game menu, the strategic map over the
// game screen), what plays is paused and kept, loops and all, and goes on when the game does; a
// sound that had ended before is not played again.
TEST_F(SoundManagerTest, AHeldGameKeepsItsSoundsAndResumesThem) {
  // Each row gives one way to hold the game and the matching way to release it. The lambdas
  // capture nothing, so they fit into plain function pointers.
  struct Hold {
    const char* name;
    bool clock;  // the game clock is paused as well
    void (*hold)(sound::SoundManager&);
    void (*release)(sound::SoundManager&);
  };
  // The strategic map holds the sounds but leaves the game clock running. That is the one
  // difference that later decides whether the ended blip is removed during the hold.
  const Hold holds[] = {
      {"pause key or in-game menu", true, [](sound::SoundManager& m) { m.Pause(); }, [](sound::SoundManager& m) { m.Resume(); }},
      {"focus lost", true, [](sound::SoundManager& m) { m.SetActive(false); }, [](sound::SoundManager& m) { m.SetActive(true); }},
      {"strategic map shown", false, [](sound::SoundManager& m) { m.Pause(); }, [](sound::SoundManager& m) { m.Resume(); }},
  };
  // At 8000 bytes a second, 80 bytes last 10 ms.
  WriteSound("blip.wav", Wave(1, 8000, 8, 80));
  WriteGameSounds(16000, 16000, 16000, "[Blip]\nSounds=blip.wav\nPriority=1\n");
  common::Timer& clock = managers::TimeManager::Instance().Clock();
  clock.Start();
  for (const Hold& way : holds) {
    SCOPED_TRACE(way.name);
    Manager().Init(SoundsFolder(), false);
    Manager().Resume();
    EmitterPtr tank(new FakeEmitter(math::vec3(0.0f, 0.0f, 10.0f)));
    // The order matters further down: the loop is expected at index 0 and the blip at index 3.
    for (const wchar_t* scheme : {L"Engine", L"Burst", L"Shot", L"Blip"}) Manager().PlayObjectSound(*tank, scheme, false);
    Tick();
    ASSERT_EQ(Manager().GetPlaying().size(), 4u);
    // The blip is 10 ms long: it ends, and the game is held before a pass finds it ended.
    ASSERT_TRUE(MixUntil([&] { return !Manager().GetPlaying()[3].Instance.Sample->IsPlaying(); }));
    if (way.clock) clock.Pause(true);
    way.hold(Manager());
    // Lets sound time pass and ticks arrive during the hold. A paused sound must not move on or be
    // mistaken for one that has ended.
    for (int i = 0; i < 3; ++i) {
      Mix(50);
      Tick();
    }
    const auto& held = Manager().GetPlaying();
    ASSERT_EQ(held.size(), way.clock ? 4u : 3u) << "the ended blip goes only while the game clock runs";
    // Covers the first three entries, since the blip has already ended and cannot be paused.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(held[i].Instance.Sample->IsPaused()) << i;
    if (way.clock) clock.Pause(false);
    way.release(Manager());
    // When the clock was paused, this is the first update to do any work, and it removes the ended
    // blip. So three entries remain in each case.
    Tick();
    const auto& resumed = Manager().GetPlaying();
    ASSERT_EQ(resumed.size(), 3u);
    for (const auto& entry : resumed) EXPECT_TRUE(entry.Instance.Sample->IsPlaying()) << common::WideToNarrow(entry.Scheme->Name);
    EXPECT_TRUE(resumed[0].Instance.Looping);
    // Empties the list before the next way of holding the game is tried.
    Manager().Clear(false);
  }
}

// Slot 0 is the front-end music, which plays while the game is held; slot 1 belongs to the game
// and plays while it runs. Pauses are counted, so each needs its own Resume.
TEST_F(SoundManagerTest, MusicSlotsPauseAndFocus) {
  Manager().Pause();  // back to the menu: the game is held
  Manager().PlayMusic(0, L"menu.wav");
  Manager().PlayMusic(0, L"mission.wav");
  ASSERT_NE(Manager().GetMusic(0), nullptr);
  EXPECT_EQ(Manager().GetMusic(0)->GetState(), sound::Music::Playing);
  Manager().PlayMusic(1, L"mission.wav");
  EXPECT_EQ(Manager().GetMusic(1)->GetState(), sound::Music::Stopped);  // waits for the game
  const sound::Music* mission = Manager().GetMusic(1);
  // A full slot refuses the call before the file matters, so the missing file raises nothing here.
  // With an empty slot the same name throws, as the next test shows.
  Manager().PlayMusic(1, L"missing.wav");  // slot 1 is full: unchanged
  EXPECT_EQ(Manager().GetMusic(1), mission);
  // Losing focus while the game is paused only touches the front-end music.
  Manager().SetActive(false);
  EXPECT_EQ(Manager().GetMusic(0)->GetState(), sound::Music::Paused);
  EXPECT_EQ(Manager().GetMusic(1)->GetState(), sound::Music::Stopped);
  Manager().SetActive(true);
  // The count goes from 1 to 2 here and back to 1 with the first Resume, so the game is still
  // held. Only the second Resume brings it to 0 and swaps the two pieces of music.
  Manager().Pause();
  Manager().Resume();
  EXPECT_EQ(Manager().GetPauseCount(), 1);
  EXPECT_EQ(Manager().GetMusic(1)->GetState(), sound::Music::Stopped);
  Manager().Resume();
  EXPECT_EQ(Manager().GetMusic(1)->GetState(), sound::Music::Playing);
  EXPECT_EQ(Manager().GetMusic(0)->GetState(), sound::Music::Paused);
  Manager().Clear(false);
  EXPECT_NE(Manager().GetMusic(0), nullptr);
  EXPECT_EQ(Manager().GetMusic(1), nullptr);
}

TEST_F(SoundManagerTest, AMissingMusicFileLeavesTheSlotEmpty) {
  EXPECT_THROW(Manager().PlayMusic(1, L"missing.wav"), common::failure);
  EXPECT_EQ(Manager().GetMusic(1), nullptr);
  Manager().PlayMusic(1, L"mission.wav");  // the lock was released
  EXPECT_NE(Manager().GetMusic(1), nullptr);
}

// An unknown scheme is ignored without an error, and it does not cut off the interface sound that
// is already playing.
TEST_F(SoundManagerTest, InterfaceSoundsReplaceEachOther) {
  Manager().PlayInterfaceSound(L"NoSuchScheme");
  EXPECT_FALSE(Manager().HasInterfaceSound());
  Manager().PlayInterfaceSound(L"Click");
  ASSERT_TRUE(Manager().HasInterfaceSound());
  const sound::Sample* first = Manager().GetInterfaceSound();
  Manager().PlayInterfaceFile(L"menu.wav");
  EXPECT_NE(Manager().GetInterfaceSound(), first);
  EXPECT_TRUE(Manager().GetInterfaceSound()->IsPlaying());
  Manager().PlayInterfaceSound(L"NoSuchScheme");
  EXPECT_TRUE(Manager().HasInterfaceSound());
  Manager().StopInterfaceSound();
  EXPECT_FALSE(Manager().HasInterfaceSound());
}

// Channel 0 is the volume of the samples and channel 1 that of the music. Both are changed after
// playback began and must arrive without another tick.
TEST_F(SoundManagerTest, VolumesReachWhatPlays) {
  Manager().PlayAt(math::vec3(0.0f, 0.0f, 10.0f), L"Shot");
  Tick();
  Manager().PlayMusic(0, L"menu.wav");
  Manager().SetVolume(0, 0.25f);
  Manager().SetVolume(1, 0.5f);
  EXPECT_EQ(Manager().GetPlaying()[0].Instance.Sample->GetGain(), 0.25f);
  EXPECT_EQ(Manager().GetMusic(0)->GetVolume(), 0.5f);
}

// Three files of 12 MiB make 36 MiB, which is over the cache limit, while the 24 MiB of two files
// fit. The oldest file goes and the one just loaded stays.
TEST_F(SoundManagerTest, TheCacheEvictsTheLeastRecentlyUsedButNeverTheNewest) {
  const std::size_t twelveMiB = 12u << 20;
  for (const char* name : {"big1.wav", "big2.wav", "big3.wav"}) WriteSound(name, Wave(1, 8000, 8, twelveMiB));
  // The lock is held for the whole test, as the streams are looked up directly and not through a
  // play call.
  std::lock_guard<sound::SoundLock> guard(Manager().GetLock());
  ASSERT_NE(Manager().GetStream(L"big1.wav"), nullptr);
  // Time must pass, and an update must take note of it, between two loads. Otherwise the files
  // would share one time of last use and the oldest could not be told.
  Advance(10);
  Manager().Update();
  Manager().GetStream(L"big2.wav");
  Advance(10);
  Manager().Update();
  Manager().GetStream(L"big3.wav");
  EXPECT_FALSE(Manager().IsCached(L"big1.wav"));
  EXPECT_TRUE(Manager().IsCached(L"big2.wav"));
  EXPECT_TRUE(Manager().IsCached(L"big3.wav"));
  EXPECT_EQ(Manager().GetCacheTotal(), static_cast<std::int64_t>(2 * twelveMiB));
}

// A listening run's journal names the 3D sounds asked for within their full-strength reach of the
// listener (a scheme's distance x 100, here 100): a fight the camera is away from is no cue.
TEST_F(SoundManagerTest, TheRequestJournalNamesOnlyWhatIsAskedForWithinFullStrengthReach) {
  Manager().SetListener(math::vec3(0.0f, 0.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f), math::vec3(0.0f, 1.0f, 0.0f));
  Manager().PlayAt(math::vec3(0.0f, 0.0f, 50.0f), L"Shot");
  EXPECT_TRUE(Manager().TakeRequestJournal().empty());
  // The shot asked for before this line is not recorded afterwards: the journal starts empty.
  Manager().KeepRequestJournal(true);
  Manager().PlayAt(math::vec3(0.0f, 0.0f, 60.0f), L"Shot");
  // At 150 this lies outside the reach of 100, while the next one, 80 to the side, lies within.
  // Distance decides and not priority, so the near Quiet sound is named although its weight is 0.
  Manager().PlayAt(math::vec3(0.0f, 0.0f, 150.0f), L"Quiet");
  Manager().PlayAt(math::vec3(80.0f, 0.0f, 0.0f), L"Quiet");
  EXPECT_EQ(Manager().TakeRequestJournal(), (std::vector<std::wstring>{L"Shot", L"Quiet"}));
  // Taking the journal also empties it.
  EXPECT_TRUE(Manager().TakeRequestJournal().empty());
  // Both far and near requests still go to the queue: only the journal leaves the far one out.
  EXPECT_EQ(Manager().GetRequests().size(), 4u);
  // The manager is shared, so recording is switched off again for the tests that follow.
  Manager().KeepRequestJournal(false);
}

TEST_F(SoundManagerTest, TheListenerSendsItsUpVectorNegated) {
  Manager().SetListener(math::vec3(1.0f, 2.0f, 3.0f), math::vec3(0.0f, 0.0f, 1.0f), math::vec3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(sound::Listener::Instance().Position.z, 3.0f);
  // OpenAL gives the orientation as six numbers, the forward vector and then the up vector, so
  // index 4 is the y of up. The 1 passed in arrives as -1, while the position is sent unchanged.
  ALfloat orientation[6] = {};
  alGetListenerfv(AL_ORIENTATION, orientation);
  EXPECT_EQ(orientation[4], -1.0f);
  ALfloat position[3] = {};
  alGetListenerfv(AL_POSITION, position);
  EXPECT_EQ(position[1], 2.0f);
}

}  // namespace
