#pragma once
// A bounded run of the program, for the play command and the end-to-end test. With TACTICS_TICKS=N in
// its environment the program, once a mission runs, steps the game clocks by one tick every frame (so
// the run neither waits on real time nor depends on it, and every run simulates the same ticks), ends
// after N ticks and prints one line: the ticks run and the mission's final state check. A run that
// ends before that (no mission started, the mission ended, its replay ran out, the window closed) is
// reported as a failure by the entry.
//
// Without the variable nothing changes: the game runs on real time until the user ends it.
//
// With TACTICS_REAL_TIME=1 as well the bounded run is played as a player plays: its clocks run on the
// machine's time, its briefing waits for its button, and it still ends after N ticks: a frame that
// comes late by more ticks than are left (the machine slept, the program was held) runs those that
// are left and no more (Game::SetTickLimit). Network tests that must prove the game keeps pace on real
// time use it.
//
// With TACTICS_CHECK_LOG=FILE as well, the run writes the state check after every tick into FILE,
// one line "TICK DIGEST" each: two runs, a recording and its playback, or the peers of a network game
// compare tick by tick. On real time a late frame runs several ticks, and each is logged as it runs
// (AfterTick): the peers of a slow machine, whose frames run different ticks, still log the same ones.
// With TACTICS_FRAMES_PER_TICK=N (1 to 100, default 1) the clocks move on by a tick in N frames: the
// frames drawn between two ticks change nothing of what the ticks compute, so such a run checks alike
// with one of another N. With TACTICS_TICKS_PER_FRAME=N (1 to 100, default 1) instead they move on by N
// ticks a frame, which the frame runs one after another as a late frame on real time does (the game
// clock held), each logged: a window whose frames are slow does not change what the ticks compute
// either. At its end the run logs how many ticks its frames ran ("Bounded run: N ticks in F frames, at
// most M in one frame"), on real time as well: a test on a loaded machine tells from it that its frames
// came late.
//
// In a network game a frame whose tick waits for another player does not step the clocks: the tick
// runs in a later frame, still one tick per frame at most, so every tick's check is logged. Nor does a
// frame run inside another before the outer frame ran the tick it made due (a screen whose loop runs
// from the game screen's update, before the frame's ticks): that frame runs the tick instead. One run
// inside another after the outer frame's ticks (the mission's result screen) first logs the check of
// the outer frame's last tick, which the outer frame would log only once the screen closes.
//
// The log says where the camera stands after the first tick and at the end ("Camera at the first tick:
// ...", "Camera at the end: ..."): a test sees whether anything but this machine's own player moved it.
//
// With TACTICS_WORK_LOG=FILE as well, the run writes the work the tick's orders did after every tick
// into FILE, one line "TICK RUN REFUSED SCRIPT_CALLS WALKED VALUES_READ" each: the orders run and
// refused, the script functions orders called, the entries the command lists' operations visited, and
// the values the digest of the scripts' values read to keep up with them, since the line before
// (NetCommandExecutor::GetWork, objects::CommandList::GetWalkCount, scripts::LuaState::ValuesDigestReads).
// The flood tests hold a flooded host's ticks to bounds on that work, and the scripts' tests the check
// of their values, counted, not timed.
//
// With TACTICS_SELECT=NAME@TICK as well, once TICK ticks have run the object of that name is selected
// alone, as the player's click on it selects it, so that a captured frame shows what a selection
// shows (a selected house marks its garrison). Selection is the screen's: no tick reads it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class TickLimit {
 public:
  static constexpr const char* Variable = "TACTICS_TICKS";
  static constexpr const char* CheckLogVariable = "TACTICS_CHECK_LOG";
  static constexpr const char* WorkLogVariable = "TACTICS_WORK_LOG";
  static constexpr const char* FramesVariable = "TACTICS_FRAMES_PER_TICK";
  static constexpr const char* TicksPerFrameVariable = "TACTICS_TICKS_PER_FRAME";
  static constexpr const char* SelectVariable = "TACTICS_SELECT";
  static constexpr const char* RealTimeVariable = "TACTICS_REAL_TIME";
  static constexpr int MaxFramesPerTick = 100;
  static constexpr int MaxTicksPerFrame = 100;
  static constexpr float TickSeconds = 0.1f;

  // Reads the variables: unset or empty leaves the limit off; anything but a whole number from 1 to
  // 10,000,000 (frames per tick, ticks per frame: 1 to 100) is refused with a failure naming the
  // variable, as are both of those above 1, a selection that is not a name, "@" and such a number, and a
  // real-time switch that is not "1".
  void ReadEnvironment();
  // The selection asked for, once `ticksRun` ticks have run: the object of the name on the map is
  // selected alone (a name on no object selects nothing), once.
  void SelectWhenDue(int ticksRun);
  const std::wstring& GetSelectName() const { return selectName_; }  // For tests.
  int GetSelectTick() const { return selectTick_; }  // For tests.
  bool IsActive() const { return limit_ > 0; }
  // A bounded run whose frames step the clocks: nobody plays it, so nothing waits for a player (the
  // briefing, a script's message box).
  bool IsStepped() const { return limit_ > 0 && !realTime_; }
  int GetLimit() const { return limit_; }
  int GetFramesPerTick() const { return framesPerTick_; }  // For tests.
  int GetTicksPerFrame() const { return ticksPerFrame_; }  // For tests.

  // Before a frame: with a mission running, the game clocks move on by one tick, unless the frame's
  // own routine steps them (the capture states step them by their frame time).
  void BeforeFrame(bool routineStepsClocks = false);
  // After a frame: once the limit is reached, the mission's state check is taken and the quit message
  // posted (once). A mission that was running and is gone before the limit (its replay ended, its
  // screen closed) posts it too: the run ends early, and Summary says how far it came.
  void AfterFrame();
  // After each tick a frame runs (Game's tick observer, in every bounded run): counted, and when
  // LogsEveryTick its check is logged.
  void AfterTick(int tick);
  bool LogsEveryTick() const { return (realTime_ || ticksPerFrame_ > 1) && (checkLog_ != nullptr || workLog_ != nullptr); }
  // The most ticks one frame has run so far.
  int GetMostTicksInFrame() const { return mostTicksInFrame_; }
  bool IsReached() const { return reached_; }

  // "tactics: N ticks run, check value XXXXXXXXXXXXXXXX" (the check's 64-bit digest in hexadecimal),
  // or the failure line when the limit was not reached.
  std::string Summary() const;

  // Back to the state of a new program, limit off. For tests.
  void Reset() { *this = TickLimit(); }

 private:
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  void LogCheck(int tick);
  // "Bounded run: N ticks in F frames, at most M in one frame", once.
  void LogFrames();
  // The ticks run since the last frame's count was taken count towards the most one frame ran.
  void CloseFrameTicks();
  // The mission's state check with its scripts' (Game::ScriptsDigest, Game::ScriptValuesDigest): what
  // the log and the summary give.
  static std::uint64_t MissionCheck();

  // The work log's line for the tick: what was done since the line before.
  void LogWork(int tick);
  // "Camera at the WHEN: at X Y Z, looking along X Y Z" in the log: where this machine's camera stands
  // after the first tick and at the end, which only its own player moves (no peer's order).
  static void LogCamera(const wchar_t* when);

  std::shared_ptr<std::FILE> checkLog_;
  std::shared_ptr<std::FILE> workLog_;
  // The work counts at the work log's last line.
  std::uint64_t workRun_ = 0;
  std::uint64_t workRefused_ = 0;
  std::uint64_t workCalls_ = 0;
  std::uint64_t workWalked_ = 0;
  std::uint64_t workValuesRead_ = 0;
  std::wstring selectName_;
  int selectTick_ = -1;
  int loggedTick_ = -1;
  int limit_ = 0;
  int framesPerTick_ = 1;
  int ticksPerFrame_ = 1;
  // Frames stepped since the last whole tick.
  int frame_ = 0;
  // The frames the mission ran in, the ticks of the frame under way and the most one frame ran.
  int frames_ = 0;
  int ticksInFrame_ = 0;
  int mostTicksInFrame_ = 0;
  bool framesLogged_ = false;
  bool reached_ = false;
  // A mission ran in this run, and it ended before the limit.
  bool missionSeen_ = false;
  bool ended_ = false;
  bool realTime_ = false;
  bool cameraLogged_ = false;
  int ticksRun_ = 0;
  std::uint64_t check_ = 0;
};
