#include "Game/Screens/StartDialog.h"

#include <exception>
#include <vector>

#include "Engine/sound/SoundManager.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Progress.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContext.h"
#include "Game/Base/ErrorMessage.h"
#include "Game/Base/GameProfile.h"
#include "Game/Base/Shell.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Screens/NewProfileDialog.h"
#include "Game/Screens/ProgressBarMorph.h"
#include "Game/Screens/SettingsDialog.h"
#include "Game/Screens/StrangerDialog.h"
#include "Game/Session/Game.h"
#include "Gui/WindowManager.h"
#include "Network/NetGame.h"
#include "Particles/ParticleSystemPool.h"

namespace {

constexpr std::int32_t ButtonClicked = gui::ButtonNotify::Clicked;

// The buttons that lead to no screen yet stay disabled for good.
constexpr std::int32_t DisabledIds[] = {1096, 1097, 1100, 1101, 1104};

}  // namespace

GUI_BEGIN_MESSAGE_MAP(StartDialog, gui::Dialog)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1099, StartDialog, OnStartButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1100, StartDialog, OnNothing)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1101, StartDialog, OnNothing)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1104, StartDialog, OnNothing)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1102, StartDialog, OnPageButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1103, StartDialog, OnStartButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1105, StartDialog, OnPageButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1000, StartDialog, OnPageButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1096, StartDialog, OnPageButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1001, StartDialog, OnSettingsButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1002, StartDialog, OnExitButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1003, StartDialog, OnResumeButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ButtonClicked, 1109, StartDialog, OnPageButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, GameWindow::CommandMenu, GameWindow::MenuControlId, StartDialog, OnGameMenuCode)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, GameWindow::CommandResultClosed, GameWindow::MenuControlId, StartDialog,
                    OnGameEndedCode)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, GameWindow::CommandGameLoaded, GameWindow::MenuControlId, StartDialog,
                    OnLoadingAlmostDoneCode)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, GameWindow::CommandPanelsCreated, GameWindow::MenuControlId, StartDialog,
                    OnLoadingDoneCode)
GUI_END_MESSAGE_MAP()

StartDialog::StartDialog(Shell& shell) : gui::Dialog(ResourceId, nullptr), shell_(shell) {}

StartDialog::~StartDialog() {
  DropLoadingScreen();
  gameWindow_.reset();
  // The embedded controls must leave the window tree before their objects go.
  if (GetHandle() != 0) Destroy();
}

gui::Window* StartDialog::GetControl(std::int32_t id) {
  for (int i = 0; i < 6; ++i) {
    if (MainButtonIds[i] == id) return &mainButtons_[i];
  }
  if (id >= FirstPageButtonId && id < FirstPageButtonId + PageButtonCount) return &pageButtons_[id - FirstPageButtonId];
  if (id == MainPictureId) return &mainPicture_;
  if (id == PagePictureId) return &pagePicture_;
  return nullptr;
}

void StartDialog::AttachControls() {
  for (int i = 0; i < 6; ++i) AttachControl(MainButtonIds[i], &mainButtons_[i]);
  for (int i = 0; i < PageButtonCount; ++i) AttachControl(FirstPageButtonId + i, &pageButtons_[i]);
  AttachControl(MainPictureId, &mainPicture_);
  AttachControl(PagePictureId, &pagePicture_);
}

void StartDialog::OnInitDialog() {
  gui::Dialog::OnInitDialog();
  TakeCaptionColours();
  for (std::int32_t id : DisabledIds) GetControl(id)->Enable(false);
  SetPage(PageMain);
  GetControl(1099)->Enable(true);
}

void StartDialog::OnShow(bool visible) {
  gui::Dialog::OnShow(visible);
  if (!visible) return;
  // Menu music is optional data: without the file the menu stays quiet and says so in the log, rather
  // than showing a box every time it appears.
  if (!sound::SoundManager::Instance().IsInitialized()) return;
  if (!poly::PolyContext().Confined()->IsFile(poly::PolyPath(std::wstring(L"Sounds/") + MenuMusic))) {
    debug::LogFormat(common::format(L"Menu music %s not found") % MenuMusic);
    return;
  }
  try {
    sound::SoundManager::Instance().PlayMusic(0, MenuMusic);
  } catch (const std::exception& error) {
    debug::LogFormat(common::format(L"Menu music not played (%s)") % ErrorMessage(error));
  }
}

void StartDialog::ShowMenu(bool show) {
  if (IsCreated()) SetVisible(show);
}

void StartDialog::SetPage(int page) {
  page_ = page;
  // A game that ended is no longer loaded for the menu, though its mission goes only with its screen.
  const bool missionLoaded = gameWindow_ != nullptr && Game::Instance().HasName();
  for (std::int32_t id : {1000, 1096, 1001, 1097, 1002, MainPictureId}) GetControl(id)->SetVisible(page == PageMain);
  GetControl(1003)->SetVisible(page == PageGame && missionLoaded);
  gui::Window* start = GetControl(1099);
  start->SetVisible(page == PageGame);
  // A replayed mission cannot be left for another one: the recording goes on with the one it has. A
  // machine that is out of its network game's session can begin no other: nobody would play with it.
  const network::NetGame& session = network::NetGame::Instance();
  const bool outOfSession = session.IsNetworked() && (session.IsSessionLost() || session.IsOver());
  start->Enable(!(page == PageGame && missionLoaded && shell_.GetAppState() != Shell::StateNormal) && !outOfSession);
  for (std::int32_t id : {1100, 1101, 1102}) GetControl(id)->SetVisible(page == PageGame);
  for (std::int32_t id : {1103, 1104, 1105}) GetControl(id)->SetVisible(page == PageMore);
  for (std::int32_t id : {1106, 1107, 1108, 1109}) GetControl(id)->SetVisible(page == PageOptions);
  GetControl(PagePictureId)->SetVisible(page == PageGame || page == PageOptions || page == PageMore);
}

void StartDialog::OnPageButton(const gui::Message& message) {
  switch (message.controlId) {
    case 1000:
    case 1105: SetPage(PageGame); break;
    case 1096: SetPage(PageOptions); break;
    default: SetPage(PageMain); break;
  }
}

void StartDialog::FitToClient() {
  const gui::Rect& client = shell_.GetClientRect();
  const gui::Rect& own = GetRect();
  if (IsCreated()) {
    SetWindowPos(0, client.left + (client.Width() - own.Width()) / 2, client.top + (client.Height() - own.Height()) / 2,
                 0, 0, gui::WindowPos::KeepSize);
  }
  if (gameWindow_) gameWindow_->SetWindowPos(0, 0, 0, client.Width(), client.Height(), 0);
}

void StartDialog::SetMouseInWindow(bool inside) {
  mouseInWindow_ = inside;
  if (!gameWindow_) return;
  gameWindow_->SetMouseInWindow(inside);
  if (!inside) gameWindow_->ResetScrollState();
}

void StartDialog::SetGameReplayMode() {
  replayMode_ = true;
  if (gameWindow_) gameWindow_->SetInputReplay(true);
}

void StartDialog::TickGame() {
  if (managers::TimeManager::Instance().Clock().GetState() == common::Timer::Paused) return;
  // A game that ended ticks no more, though its mission stays loaded until its screen goes.
  if (!gameWindow_ || !Game::Instance().HasName()) return;
  Game::Instance().Update();
  partsys::ParticleSystemPool::Instance().UpdateAll();
  // A tick may have ended the game (the replay ran out, the session was lost).
  if (!gameWindow_) return;
  gameWindow_->RefreshGroups();
  gameWindow_->PruneSelection();
  if (network::NetGame::Instance().IsPlayback()) gameWindow_->SyncMousePosition();
  gameWindow_->ShowFoundResult();
}

void StartDialog::AfterTick(int tick) {
  if (gameWindow_) gameWindow_->AfterTick(tick);
}

void StartDialog::RememberProfile() {
  if (shell_.GetProfile().Name.empty()) return;
  common::IniFile ini(shell_.GetIniFileName());
  ini.section = L"PlayerProfile";
  // A settings file the player cannot write (read-only, on a full disk) costs the remembered name,
  // never the game.
  try {
    ini.set(L"Name", shell_.GetProfile().Name);
  } catch (const common::IniFile::write_error& error) {
    debug::LogFormat(common::format(L"Settings: the profile name %s not remembered in %s (%s)") %
                     shell_.GetProfile().Name % error.File() % error.Cause());
  }
}

void StartDialog::SelectFirstProfile() {
  std::vector<std::wstring> folders;
  for (const auto& entry : poly::PolyContext().GetSubContext(GameProfile::FolderName)) {
    if (entry.isDirectory) folders.push_back(entry.name);
  }
  for (const std::wstring& name : folders) {
    if (!GameProfile::IsValidName(name)) {
      debug::LogFormat(common::format(L"Profile folder skipped, not a profile name: %s") % name);
      continue;
    }
    try {
      shell_.GetProfile().Load(name);
    } catch (const std::exception& error) {
      debug::LogFormat(common::format(L"Profile skipped: %s (%s)") % GameProfile::FilePath(name) % ErrorMessage(error));
      continue;
    }
    RememberProfile();
    return;
  }
  // Nobody answers a name prompt in a replay or a bounded run that steps its clocks: it would wait for
  // ever.
  if (shell_.IsUnattended()) {
    debug::LogLine(L"No player profile: the run goes on without one");
    return;
  }
  firstProfile_ = std::make_unique<NewProfileDialog>(false, this);
  const std::uint32_t result = firstProfile_->DoModal();
  const std::wstring name = firstProfile_->GetName();
  firstProfile_.reset();
  // Without a name there is no folder to save into: the defaults stay, unsaved, until a profile is made.
  if (result != gui::ResultOk || !GameProfile::IsValidName(name)) {
    debug::LogLine(L"No player profile made");
    return;
  }
  shell_.GetProfile().Reset(name);
  try {
    shell_.GetProfile().Save();
  } catch (const std::exception& error) {
    debug::LogFormat(common::format(L"Profile not saved: %s (%s)") % GameProfile::FilePath(name) % ErrorMessage(error));
  }
  RememberProfile();
}

void StartDialog::UpdateGame() {
  if (gameWindow_) gameWindow_->UpdateGame();
}

bool StartDialog::GameGoing() const { return gameWindow_ != nullptr || gui::WindowManager::Instance().HasEndedWindows(); }

void StartDialog::StartGame() {
  common::IniFile ini(shell_.GetIniFileName());
  ini.section = L"Game";
  std::wstring name;
  ini.get(L"Name", name, std::wstring());
  StartMission(name);
}

bool StartDialog::StartMission(const std::wstring& name) {
  // A game still here, or not yet gone, goes first: the new one loads once the old one is unloaded.
  if (GameGoing()) {
    EndGame();
    gui::WindowManager::Instance().CallAtSafePoint([this, name] { StartMission(name); });
    return false;
  }
  return LaunchMission(name);
}

bool StartDialog::LaunchMission(const std::wstring& name) {
  const gui::Rect client = shell_.GetClientRect();
  gameWindow_ = std::make_unique<GameWindow>(
      shell_, this, gui::CreateParams{gui::WindowStyle::Overlapped, client, nullptr, GameWindow::MenuControlId});
  GameWindow* const window = gameWindow_.get();
  if (replayMode_) window->SetInputReplay(true);
  loading_ = std::make_unique<ProgressBarMorph>();
  loading_->Create(gui::WindowStyle::Overlapped | gui::WindowStyle::Visible, client, nullptr, 0);
  common::ProgressHolder::Instance().SetProgress(loading_.get());
  ShowMenu(false);
  bool loaded = false;
  // Whatever a load fails with, the player hears of it and gets the menu back.
  try {
    loaded = window->Init(name);
  } catch (const std::exception& error) {
    Game::Instance().ReportLoadError(ErrorMessage(error));
  } catch (...) {
    Game::Instance().ReportLoadError(L"Unknown error while loading the mission");
  }
  DropLoadingScreen();
  // Whatever ended the game while it loaded (its session lost under the script's box) ended its
  // start too; the program's close ends it here.
  const auto goneOn = [&] {
    if (gameWindow_.get() == window && !gui::WindowManager::IsClosing()) return false;
    if (gameWindow_.get() == window) {
      debug::LogLine(L"Game not started: the program is closing");
    } else {
      ShowMenu(true);
      SetPage(PageGame);
    }
    return true;
  };
  if (!loaded) {
    // Nothing to start: back to the main menu. The screen made here has no call left on the stack (its
    // load returned), so it goes now, and no new game waits for it.
    if (gameWindow_.get() == window) gameWindow_.reset();
    Game::Instance().Clear();
    debug::LogLine(L"Game not started");
    ShowMenu(true);
    return false;
  }
  if (goneOn()) return true;
  // In a network game the seat is taken now: a player may read the briefing longer than the host keeps
  // a seat for a mission that does not show. A session already lost ends the game here.
  shell_.OfferFirstPacket();
  if (goneOn()) return true;
  // The briefing runs on a held game clock: the mission's time starts when it closes.
  common::Timer& clock = managers::TimeManager::Instance().Clock();
  clock.Pause(true);
  window->RunBriefing();
  clock.Pause(false);
  // The game ended while its briefing was up (its session was lost), or the program is closing (the
  // window was closed with the briefing up): the mission never started.
  if (goneOn()) return true;
  shell_.BeginMission();
  window->SetVisible(true);
  debug::LogLine(L"Game Started");
  return true;
}

void StartDialog::DropLoadingScreen() {
  if (!loading_) return;
  common::ProgressHolder& progress = common::ProgressHolder::Instance();
  if (progress.GetProgress() == loading_.get()) progress.SetProgress(nullptr);
  loading_->Destroy();
  loading_.reset();
}

void StartDialog::ResumeGame() {
  if (gameWindow_) gameWindow_->SetVisible(true);
  ShowMenu(false);
  managers::TimeManager::Instance().Clock().Pause(false);
}

void StartDialog::OnGameMenu() {
  managers::TimeManager::Instance().Clock().Pause(true);
  if (gameWindow_) gameWindow_->SetVisible(false);
  ShowMenu(true);
  SetPage(PageGame);
}

void StartDialog::OnGameEnded() { EndGame(); }

void StartDialog::EndGame(const std::wstring& why) {
  if (gameWindow_) {
    debug::LogLine(L"Game terminated");
    gui::WindowManager::Instance().EndWindow(std::move(gameWindow_));
  }
  managers::TimeManager::Instance().Clock().Stop();
  // A start under way brings the menu back itself once its loading screen is down.
  if (!loading_) {
    ShowMenu(true);
    SetPage(PageGame);
  }
  // Told over the menu once the game is off it.
  if (!why.empty()) gui::WindowManager::Instance().CallAtSafePoint([this, why] { shell_.TellPlayer(why, this); });
}

void StartDialog::SetLoadingPosition(double share) {
  if (!loading_) return;
  loading_->SetPos(static_cast<double>(loading_->GetMaximum()) * share);
}

void StartDialog::OnLoadingAlmostDone() { SetLoadingPosition(0.95); }

void StartDialog::OnLoadingDone() { SetLoadingPosition(1.0); }

void StartDialog::OnSettings() {
  settings_ = std::make_unique<SettingsDialog>(shell_, this);
  settings_->DoModal();
  RememberProfile();
  settings_.reset();
}

void StartDialog::OnExit() {
  // The game goes first.
  if (GameGoing()) {
    EndGame();
    gui::WindowManager::Instance().CallAtSafePoint([this] { OnExit(); });
    return;
  }
  const float lifetime = shell_.GetFarewellSeconds();
  exitScreen_ = std::make_unique<StrangerDialog>(this, lifetime > 0.0f ? lifetime : StrangerDialog::Lifetime);
  ShowMenu(false);
  exitScreen_->DoModal();
  exitScreen_.reset();
  shell_.ClearWindow();
  shell_.Quit();
}
