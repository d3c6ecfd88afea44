#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/SystemCursors.h"
#include "Engine/sound/AudioDevice.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/common/Localization.h"
#include "Foundation/common/Log.h"
#include "Foundation/debug/Trace.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Game/Application/ApplicationMain.h"
#include "Game/Application/ExitStatus.h"
#include "Game/Base/ErrorMessage.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Hud/SelectionManager.h"
#include "Game/Output/ProgramOutput.h"
#include "Game/Runs/TickLimit.h"
#include "Game/Screens/StartDialog.h"
#include "Game/Session/Game.h"
#include "Game/Session/LabelRender.h"
#include "GameFolderWriter.h"
#include "Gui/MessageMap.h"
#include "Gui/ResourceManager.h"
#include "Gui/WindowManager.h"
#include "Input/UserInput.h"
#include "Network/NetGame.h"
#include "Network/NetInterface.h"
#include "Network/NetPacket.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Window/MessageBoxLayout.h"
#include "Scripts/ScriptFiles.h"
#include "support/MapFolderFixture.h"

namespace app_test {
namespace {

using platform::SW_SHOWNORMAL;

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

platform::SystemEvent WindowEvent(const platform::ScriptedEventSource& source, platform::SystemEvent::Kind kind) {
  platform::SystemEvent event;
  event.kind = kind;
  event.window = source.LastWindow();
  return event;
}

// Holds a free TCP port of its own, listening, for as long as it lives. A fixed port would be shared
// with every other test and program on the machine that hosts on it.
class PortHolder {
 public:
  PortHolder() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 1) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (socket_ >= 0) ::close(socket_);
      throw std::runtime_error("PortHolder: no port to hold");
    }
    port_ = ntohs(address.sin_port);
  }
  ~PortHolder() { ::close(socket_); }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  int Port() const { return port_; }

 private:
  int socket_;
  int port_ = 0;
};

input::GameAction Action(std::int16_t id, int x = 0, int y = 0) {
  input::GameAction action;
  action.ID = id;
  action.MPosX = x;
  action.MPosY = y;
  return action;
}

class Application : public ApplicationTest {
 protected:
  // Init, the messages that came with the window (its focus among them), and the clocks the loop starts.
  void Start() {
    Init();
    DrainMessages();
    App().GetClock().Start();
    managers::TimeManager::Instance().Clock().Start();
  }

  // Between the cases of a table: the application and the window system as new, a new source.
  void Restart() {
    App().Reset();
    platform::ResetWindowSystem();
    auto owned = std::make_unique<platform::ScriptedEventSource>();
    source = owned.get();
    platform::SetEventSource(std::move(owned));
  }

  void WriteProfile(const std::wstring& name, float gamma) {
    folder.MakeFolder("Players");
    poly::CreateRootContext()->Mount(L"Players/", poly::PolyContext_Impl_CRT::Create(folder.Root() + L"Players/"));
    GameProfile profile;
    profile.Reset(name);
    profile.Gamma = gamma;
    profile.Resolution = {1280, 1024};
    profile.Save();
    poly::CreateRootContext();
  }

  // What the profile's file holds now, read through the application's folders.
  static float SavedGamma(const std::wstring& name) {
    GameProfile saved;
    saved.Load(name);
    return saved.Gamma;
  }
};

TEST_F(Application, StartUpReadsEverySettingAndBuildsTheMainMenu) {
  WriteProfile(L"Ann", 0.5f);
  WriteIni(
      "[PlayerProfile]\nName=Ann\n"
      "[ScreenLogs]\nPosition=20, 40\nTimeToLive=5\nColor=0,1,0,1\nEnable=1\n"
      "[Network]\nName=Me\n"
      "[Replay]\nType=1\nName=mine.replay\n"
      "[Mounts]\nExtra=Data\n");
  folder.MakeFolder("Data");
  Start();

  GameApplication& app = App();
  ASSERT_NE(app.GetWindow(), nullptr);
  EXPECT_EQ(app.GetBaseFolder() + L"/VRK.ini", app.GetIniFileName());
  // The profile named in the ini, and its resolution for full screen.
  EXPECT_EQ(app.GetProfile().Name, L"Ann");
  EXPECT_EQ(app.GetProfile().Gamma, 0.5f);
  const render::ViewParams& windowed = app.GetWindowedParams();
  EXPECT_EQ(windowed.Width, 1024);
  EXPECT_EQ(windowed.Height, 768);
  EXPECT_EQ(windowed.Windowed, 1);
  EXPECT_EQ(windowed.DepthFormat, 42);
  const render::ViewParams& full = app.GetFullScreenParams();
  EXPECT_EQ(full.Width, 1280);
  EXPECT_EQ(full.Height, 1024);
  EXPECT_EQ(full.ColorFormat, 3);
  EXPECT_EQ(full.Windowed, 0);
  EXPECT_EQ(full.RefreshRate, 85);
  EXPECT_TRUE(app.IsVideoReady());
  EXPECT_TRUE(managers::SelectionManager::Instance().HasResources());
  // Strings, screen logs, network and replay.
  EXPECT_EQ(common::Localization::Instance().GetFile(), app.GetBaseFolder() + L"/Locale.lng");
  EXPECT_EQ(common::Localization::Instance().language, L"English");
  render::Renderer& renderer = *app.GetRenderer();
  EXPECT_TRUE(renderer.IsScreenLogVisible());
  EXPECT_EQ(app.GetAppState(), GameApplication::StateRecordCommands);
  EXPECT_EQ(network::NetGame::Instance().GetMode(), network::NetGame::ModeRecord);
  EXPECT_EQ(app.GetCommandReplayName(), L"mine.replay");
  EXPECT_TRUE(poly::PolyContext()->IsDirectory(poly::PolyPath(L"Extra")));
  // Input with its hotkeys, sound with the profile's volumes.
  ASSERT_NE(app.GetUserInput(), nullptr);
  EXPECT_TRUE(sound::AudioDevice::Instance().IsOpen());
  EXPECT_TRUE(sound::SoundManager::Instance().IsInitialized());
  // The main menu over the client area, the GUI folder of a 1024-wide view.
  ASSERT_NE(app.GetMainDialog(), nullptr);
  EXPECT_TRUE(app.GetMainDialog()->IsShown());
  // Resource 1 is 300 x 400: centred in the 1024 x 768 client area.
  EXPECT_EQ(app.GetMainDialog()->GetRect(), (gui::Rect{362, 184, 662, 584}));
  EXPECT_EQ(gui::ResourceManager::Instance().GetIdMapFile(), L"IDmap.xml");
  EXPECT_TRUE(gui::WindowManager::Instance().GetBufferPool().HasEffects());
  EXPECT_NE(gui::WindowManager::Instance().GetFrameUpdate(), nullptr);
  // "Common.ini" (missing: XML descriptor files), the label setting, the cursors.
  EXPECT_TRUE(Game::Instance().UsesXmlFiles());
  EXPECT_EQ(managers::LabelRender::Instance().GetLabelMode(), 26);
  EXPECT_EQ(renderer.GetSystemCursors().GetCurrent(), 0);
  EXPECT_EQ(renderer.GetSystemCursors().Count(), 21u);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Application, ASettingThatFailsEndsStartUpBeforeTheSettingsAfterIt) {
  struct Case {
    std::string ini;
    bool removeGui;
    const wchar_t* message;
    bool networkRead;
    bool inputMade;
    bool menuMade;
  };
  const PortHolder port;
  const Case cases[] = {
      {"[ScreenLogs]\nPosition=1,2,3\n", false, L"Too much values in array!", false, false, false},
      {"[ScreenLogs]\nColor=1,1\n", false, L"Number of values is incorrect (2/4)!", false, false, false},
      {"[Replay]\nType=9\n", false, L"not a replay type", false, false, false},
      {"[Replay]\nType=3\nCapture=1\nFPS=0\n", false, L"not a frame rate above 0", true, false, false},
      {"[Network]\nNet=2\nPort=" + std::to_string(port.Port()) + "\n", false, L"NetInterface: Host port conflict", false, false,
       false},
      {"[Network]\nNet=1\nPort=0\n", false, L"key \"Port\": not a port", false, false, false},
      {"[Network]\nNet=2\nPort=70000\n", false, L"key \"Port\": not a port", false, false, false},
      {"[Replay]\nType=3\nName=missing.replay\n", false, L"missing.replay", true, false, false},
      {"[Replay]\nType=3\nName=damaged.replay\n", false, L"damaged.replay", true, false, false},
      {"", true, L"mainMenu (Path not found)", true, true, false},
  };
  folder.Write("Media/Replays/damaged.replay", "not a replay");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteIni(c.ini);
    if (c.removeGui) std::filesystem::remove_all(folder / "Media/GUI");
    EXPECT_ANY_THROW({
      try {
        Init();
      } catch (const std::exception& error) {
        // What the top-level message box shows.
        EXPECT_TRUE(Contains(ErrorMessage(error), c.message)) << Narrow(ErrorMessage(error));
        throw;
      }
    });
    EXPECT_EQ(App().GetCommandReplayName().empty(), !c.networkRead);
    EXPECT_EQ(App().GetUserInput() != nullptr, c.inputMade);
    EXPECT_EQ(App().GetMainDialog() != nullptr, c.menuMade);
    // Nothing after the failing step ran.
    EXPECT_EQ(managers::LabelRender::Instance().GetLabelMode(), managers::LabelRender::DefaultLabelMode);
    Restart();
    folder.MakeFolder("Media/GUI/mainMenu");
  }
}

TEST_F(Application, AHostPortTakenIsNamedInTheLogBesideTheBox) {
  const PortHolder port;
  WriteIni("[Game]\nLogFile=game.log\n[Network]\nNet=2\nHost=Test\nPort=" + std::to_string(port.Port()) + "\n");
  EXPECT_THROW(Init(), common::exception);
  debug::LogFile::Instance().Close();
  const std::string log = folder.Read("game.log");
  const std::size_t line = log.find("Network: session Test not hosted on port " + std::to_string(port.Port()) + " (");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_LT(log.find("Host port conflict)", line), log.find('\n', line)) << log;
}

TEST_F(Application, ReplaySettingsChooseTheStateTheSessionModeAndTheCapture) {
  struct Case {
    const char* ini;
    int state;
    int mode;
    bool noRender;
  };
  const Case cases[] = {
      {"", 0, 0, false},
      {"[Replay]\nType=1\n", 1, 1, false},
      {"[Replay]\nType=2\n", 2, 1, false},
      {"[Replay]\nType=3\n", 3, 3, false},
      {"[Replay]\nType=4\n", 4, 0, false},
      {"[Replay]\nType=3\nCapture=1\n", 5, 3, false},
      {"[Replay]\nType=4\nCapture=1\n", 6, 0, false},
      {"[Replay]\nType=0\nCapture=1\n", 0, 0, false},
      {"[Replay]\nType=1\nCapture=1\n", 1, 1, false},
      {"[Replay]\nType=2\nCapture=1\n", 2, 1, false},
      {"[Replay]\nType=4\nCapture=2\n", 4, 0, true},
      {"[Replay]\nType=0\nCapture=2\n", 0, 0, true},
  };
  WriteCommandReplay();
  WriteCursorDescriptions();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteIni(c.ini);
    Init();
    EXPECT_EQ(App().GetAppState(), c.state);
    EXPECT_EQ(network::NetGame::Instance().GetMode(), c.mode);
    EXPECT_EQ(App().IsNoRender(), c.noRender);
    // Replayed cursors are registered for the renderer only when the input is played back.
    const bool replayedInput = c.state == 4 || c.state == 6;
    EXPECT_EQ(static_cast<render::ConsoleRenderer*>(App().GetRenderer())->IsCursorRegistered(0), replayedInput);
    // Sound stays off while input is recorded and while input frames are captured.
    EXPECT_EQ(sound::AudioDevice::Instance().IsOpen(), c.state != 2 && c.state != 6);
    // A game recorded or played back, of orders or of input, is a shared one: its scripts read the
    // same files as the game it recorded or replays.
    Game::Instance().ResetForLoad();
    EXPECT_EQ(scripts::AreScriptFilesShared(), c.state != 0);
    network::NetGame::Instance().Reset();
    sound::AudioDevice::Instance().Reset();
    Restart();
  }
}

TEST_F(Application, CaptureSettingsGiveTheFrameStepWindowAndFolder) {
  WriteCommandReplay();
  WriteIni("[Replay]\nType=3\nCapture=1\nCaptureFrom=0.5\nCaptureTo=2\nFPS=50\nFolder=./Frames\n");
  Init();
  EXPECT_EQ(App().GetAppState(), GameApplication::StateCaptureCommands);
  EXPECT_FLOAT_EQ(App().GetFrameStep(), 0.02f);
  EXPECT_EQ(App().GetCaptureFrom(), 0.5f);
  EXPECT_EQ(App().GetCaptureTo(), 2.0f);
  EXPECT_EQ(App().GetCaptureFolderName(), L"./Frames");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "Frames"));
}

TEST_F(Application, BeforeAMissionEveryStateDrawsTheNormalFrameWithLiveInput) {
  WriteCommandReplay();
  WriteCursorDescriptions();
  for (int type : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(type);
    WriteIni("[Replay]\nType=" + std::to_string(type) + "\n");
    Start();
    const std::size_t from = RecordingRenderer::Log().size();
    App().GetTakenActions().push_back(Action(GameApplication::HotkeyStatistics));
    TickAfter(0.01f);
    TickAfter(0.03f);
    const std::vector<std::wstring> frames = Frames(from);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0],
              L"Clear 7 0 1 0 | BeginScene | Text Tactics development build @5,3 #ff808080 | EndScene | Present");
    // Live input reached the hotkeys: the statistics show from the next frame.
    EXPECT_TRUE(App().IsStatisticsShown());
    Restart();
  }
}

TEST_F(Application, ActionsReachTheGuiAndTheHotkeysAtMostEvery25Milliseconds) {
  Start();
  TickAfter(0.0f);
  input::GameActions& taken = App().GetTakenActions();
  taken.push_back(Action(GameApplication::HotkeyStatistics));
  TickAfter(0.01f);
  TickAfter(0.01f);
  EXPECT_EQ(taken.size(), 1u);
  EXPECT_FALSE(App().IsStatisticsShown());
  taken.push_back(Action(GameApplication::HotkeyReserved));
  TickAfter(0.01f);
  EXPECT_TRUE(taken.empty());
  EXPECT_TRUE(App().IsStatisticsShown());
}

TEST_F(Application, DispatchTimingStartsAgainWhenTheMissionRestartsTheClock) {
  WriteCommandReplay();
  WriteIni("[Replay]\nType=2\n");
  Start();
  TickAfter(0.0f);
  TickAfter(10.0f);  // a long time in the menu
  App().BeginMission();
  input::GameActions& taken = App().GetTakenActions();
  TickAfter(0.01f);
  taken.push_back(Action(GameApplication::HotkeyStatistics));
  TickAfter(0.03f);
  EXPECT_TRUE(taken.empty());
  EXPECT_TRUE(App().IsStatisticsShown());
  // State 2 recorded the dispatched action with its frame time.
  ASSERT_EQ(App().GetReplayer().GetActions().size(), 1u);
  EXPECT_EQ(App().GetReplayer().GetActions()[0].Action.ID, GameApplication::HotkeyStatistics);
}

TEST_F(Application, HotkeysDoWhatTheirTableSays) {
  Start();
  render::Renderer& renderer = *App().GetRenderer();
  gui::WindowManager& windows = gui::WindowManager::Instance();

  App().GetTakenActions().push_back(Action(GameApplication::HotkeyReserved));
  App().GetTakenActions().push_back(Action(GameApplication::HotkeyStatistics));
  App().GetTakenActions().push_back(Action(GameApplication::HotkeyScreenLog));
  App().GetTakenActions().push_back(Action(GameApplication::HotkeyBufferStatistics));
  const std::size_t from = RecordingRenderer::Log().size();
  TickAfter(0.0f);
  TickAfter(0.03f);
  EXPECT_TRUE(App().IsStatisticsShown());
  EXPECT_TRUE(renderer.IsScreenLogVisible());
  EXPECT_TRUE(windows.ShowsBufferStatistics());
  EXPECT_FALSE(QuitPosted());
  // The statistics overlay of the next frame.
  TickAfter(0.01f);
  EXPECT_TRUE(Contains(Frames(from).back(), L"Text FPS:"));
  EXPECT_TRUE(Contains(Frames(from).back(), L"Epoch=0 @5,18 #ffffff00"));

  App().GetTakenActions().push_back(Action(GameApplication::HotkeyToggleFullscreen));
  TickAfter(0.03f);
  EXPECT_EQ(RecordingRenderer::Log().back(), L"Present");
  EXPECT_NE(std::find(RecordingRenderer::Log().begin() + from, RecordingRenderer::Log().end(), L"Toggle"),
            RecordingRenderer::Log().end());
  EXPECT_TRUE(App().IsVideoReady());

  App().GetTakenActions().push_back(Action(GameApplication::HotkeyQuit));
  TickAfter(0.03f);
  EXPECT_TRUE(QuitPosted());
}

// The window's size is the main view's while windowed. In full screen the view keeps the full-screen
// size whatever size the window that covers the screen reports.
TEST_F(Application, ResizingTheWindowResizesTheMainViewOnlyWhileWindowed) {
  Start();
  TickAfter(0.0f);
  render::Renderer& renderer = *App().GetRenderer();
  struct Step {
    bool toggle;
    int width, height;
    int viewWidth;
  };
  for (const Step& step : {Step{false, 800, 600, 800}, Step{true, 1280, 1024, 800}, Step{false, 1024, 768, 800},
                           Step{true, 640, 480, 640}}) {
    if (step.toggle) {
      App().GetTakenActions().push_back(Action(GameApplication::HotkeyToggleFullscreen));
      TickAfter(0.03f);
    }
    source->Resize(step.width, step.height);
    DrainMessages();
    EXPECT_EQ(renderer.GetViewport().Width, step.viewWidth)
        << step.width << " with the renderer " << (renderer.IsWindowed() ? "windowed" : "in full screen");
  }
}

TEST_F(Application, LosingFocusPausesEverythingAndRegainingItDropsPendingInput) {
  Start();
  TickAfter(0.0f);
  common::Timer& gameClock = managers::TimeManager::Instance().Clock();
  ASSERT_EQ(gameClock.GetState(), common::Timer::Running);

  struct Step {
    const char* what;
    void (*act)(platform::ScriptedEventSource&);
    bool inactive;
  };
  const Step steps[] = {
      {"focus lost", [](platform::ScriptedEventSource& s) { s.Focus(false); }, true},
      {"focus back", [](platform::ScriptedEventSource& s) { s.Focus(true); }, false},
      {"minimised", [](platform::ScriptedEventSource& s) { s.Queue(WindowEvent(s, platform::SystemEvent::Kind::WindowMinimized)); }, true},
      {"restored", [](platform::ScriptedEventSource& s) { s.Queue(WindowEvent(s, platform::SystemEvent::Kind::WindowRestored)); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(*source);
    DrainMessages();
    const std::size_t from = RecordingRenderer::Log().size();
    TickAfter(0.05f);
    EXPECT_EQ(App().IsInactive(), step.inactive);
    EXPECT_EQ(gameClock.GetState(), step.inactive ? common::Timer::Paused : common::Timer::Running);
    EXPECT_EQ(sound::SoundManager::Instance().IsActive(), !step.inactive);
    // An inactive application draws nothing.
    EXPECT_EQ(Frames(from).empty(), step.inactive);
  }
}

TEST_F(Application, ANetworkGameGoesOnWhileItsWindowIsInTheBack) {
  Start();
  TickAfter(0.0f);
  network::NetGame& session = network::NetGame::Instance();
  const bool networked = session.IsNetworked();
  session.SetNetworked(true);
  common::Timer& gameClock = managers::TimeManager::Instance().Clock();
  for (bool focus : {false, true}) {
    SCOPED_TRACE(focus ? "focus back" : "focus lost");
    source->Focus(focus);
    DrainMessages();
    const std::size_t from = RecordingRenderer::Log().size();
    TickAfter(0.05f);
    EXPECT_EQ(App().IsInactive(), !focus);
    // The others wait for this machine's packets, which only its frames send.
    EXPECT_EQ(gameClock.GetState(), common::Timer::Running);
    EXPECT_FALSE(Frames(from).empty());
  }
  // A size or move of the window holds the clock while it lasts, in a network game as in a game alone:
  // no frame runs here meanwhile, and the clock has nothing to catch up with afterwards.
  platform::WindowHandle window = App().GetWindow();
  for (const auto& [enter, exit] : {std::pair{platform::WM_ENTERSIZEMOVE, platform::WM_EXITSIZEMOVE},
                                    std::pair{platform::WM_ENTERMENULOOP, platform::WM_EXITMENULOOP}}) {
    platform::SendMessage(window, enter, 0, 0);
    EXPECT_EQ(gameClock.GetState(), common::Timer::Paused) << enter;
    platform::SendMessage(window, exit, 0, 0);
    EXPECT_EQ(gameClock.GetState(), common::Timer::Running) << exit;
  }
  session.SetNetworked(networked);
}

TEST_F(Application, FrameRoutinesOfTheMissionStates) {
  struct Case {
    const char* ini;
    std::vector<std::wstring> expected;  // parts the first mission frame holds, in order
    std::vector<std::wstring> absent;
  };
  const Case cases[] = {
      {"[Replay]\nType=0\n", {L"Clear", L"Text Tactics development build @5,3 #ff808080", L"Present"}, {L"Time ="}},
      {"[Replay]\nType=3\n", {L"Clear", L"Text Time = ", L"@10,50 #ffffffff", L"Present"}, {L"Shot"}},
      {"[Replay]\nType=3\nCapture=2\n", {L"Present"}, {L"Clear", L"Time ="}},
      {"[Replay]\nType=3\nCapture=1\nFolder=./Frames\n",
       {L"Clear", L"EndScene", L"Shot 0 ./Frames/1000000.bmp 0", L"Present"},
       {L"Time ="}},
  };
  WriteCommandReplay();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteIni(c.ini);
    Start();
    TickAfter(0.0f);
    App().BeginMission();
    const std::size_t from = RecordingRenderer::Log().size();
    TickAfter(0.04f);
    const std::vector<std::wstring> frames = Frames(from);
    ASSERT_EQ(frames.size(), 1u);
    std::size_t at = 0;
    for (const std::wstring& part : c.expected) {
      const std::size_t found = frames[0].find(part, at);
      EXPECT_NE(found, std::wstring::npos) << Narrow(part) << " in " << Narrow(frames[0]);
      if (found != std::wstring::npos) at = found;
    }
    for (const std::wstring& part : c.absent) EXPECT_FALSE(Contains(frames[0], part)) << Narrow(part);
    Restart();
  }
}

TEST_F(Application, CaptureNumbersTheFramesInsideItsWindowAndStepsTheGameClock) {
  WriteCommandReplay();
  WriteIni("[Replay]\nType=3\nCapture=1\nCaptureFrom=0.05\nCaptureTo=0.15\nFolder=./Frames\n");
  Start();
  TickAfter(0.0f);
  App().BeginMission();
  std::vector<std::wstring> shots;
  for (int frame = 0; frame < 6; ++frame) {
    const std::size_t from = RecordingRenderer::Log().size();
    TickAfter(0.04f);
    for (std::size_t i = from; i < RecordingRenderer::Log().size(); ++i) {
      if (Contains(RecordingRenderer::Log()[i], L"Shot")) shots.push_back(RecordingRenderer::Log()[i]);
    }
  }
  // Frames at 0.04, 0.08, 0.12, 0.16, ... of real time: the two inside 0.05 to 0.15 are captured.
  EXPECT_EQ(shots, (std::vector<std::wstring>{L"Shot 0 ./Frames/1000000.bmp 0", L"Shot 0 ./Frames/1000001.bmp 0"}));
  // The game clock moved by one frame step (1 / 25 s) per frame, whatever the real time did.
  EXPECT_NEAR(managers::TimeManager::Instance().Clock().GameSeconds(), 6 * 0.04f, 1e-4f);
  EXPECT_TRUE(managers::TimeManager::Instance().Clock().IsManual());
}

TEST_F(Application, InputPlaybackDispatchesDueActionsAndQuitsAfterTheLastOne) {
  struct Case {
    int type;
    int capture;
    bool cursorDrawn;  // state 6 draws it into the frame, state 4 moves the system cursor
  };
  GameReplayer recorded;
  recorded.RecordAction(0.05f, Action(2, 30, 40), 0.05f);
  recorded.RecordAction(0.05f, Action(GameApplication::HotkeyStatistics), 0.0f);
  recorded.RecordAction(0.25f, Action(2, 31, 41), 0.2f);
  WriteInputReplay(recorded);
  WriteCursorDescriptions();
  for (const Case& c : {Case{4, 0, false}, Case{4, 1, true}}) {
    SCOPED_TRACE(c.capture);
    WriteIni("[Replay]\nType=4\nCapture=" + std::to_string(c.capture) + "\nFPS=10\nFolder=./Frames\n");
    Start();
    TickAfter(0.0f);
    App().BeginMission();
    ASSERT_EQ(App().GetReplayer().GetActions().size(), 3u);

    std::vector<std::wstring> frames;
    bool quit = false;
    int ticks = 0;
    while (!quit && ticks < 10) {
      const std::size_t from = RecordingRenderer::Log().size();
      TickAfter(0.1f);
      ++ticks;
      for (const std::wstring& frame : Frames(from)) frames.push_back(frame);
      quit = QuitPosted();
    }
    // Both actions due at 0.05 went in the first frame, the last in the third, which then found no
    // action left: the application quit after that frame.
    EXPECT_TRUE(App().IsStatisticsShown());
    EXPECT_TRUE(quit);
    EXPECT_EQ(ticks, 3);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(Contains(frames[0], L"Cursor 0 30,40"), c.cursorDrawn);
    EXPECT_EQ(Contains(frames[2], L"Cursor 0 31,41"), c.cursorDrawn);
    if (c.cursorDrawn) {
      EXPECT_TRUE(Contains(frames[0], L"Text Tactics development build @5,3 #ffffff00"));
      EXPECT_TRUE(Contains(frames[0], L"Shot 0 ./Frames/1000000.bmp"));
      EXPECT_TRUE(source->Warps().empty());
    } else {
      ASSERT_FALSE(source->Warps().empty());
      EXPECT_EQ(source->Warps().back().x, 31);
      EXPECT_EQ(source->Warps().back().y, 41);
    }
    Restart();
  }
}

TEST_F(Application, AnInputReplayPlayedTwiceInCaptureDoesTheSameAtTheSameFrames) {
  GameReplayer recorded;
  recorded.RecordAction(0.05f, Action(2, 30, 40), 0.05f);
  recorded.RecordAction(0.05f, Action(GameApplication::HotkeyStatistics), 0.0f);
  recorded.RecordAction(0.35f, Action(2, 31, 41), 0.3f);
  recorded.RecordAction(0.55f, Action(2, 32, 42), 0.2f);
  render::Camera keyed;
  // Keys at 0, 0.2 (twice: no flight between them) and 0.6; the camera flies between them.
  const float times[] = {0.0f, 0.2f, 0.2f, 0.6f};
  for (int i = 0; i < 4; ++i) {
    keyed.SetViewNormalized(math::vec3(float(i) * 10.0f, 50.0f, 0.0f), math::vec3(0.0f, -1.0f, 0.1f), math::vec3(0.0f, 0.1f, 1.0f));
    recorded.RecordCameraKey(&keyed, math::vec3(float(i), 0.0f, 0.0f), times[i]);
  }
  WriteInputReplay(recorded);
  WriteCursorDescriptions();

  struct Run {
    std::vector<std::wstring> frames;
    std::vector<float> eyes;
    std::vector<float> centres;
  };
  std::vector<Run> runs(2);
  render::Camera camera;
  for (Run& run : runs) {
    WriteIni("[Replay]\nType=4\nCapture=1\nFPS=10\nFolder=./Frames\n");
    Start();
    ASSERT_EQ(App().GetAppState(), GameApplication::StateCaptureInput);
    TickAfter(0.0f);
    camera.SetViewNormalized(math::vec3(0.0f, 50.0f, 0.0f), math::vec3(0.0f, -1.0f, 0.1f), math::vec3(0.0f, 0.1f, 1.0f));
    App().GetRenderer()->SetCamera(&camera);
    Game::Instance().SetViewCenter(math::vec3());
    App().BeginMission();
    for (int frame = 0; frame < 20 && !QuitPosted(); ++frame) {
      const std::size_t from = RecordingRenderer::Log().size();
      TickAfter(0.1f);
      for (const std::wstring& text : Frames(from)) run.frames.push_back(text);
      run.eyes.push_back(camera.eye.x);
      run.centres.push_back(Game::Instance().GetViewCenter().x);
    }
    App().GetRenderer()->SetCamera(nullptr);
    Restart();
    // The game clock of the next run starts where a new program's would.
    managers::TimeManager::Instance().Reset();
  }
  EXPECT_EQ(runs[0].frames, runs[1].frames);
  EXPECT_EQ(runs[0].eyes, runs[1].eyes);
  EXPECT_EQ(runs[0].centres, runs[1].centres);
  // Frames at 0.1, 0.2, ... of the replay's clock: the camera flew from the first key to the second,
  // jumped past the two keys of one time without flying between them, then flew on to the last.
  ASSERT_GE(runs[0].eyes.size(), 6u);
  EXPECT_NEAR(runs[0].eyes[0], 5.0f, 1e-3f);
  EXPECT_NEAR(runs[0].eyes[1], 10.0f, 1e-3f);
  EXPECT_NEAR(runs[0].eyes[2], 22.5f, 1e-3f);
  EXPECT_NEAR(runs[0].eyes[3], 25.0f, 1e-3f);
  EXPECT_NEAR(runs[0].eyes[5], 30.0f, 1e-3f);
  EXPECT_NEAR(runs[0].centres[3], 2.5f, 1e-3f);
  EXPECT_NEAR(runs[0].eyes.back(), 30.0f, 1e-3f);
}

TEST_F(Application, RecordedReplaysAreSavedAtShutDownAndPlayedFromStartUp) {
  // State 2 records the command stream and the input; both are written when the program ends.
  WriteIni("[Replay]\nType=2\nName=commands.replay\nActionsName=input.replay\n");
  Start();
  TickAfter(0.0f);
  App().BeginMission();
  network::NetGame& session = network::NetGame::Instance();
  NetCommand order;
  order.id = NetCommand::CameraZoom;
  session.QueueCommand(order);
  ASSERT_TRUE(session.Tick(0));
  App().GetTakenActions().push_back(Action(GameApplication::HotkeyStatistics));
  TickAfter(0.1f);
  EXPECT_EQ(App().Exit(), 0);
  ASSERT_TRUE(std::filesystem::exists(folder / "Media/Replays/commands.replay"));
  ASSERT_TRUE(std::filesystem::exists(folder / "Media/Replays/input.replay"));
  Restart();

  // State 3 plays the stream back from start-up on.
  WriteIni("[Replay]\nType=3\nName=commands.replay\n");
  Start();
  ASSERT_EQ(session.GetMode(), network::NetGame::ModePlayback);
  EXPECT_GT(session.GetReplayer().GetData().Size(), 0u);
  EXPECT_EQ(session.GetReplayer().GetData().ReadPosition(), 0u);
  Restart();

  // State 4 reads the input when the mission begins.
  WriteIni("[Replay]\nType=4\nActionsName=input.replay\n");
  WriteCursorDescriptions();
  Start();
  TickAfter(0.0f);
  App().BeginMission();
  ASSERT_EQ(App().GetReplayer().GetActions().size(), 1u);
  EXPECT_EQ(App().GetReplayer().GetActions()[0].Action.ID, GameApplication::HotkeyStatistics);
}

TEST_F(Application, ALostDeviceSkipsTheDrawingButNotTheFrame) {
  Start();
  RecordingRenderer::DeviceOk = false;
  const std::size_t from = RecordingRenderer::Log().size();
  TickAfter(0.04f);
  EXPECT_EQ(Frames(from), (std::vector<std::wstring>{L"Present"}));
}

TEST_F(Application, ShutDownReleasesInOrderAndSavesTheProfileLast) {
  WriteProfile(L"Ann", 0.5f);
  WriteIni("[PlayerProfile]\nName=Ann\n");
  Start();
  App().GetProfile().Gamma = 0.25f;
  std::vector<std::string> seen;
  RecordingRenderer::OnDestroy() = [&] {
    // Everything that draws through the renderer is gone before it; the profile is saved after it.
    if (App().GetMainDialog() == nullptr) seen.push_back("menu closed");
    if (App().GetUserInput() == nullptr) seen.push_back("input deleted");
    if (!sound::SoundManager::Instance().IsInitialized()) seen.push_back("sound cleared");
    if (!sound::AudioDevice::Instance().IsOpen()) seen.push_back("device closed");
    if (!gui::WindowManager::Instance().GetBufferPool().HasEffects()) seen.push_back("buffers released");
    if (!managers::SelectionManager::Instance().HasResources()) seen.push_back("selection released");
    if (SavedGamma(L"Ann") != 0.25f) seen.push_back("profile not yet saved");
  };
  EXPECT_EQ(App().Exit(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"menu closed", "input deleted", "sound cleared", "device closed",
                                            "buffers released", "selection released", "profile not yet saved"}));
  EXPECT_EQ(render::GetRenderer(), nullptr);
  EXPECT_EQ(RecordingRenderer::Alive(), 0);
  EXPECT_EQ(SavedGamma(L"Ann"), 0.25f);
  EXPECT_EQ(App().GetWindow(), nullptr);
  // The class can be registered again: it was unregistered.
  platform::WindowClass again;
  again.name = L"GAME";
  EXPECT_NE(platform::RegisterClass(again), 0);
}

TEST_F(Application, TheWindowProcedureHandlesItsMessages) {
  Start();
  platform::WindowHandle window = App().GetWindow();
  struct Case {
    std::uint32_t message;
    platform::WParam wParam;
    platform::LResult result;
  };
  // Alt and the window icon open no system menu; other system commands take the default way.
  for (const Case& c : {Case{platform::WM_SYSCOMMAND, platform::SC_KEYMENU, 0},
                        Case{platform::WM_SYSCOMMAND, platform::SC_MOUSEMENU, 0},
                        Case{platform::WM_ENTERSIZEMOVE, 0, 0}, Case{platform::WM_EXITSIZEMOVE, 0, 0}}) {
    EXPECT_EQ(platform::SendMessage(window, c.message, c.wParam, 0), c.result) << c.message;
  }
  EXPECT_TRUE(platform::IsWindow(window));

  // The mouse entering and leaving the window is told to the main menu.
  platform::SendMessage(window, platform::WM_MOUSEMOVE, 0, platform::MakeLParam(10, 10));
  EXPECT_TRUE(App().GetMainDialog()->IsMouseInWindow());
  platform::SendMessage(window, platform::WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(App().GetMainDialog()->IsMouseInWindow());

  // The exit command ends the loop; the window stays until the program's end, whatever call the
  // command came in.
  platform::SendMessage(window, platform::WM_COMMAND, 102, 0);
  EXPECT_TRUE(platform::IsWindow(window));
  EXPECT_TRUE(QuitPosted());
}

TEST_F(Application, TheLoopRunsTicksUntilQuitAndReturnsItsCode) {
  Start();
  source->Close();
  EXPECT_EQ(App().Run(), 0);
  // A close request ends the loop; the window goes with the program, in its shut-down.
  EXPECT_NE(App().GetWindow(), nullptr);
  EXPECT_TRUE(platform::IsWindow(App().GetWindow()));

  platform::PostQuitMessage(3);
  EXPECT_EQ(App().Run(), 3);
  EXPECT_EQ(App().GetExitCode(), 3);
}

// An error that ends the program is shown in a box, and the program ends with the status of its kind
// (ExitStatus.h), so that whoever started it can tell a failed start from a game played.
TEST_F(Application, TheEntryShowsAnErrorAndEndsWithTheStatusOfItsKind) {
  const PortHolder port;
  struct Case {
    const char* what;
    std::string ini;
    render::RendererMaker maker;
    bool failPresent;
    std::wstring text;
    int status;
  };
  const Case cases[] = {
      {"no renderer", "", [](int) -> render::Renderer* { return nullptr; }, false, L"Unable to create Renderer (kind",
       ExitStatus::Display},
      {"a setting", "[ScreenLogs]\nPosition=1\n", nullptr, false, L"Number of values is incorrect (1/2)!",
       ExitStatus::DataOrSettings},
      {"a port held", "[Network]\nNet=2\nHost=Test\nPort=" + std::to_string(port.Port()) + "\n", nullptr, false,
       L"NetInterface: Host port conflict: another program holds port " + std::to_wstring(port.Port()),
       ExitStatus::Network},
      {"no data tree", "", nullptr, false, L"No game data in the folder the program was started in", ExitStatus::DataOrSettings},
      {"the loop", "", nullptr, true, L"the device is gone", ExitStatus::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni(c.ini);
    if (c.maker != nullptr) render::SetRendererMaker(c.maker);
    if (c.failPresent) RecordingRenderer::OnPresent() = [] { throw common::failure(COMMON_HERE, L"the device is gone"); };
    if (std::string(c.what) == "no data tree") std::filesystem::remove(folder / "VRK.ini");
    boxes.clear();
    EXPECT_EQ(ApplicationMain(SW_SHOWNORMAL), c.status);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0].text, c.text)) << Narrow(boxes[0].text);
    EXPECT_TRUE(boxes[0].caption.empty());
    render::SetRendererMaker([](int) -> render::Renderer* { return new RecordingRenderer(); });
    RecordingRenderer::OnPresent() = nullptr;
    Restart();
  }
}

// Started where there is no data tree, the program makes nothing there and says where to start: the
// sample tree, or the tree it was started inside of.
TEST_F(Application, StartedWithoutADataTreeTheProgramMakesNothingAndSaysWhereToStart) {
  folder.MakeFolder("Empty");
  struct Case {
    const char* what;
    std::filesystem::path start;
    std::vector<const char*> remove;
    std::wstring says;
  };
  const std::filesystem::path root = std::filesystem::canonical(folder.Path());
  const Case cases[] = {
      {"an empty folder", root / "Empty", {}, L"it has no VRK.ini and no Media folder. Start the program in the folder of the game's data tree, which holds both: the sample tree build/SampleData, or a copy of it."},
      {"the tree's Media folder", root / "Media", {}, L"The folder above, " + root.wstring() + L", is such a tree: start the program there."},
      {"no settings file", root, {"VRK.ini"}, L"it has no VRK.ini."},
      {"no media", root, {"Media"}, L"it has no Media folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni("[Game]\nLogFile=game.log\n");
    for (const char* gone : c.remove) std::filesystem::remove_all(folder / gone);
    std::filesystem::current_path(c.start);
    boxes.clear();
    EXPECT_EQ(ApplicationMain(SW_SHOWNORMAL), ExitStatus::DataOrSettings);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0].text, L"No game data in the folder the program was started in, " + c.start.wstring() + L": ")) << Narrow(boxes[0].text);
    EXPECT_TRUE(Contains(boxes[0].text, c.says)) << Narrow(boxes[0].text);
    for (const char* made : {"Players", "ScriptData", "Replays", "game.log"}) {
      EXPECT_FALSE(std::filesystem::exists(c.start / made)) << made;
    }
    std::filesystem::current_path(root);
    Restart();
  }
}

// A key spelt wrong reads as its default: the log names each key and section the program does not
// read, with its line, at start. The box of a new game that then finds no mission named names the key
// of [Game] spelt wrong, and not the rest.
TEST_F(Application, TheKeysOfTheSettingsThatTheProgramDoesNotReadAreLoggedWithTheirLines) {
  WriteIni("[Game]\nLogFile=game.log\nNmae=Sample\n[video]\nFULLSCREEN=0\nWidth=800\n[Mounts]\nMaps=Elsewhere\n"
           "[Vidoe]\nFullscreen=1\nHeight=2\n");
  Init();
  boxes.clear();
  App().GetMainDialog()->StartGame();
  ASSERT_EQ(boxes.size(), 1u);
  const std::wstring& box = boxes[0].text;
  EXPECT_TRUE(Contains(box, L"No mission to load: none is named. ")) << Narrow(box);
  EXPECT_TRUE(Contains(box, L"Spelt wrong? " + App().GetIniFileName() +
                                L", line 3, section [Game]: unknown key \"Nmae\", ignored (the keys of this section: "
                                L"LogFile, NoSound, Name).")) << Narrow(box);
  EXPECT_FALSE(Contains(box, L"Width") || Contains(box, L"[Vidoe]")) << Narrow(box);
  debug::LogFile::Instance().Close();
  const std::string log = folder.Read("game.log");
  const std::string file = Narrow(App().GetIniFileName());
  for (const std::string& line :
       {file + ", line 3, section [Game]: unknown key \"Nmae\", ignored (the keys of this section: LogFile, NoSound, Name)",
        file + ", line 6, section [video]: unknown key \"Width\", ignored (the keys of this section: Fullscreen)",
        file + ", line 10, section [Vidoe]: not a section the program reads; its keys are ignored"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // Names compare without case; a section that names its own keys has none unknown; an unknown
  // section is named once.
  for (const char* name : {"FULLSCREEN", "Maps", "Height", "LogFile"}) {
    EXPECT_EQ(log.find(std::string("\"") + name + "\", ignored"), std::string::npos) << name;
  }
  EXPECT_EQ(log.find("[Vidoe]"), log.rfind("[Vidoe]"));
}

// An environment variable set or unset for the life of the object, then put back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// A clock that moves when told and while it is waited on, and keeps each wait.
class WaitedClock final : public platform::ClockSource {
 public:
  std::int64_t Counter() const override { return counter; }
  std::int64_t Frequency() const override { return 1000000000; }
  void Wait(std::int64_t counts) const override {
    waits.push_back(counts);
    counter += counts;
  }
  mutable std::int64_t counter = 1000000000000;
  mutable std::vector<std::int64_t> waits;
};

// Frames on real time come at most sixty a second of the process clock: a frame due sooner waits the
// rest of its sixtieth, one later waits for nothing. A bounded run that steps the clocks a frame at a
// time never waits, nor does the capture state; nor does a clock that moves only when told (the
// fixture's own: no other test waits).
TEST_F(Application, FramesOnRealTimeComeAtMostSixtyASecond) {
  constexpr std::int64_t Sixtieth = 1000000000 / GameApplication::MaxFramesPerSecond;
  struct Case {
    const char* name;
    const char* ticks;
    const char* ini;
    std::vector<std::int64_t> waits;
  };
  const Case cases[] = {
      {"real time", nullptr, "", {Sixtieth, Sixtieth - 5000000}},
      {"stepped", "100", "", {}},
      {"capture", nullptr, "[Replay]\nType=3\nName=replay.replay\nCapture=1\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    WriteCommandReplay(10);
    WriteIni(std::string("[Game]\nLogFile=game.log\n") + c.ini);
    Start();
    // A bounded run as the tick limit reads it (its start wants a mission, which the pacing does not).
    ScopedVariable ticks(TickLimit::Variable, c.ticks);
    App().GetTickLimit().ReadEnvironment();
    WaitedClock paced;
    platform::ScopedClock scoped(paced);
    App().Tick();  // the first frame on this clock
    paced.waits.clear();
    App().Tick();  // at once
    paced.counter += 5000000;
    App().Tick();  // 5 ms on
    paced.counter += Sixtieth + 1;
    App().Tick();  // later than a sixtieth
    EXPECT_EQ(paced.waits, c.waits);
  }
  // The fixture's clock, which moves only when told: a frame at once waits for nothing.
  App().Tick();
  const std::int64_t before = clock.Counter();
  App().Tick();
  EXPECT_EQ(clock.Counter(), before);
}

// A testing switch the program cannot take ends it with a failure, whatever the run is: one line names
// the switch and what is wrong with it (never a conversion's bare "std::bad_cast").
TEST_F(Application, ARefusedSwitchEndsTheEntryWithAFailureNamingIt) {
  folder.MakeFolder("orders-folder");
  const std::string ordersFolder = (folder / "orders-folder").string();
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> variables;
    const wchar_t* text;
  };
  const Case cases[] = {
      {"ticks", {{"TACTICS_TICKS", "ten"}}, L"TACTICS_TICKS: \"ten\" is not a number"},
      {"ticks not UTF-8", {{"TACTICS_TICKS", "1\xff"}}, L"TACTICS_TICKS: \"1\ufffd\" is not a number"},
      {"frames", {{"TACTICS_TICKS", "10"}, {"TACTICS_FRAMES_PER_TICK", "0"}}, L"TACTICS_FRAMES_PER_TICK"},
      {"selection", {{"TACTICS_TICKS", "10"}, {"TACTICS_SELECT", "house"}}, L"TACTICS_SELECT: \"house\" is not NAME@TICK"},
      {"selection not UTF-8", {{"TACTICS_TICKS", "10"}, {"TACTICS_SELECT", "h\xe9\x41@5"}},
       L"TACTICS_SELECT: \"h\ufffdA@5\" is not UTF-8 text"},
      {"real time", {{"TACTICS_TICKS", "10"}, {"TACTICS_REAL_TIME", "yes"}}, L"TACTICS_REAL_TIME: \"yes\" is not 1"},
      {"orders in a folder", {{"TACTICS_TICKS", "10"}, {"TACTICS_ORDERS", ordersFolder.c_str()}}, L"is a folder, not a file of orders"},
      {"sound pause", {{"TACTICS_SOUND_PAUSE", "5"}}, L"TACTICS_SOUND_PAUSE: \"5\" is not TICK:FRAMES"},
      {"clock rate", {{"TACTICS_CLOCK_RATE", "17"}}, L"TACTICS_CLOCK_RATE: \"17\" is not a number of times from 1 to 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni("");
    std::vector<std::unique_ptr<ScopedVariable>> set;
    for (const auto& [name, value] : c.variables) set.push_back(std::make_unique<ScopedVariable>(name, value));
    boxes.clear();
    EXPECT_EQ(ApplicationMain(SW_SHOWNORMAL), ExitStatus::RunFailed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0].text, c.text)) << Narrow(boxes[0].text);
    set.clear();
    Restart();
  }
}

// Whether the box's text reads whole on a screen of the size, in a font of 7 by 13 pixels as the
// layout's own tests measure it: no line of it cut (the box cuts a text taller than the screen, ending
// it in "..."). A quoted name or path never holds a word wider than a line, so the lines, joined
// again at the blanks they broke at, are the text.
bool ReadsWhole(const std::wstring& text, int width, int height) {
  platform::BoxMetrics metrics;
  metrics.textWidth = [](const std::string& line) {
    return 7 * static_cast<int>(std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  metrics.lineHeight = 13;
  metrics.screenWidth = width;
  metrics.screenHeight = height;
  std::string fitted = platform::FitBoxText(platform::WideToUtf8Lossy(text), metrics);
  std::replace(fitted.begin(), fitted.end(), '\n', ' ');
  return fitted == platform::WideToUtf8Lossy(text);
}

// Every start-up error says what to do whatever it quotes: a mission name of ten thousand characters,
// two thousand of UTF-8 with control characters, keys spelt wrong by the dozen and missions by the
// score with long names, a setting's value, a switch's value, a folder thousands of characters deep.
// Each name and path is quoted by its start and end, its control characters as escapes, each list cut
// short and counted, so that the box's text reads whole on the smallest screen the game runs at
// (1024 x 768) and on 800 x 600, with what to do in it.
TEST_F(Application, EveryStartUpBoxKeepsWhatToDoWhateverItQuotes) {
  std::string longName;
  for (int i = 0; i < 10000; ++i) longName += static_cast<char>('a' + i % 26);
  std::string controls;
  for (int i = 0; i < 2000; ++i) controls += i % 4 == 0 ? "\x1b[31m" : i % 4 == 1 ? "\xE2\x80\xA8" : i % 4 == 2 ? "\x07" : "\xC3\xA9";
  std::string spelt = "[Game]\nLogFile=game.log\n";
  for (int i = 0; i < 40; ++i) spelt += "Nmae" + std::to_string(i) + std::string(1000, 'x') + "=Sample\n";
  // A folder path of some 2,600 characters, with no data tree.
  std::filesystem::path deep = std::filesystem::canonical(folder.Path());
  for (int i = 0; i < 12; ++i) deep /= std::string(200, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  for (int i = 0; i < 30; ++i) folder.Write("Media/Games/" + std::string(200, static_cast<char>('A' + i % 26)) + std::to_string(i) + "/Game.dat", "x");
  const std::wstring missionHint = L"The mission to play is named by the \"Name\" key of the [Game] section of ";
  struct Case {
    const char* what;
    std::string ini;
    std::pair<const char*, const char*> variable;
    bool started;  // the error comes from the program's entry (else from the named mission's start)
    std::vector<std::wstring> says;
  };
  const Case cases[] = {
      {"a long mission name", "[Game]\nLogFile=game.log\nName=" + longName + "\n", {}, false,
       {L"(Path not found): no mission \"abcdefghijklmnopqrstuvwxyzabcde...", missionHint, L"and 24 more)."}},
      {"a mission name with control characters", "[Game]\nLogFile=game.log\nName=" + controls + "\n", {}, false,
       {L"no mission \"\\x1B[31m\\x2028\\x07\x00e9", missionHint}},
      {"no mission named, keys spelt wrong", spelt, {}, false,
       {L"No mission to load: none is named. ", missionHint, L"Spelt wrong? ", L"And 37 more such keys: the log names each."}},
      {"a setting's value", "[Network]\nNet=" + longName + "\n", {}, true, {L"[Network] Net: \"abcdefghijklmnopqrstuvwxyzabcde..."}},
      {"a switch's value", "", {"TACTICS_TICKS", longName.c_str()}, true, {L"TACTICS_TICKS: \"abcdefghijklmnopqrstuvwxyzabcde...", L"is not a number"}},
      {"a folder deep down", "", {}, true,
       {L"No game data in the folder the program was started in, ",
        L"Start the program in the folder of the game's data tree, which holds both: the sample tree build/SampleData, or a copy of it."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni(c.ini);
    std::unique_ptr<ScopedVariable> variable;
    if (c.variable.first != nullptr) variable = std::make_unique<ScopedVariable>(c.variable.first, c.variable.second);
    if (std::string(c.what) == "a folder deep down") std::filesystem::current_path(deep);
    boxes.clear();
    if (c.started) {
      EXPECT_NE(ApplicationMain(SW_SHOWNORMAL), ExitStatus::Played);
    } else {
      // A named mission starts with the program; New game starts one that is not.
      Init();
      if (boxes.empty()) App().GetMainDialog()->StartGame();
    }
    std::filesystem::current_path(folder.Path());
    ASSERT_EQ(boxes.size(), 1u);
    const std::wstring& text = boxes[0].text;
    for (const std::wstring& part : c.says) EXPECT_TRUE(Contains(text, part)) << Narrow(part) << "\n" << Narrow(text);
    EXPECT_LT(text.size(), 2000u) << Narrow(text);
    EXPECT_TRUE(ReadsWhole(text, 1024, 768)) << Narrow(text);
    EXPECT_TRUE(ReadsWhole(text, 800, 600)) << Narrow(text);
    variable.reset();
    Restart();
  }
}

TEST_F(Application, TheProgramsBoxesShowOverItsWindowOrOnStandardErrorAndAreLogged) {
  ProgramOutput::Install();
  struct Case {
    const char* what;
    bool display;
    const char* headless;
    bool inBox;
  };
  const Case cases[] = {{"a display", true, nullptr, true},
                        {"a display, headless", true, "1", false},
                        {"no display", false, nullptr, false}};
  // Lines of the log that hold the text.
  auto linesWith = [](const std::string& log, const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  };
  const std::string text = "Number of values is incorrect (1/2)!";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedVariable headless(GameApplication::HeadlessVariable, c.headless);
    Restart();
    source->SetHasDisplay(c.display);
    WriteIni("[Game]\nLogFile=game.log\n[ScreenLogs]\nPosition=1\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ApplicationMain(SW_SHOWNORMAL), ExitStatus::DataOrSettings);
    const std::string errors = testing::internal::GetCapturedStderr();
    if (c.inBox) {
      ASSERT_EQ(source->MessageBoxes().size(), 1u);
      EXPECT_TRUE(Contains(source->MessageBoxes()[0].text, std::wstring(text.begin(), text.end())));
      // Modal over the program's window.
      EXPECT_NE(source->MessageBoxes()[0].owner, 0u);
    } else {
      EXPECT_TRUE(source->MessageBoxes().empty());
    }
    EXPECT_EQ(errors.find(text) != std::string::npos, !c.inBox) << errors;
    // Its caption is empty: standard error shows the text alone.
    EXPECT_EQ(errors.find("[]"), std::string::npos) << errors;
    debug::LogFile::Instance().Close();
    // One line of the log, whatever became of the box; where one was wanted and none could be shown,
    // that line says so, with the box's caption and text.
    const std::vector<std::string> lines = linesWith(folder.Read("game.log"), text);
    ASSERT_EQ(lines.size(), 1u);
    const bool unseen = c.headless == nullptr && !c.display;
    EXPECT_EQ(lines[0].find("No message box could be shown") != std::string::npos, unseen) << lines[0];
    if (unseen) {
      EXPECT_NE(lines[0].find("its caption \"\", its text: "), std::string::npos) << lines[0];
    }
  }
}

TEST_F(Application, TheProgramsBoxAnswersWithTheButtonPressedOrUnseenWithItsDefault) {
  ProgramOutput::Install();
  Init();
  source->SetMessageBoxAnswerer([](const platform::ScriptedEventSource::ShownBox&) { return platform::IDNO; });
  const unsigned question = platform::MB_YESNO;
  for (const bool display : {true, false}) {
    SCOPED_TRACE(display);
    source->SetHasDisplay(display);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::MessageBox(nullptr, L"Delete?", L"", question), display ? platform::IDNO : platform::IDYES);
    EXPECT_EQ(platform::MessageBox(nullptr, L"Delete?", L"", question | platform::MB_DEFBUTTON2), platform::IDNO);
    EXPECT_EQ(platform::MessageBox(nullptr, L"Note", L"", platform::MB_OK), display ? platform::IDNO : platform::IDOK);
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(Application, DebuggerOutputGoesToTheLogAndToStandardErrorOnlyWhenAsked) {
  ProgramOutput::Install();
  WriteIni("[Game]\nLogFile=game.log\n");
  Init();
  for (const char* asked : {static_cast<const char*>(nullptr), "0", "1"}) {
    const ScopedVariable variable(ProgramOutput::DebugOutputVariable, asked);
    testing::internal::CaptureStderr();
    debug::trace(L"Some trouble, intersection with %s not found\n") % (asked == nullptr ? L"none" : asked[0] == '0' ? L"zero" : L"one");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("Some trouble") != std::string::npos, asked != nullptr && asked[0] == '1') << errors;
  }
  debug::LogFile::Instance().Close();
  const std::string log = folder.Read("game.log");
  for (const char* line : {"intersection with none not found", "intersection with zero not found",
                           "intersection with one not found"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

// A trace that comes every frame (a view looking at the sky, say) is in the log once, and once more
// with its count when the program ends; other texts are not held back by it.
TEST_F(Application, ARepeatedDebuggerTextIsLoggedOnceAndCountedAtTheEnd) {
  ProgramOutput::Install();
  WriteIni("[Game]\nLogFile=game.log\n");
  Init();
  for (int frame = 0; frame < 500; ++frame) {
    debug::trace(L"Some trouble, intersection with sea level plane not found\n");
    if (frame % 100 == 0) debug::trace(L"Frame %d\n") % frame;
  }
  debug::trace(L"Some trouble, intersection with middleplane not found\n");
  ProgramOutput::WriteRepeatCounts();
  debug::LogFile::Instance().Close();
  std::map<std::string, int> lines;
  std::istringstream log(folder.Read("game.log"));
  for (std::string line; std::getline(log, line);) {
    // After the milliseconds, the only prefix the log has by default.
    const std::size_t text = line.find_first_not_of(" 0123456789");
    if (text != std::string::npos) ++lines[line.substr(text)];
  }
  EXPECT_EQ(lines["Some trouble, intersection with sea level plane not found"], 1);
  EXPECT_EQ(lines["Some trouble, intersection with middleplane not found"], 1);
  EXPECT_EQ(lines["Debugger output repeated: \"Some trouble, intersection with sea level plane not found\", 500 times in all"], 1);
  for (const char* frame : {"Frame 0", "Frame 100", "Frame 400"}) EXPECT_EQ(lines[frame], 1) << frame;
  for (const auto& [line, count] : lines) {
    EXPECT_EQ(count, 1) << line;
    EXPECT_EQ(line.find("middleplane not found\", "), std::string::npos) << line;
  }
}

TEST_F(Application, TheEntryRunsTheProgramToItsEndAndSavesTheProfile) {
  WriteProfile(L"Ann", 0.5f);
  WriteIni("[PlayerProfile]\nName=Ann\n");
  source->Quit();
  EXPECT_EQ(ApplicationMain(SW_SHOWNORMAL), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(render::GetRenderer(), nullptr);
  EXPECT_EQ(SavedGamma(L"Ann"), 0.5f);
}

TEST_F(Application, AProfileThatDoesNotLoadGivesTheDefaultsAndALogLineNamingIt) {
  WriteProfile(L"Ann", 0.5f);
  const std::string whole = folder.Read("Players/Ann/settings.gpr");
  folder.Write("Players/Ann/settings.gpr", whole.substr(0, whole.size() / 2));
  folder.Write("Players/Bob/settings.gpr", "not a profile");
  struct Case {
    const char* name;
    const char* named;
  };
  for (const Case& c : {Case{"Ann", "Players/Ann/settings.gpr"}, Case{"../Ann", "Players/../Ann/settings.gpr"}}) {
    SCOPED_TRACE(c.name);
    WriteIni(std::string("[Game]\nLogFile=game.log\n[PlayerProfile]\nName=") + c.name + "\n");
    Init();
    EXPECT_TRUE(App().GetProfile().Name.empty());
    EXPECT_EQ(App().GetProfile().Gamma, 1.0f);
    debug::LogFile::Instance().Close();
    const std::string log = folder.Read("game.log");
    EXPECT_NE(log.find(std::string("Profile ") + c.named + " not loaded"), std::string::npos) << log;
    debug::LogFile::Instance().Reset();
    Restart();
  }
}

TEST_F(Application, WithoutARememberedProfileTheFirstReadableProfileFolderIsTaken) {
  folder.Write("Players/a-file", "not a folder");
  folder.Write("Players/Aaa/settings.gpr", "damaged");
  WriteProfile(L"Bob", 0.75f);
  WriteIni("");
  Init();
  EXPECT_EQ(App().GetProfile().Name, L"Bob");
  EXPECT_EQ(App().GetProfile().Gamma, 0.75f);
  EXPECT_NE(folder.Read("VRK.ini").find("Name=Bob"), std::string::npos);
}

TEST_F(Application, AMissionThatDoesNotLoadLeavesTheMainMenuUp) {
  WriteIni("[Replay]\nType=2\n[Game]\nName=Nowhere\n");
  Start();
  StartDialog& menu = *App().GetMainDialog();
  menu.StartGame();
  EXPECT_TRUE(menu.IsShown());
  EXPECT_FALSE(App().IsMissionRunning());
  EXPECT_FALSE(Game::Instance().HasName());
  EXPECT_EQ(menu.GetGameWindow(), nullptr);
  EXPECT_FALSE(boxes.empty());
  // A name that leaves the games folder is refused the same way.
  boxes.clear();
  EXPECT_FALSE(menu.StartMission(L"../Players"));
  EXPECT_TRUE(menu.IsShown());
  EXPECT_FALSE(App().IsMissionRunning());
  EXPECT_FALSE(boxes.empty());
}

TEST_F(Application, AMissionThatLoadsStartsAndHidesTheMenu) {
  WriteIni("[Replay]\nType=2\n[Game]\nName=Bridge\n");
  Start();
  // Start-up already tried the named mission, before its folder was written here: it stayed in the menu.
  EXPECT_FALSE(App().IsMissionRunning());
  EXPECT_FALSE(boxes.empty());
  boxes.clear();
  map::testing::MapFolders maps(false);
  maps.Write(L"Hills", map::testing::PreparedPicture());
  folder.MakeFolder("Media/Games");
  WriteGameFolder(L"Bridge", L"Hills");
  StartDialog& menu = *App().GetMainDialog();
  menu.StartGame();
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(menu.IsShown());
  EXPECT_TRUE(App().IsMissionRunning());
  Game& game = Game::Instance();
  EXPECT_EQ(game.GetName(), L"Bridge");
  EXPECT_EQ(game.GetEpoch(), -1);
  ASSERT_NE(game.GetMapView(), nullptr);
  ASSERT_NE(menu.GetGameWindow(), nullptr);
  // Each frame moves the camera's own motion on and runs the due ticks.
  TickAfter(0.25f);
  EXPECT_GE(game.GetEpoch(), 0);
  // The game screen goes with the mission, at the top of the next frame.
  menu.EndGame();
  EXPECT_EQ(menu.GetGameWindow(), nullptr);
  EXPECT_TRUE(game.HasName());
  TickAfter(0.25f);
  EXPECT_FALSE(game.HasName());
}

// Stands in for the menu window that owns the game screen.
class MenuStandIn : public gui::Window {
 public:
  GUI_DECLARE_MESSAGE_MAP()
  void OnCommand(const gui::Message& message) { commands.push_back(message.code); }
  std::vector<std::int32_t> commands;
};

GUI_BEGIN_MESSAGE_MAP(MenuStandIn, gui::Window)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, GameWindow::CommandGameLoaded, 0, MenuStandIn, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, GameWindow::CommandPanelsCreated, 0, MenuStandIn, OnCommand)
GUI_END_MESSAGE_MAP()

TEST_F(Application, TheGameScreenStartsTheMissionTheIniFileNamesAndTellsItsOwner) {
  WriteIni("[Replay]\nType=2\n[Game]\nName=Bridge\n");
  Start();
  map::testing::MapFolders maps(false);
  maps.Write(L"Hills", map::testing::PreparedPicture());
  folder.MakeFolder("Media/Games");
  WriteGameFolder(L"Bridge", L"Hills");
  MenuStandIn menu;
  {
    GameWindow window(GameApplication::Instance(), &menu);
    ASSERT_TRUE(window.Init());
    EXPECT_EQ(menu.commands, (std::vector<std::int32_t>{GameWindow::CommandGameLoaded, GameWindow::CommandPanelsCreated}));
    Game& game = Game::Instance();
    EXPECT_EQ(game.GetName(), L"Bridge");
    EXPECT_EQ(managers::TimeManager::Instance().GetTick(), 0);
    EXPECT_EQ(game.GetEpoch(), -1);
    window.UpdateGame();
  }
  // The screen takes the mission with it.
  EXPECT_FALSE(Game::Instance().HasName());
  // A saved game that does not load starts nothing and tells nobody.
  menu.commands.clear();
  WriteIni("[Replay]\nType=2\n[Game]\nName=Nowhere\n");
  Game::Instance().SetMessageBoxes(false);
  GameWindow window(GameApplication::Instance(), &menu);
  EXPECT_FALSE(window.Init());
  EXPECT_TRUE(menu.commands.empty());
}

TEST_F(Application, AGameWaitingForThePeersSaysSoWithOrWithoutTheStatistics) {
  Start();
  Game& game = Game::Instance();
  game.SetTickGate([](int) { return false; });
  game.StartMission();
  game.Update();
  ASSERT_TRUE(game.IsWaiting());
  std::size_t from = RecordingRenderer::Log().size();
  TickAfter(0.01f);
  EXPECT_FALSE(App().IsStatisticsShown());
  EXPECT_TRUE(Contains(Frames(from).back(), L"Text Waiting... @5,30 #ffff3333"));
  App().GetTakenActions().push_back(Action(GameApplication::HotkeyStatistics));
  TickAfter(0.03f);
  TickAfter(0.03f);
  ASSERT_TRUE(App().IsStatisticsShown());
  from = RecordingRenderer::Log().size();
  TickAfter(0.01f);
  EXPECT_TRUE(Contains(Frames(from).back(), L"Text Waiting... @5,30 #ffff3333"));
  EXPECT_TRUE(Contains(Frames(from).back(), L"Epoch="));
  game.SetTickGate(nullptr);
}

}  // namespace
}  // namespace app_test
