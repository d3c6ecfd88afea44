// The application's life: window creation, the message loop, the window procedure and shut-down.
#include "Game/Application/GameApplication.h"

#include <chrono>

#include "Engine/render/Renderer.h"
#include "Engine/render/SystemCursors.h"
#include "Engine/sound/AudioDevice.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"
#include "Game/Application/StringResources.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Hud/SelectionManager.h"
#include "Game/Runs/EnvironmentSwitch.h"
#include "Game/Screens/StartDialog.h"
#include "Game/Session/Game.h"
#include "Game/Session/LabelRender.h"
#include "Game/Session/MissionNames.h"
#include "Gui/MessageBoxDialog.h"
#include "Gui/WindowManager.h"
#include "Input/UserInput.h"
#include "Network/NetGame.h"
#include "Network/NetInterface.h"
#include "Platform/Crash/CrashHandler.h"
#include "Platform/Debug/Sinks.h"
#include "Platform/Random/Random.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Text/QuotedText.h"
#include "Platform/Window/Window.h"

namespace {

constexpr int WindowWidth = 1024;
constexpr int WindowHeight = 768;
// The resource menu's exit command.
constexpr platform::WParam ExitCommand = 102;

// The registered procedure: the application, made when needed, answers every message.
platform::LResult ForwardingProcedure(platform::WindowHandle window, std::uint32_t message, platform::WParam wParam,
                                      platform::LParam lParam) {
  return GameApplication::Instance().WindowProc(window, message, wParam, lParam);
}

}  // namespace

GameApplication& GameApplication::Instance() { return common::Singleton<GameApplication>::Instance(); }

GameApplication::GameApplication()
    : frameUpdate_(std::make_unique<FrameUpdate>(*this)),
      clock_(true),
      rendererKind_(IsHeadlessRequested() ? render::Renderer::NullKind : render::Renderer::Direct3DKind) {
  Game::Instance().SetShell(this);
}

GameApplication::~GameApplication() { Abandon(); }

bool GameApplication::IsHeadlessRequested() { return switches::IsOn(HeadlessVariable); }

void GameApplication::Reset() {
  Abandon();
  frameStep_ = 0.04f;
  captureExtension_ = L"bmp";
  captureCounter_ = FirstCaptureNumber;
  captureFormat_ = 0;
  captureFolder_ = poly::PolyContext(boost::intrusive_ptr<poly::PolyContext::Impl>());
  captureFolderName_.clear();
  replayFolder_ = poly::PolyContext(boost::intrusive_ptr<poly::PolyContext::Impl>());
  noRender_ = false;
  missionRunning_ = false;
  tickLimit_.Reset();
  Game::Instance().SetTickObserver(nullptr);
  Game::Instance().SetTickLimit(0);
  orders_.Reset();
  runReported_ = false;
  lastFrameCounter_ = -1;
  listening_.Reset();
  inputReplayName_.clear();
  commandReplayName_.clear();
  replayer_.Reset();
  appState_ = StateNormal;
  replayMouseX_ = -1;
  replayMouseY_ = 0;
  captureFrom_ = -1.0f;
  captureTo_ = -1.0f;
  frameTime_ = 0.0f;
  framesPerSecond_ = 0.0f;
  takenActions_.clear();
  clock_ = common::Timer(true);
  baseFolder_.clear();
  clientRect_ = gui::Rect();
  renderWindow_ = render::RenderWindow();
  windowedParams_ = render::ViewParams();
  fullScreenParams_ = render::ViewParams();
  buildLabel_.clear();
  release_ = false;
  inactive_ = false;
  inactiveHold_ = false;
  videoReady_ = false;
  statistics_ = false;
  exitCode_ = 0;
  failureStatus_ = ExitStatus::DataOrSettings;
  windowTitle_.clear();
  className_.clear();
  profileName_.clear();
  profile_ = GameProfile();
  mouseInside_ = false;
  hasLastDispatch_ = false;
  lastDispatch_ = 0.0f;
  hasFrameReference_ = false;
  frameReference_ = 0.0f;
  countedFrames_ = 0;
  rendererKind_ = IsHeadlessRequested() ? render::Renderer::NullKind : render::Renderer::Direct3DKind;
  startupNotes_.clear();
  joinSession_.clear();
  joinWhere_.clear();
  closeRequested_ = false;
}

void GameApplication::DeleteRenderer() {
  if (scripts::GetScreenOutput() == &screenOutput_) scripts::SetScreenOutput(nullptr);
  if (renderer_ == nullptr) return;
  // The global pointer is cleared with it.
  if (render::GetRenderer() == renderer_) {
    render::DestroyRenderer();
  } else {
    delete renderer_;
  }
  renderer_ = nullptr;
}

void GameApplication::DestroyWindowAndClass() {
  if (window_ != nullptr) {
    platform::DestroyWindow(window_);
    window_ = nullptr;
  }
  // The class goes after its window: it cannot go while a window of it exists.
  if (classAtom_ != 0) {
    platform::UnregisterClass(className_);
    classAtom_ = 0;
  }
}

void GameApplication::Abandon() {
  // Only the menu's games are ended: without a menu there is nothing to take down (and at exit the
  // window manager may be gone).
  if (mainDialog_) gui::WindowManager::Instance().DestroyEndedWindows();
  mainDialog_.reset();
  userInput_.reset();
  DeleteRenderer();
  DestroyWindowAndClass();
}

void GameApplication::Init(int show) {
  tickLimit_.ReadEnvironment();
  ObserveTicks();
  Game::Instance().SetTickLimit(tickLimit_.GetLimit());
  orders_.ReadEnvironment(tickLimit_.IsActive());
  listening_.ReadEnvironment();
  failureStatus_ = ExitStatus::DataOrSettings;
  CreateMainWindow(show);
  LoadSettings();
  // From here on an error is none of start-up's: the named mission's start is the menu's.
  failureStatus_ = ExitStatus::Error;
  StartNamedMission();
}

void GameApplication::ObserveTicks() {
  // Every tick a frame runs is seen by the bounded run's log and by the game screen, a late frame's
  // ticks one by one.
  Game::Instance().SetTickObserver([this](int tick) {
    if (tickLimit_.IsActive()) tickLimit_.AfterTick(tick);
    if (mainDialog_) mainDialog_->AfterTick(tick);
  });
}

void GameApplication::StartNamedMission() {
  common::IniFile ini(GetIniFileName());
  ini.section = L"Game";
  std::wstring name;
  ini.get(L"Name", name, std::wstring());
  if (!name.empty() && mainDialog_) mainDialog_->StartGame();
  // A mission that did not load, or whose game ended while it started (its session lost), is no
  // mission to run.
  if (tickLimit_.IsActive() && GetGameWindow() == nullptr) {
    common::failure error(COMMON_HERE, L"Mission \"%s\" not started (see the log)");
    error % platform::QuoteText(name, platform::BoxQuoteLength);
    std::wstring text = error.message();
    if (name.empty()) text += L": no mission is named. " + NoMissionNamedHint(GetIniFileName());
    throw ExitError(ExitStatus::RunFailed, text);
  }
}

void GameApplication::CreateMainWindow(int show) {
  InitPaths();
  OpenLog();

  buildLabel_ = LoadStringResource(IDS_BUILD_LABEL, 1024);
  platform::SetCrashComment(buildLabel_.c_str());
  windowTitle_ = LoadStringResource(IDS_WINDOW_TITLE);
  className_ = LoadStringResource(IDS_WINDOW_CLASS);

  platform::WindowClass windowClass;
  windowClass.name = className_;
  windowClass.style = platform::CS_VREDRAW | platform::CS_HREDRAW | platform::CS_DBLCLKS;
  windowClass.procedure = ForwardingProcedure;
  classAtom_ = platform::RegisterClass(windowClass);

  failureStatus_ = ExitStatus::Display;
  platform::WindowDesc description;
  description.className = className_;
  description.title = windowTitle_;
  description.clientWidth = WindowWidth;
  description.clientHeight = WindowHeight;
  window_ = platform::CreateWindow(description);
  if (window_ == nullptr) {
    const std::wstring reason = platform::Utf8ToWideLossy(platform::LastWindowError());
    debug::LogFormat(common::format(L"Window: %s") % reason);
    // The player reads why (the display named, when it is the display) and what to do.
    throw common::failure(COMMON_HERE,
                          L"Unable to create Window: %s. The program shows its window on a display: start it where one "
                          L"runs (the environment's DISPLAY names it), or headless, without a display: "
                          L"TACTICS_HEADLESS=1 and DISPLAY unset.") %
        reason;
  }
  platform::ShowWindow(window_, show);
  platform::UpdateWindow(window_);
  failureStatus_ = ExitStatus::DataOrSettings;
  release_ = !LoadStringResource(IDS_BUILD_DATE).empty();
}

int GameApplication::Run() {
  failureStatus_ = ExitStatus::Error;
  clock_.Start();
  managers::TimeManager::Instance().Clock().Start();
  platform::Message message;
  for (;;) {
    if (platform::PeekMessage(message, nullptr, 0, 0, platform::PM_REMOVE)) {
      platform::TranslateMessage(message);
      platform::DispatchMessage(message);
      if (message.id == platform::WM_QUIT) {
        exitCode_ = static_cast<int>(message.wParam);
        return exitCode_;
      }
    } else {
      Tick();
    }
  }
}

void GameApplication::FrameUpdate::operator()() {
  platform::Message message;
  // The window's own messages only. Once it is gone (a close request destroys it) there are none: a
  // look with no window would take the quit off the queue, and the modal loops and the main loop
  // would never see it.
  while (application_.window_ != nullptr &&
         platform::PeekMessage(message, application_.window_, 0, 0, platform::PM_REMOVE)) {
    if (message.id == platform::WM_NCLBUTTONDOWN) continue;
    platform::TranslateMessage(message);
    platform::DispatchMessage(message);
  }
  application_.Tick();
}

int GameApplication::Exit() {
  Shutdown();
  ReleaseWindow();
  return exitCode_;
}

void GameApplication::Shutdown() {
  SaveReplays();
  gui::WindowManager& windows = gui::WindowManager::Instance();
  // A game that ended and did not go yet goes first, with its mission.
  windows.DestroyEndedWindows();
  Game::Instance().Clear();
  mainDialog_.reset();
  windows.DestroyAllWindows();
  windows.GetBufferPool().Release();
  if (windows.GetFrameUpdate() == frameUpdate_.get()) windows.SetFrameUpdate(nullptr);
  windows.SetKeyStateQuery(nullptr);
  videoReady_ = false;
  // Its polling thread ends with it.
  userInput_.reset();
  sound::SoundManager& sounds = sound::SoundManager::Instance();
  // How long the frames ever stood still behind the sound thread's passes.
  if (sounds.IsInitialized()) {
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(sounds.GetLock().GetWorstWait());
    debug::LogFormat(common::format(L"Sound lock: the main thread waited at most %d us") % static_cast<int>(wait.count()));
  }
  sounds.Clear(true);
  sound::AudioDevice::Instance().Close();
  listening_.Finish();
  RemoveCursors();
  managers::SelectionManager::Instance().ReleaseResources();
  managers::LabelRender::Instance().Clear();
  DeleteRenderer();
}

void GameApplication::SaveReplays() {
  network::NetGame& session = network::NetGame::Instance();
  session.SaveReplay(commandReplayName_);
  if (appState_ == StateRecordInput) replayer_.Save(replayFolder_, inputReplayName_);
  session.SetNetworked(false);
  NetInterface::Instance().Close();
}

void GameApplication::ReleaseWindow() {
  if (window_ != nullptr) {
    platform::Rect rect;
    if (platform::GetClientRect(window_, rect)) platform::FillClientRect(window_, rect, 0xFF000000);
  }
  profile_.Save();
  DestroyWindowAndClass();
}

void GameApplication::BeginMission() {
  if (appState_ == StateRecordInput) replayer_.SetRecording();
  if (appState_ == StatePlayInput || appState_ == StateCaptureInput) {
    replayer_.Load(replayFolder_, inputReplayName_);
    if (mainDialog_) mainDialog_->SetGameReplayMode();
  }
  if (appState_ >= StateRecordInput) missionRunning_ = true;
  platform::SeedRandom(0);
  clock_.Restart();
}

void GameApplication::EndMission() {
  if (appState_ >= StateRecordInput) missionRunning_ = false;
}

bool GameApplication::EndGame(const std::wstring& why) {
  if (mainDialog_ == nullptr || mainDialog_->GetGameWindow() == nullptr) return false;
  mainDialog_->EndGame(why);
  return true;
}

void GameApplication::Quit() { platform::PostQuitMessage(0); }

void GameApplication::ClearWindow() {
  if (window_ == nullptr || renderer_ == nullptr) return;
  const render::Viewport viewport = renderer_->GetViewport();
  platform::FillClientRect(window_, platform::Rect{0, 0, viewport.Width, viewport.Height}, 0xFFFFFFFF);
}

void GameApplication::TellPlayer(const std::wstring& text, gui::Window* parent, const std::function<void(bool)>& hold) {
  debug::LogLine(L"Message: " + text);
  if (IsUnattended()) return;
  // A notice of the game's goes with its screen: ended with it, it is not answered for nothing.
  if (parent == nullptr) parent = GetGameWindow();
  // The box's loop runs whole frames: only where the application runs them, else the program's own box.
  if (gui::WindowManager::Instance().GetFrameUpdate() != nullptr) {
    if (hold) hold(true);
    std::uint32_t shown = static_cast<std::uint32_t>(-1);
    try {
      shown = gui::MessageBoxDialog::Show(parent, text, gui::MessageBoxDialog::ButtonOk);
    } catch (...) {
      if (hold) hold(false);
      throw;
    }
    if (hold) hold(false);
    if (shown != static_cast<std::uint32_t>(-1)) return;
  }
  platform::MessageBox(nullptr, text, std::wstring(), platform::MB_OK);
}

GameWindow* GameApplication::GetGameWindow() const {
  return mainDialog_ != nullptr ? mainDialog_->GetGameWindow() : nullptr;
}

bool GameApplication::IsUnattended() const { return appState_ >= StatePlayCommands || tickLimit_.IsStepped(); }

void GameApplication::SetCursorPosition(int x, int y) {
  platform::Point point{x, y};
  if (renderer_ == nullptr || renderer_->IsWindowed()) platform::ClientToScreen(window_, point);
  platform::SetCursorPos(point.x, point.y);
}

void GameApplication::PauseGameClock(bool pause) { managers::TimeManager::Instance().Clock().Pause(pause); }

platform::LResult GameApplication::WindowProc(platform::WindowHandle window, std::uint32_t message,
                                              platform::WParam wParam, platform::LParam lParam) {
  if (message == platform::WM_MOUSEMOVE && !mouseInside_) {
    mouseInside_ = true;
    if (mainDialog_) mainDialog_->SetMouseInWindow(true);
    platform::TrackMouseLeave(window, false);
  }
  if (userInput_ && userInput_->HandleMessage(message, wParam, lParam)) return 0;

  switch (message) {
    case platform::WM_CREATE:
      mouseInside_ = false;
      return 0;
    case platform::WM_CLOSE:
      // The program closes, the window stays until its end: a close request can come inside any call
      // (a modal loop inside a mission's start), and the window and its device must outlive whatever
      // that call still draws or loads while it unwinds. The quit ends every modal loop and the start.
      closeRequested_ = true;
      platform::PostQuitMessage(0);
      return 0;
    case platform::WM_DESTROY:
      if (window == window_) window_ = nullptr;
      platform::PostQuitMessage(0);
      return 0;
    case platform::WM_SIZE:
      OnResize();
      return 0;
    case platform::WM_PAINT:
      platform::BeginPaint(window);
      platform::EndPaint(window);
      return 0;
    case platform::WM_ACTIVATEAPP:
      if (videoReady_) {
        SetInactive(wParam == 0);
      }
      return 0;
    case platform::WM_SETCURSOR:
      if (renderer_ != nullptr && renderer_->GetSystemCursors().GetCurrent() != -1) {
        renderer_->GetSystemCursors().Refresh();
        return 1;
      }
      break;
    case platform::WM_COMMAND:
      if (platform::LowWord(wParam) == ExitCommand) {
        platform::PostQuitMessage(0);
        return 0;
      }
      break;
    case platform::WM_SYSCOMMAND: {
      const platform::WParam command = wParam & 0xFFF0;
      if (command == platform::SC_KEYMENU || command == platform::SC_MOUSEMENU) return 0;
      break;
    }
    case platform::WM_ENTERMENULOOP:
    case platform::WM_ENTERSIZEMOVE:
      PauseGameClock(true);
      return 0;
    case platform::WM_EXITMENULOOP:
    case platform::WM_EXITSIZEMOVE:
      PauseGameClock(false);
      return 0;
    case platform::WM_MOUSELEAVE:
      mouseInside_ = false;
      if (mainDialog_) mainDialog_->SetMouseInWindow(false);
      return 0;
    default:
      break;
  }
  return platform::DefWindowProc(window, message, wParam, lParam);
}

void GameApplication::ReadClientRect() {
  platform::Rect rect;
  if (platform::GetClientRect(window_, rect)) clientRect_ = gui::Rect{rect.left, rect.top, rect.right, rect.bottom};
}

// In full screen the window covers the screen and the main view keeps the full-screen size: the sizes
// the window reports on its way there and back are the switch's own, not the player's.
void GameApplication::OnResize() {
  if (!videoReady_ || inactive_ || renderer_ == nullptr || !renderer_->IsWindowed()) return;
  ReadClientRect();
  const int view = renderer_->GetMainView();
  renderer_->ResizeView(view, clientRect_.Width(), clientRect_.Height());
  renderer_->SetCurrentView(view, false);
  if (mainDialog_) mainDialog_->FitToClient();
}

void GameApplication::ToggleFullscreen() {
  videoReady_ = false;
  PauseGameClock(true);
  renderer_->ToggleWindowMode();
  if (renderer_->IsWindowed()) {
    ReadClientRect();
    platform::ShowCursor(true);
  } else {
    const render::Viewport viewport = renderer_->GetViewport();
    clientRect_ = gui::Rect{0, 0, viewport.Width, viewport.Height};
  }
  videoReady_ = true;
  if (mainDialog_) mainDialog_->FitToClient();
  PauseGameClock(false);
}

void GameApplication::WriteStartupNote(const std::wstring& text) {
  platform::OutputDebugText(text + L'\n');
  startupNotes_ += text;
  startupNotes_ += L'\n';
}
