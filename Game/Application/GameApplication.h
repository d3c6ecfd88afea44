#pragma once
// The application: the main window, the renderer, the input handler, the player profile, the input
// replay and the frame clock, and the message loop that drives every frame of the program. Each idle
// turn of the loop runs one application tick, which runs the frame routine of the application state:
//
//   0 normal play, 1 with the command stream recorded, 2 with input and camera recorded,
//   3 recorded commands played back, 4 recorded input played back, 5 and 6 as 3 and 4 with each frame
//   captured to an image file at a fixed frame rate.
//
// Before a mission runs (and always in states 0 and 1) the normal routine runs. An inactive
// (minimised or background) application draws nothing; it pauses the game clock and the sound and
// resumes them, with the pending input dropped, when it is active again.
//
// Start-up is Init (window, folders, profile, then every setting in a fixed order), the loop is Run,
// shut-down is Exit (which saves the replays and the profile); see ApplicationMain for the entry. A
// setting that cannot be applied ends start-up with an exception; the entry shows it and ends the
// program with the status of the step that failed (GetFailureStatus).
//
// Everything here runs on the main thread; the input thread only fills the input handler's queue.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/render/RenderTypes.h"
#include "Engine/render/RenderWindow.h"
#include "Foundation/common/Singleton.h"
#include "Foundation/common/Timer.h"
#include "Foundation/poly/PolyContext.h"
#include "Game/Application/ExitStatus.h"
#include "Game/Base/GameProfile.h"
#include "Game/Base/Shell.h"
#include "Game/Output/RendererScreenOutput.h"
#include "Game/Runs/EnvironmentSwitch.h"
#include "Game/Runs/OrderList.h"
#include "Game/Runs/SoundListening.h"
#include "Game/Runs/TickLimit.h"
#include "Game/Session/GameReplayer.h"
#include "Gui/FrameUpdateFunctor.h"
#include "Gui/GuiTypes.h"
#include "Input/GameAction.h"
#include "Platform/Window/Messages.h"

namespace gui {
class Window;
}
namespace input {
class UserInput;
}
namespace render {
class Renderer;
}
class GameWindow;
class StartDialog;

// The screens, the game window and the session see it only as the Shell it hands them.
class GameApplication final : public Shell {
 public:
  // The application's own hotkeys, the ids of their input actions.
  enum Hotkey {
    HotkeyQuit = 100,
    HotkeyToggleFullscreen = 101,
    HotkeyStatistics = 102,
    HotkeyScreenLog = 103,
    HotkeyReserved = 104,
    HotkeyBufferStatistics = 105,
  };

  static constexpr const wchar_t* IniFileName = L"VRK.ini";
  static constexpr const wchar_t* DumpFileName = L"VRK.dmp";
  // Set (to anything but "0") in the environment, the application asks the renderer factory for the
  // null renderer instead of the main one: for machines without graphics, tests and CI.
  static constexpr const char* HeadlessVariable = switches::Headless;
  // For measuring network games: the peer layer's link shim, "DELAY,JITTER,LOSS" (see
  // platform::net::LinkConditions).
  static constexpr const char* LinkVariable = "TACTICS_NET_LINK";
  // For testing network games: how many seconds (1 to 3600) the host gives a joined player to show
  // its loaded mission once the session is full, instead of the session's default.
  static constexpr const char* SeatVariable = "TACTICS_NET_SEAT_SECONDS";
  // For testing the window: how many seconds (1 to 3600) the farewell screen stays before it closes
  // by itself, instead of its ten; a test reading the screen on a busy machine cannot miss it.
  static constexpr const char* FarewellVariable = "TACTICS_FAREWELL_SECONDS";
  // For testing games on real time on a machine they share: the program runs that many times (1 to
  // MaxClockRate) as fast, every one of its timers and the network session's clock alike, as though
  // the time went by faster (ApplicationMain).
  static constexpr const char* ClockRateVariable = "TACTICS_CLOCK_RATE";
  static constexpr long MaxClockRate = 16;
  // Seconds between two hand-overs of the input actions to the GUI.
  static constexpr float DispatchInterval = 0.025f;
  static constexpr int FirstCaptureNumber = 1000000;

  static GameApplication& Instance();

  // For tests: closes what is open without saving and goes back to the state of a new application,
  // whose clock reads the process clock installed now.
  void Reset();

  // ---- the program's run
  // The window, the folders and the profile, then every setting; then the mission the ini file names
  // ("Game"/"Name") starts, when it names one (see StartNamedMission).
  void Init(int show);
  // The session tells the application of every tick it runs (Init asks it to; again for tests whose
  // session was reset since): the bounded run's log and the game screen's step of the tick.
  void ObserveTicks();
  // The message loop: messages first, one tick whenever the queue is empty, until WM_QUIT. Returns the
  // quit message's exit code.
  int Run();
  // Shut-down; returns the exit code.
  int Exit();
  // Closes what is still open without saving anything: after a start-up or a loop that failed.
  void Abandon();
  // The status an error that reaches the entry now ends the program with, by the step under way
  // (ExitStatus.h): the window and the renderer, the network's start, a join, the rest of start-up,
  // the loop.
  int GetFailureStatus() const { return failureStatus_; }
  // One idle turn of the loop.
  void Tick();
  // The most frames a second of real time.
  static constexpr int MaxFramesPerSecond = 60;
  // The longest a frame waits for another player's packet before the next frame comes. A packet wakes
  // it at once: the wait only bounds how often a waiting game runs its frames (the window's messages,
  // the screen, a joiner knocking), no more often than frames on real time come. A bounded run's
  // frames are not paced otherwise: a wait of 5 ms made a waiting one run two hundred frames a second
  // of camera and screen work for nothing.
  static constexpr std::chrono::milliseconds NetworkWait{1000 / MaxFramesPerSecond};

  // ---- for the screens: the Shell (Shell.h says what each does)
  void OfferFirstPacket() override;
  void BeginMission() override;
  void EndMission() override;
  bool EndGame(const std::wstring& why) override;
  void Quit() override;
  void ClearWindow() override;
  void TellPlayer(const std::wstring& text, gui::Window* parent,
                  const std::function<void(bool)>& hold = nullptr) override;
  // Puts the system cursor at a client position (in windowed mode; a screen position in full screen).
  void SetCursorPosition(int x, int y);

  platform::LResult WindowProc(platform::WindowHandle window, std::uint32_t message, platform::WParam wParam,
                               platform::LParam lParam);

  // ---- start-up steps, in the order Init runs them
  void InitPaths();
  void LoadSettings();
  void InitVideo();
  void InitScreenLogs();
  void InitNetwork();
  void InitInput();
  void InitSound();
  void CreateMainMenu();
  void LoadCursors();
  void RegisterReplayCursors();
  void RemoveCursors();
  // The menu starts the mission named by the ini file's "Game"/"Name", if any: until the menu's
  // screens let the user choose one, this is how a mission is played. In a bounded run (TickLimit)
  // a mission that does not start ends start-up with a failure.
  void StartNamedMission();

  std::wstring GetIniFileName() const override;

  // ---- what the screens, the replay and tests read
  int GetAppState() const override { return appState_; }
  bool IsUnattended() const override;
  GameProfile& GetProfile() override { return profile_; }
  const std::wstring& GetProfileName() const { return profileName_; }
  const gui::Rect& GetClientRect() const override { return clientRect_; }
  // The client rectangle as the window would report it. For tests.
  void SetClientRect(const gui::Rect& rect) { clientRect_ = rect; }
  input::UserInput* GetUserInput() const override { return userInput_.get(); }
  // The actions taken from the input thread and not yet dispatched.
  input::GameActions& GetTakenActions() { return takenActions_; }  // For tests.
  GameReplayer& GetReplayer() { return replayer_; }
  TickLimit& GetTickLimit() { return tickLimit_; }
  OrderList& GetOrderList() { return orders_; }
  SoundListening& GetSoundListening() { return listening_; }
  StartDialog* GetMainDialog() const { return mainDialog_.get(); }
  // The menu's game screen; none without a mission.
  GameWindow* GetGameWindow() const;
  render::Renderer* GetRenderer() const { return renderer_; }
  platform::WindowHandle GetWindow() const override { return window_; }
  const std::wstring& GetBaseFolder() const { return baseFolder_; }  // For tests.
  const std::wstring& GetBuildLabel() const { return buildLabel_; }
  common::Timer& GetClock() { return clock_; }
  float GetFrameTime() const { return frameTime_; }
  float GetFramesPerSecond() const { return framesPerSecond_; }
  float GetFrameStep() const { return frameStep_; }  // For tests.
  float GetFarewellSeconds() const override { return farewellSeconds_; }
  int GetCaptureCounter() const { return captureCounter_; }
  const std::wstring& GetCaptureFolderName() const { return captureFolderName_; }  // For tests.
  float GetCaptureFrom() const { return captureFrom_; }  // For tests.
  float GetCaptureTo() const { return captureTo_; }  // For tests.
  const std::wstring& GetCommandReplayName() const { return commandReplayName_; }  // For tests.
  const std::wstring& GetInputReplayName() const { return inputReplayName_; }
  const render::ViewParams& GetWindowedParams() const { return windowedParams_; }  // For tests.
  const render::ViewParams& GetFullScreenParams() const { return fullScreenParams_; }  // For tests.
  bool IsInactive() const { return inactive_; }  // For tests.
  bool IsVideoReady() const { return videoReady_; }  // For tests.
  bool IsMissionRunning() const { return missionRunning_; }  // For tests.
  bool IsReleaseBuild() const { return release_; }
  bool IsNoRender() const { return noRender_; }  // For tests.
  bool IsStatisticsShown() const { return statistics_; }  // For tests.
  bool IsMouseInside() const { return mouseInside_; }
  int GetExitCode() const { return exitCode_; }  // For tests.

  // The renderer kind InitVideo asks the factory for: 1, or 0 when headless.
  int GetRendererKind() const { return rendererKind_; }
  void SetRendererKind(int kind) { rendererKind_ = kind; }
  // Whether the environment asks for the headless renderer.
  static bool IsHeadlessRequested();

 private:
  friend struct Loki::CreateUsingNew<GameApplication>;

  // The modal pump the window manager runs once per turn of a modal loop: the window's messages, then
  // one tick.
  class FrameUpdate : public gui::FrameUpdateFunctor {
   public:
    explicit FrameUpdate(GameApplication& application) : application_(application) {}
    void operator()() override;

   private:
    GameApplication& application_;
  };

  GameApplication();
  ~GameApplication();
  GameApplication(const GameApplication&) = delete;
  GameApplication& operator=(const GameApplication&) = delete;

  void CreateMainWindow(int show);
  void Shutdown();
  void SaveReplays();
  void ReleaseWindow();
  void DeleteRenderer();
  void DestroyWindowAndClass();

  void UpdateFocus();
  // Before a frame on real time: it comes at most MaxFramesPerSecond times a second of the program's
  // clock (see GameApplicationFrames.cpp).
  void PaceFrame();
  // A nested hold of the game clock (every hold has its release), in a network game as well: the
  // holds of a size or move, the menu loop and the full-screen switch last only while this machine
  // runs no frame anyway, and they spare its clock a catch-up afterwards.
  void PauseGameClock(bool pause);
  // The window went to the back or came to the front: logged; a game alone holds its clock meanwhile.
  // A network game does not: the others would wait for this machine's packets, which only its frames
  // send, for as long as the window stays in the back.
  void SetInactive(bool inactive);

  void FrameNormal();
  void FrameRecordInput();
  void FramePlayCommands();
  void FramePlayInput();
  void FrameCaptureCommands();
  void FrameCaptureInput();

  void FireGuiTimers();
  void UpdateClocks();
  void TakeLiveInput(bool record);
  void DiscardLiveInput();
  void PlayReplayedInput(bool moveCursor);
  void QueueReplayTime();
  void QuitAtEndOfReplay(bool endBefore);
  void FixedGameStep();
  void DispatchActions(float elapsed, bool record);
  void OnAction(int id);
  void Render(std::uint32_t labelColor, bool drawReplayCursor);
  void DrawStats();
  void CountFrame();
  void CaptureFrame();
  void Present();
  // A joiner takes its seat once its mission is loaded: the join, drawn over the window and said in
  // the log, until this player is in the session (true) or leaves (false, with the quit posted).
  bool TakeSeat();
  // The window's messages while a join waits; empty while the player stays, else why it leaves: a
  // close request, a quit, Escape, Ctrl+C or Ctrl+Q.
  std::wstring TakeJoinMessages();
  void DrawJoinScreen(const std::vector<std::wstring>& lines);
  void UpdateGame();
  void TickGame();
  void ToggleFullscreen();
  void OnResize();
  void ReadClientRect();
  void WriteStartupNote(const std::wstring& text);
  // The log named by the settings, opened once the data tree is known and before the window is made
  // (so that a display that cannot be opened is logged too), with the notes that waited for it and a
  // line for each key of VRK.ini that the program does not read.
  void OpenLog();

  // ---- fields
  float frameStep_ = 0.04f;
  float farewellSeconds_ = 0.0f;  // 0: the farewell screen's own lifetime
  std::wstring captureExtension_ = L"bmp";
  int captureCounter_ = FirstCaptureNumber;
  int captureFormat_ = 0;
  poly::PolyContext captureFolder_;
  std::wstring captureFolderName_;
  poly::PolyContext replayFolder_;
  bool noRender_ = false;
  bool missionRunning_ = false;
  std::wstring inputReplayName_;
  std::wstring commandReplayName_;
  GameReplayer replayer_;
  TickLimit tickLimit_;
  OrderList orders_;
  // The end of a bounded run was reported.
  bool runReported_ = false;
  SoundListening listening_;
  int appState_ = StateNormal;
  int replayMouseX_ = -1;
  int replayMouseY_ = 0;
  float captureFrom_ = -1.0f;
  float captureTo_ = -1.0f;
  std::unique_ptr<FrameUpdate> frameUpdate_;
  float frameTime_ = 0.0f;
  float framesPerSecond_ = 0.0f;
  // The process clock's counter as the last frame began; -1 before the first.
  std::int64_t lastFrameCounter_ = -1;
  std::unique_ptr<input::UserInput> userInput_;
  input::GameActions takenActions_;
  common::Timer clock_;
  render::Renderer* renderer_ = nullptr;
  std::wstring baseFolder_;
  gui::Rect clientRect_;
  render::RenderWindow renderWindow_;
  render::ViewParams windowedParams_;
  render::ViewParams fullScreenParams_;
  std::unique_ptr<StartDialog> mainDialog_;
  std::wstring buildLabel_;
  bool release_ = false;
  bool inactive_ = false;
  // The clock is held for the window in the back (a game alone).
  bool inactiveHold_ = false;
  bool firstPacketDue_ = false;
  // A joiner's session, whose seat it asks for once its mission is loaded, and where it looks for the
  // host (as the log says it); empty once joined, and on a host.
  std::wstring joinSession_;
  std::wstring joinWhere_;
  // The window was asked to close: what a quit that follows comes from.
  bool closeRequested_ = false;
  bool running_ = false;  // the first frame has run
  bool videoReady_ = false;
  bool statistics_ = false;
  int exitCode_ = 0;
  int failureStatus_ = ExitStatus::DataOrSettings;
  platform::WindowHandle window_ = nullptr;
  std::uint16_t classAtom_ = 0;
  std::wstring windowTitle_;
  std::wstring className_;
  std::wstring profileName_;
  GameProfile profile_;

  // Kept between frames by the routines that use them.
  bool mouseInside_ = false;
  bool hasLastDispatch_ = false;
  float lastDispatch_ = 0.0f;
  bool hasFrameReference_ = false;
  float frameReference_ = 0.0f;
  int countedFrames_ = 0;

  int rendererKind_ = 1;
  // The scripts' screen functions reach the on-screen log through it from the screen-log settings on.
  RendererScreenOutput screenOutput_;
  // Start-up lines for the log, written once it is open.
  std::wstring startupNotes_;
};
