#include "Game/Hud/GameWindow.h"

#include <cmath>

#include "Engine/render/Renderer.h"
#include "Engine/render/SystemCursors.h"
#include "Engine/render/Texture.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Localization.h"
#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"
#include "Game/Base/Shell.h"
#include "Game/Hud/MissionResultDialog.h"
#include "Game/Session/Game.h"
#include "Game/Session/LabelRender.h"
#include "Game/Session/LocalOrders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapLighting.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "Gui/Message.h"
#include "Gui/Resource.h"
#include "Gui/ResourceManager.h"
#include "Network/NetPacket.h"
#include "Particles/ParticleSystemPool.h"
#include "Scripts/EventTable.h"

namespace {

// One ring of frame times for the program, as the frame clock is one.
std::array<float, GameWindow::FrameTimeCount> frameTimes{};
int frameTimeIndex = 0;

// A mission is loaded while its map is.
bool MissionLoaded() { return map::GameMap::Instance().IsLoaded(); }

// The side whose outcome a script's "Win" or "Defeat" tells: the player its value names (by name or
// id), or none (an event with no player in it, as the check's own): then it is this machine's.
objects::PlayerPtr NamedSide(const scripts::EventPtr& event) {
  if (!event) return nullptr;
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  objects::PlayerPtr side;
  if (const std::wstring* name = event->Value.Get<std::wstring>()) side = manager.FindPlayerByName(*name);
  if (const double* id = event->Value.Get<double>()) {
    if (*id >= 1.0 && *id <= 2147483647.0) side = manager.FindPlayerById(static_cast<std::int32_t>(*id));
  }
  return side == manager.GetNullPlayer() ? nullptr : side;
}

// What this machine's player sees of an outcome: its own, or its allies', as it is; the outcome of a
// side it is not allied with, turned round. Every machine of a network game runs the same scripts, so
// an outcome that names its side shows each player its own result.
std::int32_t OutcomeFor(const objects::PlayerPtr& current, const scripts::EventPtr& event, std::int32_t outcome) {
  const objects::PlayerPtr side = NamedSide(event);
  if (!side || !current || side == current || objects::AreAllies(*side, *current)) return outcome;
  return outcome == MissionResultDialog::Win ? MissionResultDialog::Defeat : MissionResultDialog::Win;
}

}  // namespace

void GameWindow::ResetFrameTimes() {
  frameTimes.fill(0.0f);
  frameTimeIndex = 0;
}

gui::CreateParams GameWindow::ViewportParams(gui::Window* owner) {
  gui::CreateParams params;
  params.style = gui::WindowStyle::Visible;
  params.parent = owner;
  if (render::Renderer* renderer = render::GetRenderer()) {
    const render::Viewport viewport = renderer->GetViewport();
    params.rect = gui::Rect{0, 0, viewport.Width, viewport.Height};
  }
  return params;
}

GUI_BEGIN_MESSAGE_MAP(GameWindow, gui::Window)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, EndReplayCommand, GameWindow::MenuControlId, GameWindow, OnReplayEnded)
  GUI_MESSAGE_ENTRY(gui::MsgLButtonUp, 0, 0, GameWindow, OnLButtonUp)
GUI_END_MESSAGE_MAP()

GameWindow::GameWindow(Shell& shell, gui::Window* owner) : GameWindow(shell, owner, ViewportParams(owner)) {}

GameWindow::GameWindow(Shell& shell, gui::Window* owner, const gui::CreateParams& params)
    : shell_(shell), owner_(owner), orderCircles_(std::make_unique<OrderCircles>()) {
  Create(params);
  // A top-level window's dialogs go back to the menu that owns it when they close.
  if (params.parent == nullptr && owner != nullptr) SetOwner(owner);
  pausedText_ = common::Localization::Instance().GetText(PausedTextId);
  // The last screen's scroll went with its game: left standing, it would take the pointer resting on
  // that edge for a scroll already running, and this game's view would never start to move.
  ResetEdgeScroll();
  // Camera records arrive through the game's executor; they move this screen's camera.
  Game::Instance().GetNetCommandExecutor().CameraOrders = [this](const NetCommand& command) {
    ExecuteCameraCommand(command);
  };
}

GameWindow::~GameWindow() {
  Game& game = Game::Instance();
  game.GetNetCommandExecutor().CameraOrders = nullptr;
  if (paused_) {
    managers::TimeManager::Instance().Clock().Pause(false);
    sound::SoundManager::Instance().Resume();
  }
  shell_.EndMission();
  selectionFrame_.Reset();
  managers::LabelRender::Instance().Clear();
  gui::WindowManager& windows = gui::WindowManager::Instance();
  if (windows.GetMouseMoveHandler() == &edgeScrollHandler_) windows.SetMouseMoveHandler(nullptr);
  Destroy();
  game.Clear();
  DestroyPanels();
}

void GameWindow::OnReplayEnded(const gui::Message&) {
  // The owner ends this screen on the command, as when the result screen closes.
  SendOwnerCommand(CommandResultClosed);
}

void GameWindow::SendOwnerCommand(std::int32_t code) {
  if (owner_ == nullptr) return;
  gui::Message message;
  message.id = gui::MsgCommand;
  message.code = code;
  message.controlId = GetControlId();
  owner_->SendMessage(message);
}

bool GameWindow::Init() {
  common::IniFile ini(shell_.GetIniFileName());
  ini.section = L"Game";
  std::wstring name;
  ini.get(L"Name", name, std::wstring());
  return Init(name);
}

bool GameWindow::Init(const std::wstring& name) {
  managers::TimeManager& time = managers::TimeManager::Instance();
  time.Clock().Restart();
  time.Clock().Stop();
  time.SetTick(0);
  Game& game = Game::Instance();
  if (!game.LoadSavedGame(name)) return false;
  map::GameMap::Instance().LoadGridMap();
  SendOwnerCommand(CommandGameLoaded);

  if (render::Renderer* renderer = render::GetRenderer()) game.GetCamera().SetViewport(renderer->GetViewport());
  game.SetCameraMoved();
  game.UpdateView(true);
  game.ApplyCameraChange();
  game.RefreshCamera(false);
  game.UpdateCameraTarget();
  map::UseLightCamera(&game.GetMainLight());
  game.StartMission();
  // The icons come with the GUI's resources, from their folder once it is set.
  const poly::PolyContext& guiFolder = gui::ResourceManager::Instance().GetFolder();
  unitIcons_ = guiFolder.GetPointer() ? render::TexturePtr(new render::Texture(L"soldier_icons.dds", guiFolder.Confined()))
                                      : gui::LoadResourceTexture(L"soldier_icons.dds");
  for (UnitGroup& group : groups_) group = UnitGroup();
  cameraDragMode_ = DragNone;
  cursorOwner_ = nullptr;

  CreatePanels();
  SendOwnerCommand(CommandPanelsCreated);
  orderMode_ = ModeNone;
  lastRunTick_ = 0;
  // The cursor a former mission or screen left is replaced by this one's.
  SetCursorOwner(nullptr, -1);
  UpdateLayout();
  return true;
}

void GameWindow::UpdateGame() {
  Game& game = Game::Instance();
  if (!MissionLoaded()) return;
  if (ShowFoundResult()) return;
  // What the mission's start set aside (its "Initialize" may open with a movie); a tick's own are
  // taken after the tick.
  CheckMovieEvents();
  const int tickNow = static_cast<int>(static_cast<float>(TicksPerSecond) * game.GetClock().GameSeconds());
  const float frameTime = game.GetClock().DeltaSeconds();
  map::GameMap& map = map::GameMap::Instance();
  if (IsStrategicMapVisible()) {
    // The map stands in for the 3D view, which is left as it was; the war fog still follows the
    // sight of the units.
    lastRunTick_ = tickNow;
    map.BuildPendingDecals(frameTime, true);
    map::UpdateFogTexture(map);
    RefreshStrategicMap();
    return;
  }
  if (!inputReplay_) {
    if (lastRunTick_ < tickNow) {
      game.GetTickDriver().RunPendingEvents();
      lastRunTick_ = tickNow;
    }
    frameTimes[static_cast<std::size_t>(frameTimeIndex)] = frameTime;
    frameTimeIndex = (frameTimeIndex + 1) % FrameTimeCount;
  }
  // An input replay moves the camera by its recorded keys: the camera's own motion waits.
  game.UpdateCameraFrame(GetAverageFrameTime(), !inputReplay_);
  UpdateCursorPoint();
  // The drawn objects move between ticks: their render transforms follow the game time.
  if (map::ViewCache* view = game.GetMapView()) map.UpdateAnimations(*view);
  map::UpdateFogTexture(map);
  orderCircles_->Expire(game.GetClock().GameSeconds());
  ShowHoverInfo();
  UpdateIconPanel();
}

float GameWindow::GetAverageFrameTime() const {
  float sum = 0.0f;
  for (float seconds : frameTimes) sum += seconds;
  return sum * (1.0f / static_cast<float>(FrameTimeCount));
}

void GameWindow::AfterTick(int tick) {
  if (!MissionLoaded()) return;
  // A tick's signals are taken before the next tick's come: a movie that ends and another that starts
  // within one late frame leave the input locked, as they do a frame a tick.
  CheckMovieEvents();
  // Judged on the state of the tick itself: the ticks the frame runs after it neither hide an end that
  // was there nor bring one early.
  if (!missionEndCheck_ || foundOutcome_ >= 0 || tick <= MissionEndInterval || tick % MissionEndInterval != 0) return;
  const std::int32_t outcome = JudgeMissionEnd();
  if (outcome < 0) return;
  foundOutcome_ = outcome;
  resultTick_ = tick;
}

bool GameWindow::ShowFoundResult() {
  if (foundOutcome_ < 0 || !missionEndCheck_) return false;
  const std::int32_t outcome = foundOutcome_;
  foundOutcome_ = -1;
  ShowResult(outcome, resultTick_);
  return true;
}

bool GameWindow::CheckMissionEnd() {
  const std::int32_t outcome = JudgeMissionEnd();
  if (outcome < 0) return false;
  ShowResult(outcome, Game::Instance().GetEpoch());
  return true;
}

std::int32_t GameWindow::JudgeMissionEnd() {
  // What this machine's player sees of the end is its own: it is never written where the scripts
  // read, and the scripts' "Win" and "Defeat" come set aside by the game at the tick they were set.
  managers::ObjectManager& objects = managers::ObjectManager::Instance();
  scripts::EventTable& events = scripts::EventTable::Instance();
  const objects::PlayerPtr current = objects.GetCurrentPlayer();
  scripts::EventPtr won;
  scripts::EventPtr lost;
  const bool scriptWon = events.TakeAside(L"Win", won);
  const bool scriptLost = events.TakeAside(L"Defeat", lost);
  bool defeated = false;
  bool enemiesDefeated = false;
  if (current) {
    defeated = current->IsDefeated();
    enemiesDefeated = !defeated;
    for (const objects::PlayerPtr& other : objects.GetPlayers()) {
      if (other->Id == 0 || current->Id == 0 || other->AllianceId == current->AllianceId) continue;
      if (!other->IsDefeated()) enemiesDefeated = false;
    }
  }
  // This player's own end stands for the scripts' event of its kind, which names no side.
  if (enemiesDefeated || scriptWon) return OutcomeFor(current, enemiesDefeated ? nullptr : won, MissionResultDialog::Win);
  if (defeated || scriptLost) return OutcomeFor(current, defeated ? nullptr : lost, MissionResultDialog::Defeat);
  return -1;
}

void GameWindow::ShowResult(std::int32_t outcome, int tick) {
  missionEndCheck_ = false;
  resultTick_ = tick;
  // The tick whose state decided it, and how far the game had run when its screen came: the end of
  // the frame that ran that tick.
  debug::LogFormat(common::format(L"Mission over at tick %d: %s; its result screen comes after tick %d") % tick %
                   (outcome == MissionResultDialog::Defeat ? L"lost" : L"won") % Game::Instance().GetEpoch());
  resultDialog_ = std::make_unique<MissionResultDialog>(static_cast<MissionResultDialog::Outcome>(outcome), this);
  resultDialog_->DoModal();
  // The owner ends this screen on the command (it goes at the safe point). A screen that ended while
  // its result was up (its session lost) has nobody left to tell.
  if (!IsEnded()) SendOwnerCommand(CommandResultClosed);
}

void GameWindow::CheckMovieEvents() {
  scripts::EventTable& events = scripts::EventTable::Instance();
  scripts::EventPtr event;
  if (events.TakeAside(L"StartMovie", event)) {
    ShowPanels(false);
    inputLocked_ = true;
    cursorOwner_ = nullptr;
    UpdateCursor();
    if (render::Renderer* renderer = render::GetRenderer()) renderer->GetSystemCursors().Show(false);
    FinishFrameSelection();
    Game::Instance().StopCameraMoving();
  }
  if (events.TakeAside(L"EndMovie", event)) {
    ShowPanels(true);
    inputLocked_ = false;
    if (render::Renderer* renderer = render::GetRenderer()) renderer->GetSystemCursors().Show(true);
  }
}

void GameWindow::TogglePause() {
  if (inputLocked_) return;
  common::Timer& clock = managers::TimeManager::Instance().Clock();
  const bool pause = clock.GetState() != common::Timer::Paused;
  clock.Pause(pause);
  paused_ = pause;
  debug::LogLine(pause ? L"Game paused" : L"Game resumed");
  if (pause) {
    sound::SoundManager::Instance().Pause();
  } else {
    sound::SoundManager::Instance().Resume();
  }
}

void GameWindow::RequestMenu() {
  // Leaving in the middle of a drag puts back the selection from before it.
  FinishFrameSelection();
  SendOwnerCommand(CommandMenu);
}

void GameWindow::UpdateLayout() {
  Game& game = Game::Instance();
  if (!MissionLoaded()) return;
  if (render::Renderer* renderer = render::GetRenderer()) game.GetCamera().SetViewport(renderer->GetViewport());
  game.SetCameraMoved();
  game.UpdateView(false);
  UpdateCursorPoint();
  PlacePanels();
}

void GameWindow::OnShow(bool visible) {
  gui::Window::OnShow(visible);
  gui::WindowManager& manager = gui::WindowManager::Instance();
  manager.SetMouseMoveHandler(visible ? &edgeScrollHandler_ : nullptr);
  // The HUD's tool tips show in the statistics panel while this screen is up; hidden, it leaves the
  // display to whoever took it (the strategic map).
  gui::Window* toolTips = GetToolTipWindow();
  if (visible) {
    manager.SetToolTipWindow(toolTips);
  } else if (manager.GetToolTipWindow() == toolTips) {
    manager.SetToolTipWindow(nullptr);
  }
  sound::SoundManager& sound = sound::SoundManager::Instance();
  if (visible) {
    sound.Resume();
  } else {
    sound.Pause();
  }
}

void GameWindow::Render(float depthFactor) {
  Game& game = Game::Instance();
  managers::LabelRender::Instance().BeginFrame();
  if (!MissionLoaded()) return;
  render::Renderer* renderer = render::GetRenderer();
  map::ViewCache* view = game.GetMapView();
  if (renderer == nullptr || view == nullptr) return;
  // The strategic map covers the screen.
  if (IsStrategicMapVisible()) return;
  map::GameMap& map = map::GameMap::Instance();
  // The shadow pass draws from the light, without fog.
  renderer->BeginShadowMap(render::SurfaceSelector());
  renderer->SetFog(render::FogParameters());
  map.RenderObjectShadows(*view);
  renderer->EndShadowMap();
  renderer->SetCamera(&game.GetCamera());
  renderer->SetFog(game.GetFog());
  map.Render(*view);
  map.RenderObjects(*view);
  DrawSelectionOverlays(depthFactor);
  DrawScreenTexts(*renderer);
  partsys::ParticleSystemPool& particles = partsys::ParticleSystemPool::Instance();
  particles.RenderAll();
  particles.DrawBuffers();
  DrawLabelsAndFrame(depthFactor);
  DrawDebugOverlays(showObjectOverlays_, showGridOverlay_);
}

void GameWindow::DrawDebugOverlays(bool objectOverlays, bool gridOverlay) {
  render::Renderer* renderer = render::GetRenderer();
  map::ViewCache* view = Game::Instance().GetMapView();
  if (!MissionLoaded() || renderer == nullptr || view == nullptr) return;
  map::GameMap& map = map::GameMap::Instance();
  if (objectOverlays) map.RenderObjectOverlays(*view);
  if (gridOverlay) {
    std::vector<map::GridMap::OverlayBox> boxes;
    map.CollectGridCellsInView(Game::Instance().GetCamera(), boxes);
    map::GridMap::DrawOverlay(*renderer, boxes);
  }
}

void GameWindow::DrawScreenTexts(render::Renderer& renderer) {
  if (paused_) {
    int width = 0;
    int height = 0;
    renderer.GetTextExtentFont(pausedText_, PausedFont, width, height);
    const render::Viewport viewport = renderer.GetViewport();
    const math::vec3 position(static_cast<float>(viewport.X + (viewport.Width - width) / 2),
                              static_cast<float>(viewport.Y + (viewport.Height - height) / 2), 0.0f);
    renderer.DrawTextFont(pausedText_, PausedFont, position, PausedColour);
  }
  // A map without its preparation still plays, but its maker must see it: the warning blinks, shown on
  // odd ticks, and in a frame that passed one (a late frame runs several ticks: with an even number
  // each, the tick it draws at would never be odd).
  const int tick = managers::TimeManager::Instance().GetTick();
  const bool passedOdd = tick % 2 == 1 || (lastDrawnTick_ >= 0 && tick - lastDrawnTick_ >= 2);
  lastDrawnTick_ = tick;
  if (!map::GameMap::Instance().IsPrepared() && passedOdd) {
    renderer.DrawText(UnpreparedMapText, UnpreparedMapX, UnpreparedMapY, UnpreparedMapColour);
  }
}

void GameWindow::ExecuteNetCommand(const NetCommand& command) {
  Game& game = Game::Instance();
  game.GetNetCommandExecutor().Execute(command, game.GetEpoch() + 1);
}

namespace {

// A replay's camera record as the camera can take it: its factor or amount from 0 to the bound, its
// point within the bound on every axis (NaN is neither).
bool UsableFactor(float factor) { return factor >= 0.0f && factor <= GameWindow::MaxCameraFactor; }

bool UsablePoint(const math::vec3& point) {
  for (float value : {point.x, point.y, point.z}) {
    if (!(std::fabs(value) <= GameWindow::MaxCameraCoordinate)) return false;
  }
  return true;
}

}  // namespace

void GameWindow::ExecuteCameraCommand(const NetCommand& command) {
  Game& game = Game::Instance();
  const math::vec3 point(command.x, command.y, command.z);
  const bool usable = command.id == NetCommand::CameraMove ||
                      (command.id == NetCommand::CameraLookAt || command.id == NetCommand::CameraOffset ? UsablePoint(point)
                                                                                                       : UsableFactor(command.x));
  // A damaged or hostile replay moves nothing: the camera is the player's view, never the game's state.
  if (!usable) return;
  switch (command.id) {
    case NetCommand::CameraMove:
      if (command.parameter != 0) {
        StartCameraMove(command.objectId);
      } else {
        StopCameraMove(command.objectId);
      }
      break;
    case NetCommand::CameraScroll:
      game.ScrollCamera(static_cast<float>(command.objectId), static_cast<float>(command.parameter), command.x);
      break;
    case NetCommand::CameraZoom: ZoomCamera(command.parameter, command.x); break;
    case NetCommand::CameraRotate: RotateCamera(command.objectId, command.parameter, command.x); break;
    case NetCommand::CameraLookAt: game.LookAt(point); break;
    case NetCommand::CameraOffset: game.MoveCamera(point); break;
    default: break;
  }
}
