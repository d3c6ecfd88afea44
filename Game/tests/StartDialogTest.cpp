// The main menu of the application under test: its pages and buttons, a mission started through the
// loading screen, the game screen it owns, the in-game menu on a held clock, the game screen's codes,
// the settings, farewell and first-profile screens; and the loading screen and the small modal
// screens on their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/ScreenLog.h"
#include "Engine/render/SystemCursors.h"
#include "Engine/render/TextureMorph2DEffect.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Progress.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Game/Base/GameProfile.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Hud/MissionResultDialog.h"
#include "Game/Maps/StrategicMapDialog.h"
#include "Game/Runs/TickLimit.h"
#include "Game/Screens/NewProfileDialog.h"
#include "Game/Screens/ProgressBarMorph.h"
#include "Game/Screens/SettingsDialog.h"
#include "Game/Screens/StartDialog.h"
#include "Game/Screens/StrangerDialog.h"
#include "Game/Session/Game.h"
#include "Game/Session/GameNetHooks.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameFolderWriter.h"
#include "Gui/Button.h"
#include "Gui/FrameUpdateFunctor.h"
#include "Gui/MessageBoxDialog.h"
#include "Gui/ResourceManager.h"
#include "Gui/WindowManager.h"
#include "Input/GameAction.h"
#include "Input/KeyCodes.h"
#include "Input/UserInput.h"
#include "MenuResources.h"
#include "MissionScriptGlobal.h"
#include "Network/NetGame.h"
#include "Scripts/EventTable.h"
#include "Scripts/GlobalFunctions.h"
#include "support/MapFolderFixture.h"

namespace menu_test {
namespace {

using app_test::ApplicationTest;
using app_test::RecordingRenderer;

gui::Message MenuCommand(std::int32_t controlId, std::int32_t code = 0) {
  gui::Message message;
  message.id = gui::MsgCommand;
  message.code = code;
  message.controlId = controlId;
  return message;
}

// Each turn of a modal loop: the manual clock moves on, an optional action runs against the screen
// in front, then the application's own frame.
class SteppedFrames : public gui::FrameUpdateFunctor {
 public:
  SteppedFrames(platform::ManualClock& clock, float step) : clock_(clock), step_(step) {
    gui::WindowManager& windows = gui::WindowManager::Instance();
    application_ = windows.GetFrameUpdate();
    windows.SetFrameUpdate(this);
  }
  ~SteppedFrames() override { gui::WindowManager::Instance().SetFrameUpdate(application_); }
  SteppedFrames(const SteppedFrames&) = delete;
  SteppedFrames& operator=(const SteppedFrames&) = delete;

  void operator()() override {
    ++count;
    clock_.AdvanceSeconds(step_);
    if (action) action();
    if (application_ != nullptr) (*application_)();
  }

  int count = 0;
  std::function<void()> action;

 private:
  platform::ManualClock& clock_;
  float step_;
  gui::FrameUpdateFunctor* application_ = nullptr;
};

class MainMenu : public ApplicationTest {
 protected:
  void Start(const std::string& ini = "[Replay]\nType=0\n[Game]\nLogFile=game.log\nName=Bridge\n") {
    WriteIni(ini);
    Init();
    DrainMessages();
    App().GetClock().Start();
    managers::TimeManager::Instance().Clock().Start();
    boxes.clear();
  }
  StartDialog& Menu() { return *App().GetMainDialog(); }
  // A saved profile "Bert" to start with, so that start-up asks for none.
  void SaveProfileBert() {
    folder.MakeFolder("Players");
    poly::CreateRootContext()->Mount(L"Players/", poly::PolyContext_Impl_CRT::Create(folder.Root() + L"Players/"));
    GameProfile profile;
    profile.Reset(L"Bert");
    profile.Save();
    poly::CreateRootContext();
  }
  // Both menu folders (the window's two sizes) hold the screens given.
  void WriteMenus(const std::vector<gui::DialogResourcePtr>& screens) {
    for (const std::wstring menu : {L"Media/GUI/mainMenu/", L"Media/GUI/mainMenu_1280/"}) {
      menutest::WriteScreens(poly::PolyContext(poly::PolyContext_Impl_CRT::Create(folder.Root() + menu)), screens);
    }
  }
  // The menu folders with the profile and settings screens as well.
  void WriteProfileScreens() { WriteMenus(menutest::MenuScreens(true)); }
  // The mission "Bridge" on the map "Hills", for StartGame to find.
  void WriteMission() {
    maps_ = std::make_unique<map::testing::MapFolders>(false);
    maps_->Write(L"Hills", map::testing::PreparedPicture());
    folder.MakeFolder("Media/Games");
    WriteGameFolder(L"Bridge", L"Hills");
  }
  // The menu's screens with the message box as well, and the mission started: its third tick's "Main"
  // shows a box ("Bridge taken"), then runs `after`.
  void StartMissionWithScriptBox(const std::string& after = std::string()) {
    std::vector<gui::DialogResourcePtr> screens = menutest::MenuScreens();
    screens.push_back(menutest::MessageBoxResource());
    WriteMenus(screens);
    Start();
    WriteMission();
    folder.Write("Media/Games/Bridge/Script.lua", "function Main()\n"
                                                  "  ticks = (ticks or 0) + 1\n"
                                                  "  if ticks == 3 then game.MessageBox('Bridge taken') " +
                                                      after +
                                                      " end\n"
                                                      "end\n");
    Menu().StartGame();
  }
  void Click(std::int32_t id) { Menu().SendMessage(MenuCommand(id)); }
  bool Shows(std::int32_t id) { return Menu().GetControl(id)->IsVisible(); }
  std::vector<std::int32_t> ShownControls() {
    std::vector<std::int32_t> shown;
    for (std::int32_t id : {1000, 1096, 1001, 1097, 1002, 1003, 1090, 1098}) {
      if (Shows(id)) shown.push_back(id);
    }
    for (std::int32_t id = 1099; id <= 1109; ++id) {
      if (Shows(id)) shown.push_back(id);
    }
    return shown;
  }
  bool ClockHeld() {
    return managers::TimeManager::Instance().Clock().GetState() == common::Timer::Paused;
  }
  std::string Log() {
    debug::LogFile::Instance().Close();
    return folder.Read("game.log");
  }

  std::unique_ptr<map::testing::MapFolders> maps_;
};

TEST_F(MainMenu, TheButtonsLeadFromPageToPage) {
  Start();
  EXPECT_TRUE(Menu().IsShown());
  EXPECT_EQ(Menu().GetPage(), StartDialog::PageMain);
  for (std::int32_t id : {1096, 1097, 1100, 1101, 1104}) EXPECT_FALSE(Menu().GetControl(id)->IsEnabled()) << id;
  EXPECT_TRUE(Menu().GetControl(1099)->IsEnabled());
  struct Case {
    std::int32_t click;  // 0: SetPage(3), which no button leads to
    int page;
    std::vector<std::int32_t> shown;
  };
  const std::vector<std::int32_t> main = {1000, 1096, 1001, 1097, 1002, 1090};
  const std::vector<std::int32_t> game = {1098, 1099, 1100, 1101, 1102};
  const Case cases[] = {
      {1000, 1, game},  {1102, 0, main}, {1096, 2, {1098, 1106, 1107, 1108, 1109}}, {1109, 0, main},
      {0, 3, {1098, 1103, 1104, 1105}}, {1105, 1, game}, {1100, 1, game},  {1101, 1, game},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    if (c.click == 0) {
      Menu().SetPage(3);
    } else {
      Click(c.click);
    }
    EXPECT_EQ(Menu().GetPage(), c.page);
    EXPECT_EQ(ShownControls(), c.shown);
  }
  // The disabled buttons stay disabled on every page.
  for (std::int32_t id : {1096, 1097, 1100, 1101, 1104}) EXPECT_FALSE(Menu().GetControl(id)->IsEnabled()) << id;
}

// A button made from a resource has transparent captions; the screens take their resources' caption
// colours, so every caption of the menu and the message box draws.
TEST_F(MainMenu, TheScreensButtonsTakeTheirCaptionColoursFromTheirResources) {
  // Without the profile screens: the first-profile question would wait for an answer.
  std::vector<gui::DialogResourcePtr> screens = menutest::MenuScreens();
  screens.push_back(menutest::MessageBoxResource());
  WriteMenus(screens);
  // No mission named: a mission that does not load would ask through the message box.
  Start("[Replay]\nType=0\n[Game]\nLogFile=game.log\n");
  const auto colourOf = [](gui::Window* window, int state) {
    auto* button = dynamic_cast<gui::ButtonBase*>(window);
    return button != nullptr ? button->GetStateRecord(state).color : math::color4(0.0f, 0.0f, 0.0f, 0.0f);
  };
  for (std::int32_t id : {1000, 1001, 1002, 1003, 1099, 1102}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(colourOf(Menu().GetControl(id), 0).IsNear(math::color4(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(colourOf(Menu().GetControl(id), 1).IsNear(math::color4(1.0f, 1.0f, 0.0f, 1.0f)));
  }
  // Disabled, the caption takes the disabled colour; drawn, it is queued in it.
  gui::Window* disabled = Menu().GetControl(1096);
  disabled->SetCaption(L"Multiplayer");
  render::Font& font = render::GetRenderer()->GetFontManager().GetFont(render::FontManager::DefaultFont);
  font.Queue.clear();
  disabled->Render(1.0f);
  ASSERT_EQ(font.Queue.size(), 1u);
  EXPECT_EQ(font.Queue[0].Text, L"Multiplayer");
  EXPECT_EQ(font.Queue[0].Color, 0xFF7F7F7Fu);
  font.Queue.clear();

  // The message box of the toolkit takes them too.
  gui::MessageBoxDialog box(&Menu(), 0xC, L"Are you sure?");
  ASSERT_TRUE(box.Create(9));
  box.OnInitDialog();
  EXPECT_TRUE(colourOf(box.FindChild(10005), 0).IsNear(math::color4(1.0f, 1.0f, 1.0f, 1.0f)));
  EXPECT_TRUE(colourOf(box.FindChild(10006), 4).IsNear(math::color4(0.5f, 0.5f, 0.5f, 1.0f)));
  box.Destroy();
}

TEST_F(MainMenu, AMissionStartsThroughTheLoadingScreenUnderAGameScreenTheMenuOwns) {
  Start();
  WriteMission();
  Click(1000);
  const std::size_t from = RecordingRenderer::Log().size();
  Click(1099);
  // The loader's reports and the game screen's two codes each presented a whole frame.
  const std::vector<std::wstring> frames = Frames(from);
  EXPECT_GE(frames.size(), 3u);
  for (const std::wstring& frame : frames) {
    EXPECT_EQ(frame.rfind(L"Clear", 0), 0u) << frame;
  }
  EXPECT_EQ(Menu().GetLoadingScreen(), nullptr);
  EXPECT_EQ(common::ProgressHolder::Instance().GetProgress(), nullptr);
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  GameWindow& window = *Menu().GetGameWindow();
  EXPECT_EQ(window.GetControlId(), GameWindow::MenuControlId);
  EXPECT_TRUE(window.IsTopLevel());
  EXPECT_EQ(window.GetParent(), nullptr);
  EXPECT_EQ(window.GetOwner(), &Menu());
  EXPECT_EQ(window.GetRect(), App().GetClientRect());
  EXPECT_TRUE(window.IsVisible());
  EXPECT_FALSE(Menu().IsShown());
  EXPECT_EQ(Game::Instance().GetName(), L"Bridge");
  EXPECT_FALSE(ClockHeld());
  EXPECT_NE(Log().find("Game Started"), std::string::npos);
  // A new size of the client area reaches the game screen.
  App().SetClientRect(gui::Rect{0, 0, 800, 600});
  Menu().FitToClient();
  EXPECT_EQ(window.GetRect(), (gui::Rect{0, 0, 800, 600}));
  // Starting again ends the game screen at once; the new one loads once the old one and its mission
  // are gone, at the top of the next frame.
  Menu().StartGame();
  EXPECT_EQ(Menu().GetGameWindow(), nullptr);
  EXPECT_FALSE(window.IsVisible());
  TickAfter(0.1f);
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  EXPECT_TRUE(Game::Instance().HasName());
  EXPECT_FALSE(gui::WindowManager::Instance().HasEndedWindows());
}

TEST_F(MainMenu, AStartedMissionReplacesTheCursorAFormerOneLeft) {
  Start();
  WriteMission();
  render::SystemCursors& cursors = App().GetRenderer()->GetSystemCursors();
  // An order mode of the last mission left its aiming cursor; the mouse is over the menu.
  cursors.SetCursor(GameWindow::CursorAimActive);
  Menu().StartGame();
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  EXPECT_EQ(cursors.GetCurrent(), GameWindow::CursorStandard);
}

TEST_F(MainMenu, AFailedLoadTakesTheLoadingScreenDownAndBringsTheMenuBack) {
  Start();
  WriteMission();
  // A missing game folder (reported by the loader), a map without its path grid (the engine's own
  // failure), and a failure of any other kind: the device running out of memory presenting the loading
  // screen's frame once the mission and its path grid were read.
  const auto outOfMemory = [] {
    if (map::GameMap::Instance().GetGridMap().HasCells()) throw std::bad_alloc();
  };
  struct Case {
    const char* what;
    const wchar_t* mission;
    std::function<void()> onPresent;
    const wchar_t* reported;
  };
  const Case cases[] = {
      {"no such mission", L"Nowhere", nullptr, L"Nowhere"},
      {"no path grid", L"Bridge", nullptr, L"no paths"},
      {"out of memory", L"Bridge", outOfMemory, L"bad_alloc"},
  };
  const std::filesystem::path paths = maps_->Native(L"Hills") / "Paths.dat";
  std::filesystem::rename(paths, folder.Path() / "Paths.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    RecordingRenderer::OnPresent() = c.onPresent;
    if (c.onPresent) std::filesystem::copy_file(folder.Path() / "Paths.dat", paths);
    EXPECT_FALSE(Menu().StartMission(c.mission));
    RecordingRenderer::OnPresent() = nullptr;
    EXPECT_EQ(common::ProgressHolder::Instance().GetProgress(), nullptr);
    EXPECT_EQ(Menu().GetLoadingScreen(), nullptr);
    EXPECT_EQ(Menu().GetGameWindow(), nullptr);
    EXPECT_FALSE(Game::Instance().HasName());
    EXPECT_TRUE(Menu().IsShown());
    // The player is told.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(c.reported), std::wstring::npos) << std::string(boxes[0].text.begin(), boxes[0].text.end());
  }
  // The log says it was the mission, and where it was looked for.
  const std::string log = Log();
  EXPECT_NE(log.find("Mission \"Nowhere\" not loaded: its folder Games/Nowhere (" + (folder.Path() / "Media/Games/Nowhere").string() +
                     ") cannot be opened"),
            std::string::npos)
      << log;
}

TEST_F(MainMenu, TheInGameMenuHoldsTheClockUntilResumed) {
  Start();
  WriteMission();
  Menu().StartGame();
  GameWindow* window = Menu().GetGameWindow();
  ASSERT_NE(window, nullptr);
  // The player asks for the menu: code 1000 from the game screen.
  window->RequestMenu();
  EXPECT_TRUE(ClockHeld());
  EXPECT_FALSE(window->IsVisible());
  EXPECT_TRUE(Menu().IsShown());
  EXPECT_EQ(Menu().GetPage(), StartDialog::PageGame);
  EXPECT_TRUE(Shows(1003));
  EXPECT_TRUE(Menu().GetControl(1099)->IsEnabled());
  // No game tick runs while the menu is up.
  const int epoch = Game::Instance().GetEpoch();
  TickAfter(1.0f);
  EXPECT_EQ(Game::Instance().GetEpoch(), epoch);
  Click(1003);
  EXPECT_FALSE(ClockHeld());
  EXPECT_TRUE(window->IsVisible());
  EXPECT_FALSE(Menu().IsShown());
  TickAfter(0.5f);
  EXPECT_GT(Game::Instance().GetEpoch(), epoch);
  // Resuming without a hold leaves the clock running.
  Menu().ResumeGame();
  EXPECT_FALSE(ClockHeld());
}

TEST_F(MainMenu, TheMissionsScreenFunctionsWarningsAndDebugTextReachTheScreenLogs) {
  Start("[Replay]\nType=0\n[Game]\nLogFile=game.log\nName=Bridge\n[ScreenLogs]\nTimeToLive=10\n");
  WriteMission();
  folder.Write("Media/Games/Bridge/Script.lua",
               "function Initialize()\n"
               "  EnableScreenLog(true)\n"
               "  SetupScreenLog(20, -40, 5)\n"
               "  ScreenLog('Hold the bridge')\n"
               "  ScreenWarning('Tanks to the north')\n"
               "  ScreenError('The bridge is lost')\n"
               "  ScreenLogUser('Reinforcements', 2)\n"
               "end\n");
  Menu().StartGame();
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  // An obsolete function's notice and an object's debug text take the same road.
  scripts::ScriptWarning(Game::Instance().GetScriptState(), L"StartSmokes: OBSOLETE!");
  objects::GetNullGameObject()->GetDebugText();

  render::Renderer& renderer = *App().GetRenderer();
  EXPECT_TRUE(renderer.IsScreenLogVisible());
  EXPECT_EQ(renderer.GetScreenLog().X(), 20);
  EXPECT_EQ(renderer.GetScreenLog().Life(), 5.0f);
  std::vector<std::pair<std::wstring, int>> lines;
  for (const render::ScreenLog::Line& line : renderer.GetScreenLog().Lines()) lines.emplace_back(line.Text, line.Color);
  using L = render::ScreenLog;
  const std::vector<std::pair<std::wstring, int>> expected = {
      {L"Hold the bridge", L::Normal}, {L"Tanks to the north", L::Warning}, {L"The bridge is lost", L::Error},
      {L"Reinforcements", L::User2},   {L"StartSmokes: OBSOLETE!", L::Warning}, {L"GameObjectId : 0", L::Error},
      {L"PlayerId : 0", L::Error},     {L"GameObjectFlags: 0x00000000", L::Error}};
  EXPECT_EQ(lines, expected);
  const std::string log = Log();
  for (const char* copy : {"SL:Hold the bridge", "SL_Warn:Tanks to the north", "SL_Err:The bridge is lost"}) {
    EXPECT_NE(log.find(copy), std::string::npos) << copy;
  }
}

TEST_F(MainMenu, AMissionsMessageBoxIsShownToThePlayerWhileTheGameStandsStill) {
  // The third tick's "Main" asks; the box stays up for five frames of its loop, then OK is pressed.
  StartMissionWithScriptBox();
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  SteppedFrames frames(clock, 0.5f);
  std::vector<std::wstring> shown;
  std::vector<double> ticksSeen;
  frames.action = [&] {
    auto* box = dynamic_cast<gui::MessageBoxDialog*>(gui::WindowManager::Instance().GetActiveWindow());
    ASSERT_NE(box, nullptr);
    shown.push_back(box->GetLabel().GetCaption());
    ticksSeen.push_back(MissionScriptGlobal("ticks"));
    EXPECT_TRUE(ClockHeld());
    if (frames.count == 5) box->FindChild(gui::MessageBoxDialog::FirstButtonId)->NotifyParent(0);
  };
  for (int frame = 0; frame < 10 && frames.count == 0; ++frame) TickAfter(0.1f);
  ASSERT_EQ(frames.count, 5);
  EXPECT_EQ(shown, std::vector<std::wstring>(5, L"Bridge taken"));
  // Two and a half seconds went by under the box, and no tick ran.
  EXPECT_EQ(ticksSeen, std::vector<double>(5, 3.0));
  EXPECT_FALSE(ClockHeld());
  EXPECT_TRUE(boxes.empty());
  TickAfter(0.1f);
  EXPECT_LE(MissionScriptGlobal("ticks"), 5.0);
  EXPECT_NE(Log().find("Message: Bridge taken"), std::string::npos);
}

TEST_F(MainMenu, AReplayedMissionCannotBeLeftForANewOne) {
  Start("[Replay]\nType=2\n[Game]\nName=Bridge\n");
  WriteMission();
  Menu().StartGame();
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  Menu().OnGameMenu();
  EXPECT_TRUE(Shows(1099));
  EXPECT_FALSE(Menu().GetControl(1099)->IsEnabled());
  // Back on the main page and again on the game page: the same.
  Click(1102);
  Click(1000);
  EXPECT_FALSE(Menu().GetControl(1099)->IsEnabled());
}

TEST_F(MainMenu, TheEndOfTheMissionBringsTheMenuBackForGood) {
  Start();
  WriteMission();
  Menu().StartGame();
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  Menu().SendMessage(MenuCommand(GameWindow::MenuControlId, GameWindow::CommandResultClosed));
  EXPECT_EQ(Menu().GetGameWindow(), nullptr);
  EXPECT_TRUE(Menu().IsShown());
  EXPECT_FALSE(Shows(1003)) << "a game that ended cannot be resumed";
  // Its mission goes with its screen, at the top of the next frame.
  TickAfter(0.1f);
  EXPECT_FALSE(Game::Instance().HasName());
  EXPECT_EQ(Menu().GetPage(), StartDialog::PageGame);
  EXPECT_FALSE(Shows(1003));
  EXPECT_EQ(managers::TimeManager::Instance().Clock().GetState(), common::Timer::Stopped);
  EXPECT_NE(Log().find("Game terminated"), std::string::npos);
}

// ---- No route ends the game screen under its own caller
//
// However the game ends (a button or a key over its result screen or the menu, its own script, the
// network, a replay's end, the window's close), its screen leaves sight and input at once and the call
// of its own the end came in (its frame, the game's tick, the modal loops run inside them) returns on a
// whole screen and mission: the screen goes with its mission at the top of the next frame, and what
// was asked for meanwhile comes then.
class GameRoutes : public MainMenu {
 protected:
  // The mission started, each frame of a modal loop `step` seconds on the clock.
  GameWindow* Play(float step, const std::string& script = std::string()) {
    Start();
    WriteMission();
    // The mission's writer reset the session, and with it whom it tells of its ticks.
    App().ObserveTicks();
    if (!script.empty()) folder.Write("Media/Games/Bridge/Script.lua", script);
    Menu().StartGame();
    frames_ = std::make_unique<SteppedFrames>(clock, step);
    return Menu().GetGameWindow();
  }
  // `answer` runs once in the loop of the result screen, when one comes.
  void AnswerResult(const std::function<void(MissionResultDialog&)>& answer) {
    answered_ = false;
    frames_->action = [this, answer] {
      auto* result = dynamic_cast<MissionResultDialog*>(gui::WindowManager::Instance().GetActiveWindow());
      if (answered_ || result == nullptr) return;
      answered_ = true;
      answer(*result);
    };
  }
  // The mission won: found after its tick 60, its result screen comes in the screen's next frame, and
  // `answer` runs once in its loop; the frame's call returns.
  void OverResult(const std::function<void(MissionResultDialog&)>& answer) {
    AnswerResult(answer);
    // A script's "Win", which the game sets aside for the screen at the end of the script's tick.
    scripts::EventTable::Instance().Set(L"Win", new scripts::Event);
    scripts::EventTable::Instance().SetAside(L"Win");
    Menu().AfterTick(60);
    Menu().UpdateGame();
    frames_->action = nullptr;
    EXPECT_TRUE(answered_);
  }
  // The Escape key, read and routed.
  static void PressEscape() {
    input::GameAction escape;
    escape.ID = input::ActionKeyPressed;
    escape.Key = static_cast<std::int16_t>(input::KeyEscape);
    input::GameActions actions{escape};
    gui::WindowManager::Instance().ProcessInput(actions);
  }
  // Once the call the end came in has returned: the screen is out of sight and input, and still whole
  // with its mission.
  void ExpectEndedAndKept(GameWindow* screen) {
    gui::WindowManager& windows = gui::WindowManager::Instance();
    EXPECT_EQ(Menu().GetGameWindow(), nullptr);
    EXPECT_TRUE(screen->IsEnded());
    EXPECT_FALSE(screen->IsVisible());
    EXPECT_FALSE(windows.IsTopLevelListed(screen));
    EXPECT_TRUE(windows.GetModalLoops().empty());
    EXPECT_TRUE(windows.HasEndedWindows()) << "gone under its own call";
    EXPECT_TRUE(Game::Instance().HasName());
  }
  // The top of the next frame: the screen and its mission are gone.
  void ExpectGoneAtTheNextFrame() {
    TickAfter(0.1f);
    EXPECT_FALSE(gui::WindowManager::Instance().HasEndedWindows());
  }
  int Count(const std::string& text) {
    const std::string log = Log();
    int count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  std::unique_ptr<SteppedFrames> frames_;
  bool answered_ = false;
};

TEST_F(GameRoutes, TheResultScreensButtonEndsTheScreenOnceItsFrameIsOver) {
  GameWindow* screen = Play(0.1f);
  ASSERT_NE(screen, nullptr);
  OverResult([](MissionResultDialog& result) { result.FindChild(MissionResultDialog::WinButtonId)->NotifyParent(0); });
  ExpectEndedAndKept(screen);
  EXPECT_TRUE(Menu().IsShown());
  ExpectGoneAtTheNextFrame();
  EXPECT_FALSE(Game::Instance().HasName());
  EXPECT_EQ(Count("Game terminated"), 1);
}

TEST_F(GameRoutes, AKeyOverTheResultScreenEndsTheScreenOnceItsFrameIsOver) {
  GameWindow* screen = Play(0.1f);
  ASSERT_NE(screen, nullptr);
  OverResult([](MissionResultDialog&) { PressEscape(); });
  ExpectEndedAndKept(screen);
  ExpectGoneAtTheNextFrame();
  EXPECT_FALSE(Game::Instance().HasName());
}

// What a game screen puts in the input while it is active (its keyboard table: Space pauses, Escape
// brings the menu) goes with the screen when its game ends, though the result screen gave the screen
// the keys back as it closed: the menu that comes, and the loading and briefing of the next game,
// get no action of an ended game. The next game puts its own in when it shows.
TEST_F(GameRoutes, AnEndedGameLeavesNoKeysOfItsOwnInTheInput) {
  constexpr std::int32_t Pause = 118;
  constexpr std::int32_t MenuKey = 122;
  GameWindow* screen = Play(0.1f);
  ASSERT_NE(screen, nullptr);
  input::UserInput& input = *App().GetUserInput();
  const auto bound = [&input](std::int32_t id) {
    std::lock_guard<std::recursive_mutex> lock(input.Lock());
    return std::count_if(input.Bindings().begin(), input.Bindings().end(),
                         [id](const input::Binding& binding) { return binding.ActionID == id; });
  };
  const auto keys = bound(Pause);
  ASSERT_GT(keys, 0);
  OverResult([](MissionResultDialog&) { PressEscape(); });
  ExpectEndedAndKept(screen);
  EXPECT_EQ(bound(Pause), 0);
  EXPECT_EQ(bound(MenuKey), 0);
  ExpectGoneAtTheNextFrame();
  EXPECT_EQ(bound(Pause), 0);
  // The next game's screen takes its keys as it shows.
  Click(1099);
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  EXPECT_EQ(bound(Pause), keys);
}

// The mission's own script wins it in a tick: the end is found after tick 60, the result screen comes
// in the frame that ran that tick, after its ticks, and its answer ends the screen there.
TEST_F(GameRoutes, TheMissionsScriptEndsTheScreenThroughItsResultOnceTheFrameIsOver) {
  GameWindow* screen = Play(0.1f, "function Main() SetEvent('Win') end\n");
  ASSERT_NE(screen, nullptr);
  // Its "Win" set aside for the screen at the end of its first tick, the scripts no longer see it.
  for (int frame = 0; frame < 10 && Game::Instance().GetEpoch() < 0; ++frame) TickAfter(0.1f);
  ASSERT_GE(Game::Instance().GetEpoch(), 0);
  EXPECT_FALSE(scripts::EventTable::Instance().IsPresent(L"Win"));
  int shownAt = -1;
  AnswerResult([&shownAt](MissionResultDialog& result) {
    shownAt = Game::Instance().GetEpoch();
    result.FindChild(MissionResultDialog::WinButtonId)->NotifyParent(0);
  });
  for (int frame = 0; frame < 100 && !answered_; ++frame) TickAfter(0.1f);
  frames_->action = nullptr;
  ASSERT_TRUE(answered_);
  EXPECT_EQ(screen->GetResultTick(), 60);
  EXPECT_EQ(shownAt, 60);
  ExpectEndedAndKept(screen);
  ExpectGoneAtTheNextFrame();
  EXPECT_FALSE(Game::Instance().HasName());
}

// The menu's New game and Exit pressed over the result screen (the in-game menu brought over it): the
// result screen ends with its game, the game's frame returns on it, and what was asked for comes once
// the old game is gone.
TEST_F(GameRoutes, ANewGameAskedForOverTheResultScreenStartsOnceTheOldGameIsGone) {
  GameWindow* screen = Play(0.1f);
  ASSERT_NE(screen, nullptr);
  OverResult([&](MissionResultDialog& result) {
    screen->RequestMenu();
    Click(1099);
    EXPECT_TRUE(result.IsEnded());
  });
  ExpectEndedAndKept(screen);
  ExpectGoneAtTheNextFrame();
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  EXPECT_EQ(Menu().GetGameWindow()->GetResultDialog(), nullptr);
  EXPECT_TRUE(Menu().GetGameWindow()->IsMissionEndCheckEnabled());
  EXPECT_TRUE(Game::Instance().HasName());
  EXPECT_FALSE(Menu().IsShown());
  EXPECT_EQ(Count("Game Started"), 2);
  // The new game plays.
  const int epoch = Game::Instance().GetEpoch();
  TickAfter(0.5f);
  EXPECT_GT(Game::Instance().GetEpoch(), epoch);
}

TEST_F(GameRoutes, TheFarewellAskedForOverTheResultScreenComesOnceTheGameIsGone) {
  GameWindow* screen = Play(1.0f);
  ASSERT_NE(screen, nullptr);
  OverResult([&](MissionResultDialog&) {
    screen->RequestMenu();
    Click(1002);
  });
  ExpectEndedAndKept(screen);
  EXPECT_FALSE(QuitPosted());
  TickAfter(0.1f);
  EXPECT_GE(frames_->count, 10) << "the farewell ran";
  EXPECT_FALSE(Game::Instance().HasName());
  EXPECT_TRUE(QuitPosted());
  EXPECT_EQ(Count("Game terminated"), 1);
}

// A replay runs out inside the game's tick: the screen ends there, the tick's call returns on it, and
// no tick runs for the ended game.
TEST_F(GameRoutes, AReplaysEndInATickEndsTheScreenOnceTheTickIsOver) {
  GameWindow* screen = Play(0.1f);
  ASSERT_NE(screen, nullptr);
  bool endedInTheTick = false;
  Game::Instance().SetTickObserver([&](int tick) {
    if (tick != 1) return;
    network::NetGame::Instance().GetHooks().EndReplay();
    endedInTheTick = Menu().GetGameWindow() == nullptr && Game::Instance().HasName();
  });
  for (int frame = 0; frame < 10 && !endedInTheTick; ++frame) TickAfter(0.1f);
  Game::Instance().SetTickObserver(nullptr);
  EXPECT_TRUE(endedInTheTick);
  ExpectEndedAndKept(screen);
  ExpectGoneAtTheNextFrame();
  EXPECT_FALSE(Game::Instance().HasName());
  EXPECT_TRUE(Menu().IsShown());
  EXPECT_NE(Log().find("Replay ended"), std::string::npos);
}

// The session is lost while the player reads the briefing (the strategic map's modal loop, run inside
// the mission's start): the briefing ends with its game screen, whose window it is, the start goes no
// further, and the screen goes at the top of the next frame, where the player is told why.
TEST_F(GameRoutes, ASessionLostUnderTheBriefingEndsItAndTheStart) {
  std::vector<gui::DialogResourcePtr> screens = menutest::MenuScreens();
  screens.push_back(menutest::ButtonDialog(StrategicMap::ResourceId, {}));
  WriteMenus(screens);
  Start();
  WriteMission();
  SteppedFrames frames(clock, 0.1f);
  bool briefed = false;
  frames.action = [&] {
    GameWindow* screen = Menu().GetGameWindow();
    if (briefed || screen == nullptr || !screen->IsStrategicMapVisible()) return;
    briefed = true;
    network::NetGame::Instance().GetHooks().EndSession();
    EXPECT_TRUE(screen->GetStrategicMap()->IsEnded());
  };
  Menu().StartGame();
  ASSERT_TRUE(briefed) << "no briefing ran";
  EXPECT_LE(frames.count, 3) << "the briefing ran on after its game ended";
  EXPECT_EQ(Menu().GetGameWindow(), nullptr);
  EXPECT_TRUE(Menu().IsShown());
  EXPECT_FALSE(App().IsMissionRunning());
  EXPECT_TRUE(boxes.empty());
  ExpectGoneAtTheNextFrame();
  EXPECT_FALSE(Game::Instance().HasName());
  ASSERT_EQ(boxes.size(), 1u) << "the player is told why once the game is gone";
  EXPECT_EQ(boxes[0].text, GameNetHooks::SessionLostBeforeBeginText);
  EXPECT_EQ(Log().find("Game Started"), std::string::npos);
}

// The window is closed (or the player quits) while the mission's start waits on its script's box
// (its Initialize ends with one): the box ends, the start goes no further (no briefing, no mission
// begun, no box of the program's), the window stays for whatever the start's call still draws, and the
// program's loop ends.
class CloseDuringStart : public GameRoutes, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseDuringStart, EndsTheStartAndTheProgram) {
  const bool close = GetParam();
  std::vector<gui::DialogResourcePtr> screens = menutest::MenuScreens();
  screens.push_back(menutest::MessageBoxResource());
  WriteMenus(screens);
  Start();
  WriteMission();
  folder.Write("Media/Games/Bridge/Script.lua", "function Initialize() game.MessageBox('Hold the start') end\n");
  SteppedFrames frames(clock, 0.1f);
  frames.action = [&] {
    if (frames.count != 2) return;
    if (close) {
      source->Close();
    } else {
      platform::PostQuitMessage(0);
    }
  };
  Menu().StartGame();
  EXPECT_EQ(frames.count, 2) << "the box ended after the frame of the request";
  EXPECT_TRUE(gui::WindowManager::Instance().GetModalLoops().empty());
  EXPECT_FALSE(App().IsMissionRunning());
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  EXPECT_FALSE(Menu().GetGameWindow()->IsVisible());
  EXPECT_TRUE(platform::IsWindow(App().GetWindow()));
  EXPECT_NE(App().GetRenderer(), nullptr);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(App().Run(), 0);
  App().Exit();
  EXPECT_TRUE(boxes.empty());
  const std::string log = Log();
  EXPECT_NE(log.find("Message: Hold the start"), std::string::npos);
  EXPECT_NE(log.find("Game not started: the program is closing"), std::string::npos);
  EXPECT_EQ(log.find("Game Started"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(GameRoutes, CloseDuringStart, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "CloseRequest" : "Quit"; });

// A joiner whose session ended before its mission was loaded (its host quit while it loaded): the
// load's end finds the game over, which ends once the start is over, without a briefing, the menu back
// on its game page, a new game not offered (nobody would play it) and the player told why.
TEST_F(MainMenu, ASessionLostWhileTheMissionLoadsEndsTheGameOnceItsStartIsOver) {
  Start();
  WriteMission();
  network::NetGame& session = network::NetGame::Instance();
  session.SetNetworked(true);
  session.OnMessage(platform::net::MessageId::TerminateSession, nullptr);
  ASSERT_TRUE(session.IsSessionLost());
  EXPECT_TRUE(Menu().StartMission(L"Bridge"));
  EXPECT_TRUE(session.IsOver());
  EXPECT_EQ(Menu().GetGameWindow(), nullptr);
  EXPECT_TRUE(boxes.empty()) << "told before the game went";
  TickAfter(0.1f);
  EXPECT_FALSE(Game::Instance().HasName());
  EXPECT_FALSE(Game::Instance().IsWaiting());
  EXPECT_FALSE(App().IsMissionRunning());
  EXPECT_TRUE(Menu().IsShown());
  EXPECT_EQ(Menu().GetPage(), StartDialog::PageGame);
  EXPECT_FALSE(Menu().GetControl(1099)->IsEnabled());
  // No box of the GUI's: the program's own.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GameNetHooks::SessionLostBeforeBeginText);
  const std::string log = Log();
  EXPECT_NE(log.find("Network game ended: this machine is no longer in the session"), std::string::npos);
  EXPECT_NE(log.find("Game terminated"), std::string::npos);
  EXPECT_EQ(log.find("Game Started"), std::string::npos);
  session.SetNetworked(false);
}

// The session ends while a script's message box is up inside a tick: the game screen leaves at once,
// and the box with it; the tick runs out on the mission, which goes with the screen at the top of the
// next frame; then the player is told why in the GUI's box over the menu.
TEST_F(MainMenu, ASessionLostUnderAScriptsMessageBoxEndsTheBoxThenTheGame) {
  StartMissionWithScriptBox("log('the tick goes on')");
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  SteppedFrames frames(clock, 0.5f);
  std::vector<std::wstring> shown;
  bool endedAtOnce = false;
  bool keptUnderTheTick = false;
  frames.action = [&] {
    auto* box = dynamic_cast<gui::MessageBoxDialog*>(gui::WindowManager::Instance().GetActiveWindow());
    if (box == nullptr) return;
    const std::wstring text = box->GetLabel().GetCaption();
    if (shown.empty() || shown.back() != text) shown.push_back(text);
    if (text == L"Bridge taken" && frames.count == 2) {
      network::NetGame::Instance().GetHooks().EndSession();
      endedAtOnce = Menu().GetGameWindow() == nullptr && Menu().IsShown() && box->IsEnded();
      keptUnderTheTick = gui::WindowManager::Instance().HasEndedWindows() && Game::Instance().HasName();
    }
    if (text != L"Bridge taken") box->FindChild(gui::MessageBoxDialog::FirstButtonId)->NotifyParent(0);
  };
  for (int frame = 0; frame < 10 && frames.count == 0; ++frame) TickAfter(0.1f);
  EXPECT_TRUE(endedAtOnce);
  EXPECT_TRUE(keptUnderTheTick);
  // The box ended after its frame; the tick ran to its end on the mission, which is still here.
  EXPECT_EQ(frames.count, 2);
  EXPECT_NE(Log().find("the tick goes on"), std::string::npos);
  EXPECT_TRUE(Game::Instance().HasName());
  TickAfter(0.1f);
  const std::vector<std::wstring> expected = {L"Bridge taken", GameNetHooks::SessionLostBeforeBeginText};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(Menu().GetGameWindow(), nullptr);
  EXPECT_FALSE(Game::Instance().HasName());
  EXPECT_FALSE(gui::WindowManager::Instance().HasEndedWindows());
  EXPECT_TRUE(Menu().IsShown());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainMenu, TheLoadingCodesOutsideALoadDoNothing) {
  Start();
  for (std::int32_t code : {GameWindow::CommandGameLoaded, GameWindow::CommandPanelsCreated}) {
    Menu().SendMessage(MenuCommand(GameWindow::MenuControlId, code));
  }
  EXPECT_EQ(Menu().GetLoadingScreen(), nullptr);
  EXPECT_TRUE(Menu().IsShown());
}

TEST_F(MainMenu, ExitShowsTheFarewellForTenSecondsThenQuits) {
  Start();
  WriteMission();
  Menu().StartGame();
  SteppedFrames frames(clock, 1.0f);
  // The game goes first; the farewell comes at the top of the next frame.
  Click(1002);
  EXPECT_EQ(Menu().GetGameWindow(), nullptr);
  EXPECT_EQ(frames.count, 0);
  TickAfter(0.1f);
  EXPECT_GE(frames.count, 10);
  EXPECT_LE(frames.count, 12);
  EXPECT_EQ(Menu().GetGameWindow(), nullptr);
  EXPECT_FALSE(Game::Instance().HasName());
  EXPECT_FALSE(Menu().IsShown());
  EXPECT_TRUE(QuitPosted());
  EXPECT_NE(Log().find("Game terminated"), std::string::npos);
}

TEST_F(MainMenu, TheFarewellStaysAsLongAsTheTestingVariableSays) {
  ::setenv(GameApplication::FarewellVariable, "30", 1);
  Start();
  ::unsetenv(GameApplication::FarewellVariable);
  SteppedFrames frames(clock, 1.0f);
  Click(1002);
  EXPECT_GE(frames.count, 30);
  EXPECT_LE(frames.count, 32);
  EXPECT_TRUE(QuitPosted());
}

// "Game terminated" is written once for each game that ends, and never for one that did not run: a
// game ended before the exit screen (a replay's end, the result screen) was logged when it ended.
struct TerminationCase {
  const char* what;
  bool start;
  bool endFirst;
  int logged;
};

class GameTerminatedLog : public MainMenu, public ::testing::WithParamInterface<TerminationCase> {};

TEST_P(GameTerminatedLog, EachGameThatEndsIsLoggedOnceAndNoneThatDidNotRun) {
  const TerminationCase& c = GetParam();
  Start();
  WriteMission();
  if (c.start) Menu().StartGame();
  if (c.endFirst) Menu().SendMessage(MenuCommand(GameWindow::MenuControlId, GameWindow::CommandResultClosed));
  SteppedFrames frames(clock, 1.0f);
  Click(1002);
  TickAfter(0.1f);
  EXPECT_TRUE(QuitPosted());
  const std::string log = Log();
  int count = 0;
  for (std::size_t at = log.find("Game terminated"); at != std::string::npos; at = log.find("Game terminated", at + 1)) ++count;
  EXPECT_EQ(count, c.logged);
}

INSTANTIATE_TEST_SUITE_P(MainMenu, GameTerminatedLog,
                         ::testing::Values(TerminationCase{"no game", false, false, 0},
                                           TerminationCase{"a game ended by the exit", true, false, 1},
                                           TerminationCase{"a game that ended before the exit", true, true, 1}));

TEST_F(MainMenu, TheSettingsScreenRunsModallyAndItsProfileIsRemembered) {
  WriteProfileScreens();
  SaveProfileBert();
  Start();
  EXPECT_NE(folder.Read("VRK.ini").find("Name=Bert"), std::string::npos);
  App().GetProfile().Reset(L"Carl");
  SteppedFrames frames(clock, 0.1f);
  frames.action = [] {
    if (auto* settings = dynamic_cast<SettingsDialog*>(gui::WindowManager::Instance().GetActiveWindow())) settings->OnOK();
  };
  Click(1001);
  EXPECT_GE(frames.count, 1);
  EXPECT_NE(folder.Read("VRK.ini").find("Name=Carl"), std::string::npos);
}

TEST_F(MainMenu, ASettingsFileThatCannotBeWrittenCostsTheRememberedNameNotTheGame) {
  WriteProfileScreens();
  SaveProfileBert();
  const std::string ini = "[Replay]\nType=0\n[Game]\nLogFile=game.log\n";
  WriteIni(ini);
  std::filesystem::permissions(folder.Path() / "VRK.ini", std::filesystem::perms::owner_read);
  Init();
  DrainMessages();
  EXPECT_EQ(App().GetProfile().Name, L"Bert") << "the first profile is taken all the same";
  App().GetProfile().Reset(L"Carl");
  SteppedFrames frames(clock, 0.1f);
  frames.action = [] {
    if (auto* settings = dynamic_cast<SettingsDialog*>(gui::WindowManager::Instance().GetActiveWindow())) settings->OnOK();
  };
  Click(1001);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(folder.Read("VRK.ini"), ini);
  const std::string log = Log();
  const std::string named = (folder.Path() / "VRK.ini").string();
  for (const char* profileName : {"Bert", "Carl"}) {
    EXPECT_NE(log.find(std::string("Settings: the profile name ") + profileName + " not remembered in " + named +
                       " (Permission denied)"),
              std::string::npos)
        << log;
  }
  std::filesystem::permissions(folder.Path() / "VRK.ini", std::filesystem::perms::owner_all);
}

TEST_F(MainMenu, WithNoProfileFolderTheFirstProfileIsAskedFor) {
  // Only files in the profiles folder. Start-up finds no new-profile screen and makes no profile.
  folder.Write("Players/readme.txt", "no profiles here");
  Start();
  ASSERT_TRUE(App().GetProfile().Name.empty());
  WriteProfileScreens();
  gui::ResourceManager::Instance().Initialize(
      L"IDmap.xml", poly::PolyContext(poly::PolyContext_Impl_CRT::Create(folder.Root() + L"Media/GUI/mainMenu/")));
  SteppedFrames frames(clock, 0.1f);
  frames.action = [] {
    auto* screen = dynamic_cast<NewProfileDialog*>(gui::WindowManager::Instance().GetActiveWindow());
    if (screen == nullptr) return;
    // Neither cancel nor an empty name ends it.
    screen->OnCancel();
    screen->OnOK();
    if (screen->GetResult() != 0) return;
    screen->GetNameBox().SetText(L"Dana", false);
    screen->OnOK();
  };
  Menu().SelectFirstProfile();
  EXPECT_GE(frames.count, 1);
  EXPECT_EQ(App().GetProfile().Name, L"Dana");
  EXPECT_NE(folder.Read("VRK.ini").find("Name=Dana"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() / "Players/Dana/settings.gpr"));
}

// A bounded run has nobody to type a name: it goes on without a profile instead of waiting for ever.
TEST_F(MainMenu, ABoundedRunAsksForNoProfile) {
  folder.Write("Players/readme.txt", "no profiles here");
  Start();
  WriteProfileScreens();
  gui::ResourceManager::Instance().Initialize(
      L"IDmap.xml", poly::PolyContext(poly::PolyContext_Impl_CRT::Create(folder.Root() + L"Media/GUI/mainMenu/")));
  ::setenv(TickLimit::Variable, "5", 1);
  App().GetTickLimit().ReadEnvironment();
  ::unsetenv(TickLimit::Variable);
  SteppedFrames frames(clock, 0.1f);
  Menu().SelectFirstProfile();
  App().GetTickLimit().Reset();
  EXPECT_EQ(frames.count, 0);
  EXPECT_TRUE(App().GetProfile().Name.empty());
}

TEST_F(MainMenu, WithoutTheNewProfileScreenNoNamelessProfileIsSaved) {
  folder.Write("Players/readme.txt", "no profiles here");
  Start();
  Menu().SelectFirstProfile();
  EXPECT_TRUE(App().GetProfile().Name.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Players/settings.gpr"));
  EXPECT_EQ(folder.Read("VRK.ini").find("[PlayerProfile]"), std::string::npos);
}

TEST_F(MainMenu, TheMouseLeavingTheWindowReachesTheGameScreen) {
  Start();
  WriteMission();
  Menu().StartGame();
  ASSERT_NE(Menu().GetGameWindow(), nullptr);
  Menu().SetMouseInWindow(false);
  EXPECT_FALSE(Menu().IsMouseInWindow());
  EXPECT_EQ(Menu().GetGameWindow()->GetCursorOwner(), nullptr);
  Menu().SetGameReplayMode();
  EXPECT_TRUE(Menu().IsGameReplayMode());
}

// A close request from the window manager, or a quit, while a modal screen runs: the screen's loop ends
// within a few frames and the quit stays queued for the main loop, which ends the program.
TEST_F(MainMenu, ACloseRequestOrAQuitEndsEveryModalScreen) {
  struct Screen {
    const char* name;
    std::function<void()> run;
  };
  const Screen screens[] = {
      {"settings", [this] { Click(1001); }},
      {"farewell", [this] { Click(1002); }},
      {"message box", [] { gui::MessageBoxDialog::Show(nullptr, L"Sure?", gui::MessageBoxDialog::ButtonOk); }},
      {"new profile",
       [this] {
         std::filesystem::remove_all(folder.Path() / "Players/Bert");
         Menu().SelectFirstProfile();
       }},
  };
  for (const bool close : {true, false}) {
    for (const Screen& screen : screens) {
      SCOPED_TRACE(std::string(screen.name) + (close ? ", close request" : ", quit"));
      std::vector<gui::DialogResourcePtr> resources = menutest::MenuScreens(true);
      resources.push_back(menutest::MessageBoxResource());
      WriteMenus(resources);
      SaveProfileBert();
      Start();
      SteppedFrames frames(clock, 0.1f);
      bool stuck = false;
      frames.action = [&] {
        if (frames.count == 2) {
          if (close) {
            source->Close();
          } else {
            platform::PostQuitMessage(0);
          }
        }
        // A loop that does not end is ended here, so that the test fails rather than hangs.
        if (frames.count > 50 && !stuck) {
          stuck = true;
          if (auto* dialog = dynamic_cast<gui::Dialog*>(gui::WindowManager::Instance().GetActiveWindow())) {
            dialog->SetResult(gui::ResultCancel);
          }
        }
      };
      screen.run();
      EXPECT_FALSE(stuck) << "the screen's loop ran on after the request";
      EXPECT_GE(frames.count, 2) << "the screen ran";
      EXPECT_LE(frames.count, 4);
      EXPECT_NE(App().GetWindow(), nullptr) << "the window goes with the program, not under the screen";
      EXPECT_TRUE(QuitPosted()) << "the main loop sees the quit";
      App().Reset();
    }
  }
}

// ---- The loading screen on its own

class LoadingScreen : public ApplicationTest {
 protected:
  LoadingScreen() {
    Init();
    screen.Create(gui::WindowStyle::Overlapped | gui::WindowStyle::Visible, gui::Rect{0, 0, 1024, 768}, nullptr, 0);
  }
  ~LoadingScreen() override { screen.Destroy(); }

  ProgressBarMorph screen;
};

TEST_F(LoadingScreen, TheFractionPicksThePicturesTheirBlendAndTheFill) {
  struct Case {
    double min, max, position;
    float fraction;
    int from, to;
    float coefficient;
    std::int32_t fill;
  };
  const Case cases[] = {
      {0.0, 100.0, 100.0, 100.0f / 110.0f, 5, 5, 0.0f, 152},  // the loader's end leaves the bar short
      {0.0, 100.0 / 1.1, 16.0, 0.16f, 0, 1, 0.7f, 26},         // picture 0 blended 70 % towards 1
      {0.0, 100.0 / 1.1, 12.5, 0.125f, 0, 1, 0.0f, 21},        // the end of a picture's hold: no blend yet
      {0.0, 100.0 / 1.1, 30.0, 0.30f, 1, 2, 0.0f, 50},         // the second picture alone
      {0.0, 100.0 / 1.1, 0.0, 0.0f, 0, 1, 0.0f, 0},
      {0.0, 0.0, 50.0, 0.0f, 0, 1, 0.0f, 0},                   // an empty range shows the start
      {10.0, 5.0, 7.0, 0.0f, 0, 1, 0.0f, 0},                   // so does a reversed one
      {0.0, 100.0, 500.0, 1.0f, 5, 5, 0.0f, 168},              // past the end: the end
      {0.0, 100.0, -50.0, 0.0f, 0, 1, 0.0f, 0},                // before the start: the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    screen.SetRange(c.min, c.max);
    EXPECT_TRUE(screen.SetPos(c.position));
    EXPECT_NEAR(screen.GetFraction(), c.fraction, 1e-4f);
    EXPECT_EQ(screen.GetFromPicture(), c.from);
    EXPECT_EQ(screen.GetToPicture(), c.to);
    EXPECT_NEAR(screen.GetCoefficient(), c.coefficient, 1e-3f);
    EXPECT_EQ(ProgressBarMorph::FillWidth(screen.GetFraction()), c.fill);
  }
}

TEST_F(LoadingScreen, EveryPositionPresentsAWholeFrame) {
  screen.SetRange(0.0, 10.0);
  EXPECT_EQ(screen.GetMaximum(), 11.0f);
  EXPECT_EQ(screen.GetValue(), 0.0f);
  RecordingRenderer::Log().clear();
  for (int i = 1; i <= 3; ++i) screen.SetPos(i);
  const std::vector<std::wstring> frames = Frames();
  ASSERT_EQ(frames.size(), 3u);
  // Cleared to opaque black, depth 1, stencil 0.
  for (const std::wstring& frame : frames) {
    EXPECT_EQ(frame.rfind(L"Clear 7 4278190080 1 0 | BeginScene", 0), 0u) << frame;
  }
  // Through the holder, as the loaders report.
  {
    common::ScopedProgress installed(screen);
    common::ProgressHolder::Instance().SetText(L"Loading objects");
    common::ProgressHolder::Instance().SetPos(4.0);
  }
  EXPECT_EQ(Frames().size(), 4u);
  EXPECT_EQ(screen.GetText(), L"Loading objects");
  screen.Refresh();
  EXPECT_EQ(screen.GetValue(), 0.0f);
}

TEST_F(LoadingScreen, TheBackgroundQuadCoversTheWindowWithTheCrossFade) {
  const geometry::Mesh& quad = screen.GetQuad();
  ASSERT_EQ(quad.vertices.Count(), 4);
  ASSERT_EQ(quad.indices.Count(), 6);
  EXPECT_EQ(quad.vertices.Fvf(), 258u);
  const math::vec3 corner = quad.vertices.Element<math::vec3>(2, geometry::SlotPosition);
  EXPECT_EQ(corner.x, 1024.0f);
  EXPECT_EQ(corner.y, 768.0f);
  EXPECT_EQ(corner.z, 0.5f);
  EXPECT_EQ(quad.vertices.Element<math::vec2>(2, geometry::SlotTexCoord0).x, 1.0f);
  EXPECT_EQ(quad.indices.indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));
  ASSERT_NE(screen.GetMorph(), nullptr);
  EXPECT_EQ(screen.GetMorph()->GetEffect()->GetResourceName(), L"TextureMorph2D");
}

// ---- The small modal screens

class ModalScreens : public ApplicationTest {
 protected:
  ModalScreens() {
    Init();
    App().GetClock().Start();
  }
};

TEST_F(ModalScreens, TheFarewellClosesByItselfOrByItsButton) {
  {
    SteppedFrames frames(clock, 1.0f);
    StrangerDialog screen;
    EXPECT_EQ(screen.DoModal(), gui::ResultOk);
    EXPECT_GE(frames.count, 10);
  }
  SteppedFrames frames(clock, 0.1f);
  StrangerDialog screen;
  frames.action = [&screen] { screen.SendMessage(MenuCommand(StrangerDialog::CloseButtonId)); };
  EXPECT_EQ(screen.DoModal(), gui::ResultOk);
  EXPECT_EQ(frames.count, 1);
}

TEST_F(ModalScreens, TheMissionResultShowsTheButtonOfItsOutcome) {
  struct Case {
    MissionResultDialog::Outcome outcome;
    std::int32_t shown, hidden;
  };
  for (const Case& c : {Case{MissionResultDialog::Win, 1029, 1030}, Case{MissionResultDialog::Defeat, 1030, 1029}}) {
    SteppedFrames frames(clock, 0.1f);
    MissionResultDialog screen(c.outcome, nullptr);
    bool checked = false;
    frames.action = [&] {
      if (!checked) {
        EXPECT_TRUE(screen.FindChild(c.shown)->IsVisible());
        EXPECT_FALSE(screen.FindChild(c.hidden)->IsVisible());
        checked = true;
      }
      screen.SendMessage(MenuCommand(c.shown));
    };
    EXPECT_EQ(screen.DoModal(), gui::ResultOk);
    EXPECT_TRUE(checked);
    EXPECT_EQ(frames.count, 1);
  }
}

}  // namespace
}  // namespace menu_test
