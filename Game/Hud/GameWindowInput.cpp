// The player's hands on the battlefield: the frame's input actions become selection, unit groups,
// camera bookmarks, camera moves, order modes and orders; the cursor point, the object under the
// cursor and the mouse cursor follow the mouse. The orders themselves are issued by
// GameWindowOrders.cpp. The HUD panels the table reaches (buttons, minimap, statistics) are used
// when they exist: a panel whose dialog the GUI's resources lack is passed over.
#include <algorithm>
#include <cmath>

#include "Engine/render/Renderer.h"
#include "Engine/render/SystemCursors.h"
#include "Game/Base/Shell.h"
#include "Game/Hud/ButtonsDialog.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Hud/MinimapDialog.h"
#include "Game/Hud/StatisticDialog.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Gui/Message.h"
#include "Network/NetGame.h"
#include "Platform/Window/Window.h"

namespace {

// The bound action ids the game window takes.
enum Action : std::int16_t {
  SelectSimilarReplace = 106,
  SelectSimilarAdd = 107,
  LeftClick = 108,
  ShiftClick = 109,
  FrameBegin = 110,
  FrameBeginAdd = 111,
  DragEnd = 112,
  FrameUpdate = 113,
  MapClick = 114,
  RightClick = 115,
  CancelMode = 116,
  Pause = 118,
  GridOverlay = 119,
  ObjectOverlays = 120,
  Menu = 122,
  AssignFirst = 123,    // 123..132: groups 1 to 9, then 0
  SelectFirst = 133,    // 133..142
  StoreFirst = 143,     // 143..152
  RecallFirst = 153,    // 153..162
  DragCameraBegin = 163,
  DragCameraMove = 164,
  DragCameraEnd = 165,
  CameraLeftStart = 166,  // 166..173: start and stop of left, right, up, down
  CameraZoom = 174,
  CameraRotate = 175,
  RotateBegin = 176,
  RotateEnd = 177,
  ModeButtonFirst = 180,  // 180..184: order modes 1 to 5
  UnloadAll = 189,
  ModeMineButton = 190,
  ModeHealButton = 191,
  MineSearch = 192,
  // The key is taken out of the action list like its neighbours, and HandleAction then does
  // nothing with it.
  Nothing = 193,
  StopAll = 194,
  // Handled exactly as 189: both ids end in the buttons panel's UnloadAll.
  UnloadAllToo = 195,
  ChangeBattleState = 196,
  ModeSupplyButton = 197,
  StickDrag = 198,
  StickRotate = 199,
  AttackPlaceHere = 200,
  TurnHere = 201,
  MinimapMode = 203,
  DebugHighlighted = 204,
  DebugSelected = 205,
};

// The actions of the game's mouse table (GameMouseBindings): the clicks and drags on the battlefield.
bool IsMouseTableAction(std::int16_t id) {
  // Two ranges, 106 to 115 and 163 to 165. Only these are tested against the window under the
  // pointer in TakeMouseAction. CameraRotate (175) and the zoom lie outside them, so they act
  // without that test.
  return (id >= SelectSimilarReplace && id <= RightClick) || (id >= DragCameraBegin && id <= DragCameraEnd);
}

bool IsTableAction(std::int16_t id) {
  // The ids listed below are holes in the range 106 to 205. OnGameActions leaves a hole in the
  // list for whoever reads it next, so a new action in a hole must also lose its case here.
  if (id < SelectSimilarReplace || id > DebugSelected) return false;
  switch (id) {
    case 117:
    case 121:
    case 178:
    case 179:
    case 185:
    case 186:
    case 187:
    case 188:
    case 202: return false;
    default: return true;
  }
}

// Actions 123 to 162 come in rows of ten: keys 1 to 9, then 0.
int KeyIndex(int id, int first) {
  // With first = 123, id 123 gives group 1, id 131 gives 9, and id 132 has n = 9 and gives 0. The
  // result is always 0 to 9 for an id of the row and indexes the group and bookmark arrays
  // directly.
  const int n = id - first;
  return n == 9 ? 0 : n + 1;
}

// One edge scroll for the program, as there is one mouse; each game screen starts it afresh.
gui::Point lastEdgePoint{-1, -1};
// The move bits that the edge scroll has started and not yet stopped. EdgeScroll compares each new
// point's bits with these to know what to start and what to stop.
std::int32_t edgeCameraBits = 0;

// Nothing can be stored in two ways, an empty pointer or the null object with id 0. Both must fail
// here before anyone dereferences or flags the object.
bool IsRealObject(const objects::GameObjectPtr& object) { return object && object->GetId() != 0; }

objects::GameObjectPtr OrNull(const objects::GameObjectPtr& object) {
  // highlighted_ is an empty pointer until something sets it. Turning that into the null object
  // lets UpdateCursor pass the pointed object on in one form.
  return object ? object : objects::GetNullGameObject();
}

bool MissionIsLoaded() { return map::GameMap::Instance().IsLoaded(); }

// The cursor of a context command, by its command id.
int ContextCursor(std::int32_t commandId) {
  switch (commandId) {
    case 16: return GameWindow::CursorAimActive;
    case 17: return GameWindow::CursorRangedAttack;
    case 18:
    case 19: return GameWindow::CursorHook;
    case 20:
    case 21:
    case 22: return GameWindow::CursorLoadSoldiers;
    case 27: return GameWindow::CursorBulletsFuel;
    case 28: return GameWindow::CursorHealthRepair;
    default: return GameWindow::CursorMove;
  }
}

// The cursor of an order mode; -1 leaves the cursor as it is.
int ModeCursor(std::int32_t mode) {
  switch (mode) {
    case GameWindow::ModeMove:
    case GameWindow::ModeTurn:
    case GameWindow::ModeMine: return GameWindow::CursorMove;
    case GameWindow::ModeAttackObject: return GameWindow::CursorAimActive;
    case GameWindow::ModeAssault: return GameWindow::CursorAssault;
    case GameWindow::ModeAttackPlace: return GameWindow::CursorRangedAttack;
    case GameWindow::ModeSupply: return GameWindow::CursorBulletsFuel;
    case GameWindow::ModeHeal: return GameWindow::CursorHealthRepair;
    default: return -1;
  }
}

}  // namespace

// Only the address matters: it is a unique tag that is not null, compared and never read through.
// A null owner means that the cursor is free, so a tag must never be null.
const void* const GameWindow::EdgeScrollOwner = &lastEdgePoint;

void GameWindow::ResetEdgeScroll() {
  // Only the memory of the last point and bits is cleared; no stop is sent to a camera from here.
  lastEdgePoint = gui::Point{-1, -1};
  edgeCameraBits = 0;
}

bool GameWindow::OwnedByCurrentPlayer(const objects::GameObject& object) {
  // Owner id 0 means nobody's object, which anyone may select. Without a current player only such
  // objects pass.
  if (object.GetOwnerId() == 0) return true;
  const objects::PlayerPtr player = managers::ObjectManager::Instance().GetCurrentPlayer();
  return player && player->Id == object.GetOwnerId();
}

int GameWindow::GroupIndexOf(const objects::GameObject& object) const {
  for (int g = 0; g < GroupCount; ++g) {
    for (const objects::GameObjectPtr& member : groups_[static_cast<std::size_t>(g)].Members) {
      // Members are compared by address. AssignGroup keeps a unit in one group at most, so the
      // first match is the only one. The result is the array index, where key 0 is index 0.
      if (member.get() == &object) return g;
    }
  }
  return -1;
}

bool GameWindow::IsMouseOver() const { return gui::WindowManager::Instance().GetMouseOverWindow() == this; }

void GameWindow::SetSystemCursor(int cursor) {
  if (render::Renderer* renderer = render::GetRenderer()) renderer->GetSystemCursors().SetCursor(cursor);
}

// The statistics panel takes its choices from the first selected object; the buttons panel shows what
// the selection offers.
void GameWindow::SelectionChanged() {
  const std::vector<objects::GameObjectPtr>& selection = map::GameMap::Instance().GetSelection();
  if (StatisticDialog* statistics = GetStatisticsPanel()) {
    statistics->UpdateBehaviours(selection.empty() ? nullptr : selection.front().get());
  }
  if (ButtonsDialog* buttons = GetButtonsPanel()) buttons->UpdateButtons();
}

// The order keys act through the buttons panel, as its buttons would; the mode keys only with a
// selection and only on a button that is not disabled.
void GameWindow::PressOrderKey(std::int32_t action) {
  ButtonsDialog* buttons = GetButtonsPanel();
  // Without the panel the order keys do nothing, since the orders behind them live in its methods.
  // A locked input (a running movie) stops them too.
  if (buttons == nullptr || inputLocked_) return;
  const bool selected = !map::GameMap::Instance().GetSelection().empty();
  switch (action) {
    case ModeMineButton:
      if (selected) buttons->CheckModeButton(ButtonsDialog::MineButton);
      break;
    case ModeHealButton:
      if (selected) buttons->CheckModeButton(ButtonsDialog::HealButton);
      break;
    case ModeSupplyButton:
      if (selected) buttons->CheckModeButton(ButtonsDialog::SupplyButton);
      break;
    case UnloadAll:
    case UnloadAllToo: buttons->UnloadAll(); break;
    case MineSearch: buttons->MineSearch(); break;
    case StopAll: buttons->StopAll(); break;
    case ChangeBattleState: buttons->ChangeBattleState(); break;
    default:
      // Relies on the five mode buttons following MoveButton in the panel's enum in the same order
      // as the ids. Action 182, for example, checks the button MoveButton + 2.
      if (selected && action >= ModeButtonFirst && action < ModeButtonFirst + 5) {
        buttons->CheckModeButton(static_cast<ButtonsDialog::Button>(ButtonsDialog::MoveButton + (action - ModeButtonFirst)));
      }
      break;
  }
}

// ---- The action table --------------------------------------------------------------------------

bool GameWindow::TakesInput() const { return IsVisible() && gui::WindowManager::Instance().GetModalLoops().empty(); }

void GameWindow::OnGameActions(input::GameActions& actions) {
  const bool playback = network::NetGame::Instance().IsPlayback();
  const bool acts = TakesInput();
  // The list is compacted in place. Actions that are not taken slide down to index kept in their
  // old order, and the resize at the end cuts off the rest. With actions 0 to 4, of which 1 and 3
  // are taken, actions 0, 2 and 4 end at 0, 1 and 2. During a playback only pause, object overlays
  // and the menu are taken; the other ids stay in the list.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const input::GameAction action = actions[i];
    const bool taken =
        IsTableAction(action.ID) && (!playback || action.ID == Pause || action.ID == ObjectOverlays || action.ID == Menu);
    if (!taken) {
      actions[kept++] = action;
      continue;
    }
    if (!acts) continue;
    if (IsMouseTableAction(action.ID) && !TakeMouseAction(action)) continue;
    // The drag's turn so far comes before whatever else the player did after it.
    if (action.ID != CameraRotate) TurnByPendingDrag();
    HandleAction(action);
  }
  // Drag reports at the end of the list have no later action to flush them, so without this call
  // their turn would wait for the next frame.
  TurnByPendingDrag();
  actions.resize(kept);
}

bool GameWindow::TakeMouseAction(const input::GameAction& action) {
  gui::WindowManager& manager = gui::WindowManager::Instance();
  const gui::Point point{action.MPosX, action.MPosY};
  // While this window holds the capture the hit test is skipped, so a drag that strays over a
  // panel goes on and gets its end action.
  if (manager.GetCaptureWindow() != this) {
    if (manager.FindWindowAt(point) != this) return false;
    // The hover the frame's moves bring once they are routed, now: the cursor point and what the
    // cursor offers there are this point's.
    manager.UpdateMouseOver(point);
  }
  // Must come before UpdateCursorPoint, which builds its ray from the stored mouse position.
  SetMousePosition(point);
  // A held button's actions (a frame or a camera drag under way) follow the pointer themselves.
  if (action.ID != FrameUpdate && action.ID != DragCameraMove) UpdateCursorPoint();
  return true;
}

void GameWindow::TurnByPendingDrag() {
  const std::int64_t dx = dragTurnX_;
  const std::int64_t dy = dragTurnY_;
  // Cleared before the turn, so each movement is spent once. Reports in opposite directions cancel
  // out: +5 and then -5 in the same batch turn nothing.
  dragTurnX_ = dragTurnY_ = 0;
  if (dx != 0 || dy != 0) TurnCameraByDrag(dx, dy);
}

void GameWindow::HandleAction(const input::GameAction& action) {
  // Selecting, groups and bookmarks work only when free: no order mode is waiting for a target,
  // and neither the edge scroll nor a panel holds the cursor.
  const bool free = orderMode_ == ModeNone && cursorOwner_ == nullptr;
  const bool cameraFree = !Game::Instance().IsCameraLocked();
  const int id = action.ID;
  if (id >= AssignFirst && id < SelectFirst) {
    if (free) AssignGroup(KeyIndex(id, AssignFirst));
    return;
  }
  if (id >= SelectFirst && id < StoreFirst) {
    if (free) SelectGroup(KeyIndex(id, SelectFirst));
    return;
  }
  if (id >= StoreFirst && id < RecallFirst) {
    if (free) StoreCameraBookmark(KeyIndex(id, StoreFirst));
    return;
  }
  if (id >= RecallFirst && id < DragCameraBegin) {
    if (free) RecallCameraBookmark(KeyIndex(id, RecallFirst));
    return;
  }
  if (id >= CameraLeftStart && id < CameraZoom) {
    if (!cameraFree || inputLocked_) return;
    // The ids come in pairs, start then stop, so n / 2 picks the direction and the parity picks
    // start or stop. Id 171 gives n = 5, which is bits[2] = 16 and a stop.
    static constexpr std::int32_t bits[4] = {4, 8, 16, 32};
    const int n = id - CameraLeftStart;
    if (n % 2 == 0) {
      StartCameraMove(bits[n / 2]);
    } else {
      StopCameraMove(bits[n / 2]);
    }
    return;
  }
  if (id >= ModeButtonFirst && id < ModeButtonFirst + 5) {
    PressOrderKey(id);
    // The key may have changed the order mode, so the cursor is worked out again now and does not
    // wait for the next mouse move.
    UpdateCursorPoint();
    return;
  }
  switch (id) {
    case SelectSimilarReplace:
      if (free) SelectSimilar(false);
      break;
    case SelectSimilarAdd:
      if (free) SelectSimilar(true);
      break;
    case LeftClick:
      // With an order mode on or the cursor owned, the click only cancels the mode. The selection
      // stays, and it takes another click to select.
      if (orderMode_ != ModeNone || cursorOwner_ != nullptr) {
        CancelOrderMode();
      } else {
        ClickSelect();
      }
      break;
    case ShiftClick:
      if (free) ToggleClickSelect();
      break;
    case FrameBegin:
      if (free) BeginFrameSelection(false);
      break;
    case FrameBeginAdd:
      if (free) BeginFrameSelection(true);
      break;
    case DragEnd:
      if (orderMode_ == ModeNone) EndMouseDrag();
      break;
    case FrameUpdate:
      if (orderMode_ == ModeNone) UpdateFrameSelection();
      break;
    case MapClick: OnMapClick(cursorPoint_); break;
    case RightClick:
      // While the edge scroll or a panel holds the cursor, a right click gives no order. Otherwise
      // it always gives the queued form: the order of the current mode, or a group move with its
      // queue argument true.
      if (cursorOwner_ != nullptr) break;
      if (orderMode_ != ModeNone) {
        IssueQueuedOrder();
      } else if (cursorPointValid_) {
        IssueGroupMove(true, cursorPoint_);
      }
      break;
    case CancelMode: CancelOrderMode(); break;
    case Pause: TogglePause(); break;
    case GridOverlay: showGridOverlay_ = !showGridOverlay_; break;
    case ObjectOverlays: showObjectOverlays_ = !showObjectOverlays_; break;
    case Menu: RequestMenu(); break;
    case DragCameraBegin:
      // A drag of the view starts only from no drag, so it cannot replace a rotation under way.
      // The end action likewise clears only DragMove and leaves a rotation running.
      if (cameraFree && cameraDragMode_ == DragNone) cameraDragMode_ = DragMove;
      break;
    case DragCameraMove:
      if (cameraFree && cameraDragMode_ == DragMove) {
        MoveCameraByDrag(gui::Point{action.MPosX, action.MPosY}, gui::Point{action.AxisX, action.AxisY});
      }
      break;
    case DragCameraEnd:
      if (cameraFree && cameraDragMode_ == DragMove) cameraDragMode_ = DragNone;
      break;
    case CameraZoom:
      // The division is of integers and rounds toward zero, so an AxisLY between -2 and 2 adds no
      // step. AxisZ 1 with AxisLY 6 gives 1 - 2 = -1 step.
      if (cameraFree) ZoomCamera(action.AxisZ - action.AxisLY / 3, 0.025f);
      break;
    case CameraRotate:
      // Each report of the mouse comes as an action of its own: the frame's reports are one turn.
      if (cameraFree) {
        dragTurnX_ += action.AxisX;
        dragTurnY_ += action.AxisY;
      }
      break;
    case RotateBegin:
      if (cameraFree && !inputLocked_) {
        // From here on UpdateCursor returns early and EdgeScroll starts no new move, which keeps
        // the rotation cursor set on the next line until RotateEnd.
        cameraDragMode_ = DragRotate;
        SetSystemCursor(CursorCameraRotate);
        Game::Instance().ApplyCameraChange();
      }
      break;
    case RotateEnd:
      if (cameraFree && !inputLocked_) {
        // The mode must be cleared first: UpdateCursor, reached through UpdateCursorPoint, does
        // nothing while a drag mode is set, and the rotation cursor would stay.
        cameraDragMode_ = DragNone;
        UpdateCursorPoint();
      }
      break;
    case ModeMineButton:
    case UnloadAll:
    case UnloadAllToo:
    case MineSearch:
    case StopAll:
    case ChangeBattleState:
      PressOrderKey(id);
      UpdateCursorPoint();
      break;
    case ModeHealButton:
    case ModeSupplyButton:
      PressOrderKey(id);
      break;
    case Nothing: break;
    case MinimapMode:
      if (MinimapDialog* minimap = GetMinimapPanel()) minimap->ToggleMapMode();
      break;
    case StickDrag:
      if (cameraFree) {
        // This action uses the last known mouse position, and both axes are negated before they
        // serve as the drag's movement.
        MoveCameraByDrag(mousePosition_, gui::Point{-action.AxisLX, -action.AxisLY});
      }
      break;
    case StickRotate:
      if (cameraFree) RotateCamera(-action.AxisLX, action.AxisLY, 0.025f);
      break;
    case AttackPlaceHere: IssueAttackPlace(cursorPoint_, false); break;
    case TurnHere: IssueTurnTo(); break;
    case DebugHighlighted:
      if (IsRealObject(highlighted_)) IssueScriptDebug(*highlighted_);
      break;
    case DebugSelected: IssueSelectionDebug(); break;
    default: break;
  }
}

// ---- Mouse, cursor point, hover and cursor --------------------------------------------------------

void GameWindow::SetMousePosition(const gui::Point& point) {
  gui::Point client = point;
  // Converts the GUI's screen coordinates to this window's own, so mousePosition_ always holds
  // client coordinates. Callers must pass a point that is not yet converted.
  ScreenToClient(client);
  mousePosition_ = client;
}

void GameWindow::OnMouseMove(const gui::Message& message) {
  // A message without data leaves the position as it was.
  if (message.data) SetMousePosition(gui::Point{message.data->x, message.data->y});
}

void GameWindow::SyncMousePosition() {
  platform::Point cursor{};
  // If the system gives no cursor position, the old position and cursor point stay. Otherwise the
  // point is converted twice: from the desktop to the application window here, then to this window
  // in SetMousePosition.
  if (!platform::GetCursorPos(cursor)) return;
  if (platform::WindowHandle window = shell_.GetWindow()) platform::ScreenToClient(window, cursor);
  SetMousePosition(gui::Point{cursor.x, cursor.y});
  UpdateCursorPoint();
}

math::ray GameWindow::ScreenToWorldRay(const gui::Point& point) const {
  const map::MapCamera& camera = Game::Instance().GetCamera();
  float width = static_cast<float>(GetRect().Width());
  float height = static_cast<float>(GetRect().Height());
  // The viewport's size is preferred because the projection belongs to what the renderer draws.
  // The window's own size serves only when there is no renderer.
  if (render::Renderer* renderer = render::GetRenderer()) {
    const render::Viewport viewport = renderer->GetViewport();
    width = static_cast<float>(viewport.Width);
    height = static_cast<float>(viewport.Height);
  }
  const float sx = camera.projection.m[0][0];
  const float sy = camera.projection.m[1][1];
  math::vec3 direction;
  // Guards the four divisors. If one is unusable, the direction keeps its default and no division
  // by zero reaches the ray.
  if (width > 0.0f && height > 0.0f && sx != 0.0f && sy != 0.0f) {
    // Undoes the projection at depth 1. The pixel is mapped to -1..1, with y turned over because
    // screen y grows downward, and is then divided by the projection's scale. In an 800 by 600
    // viewport the point (600, 150) gives 0.5 and 0.5, so with both scales 1 the direction is
    // (0.5, 0.5, 1) in camera space.
    direction = math::vec3((2.0f * static_cast<float>(point.x) / width - 1.0f) / sx,
                           -(2.0f * static_cast<float>(point.y) / height - 1.0f) / sy, 1.0f);
  }
  // The inverse of the view matrix leads from camera space to the world. The camera's origin
  // transformed by it is the eye, and the direction goes through TransformNormal so that the eye's
  // position is not added to it.
  math::mat4x4 inverse = camera.view;
  inverse.Invert();
  // The ray normalises its direction; one shorter than the epsilon becomes zero.
  return math::ray(math::Transform(math::vec3(), inverse), math::TransformNormal(direction, inverse));
}

void GameWindow::UpdateCursorPoint() {
  if (!MissionIsLoaded()) return;
  // While a selection frame is dragged only the frame follows the mouse; the ray, the hover and
  // the cursor are not worked out here.
  if (selectionFrame_.IsDragging()) {
    UpdateFrameSelection();
    return;
  }
  // The order matters: the ray gives the ground point and the hovered object, and the move check
  // and the cursor then read these results. A ray that misses the map stops after the point, so
  // the highlight and the cursor keep their last state.
  cursorRay_ = ScreenToWorldRay(mousePosition_);
  cursorPointValid_ = map::GameMap::Instance().IntersectRay(cursorRay_, cursorPoint_, map::RayAll);
  if (!cursorPointValid_) return;
  UpdateHover();
  if (network::NetGame::Instance().IsPlayback()) {
    SetSystemCursor(CursorStandard);
    return;
  }
  UpdateMoveBlocked();
  UpdateCursor();
}

void GameWindow::UpdateHover() {
  objects::GameObjectPtr object = map::GameMap::Instance().GetObjectAt(cursorRay_);
  // An object without the Visible flag counts as nothing, so pointing at it neither highlights it
  // nor makes it the target of a context order.
  if (!IsRealObject(object) || (object->GetFlags() & objects::flags::Visible) == 0) {
    object = objects::GetNullGameObject();
  }
  SetHighlighted(object);
  // Kept apart from the highlight, because SetHighlighted is also open to panels: an object a
  // panel highlights does not become the object under the cursor.
  underCursor_ = object;
}

void GameWindow::SetHighlighted(const objects::GameObjectPtr& object) {
  if (object == highlighted_) return;
  // The old object loses the flag before the new one gets it, so a change of the highlight never
  // leaves both marked. Either side may be an empty pointer or the null object, hence the two
  // checks.
  if (IsRealObject(highlighted_)) highlighted_->SetFlags(objects::flags::Hovered, false);
  if (IsRealObject(object)) object->SetFlags(objects::flags::Hovered, true);
  highlighted_ = object;
}

void GameWindow::UpdateMoveBlocked() {
  const std::vector<objects::GameObjectPtr>& selection = map::GameMap::Instance().GetSelection();
  // With the pointer elsewhere or nothing selected, the last answer stands.
  if (!IsMouseOver() || selection.empty()) return;
  // Blocked means that no selected unit can stand at the point: one passable unit among ten is
  // enough to clear it. Objects that are not units do not count, so a selection without units is
  // reported as blocked.
  bool blocked = true;
  for (const objects::GameObjectPtr& object : selection) {
    auto* unit = dynamic_cast<objects::Unit*>(object.get());
    if (unit != nullptr && unit->IsPassable(cursorPoint_)) {
      blocked = false;
      break;
    }
  }
  moveBlocked_ = blocked;
}

void GameWindow::UpdateCursor() {
  // In these cases the cursor is not the battlefield's to set, or there is no point to judge. The
  // context command found earlier is left as it is too.
  if (!cursorPointValid_ || inputLocked_ || !IsMouseOver() || cameraDragMode_ != DragNone || cursorOwner_ != nullptr) {
    return;
  }
  if (orderMode_ != ModeNone) {
    const int cursor = ModeCursor(orderMode_);
    if (cursor >= 0) SetSystemCursor(cursor);
    return;
  }
  // Cleared before the search, so if no selected object offers anything here, the offer of an
  // earlier point does not remain for the next click.
  contextCommand_.reset();
  const std::vector<objects::GameObjectPtr> selection = map::GameMap::Instance().GetSelection();
  const objects::GameObjectPtr pointed = OrNull(highlighted_);
  objects::GameObjectContextCommandDescPtr best;
  for (const objects::GameObjectPtr& object : selection) {
    objects::GameObjectContextCommandDescPtr offered =
        object->GetContextCommand(pointed.get(), cursorRay_.origin, cursorPoint_);
    // On equal priority the earlier object of the selection keeps its order.
    if (offered && (!best || offered->Priority > best->Priority)) best = offered;
  }
  if (best) {
    SetSystemCursor(ContextCursor(best->CommandId));
    contextCommand_ = best;
    return;
  }
  // Something is selected but offers no order for this point. The red cursor over a visible enemy
  // appears only when nothing is selected.
  if (!selection.empty()) {
    SetSystemCursor(CursorAimLock);
  } else if (IsRealObject(highlighted_) && (highlighted_->GetOptions() & objects::options::Enemy) != 0 &&
             (highlighted_->GetFlags() & objects::flags::Visible) != 0) {
    SetSystemCursor(CursorStandardRed);
  } else {
    SetSystemCursor(CursorStandard);
  }
}

void GameWindow::SetCursorOwner(const void* owner, int cursor) {
  // Stored before the cursor is refreshed, because UpdateCursor does nothing while an owner is
  // set. Passing null and -1 therefore hands the cursor back to the battlefield at once.
  cursorOwner_ = owner;
  if (cursor != -1) {
    SetSystemCursor(cursor);
  } else if (IsMouseOver()) {
    UpdateCursor();
  } else {
    // The minimap's map view keeps its own cursor.
    MinimapDialog* minimap = GetMinimapPanel();
    const gui::Window* over = gui::WindowManager::Instance().GetMouseOverWindow();
    if (minimap == nullptr || over != &minimap->GetMap()) SetSystemCursor(CursorStandard);
  }
}

void GameWindow::ResetScrollState() { SetCursorOwner(nullptr, -1); }

// ---- Selection by clicks --------------------------------------------------------------------------

void GameWindow::ClickSelect() {
  if (inputLocked_) return;
  map::GameMap& map = map::GameMap::Instance();
  if (IsRealObject(highlighted_) && IsSelectable(*highlighted_)) {
    // A click on another player's object leaves the selection alone, unlike a click on empty
    // ground.
    if (!OwnedByCurrentPlayer(*highlighted_)) return;
    map.SelectSingle(highlighted_);
    SelectionChanged();
    return;
  }
  // Reached with nothing under the pointer, and also with an object that is not selectable: both
  // clear the selection.
  map.ClearSelection();
}

void GameWindow::ToggleClickSelect() {
  if (inputLocked_ || !IsRealObject(highlighted_) || !IsSelectable(*highlighted_)) return;
  if (!OwnedByCurrentPlayer(*highlighted_)) return;
  map::GameMap& map = map::GameMap::Instance();
  map.ToggleSelected(highlighted_);
  if (map.GetSelection().empty()) SelectionChanged();
}

void GameWindow::SelectSimilar(bool add) {
  if (inputLocked_ || !cursorPointValid_) return;
  map::GameMap& map = map::GameMap::Instance();
  // Asks the map again along the cursor's ray and does not use highlighted_, which a panel may
  // have pointed at some other object.
  const objects::GameObjectPtr clicked = map.GetObjectAt(cursorRay_);
  if (!IsRealObject(clicked) || clicked->GetKind() != objects::KindUnit ||
      (clicked->GetOptions() & objects::options::Own) == 0) {
    return;
  }
  std::vector<objects::GameObjectPtr> found;
  // Only units in the camera's view are gathered, so similar units elsewhere on the map stay out
  // of the selection.
  map.CollectObjectsInFrustum(Game::Instance().GetCamera(), objects::KindUnit, objects::KindUnit, found);
  // Similar: selectable, of the same player and made from the same descriptor.
  found.erase(std::remove_if(found.begin(), found.end(),
                             [&clicked](const objects::GameObjectPtr& object) {
                               return !IsSelectable(*object) || object->GetOwnerId() != clicked->GetOwnerId() ||
                                      object->GetDesc() != clicked->GetDesc();
                             }),
              found.end());
  if (add) {
    map.AddToSelection(found);
  } else {
    map.SetSelection(found);
  }
  SelectionChanged();
}

// ---- Groups and bookmarks ------------------------------------------------------------------------

void GameWindow::AssignGroup(int group) {
  map::GameMap& map = map::GameMap::Instance();
  // An empty selection changes nothing, so a group cannot be emptied by assigning nothing to it.
  if (inputLocked_ || map.GetSelection().empty() || group < 0 || group >= GroupCount) return;
  const std::vector<objects::GameObjectPtr> selection = map.GetSelection();
  // A unit is in one group at most: the new group takes it from the one it was in.
  for (UnitGroup& other : groups_) {
    auto& members = other.Members;
    // With group 1 = {A, B} and group 2 = {C}, assigning B and C to group 2 leaves {A} in group 1.
    // The loop strips the target group as well, which does no harm because its list is replaced
    // right after.
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [&selection](const objects::GameObjectPtr& member) {
                                   return std::find(selection.begin(), selection.end(), member) != selection.end();
                                 }),
                  members.end());
  }
  groups_[static_cast<std::size_t>(group)].Members = selection;
}

void GameWindow::SelectGroup(int group) {
  if (inputLocked_ || group < 0 || group >= GroupCount) return;
  UnitGroup& chosen = groups_[static_cast<std::size_t>(group)];
  // The key of an empty group keeps the current selection. The check also guards the division by
  // the member count below.
  if (chosen.Members.empty()) return;
  map::GameMap& map = map::GameMap::Instance();
  map.SetSelection(chosen.Members);
  SelectionChanged();
  Game& game = Game::Instance();
  const float now = game.GetClock().GameSeconds();
  // A group selected at 12.0 and pressed again at 12.3 centres the camera; at 12.5 it is only
  // selected again. The initial -1000 keeps the first press from counting as a second one.
  if (now - chosen.LastSelected < GroupDoublePress) {
    math::vec3 centre;
    // The plain average of the members' positions: units at (0, 0, 0) and (10, 0, 20) give (5, 0,
    // 10).
    for (const objects::GameObjectPtr& member : chosen.Members) centre = centre + member->CurrentState().GetPosition();
    centre = centre * (1.0f / static_cast<float>(chosen.Members.size()));
    float height = centre.y;
    // The average height may lie above or below the ground at that spot, so the surface's height
    // replaces it. Where the map gives none, the average stays.
    if (map.GetSurfaceHeight(centre, height)) centre.y = height;
    game.LookAt(centre);
  }
  // Set on each press, the centring one included, so a quick third press centres again.
  chosen.LastSelected = now;
}

void GameWindow::StoreCameraBookmark(int bookmark) {
  if (inputLocked_ || bookmark < 0 || bookmark >= BookmarkCount) return;
  const map::MapCamera& camera = Game::Instance().GetCamera();
  CameraBookmark& mark = bookmarks_[static_cast<std::size_t>(bookmark)];
  mark.Eye = camera.eye;
  mark.Direction = camera.dir;
  mark.Up = camera.up;
  mark.Set = true;
}

void GameWindow::RecallCameraBookmark(int bookmark) {
  if (inputLocked_ || bookmark < 0 || bookmark >= BookmarkCount) return;
  const CameraBookmark& mark = bookmarks_[static_cast<std::size_t>(bookmark)];
  // A bookmark that was never stored has no usable view, so its key leaves the camera where it is.
  if (mark.Set) Game::Instance().SetCamera(mark.Eye, mark.Direction, mark.Up);
}

// ---- Edge scrolling ------------------------------------------------------------------------------

void GameWindow::EdgeScroll(const gui::Point& point) {
  if (network::NetGame::Instance().IsPlayback()) return;
  const bool samePoint = point.x == lastEdgePoint.x && point.y == lastEdgePoint.y;
  // Reports of an unchanged point come here as well. The cursor is released, but edgeCameraBits
  // stays, so the next new point can still stop the move that is running.
  if (cameraDragMode_ != DragNone || samePoint || !mouseInWindow_ || inputLocked_) {
    // A camera move already running goes on.
    SetCursorOwner(nullptr, -1);
    lastEdgePoint = point;
    return;
  }
  const gui::Rect& client = shell_.GetClientRect();
  const int x = point.x;
  const int y = point.y;
  std::int32_t bits = 0;
  int cursor = -1;
  // With the client's right edge at 800 the band is x from 796 to 800; with the left edge at 0 it
  // is 0 to 4. A point beyond the client area is in no band.
  const bool right = client.right - EdgeBand < x && x <= client.right;
  const bool left = client.left <= x && x < client.left + EdgeBand;
  const bool top = client.top <= y && y < client.top + EdgeBand;
  const bool bottom = client.bottom - EdgeBand < y && y <= client.bottom;
  if (right || left) {
    bits = right ? map::MapCamera::MoveRight : map::MapCamera::MoveLeft;
    // In the side bands the corner zone turns the move diagonal. In an 800 by 600 client area the
    // point (798, 30) moves right and forward with the right-up cursor, while (798, 300) only
    // moves right.
    const bool up = y < client.top + EdgeCorner;
    const bool down = y > client.bottom - EdgeCorner;
    if (up) bits |= map::MapCamera::MoveForward;
    if (down) bits |= map::MapCamera::MoveBack;
    if (right) {
      cursor = up ? CursorRightUp : down ? CursorRightDown : CursorRight;
    } else {
      cursor = up ? CursorLeftUp : down ? CursorLeftDown : CursorLeft;
    }
  } else if (top || bottom) {
    bits = top ? map::MapCamera::MoveForward : map::MapCamera::MoveBack;
    // This branch sees only points outside the side bands. Its corner zone therefore covers the
    // rest of the 50 pixels along the top or bottom edge, and both branches agree on the diagonal.
    const bool toLeft = x < client.left + EdgeCorner;
    const bool toRight = x > client.right - EdgeCorner;
    if (toLeft) bits |= map::MapCamera::MoveLeft;
    if (toRight) bits |= map::MapCamera::MoveRight;
    if (top) {
      cursor = toLeft ? CursorLeftUp : toRight ? CursorRightUp : CursorUp;
    } else {
      cursor = toLeft ? CursorLeftDown : toRight ? CursorRightDown : CursorDown;
    }
  } else {
    SetCursorOwner(nullptr, -1);
  }
  if (bits != 0) SetCursorOwner(EdgeScrollOwner, cursor);
  // The camera hears only of changes, not of every mouse report. Going from right and forward to
  // right alone, the start carries right and the stop carries forward, the bit that is in the old
  // set and not in the new. In the middle of the screen bits is 0, and everything still running is
  // stopped.
  if (bits != edgeCameraBits) {
    if (bits != 0) StartCameraMove(bits);
    const std::int32_t stopped = edgeCameraBits & ~bits;
    if (stopped != 0) StopCameraMove(stopped);
    edgeCameraBits = bits;
  }
  lastEdgePoint = point;
}
