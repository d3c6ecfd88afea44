// The sound manager with its thread running, as the game runs it: these run under ThreadSanitizer
// (suite names ending in "Threads"). Every wait is for a sign (a pass of the thread, a state), within a
// generous bound.
#include <atomic>
#include <thread>

#include "Foundation/common/TextConversion.h"
#include "SoundTestSupport.h"

namespace {

constexpr auto Bound = std::chrono::seconds(30);

// A game object as far as sound sees one: counted, followed by its sounds, and it notes on which
// thread it dies.
class ThreadedEmitter : public common::basic_counted, public sound::SoundEmitter {
 public:
  ThreadedEmitter(math::vec3 at, std::atomic<int>& alive, std::atomic<int>& offMain, std::thread::id main)
      : alive_(alive), offMain_(offMain), main_(main) {
    position_ = at;
    ++alive_;
  }
  ~ThreadedEmitter() override {
    if (std::this_thread::get_id() != main_) ++offMain_;
    --alive_;
  }
  math::vec3 GetCurrentPosition() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return position_;
  }
  math::vec3 GetMotionDelta() const override { return math::vec3(0.1f, 0.0f, 0.0f); }
  common::basic_counted& GetSoundHolder() override { return *this; }
  void MoveTo(math::vec3 at) {
    std::lock_guard<std::mutex> guard(lock_);
    position_ = at;
  }

 private:
  mutable std::mutex lock_;
  math::vec3 position_;
  std::atomic<int>& alive_;
  std::atomic<int>& offMain_;
  std::thread::id main_;
};
using ThreadedEmitterPtr = boost::intrusive_ptr<ThreadedEmitter>;

class SoundThreads : public sound_test::SoundFixture {
 protected:
  void SetUp() override {
    // A shot of 50 ms, a loop of 200 ms, a burst starting and ending in 20 ms.
    WriteGameSounds(400, 1600, 160, "[Missing]\nSounds=missing.wav\nPriority=1\n");
    Manager().Init(SoundsFolder(), true);
    Manager().Resume();  // the game screen is shown
    ASSERT_TRUE(Manager().IsThreadRunning());
    managers::TimeManager::Instance().Clock().Start();
  }
  void TearDown() override {
    Manager().Clear(true);
    EXPECT_EQ(alive_, 0) << "objects outlived the sound manager's shut-down";
    EXPECT_EQ(offMain_, 0) << "objects died on another thread than the main thread";
  }

  static sound::SoundManager& Manager() { return sound::SoundManager::Instance(); }
  ThreadedEmitterPtr NewEmitter(math::vec3 at) { return ThreadedEmitterPtr(new ThreadedEmitter(at, alive_, offMain_, main_)); }
  // One game tick, and the thread's pass that takes it in.
  void Tick() {
    Manager().NotifyTick();
    ASSERT_TRUE(Manager().WaitForPass(Bound));
  }
  // Mixes a stretch, then lets the thread see what it changed.
  void Play(int milliseconds) {
    Mix(milliseconds);
    ASSERT_TRUE(Manager().WaitForPass(Bound));
  }
  int Audible() const {
    std::lock_guard<sound::SoundLock> guard(Manager().GetLock());
    int count = 0;
    for (const auto& entry : Manager().GetPlaying()) count += entry.Instance.Silent ? 0 : 1;
    return count;
  }
  // The entries whose samples are in that state.
  int Count(bool (sound::Sample::*state)() const) const {
    std::lock_guard<sound::SoundLock> guard(Manager().GetLock());
    int count = 0;
    for (const auto& entry : Manager().GetPlaying()) {
      if (entry.Instance.Sample && (entry.Instance.Sample.get()->*state)()) ++count;
    }
    return count;
  }

  std::atomic<int> alive_{0};
  std::atomic<int> offMain_{0};
  std::thread::id main_ = std::this_thread::get_id();
};

// The thread drops the entry of a sound that ended; the object it followed, held by nothing else,
// dies only when the main thread next calls the manager, outside the lock.
TEST_F(SoundThreads, AnObjectWhoseLastSoundEndsDiesOnTheMainThread) {
  ThreadedEmitterPtr shell = NewEmitter(math::vec3(0.0f, 0.0f, 10.0f));
  Manager().PlayObjectSound(*shell, L"Shot", false);
  Tick();
  shell.reset();  // the shell is gone from the game; its shot still plays
  ASSERT_EQ(alive_, 1);
  for (int i = 0; i < 100 && Manager().GetReleasedCount() == 0; ++i) Play(10);
  ASSERT_EQ(Manager().GetReleasedCount(), 1u) << "the thread dropped the entry";
  EXPECT_EQ(alive_, 1) << "set aside, not let go of";
  Manager().NotifyTick();  // the main thread's next sound call
  EXPECT_EQ(alive_, 0);
  EXPECT_EQ(offMain_, 0);
}

// Thousands of ticks of objects made and destroyed with attached shots, loops and multi-part loops,
// loops stopped and objects' sounds removed, the listener moving, the game held and resumed and
// interface sounds played and stopped: every object dies on the main thread.
TEST_F(SoundThreads, ThousandsOfTicksOfObjectsAndTheirSounds) {
  std::vector<ThreadedEmitterPtr> objects;
  common::Timer& clock = managers::TimeManager::Instance().Clock();
  for (int tick = 0; tick < 3000; ++tick) {
    ThreadedEmitterPtr made = NewEmitter(math::vec3(static_cast<float>(tick % 50), 0.0f, static_cast<float>(tick % 7) * 20.0f));
    const wchar_t* scheme = tick % 3 == 0 ? L"Engine" : tick % 3 == 1 ? L"Burst" : L"Shot";
    Manager().PlayObjectSound(*made, scheme, false);
    objects.push_back(made);
    if (tick % 5 == 0) Manager().PlayAt(math::vec3(0.0f, 0.0f, 30.0f), L"Shot");
    if (tick % 4 == 0 && objects.size() > 3) Manager().StopObjectLoop(*objects[objects.size() - 3], L"Burst");
    if (tick % 6 == 0 && objects.size() > 5) Manager().RemoveObjectSounds(*objects[objects.size() - 5]);
    // Objects leave the game while their sounds may still play.
    if (objects.size() > 20) objects.erase(objects.begin(), objects.begin() + 3);
    for (std::size_t i = 0; i < objects.size(); i += 4) objects[i]->MoveTo(math::vec3(static_cast<float>(tick % 300), 0.0f, 0.0f));
    Manager().SetListener(math::vec3(static_cast<float>(tick % 100), 10.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f),
                          math::vec3(0.0f, 1.0f, 0.0f));
    if (tick % 250 == 100) {
      clock.Pause(true);
      Manager().Pause();
    } else if (tick % 250 == 110) {
      clock.Pause(false);
      Manager().Resume();
    } else if (tick % 250 == 170) {
      clock.Pause(true);
      Manager().SetActive(false);
    } else if (tick % 250 == 180) {
      clock.Pause(false);
      Manager().SetActive(true);
    }
    if (tick % 10 == 0) Manager().PlayInterfaceSound(L"Click");
    if (tick % 10 == 5 && Manager().HasInterfaceSound()) Manager().StopInterfaceSound();
    Manager().NotifyTick();
    if (tick % 8 == 0) Play(20);
  }
  objects.clear();
  EXPECT_GT(alive_, 0) << "some objects are still followed by their loops";
  Manager().Clear(false);
  EXPECT_EQ(alive_, 0);
  EXPECT_TRUE(Manager().IsThreadRunning());
}

// The pause key, the lost focus and the in-game menu hold the game clock as well; the strategic map
// hides the game screen while the game goes on. The thread keeps every paused loop, and they go on.
TEST_F(SoundThreads, PauseFocusLossAndResumeKeepLoops) {
  std::vector<ThreadedEmitterPtr> engines;
  for (int i = 0; i < 6; ++i) {
    engines.push_back(NewEmitter(math::vec3(static_cast<float>(i), 0.0f, 10.0f)));
    Manager().PlayObjectSound(*engines.back(), i % 2 ? L"Engine" : L"Burst", false);
  }
  Tick();
  Play(100);
  ASSERT_EQ(Audible(), 6);
  ASSERT_EQ(Count(&sound::Sample::IsPlaying), 6);
  common::Timer& clock = managers::TimeManager::Instance().Clock();
  struct Hold {
    const char* name;
    bool clock;
    bool focus;
  };
  for (const Hold& way : {Hold{"pause key", true, false}, Hold{"focus lost", true, true}, Hold{"strategic map", false, false}}) {
    SCOPED_TRACE(way.name);
    if (way.clock) clock.Pause(true);
    way.focus ? Manager().SetActive(false) : Manager().Pause();
    for (int i = 0; i < 5; ++i) {
      Play(100);
      Tick();
    }
    EXPECT_EQ(Count(&sound::Sample::IsPaused), 6);
    if (way.clock) clock.Pause(false);
    way.focus ? Manager().SetActive(true) : Manager().Resume();
    Tick();
    Play(100);
    EXPECT_EQ(Count(&sound::Sample::IsPlaying), 6);
  }
}

// Shutting the thread down while the main thread keeps calling, and objects dying in the middle of
// calls, never hangs: each shut-down stops the thread between two passes.
TEST_F(SoundThreads, StoppingNeverDeadlocks) {
  for (int round = 0; round < 50; ++round) {
    Manager().Init(SoundsFolder(), true);
    Manager().Resume();
    ThreadedEmitterPtr tank = NewEmitter(math::vec3(0.0f, 0.0f, 10.0f));
    Manager().PlayObjectSound(*tank, L"Engine", false);
    Manager().PlayObjectSound(*tank, L"Shot", false);
    Manager().NotifyTick();
    if (round % 2 == 0) {
      ASSERT_TRUE(Manager().WaitForPass(Bound));
    }
    tank.reset();
    Mix(5);
    if (round % 3 == 0) {
      Manager().Clear(true);
    } else {
      Manager().Reset();
      Manager().Init(SoundsFolder(), false);
    }
    EXPECT_FALSE(Manager().IsThreadRunning());
    EXPECT_EQ(alive_, 0);
  }
  Manager().Init(SoundsFolder(), true);
}

// A sound file that fails to open on the sound thread is one line in the log: a message box there
// would hold the lock, and every sound, until somebody closed it.
TEST_F(SoundThreads, AStreamFailureOnTheThreadGoesToTheLogOnly) {
  CaptureLog();
  Manager().PlayAt(math::vec3(0.0f, 0.0f, 10.0f), L"Missing");
  Tick();
  EXPECT_TRUE(boxes_.empty()) << common::WideToNarrow(boxes_.front());
  const std::string log = LogText();
  EXPECT_NE(log.find("Sounds/missing.wav\" (FileOpen error)"), std::string::npos) << log;
  // On the main thread the same failure is still shown.
  Manager().PlayInterfaceFile(L"missing.wav");
  EXPECT_EQ(boxes_.size(), 1u);
}

// The main thread asks for, stops and looks at the interface sound while the thread drops it when it
// ends: every one of them takes the lock.
TEST_F(SoundThreads, InterfaceSoundsAreTakenUnderTheLock) {
  int seen = 0;
  for (int i = 0; i < 400; ++i) {
    if (!Manager().HasInterfaceSound()) Manager().PlayInterfaceSound(L"Click");
    seen += Manager().HasInterfaceSound() ? 1 : 0;
    if (i % 3 == 0) Manager().StopInterfaceSound();
    Mix(20);  // the click ends; the thread drops it
  }
  EXPECT_GT(seen, 0);
  Play(100);
  EXPECT_FALSE(Manager().HasInterfaceSound());
}

}  // namespace
