// The player's orders: each selected unit's order becomes its record, which runs through the one
// road of local orders (IssueOrder): at once when alone, at the tick of its packet in a
// network game. So the issuing machine, its peers and a replay of the game all build the same command
// from the same record.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Game/Hud/ButtonsDialog.h"
#include "Game/Session/Game.h"
#include "Game/Session/LocalOrders.h"
#include "Game/Hud/GameWindow.h"
#include "GameComponents/GameMap/CameraCommand.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "Network/NetGame.h"
#include "Network/NetPacket.h"

namespace {

NetCommand OrderRecord(std::int32_t id, std::int32_t objectId, std::int32_t parameter, const math::vec3& point) {
  NetCommand record;
  record.id = id;
  record.objectId = objectId;
  record.parameter = parameter;
  record.x = point.x;
  record.y = point.y;
  record.z = point.z;
  return record;
}

// The units of the selection (other objects take no orders).
std::vector<objects::Unit*> SelectedUnits() {
  std::vector<objects::Unit*> units;
  for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetSelection()) {
    if (object->GetKind() != 0) continue;
    if (auto* unit = dynamic_cast<objects::Unit*>(object.get())) units.push_back(unit);
  }
  return units;
}

math::vec3 PositionOf(const objects::GameObject& object) { return object.CurrentState().GetPosition(); }

// The mean position of every selected object, units or not.
math::vec3 SelectionCentroid() {
  const std::vector<objects::GameObjectPtr>& selection = map::GameMap::Instance().GetSelection();
  math::vec3 sum;
  for (const objects::GameObjectPtr& object : selection) sum = sum + PositionOf(*object);
  return selection.empty() ? sum : sum * (1.0f / static_cast<float>(selection.size()));
}

}  // namespace

void GameWindow::AddOrderCircle(const objects::GameObject& unit, const math::vec3& point, std::uint32_t colour) {
  if ((unit.GetOptions() & OptionShowsOrders) == 0) return;
  orderCircles_->Add(point, colour, Game::Instance().GetClock().GameSeconds());
}

void GameWindow::IssueMoveTo(bool queue, const objects::GameObjectPtr& unit, const math::vec3& point) {
  IssueOrder(OrderRecord(NetCommand::MoveTo, unit->GetId(), queue ? 1 : 0, point));
  AddOrderCircle(*unit, point, OrderCircles::Green);
}

void GameWindow::IssueGroupMove(bool queue, const math::vec3& point) {
  if (inputLocked_ || moveBlocked_) return;
  const std::vector<objects::GameObjectPtr> selection = map::GameMap::Instance().GetSelection();
  if (selection.size() == 1) {
    if (selection[0]->GetKind() == 0) IssueMoveTo(queue, selection[0], point);
    return;
  }
  const math::vec3 centroid = SelectionCentroid();
  for (const objects::GameObjectPtr& object : selection) {
    if (object->GetKind() != 0) continue;
    IssueMoveTo(queue, object, PositionOf(*object) + (point - centroid));
  }
}

objects::GameObjectPtr GameWindow::PickUnderCursor() const {
  const math::vec3 eye = Game::Instance().GetCamera().eye;
  // A little past the cursor point, so the ray reaches what stands on it.
  const math::vec3 end = eye + (cursorPoint_ - eye) * 1.01f;
  math::vec3 hit;
  objects::GameObjectPtr object = map::GameMap::Instance().PickObject(eye, end, hit);
  if (!object || object->GetId() == 0) return objects::GameObjectPtr();
  return object;
}

void GameWindow::IssueAttackObject(bool) {
  if (!cursorPointValid_) return;
  const objects::GameObjectPtr target = PickUnderCursor();
  if (!target) return;
  math::mat4x4 toTarget = target->CurrentState().Matrix;
  toTarget.Invert();
  const math::vec3 aim = math::Transform(cursorPoint_, toTarget);
  for (objects::Unit* unit : SelectedUnits()) {
    if (!unit->CanGunTargetPoint(cursorPoint_, 0)) continue;
    IssueOrder(OrderRecord(NetCommand::AttackObject, unit->GetId(), target->GetId(), aim));
  }
}

void GameWindow::IssueAttackPlace(const math::vec3& point, bool) {
  if (cursorPointValid_) IssueAttackPlaceAt(point);
}

void GameWindow::IssueAttackPlaceAt(const math::vec3& point) {
  for (objects::Unit* unit : SelectedUnits()) {
    if (!unit->CanGunTargetPoint(point, 0)) continue;
    IssueOrder(OrderRecord(NetCommand::AttackPlace, unit->GetId(), 1, point));
    AddOrderCircle(*unit, point, OrderCircles::Red);
  }
}

void GameWindow::IssueTurnTo() {
  if (!cursorPointValid_) return;
  for (objects::Unit* unit : SelectedUnits()) {
    IssueOrder(OrderRecord(NetCommand::TurnTo, unit->GetId(), 0, cursorPoint_));
  }
}

void GameWindow::IssueMine() {
  if (!cursorPointValid_) return;
  for (objects::Unit* unit : SelectedUnits()) {
    if (!unit->CanMine()) continue;
    IssueOrder(OrderRecord(NetCommand::LayMine, unit->GetId(), 0, cursorPoint_));
  }
}

void GameWindow::IssueTargetOrder(std::int32_t id) {
  if (!cursorPointValid_) return;
  const objects::GameObjectPtr target = PickUnderCursor();
  if (!target) return;
  // The target travels in the record, as the context orders carry it, so every machine supplies or
  // heals the same object.
  for (objects::Unit* unit : SelectedUnits()) {
    IssueOrder(OrderRecord(id, unit->GetId(), target->GetId(), cursorPoint_));
  }
}

void GameWindow::IssueSupply() { IssueTargetOrder(NetCommand::Supply); }
void GameWindow::IssueHeal() { IssueTargetOrder(NetCommand::Heal); }

void GameWindow::IssueScriptDebug(const objects::GameObject& object) {
  IssueOrder(OrderRecord(NetCommand::ScriptDebug, object.GetId(), 0, math::vec3()));
}

void GameWindow::IssueSelectionDebug() {
  // A copy: the orders' road may change the selection as it goes (a replay's orders do).
  const std::vector<objects::GameObjectPtr> selection = map::GameMap::Instance().GetSelection();
  for (const objects::GameObjectPtr& object : selection) IssueScriptDebug(*object);
}

void GameWindow::IssueAssaultBehaviours() {
  // Set by the record, not here: in a network game they take effect with the held-back orders of
  // their packet, like every order.
  for (objects::Unit* unit : SelectedUnits()) {
    IssueOrder(OrderRecord(NetCommand::DefaultBehaviours, unit->GetId(), -1, math::vec3()));
  }
}

// The mode's button is released with notification, which clears the mode; without the panel the
// window releases the mode itself.
void GameWindow::ReleaseOrderButton() {
  if (ButtonsDialog* buttons = GetButtonsPanel()) buttons->ReleaseModeButton(orderMode_);
  orderMode_ = ModeNone;
}

void GameWindow::ExecuteOrderMode(const math::vec3& point) {
  if (inputLocked_) return;
  switch (orderMode_) {
    case ModeMove:
      if (cursorPointValid_) IssueGroupMove(false, point);
      break;
    case ModeAttackObject: IssueAttackObject(false); break;
    case ModeAssault:
      if (cursorPointValid_) IssueGroupMove(false, point);
      IssueAssaultBehaviours();
      break;
    case ModeAttackPlace: IssueAttackPlace(point, false); break;
    case ModeTurn: IssueTurnTo(); break;
    case ModeMine: IssueMine(); break;
    case ModeSupply:
      if (cursorPointValid_) IssueSupply();
      break;
    case ModeHeal:
      if (cursorPointValid_) IssueHeal();
      break;
    default: return;
  }
  ReleaseOrderButton();
  UpdateCursor();
  if (orderMode_ != ModeNone) UpdateCursorPoint();
}

void GameWindow::CancelOrderMode() {
  ReleaseOrderButton();
  UpdateCursorPoint();
}

void GameWindow::IssueQueuedOrder() {
  switch (orderMode_) {
    case ModeMove:
      if (cursorPointValid_) IssueGroupMove(true, cursorPoint_);
      break;
    case ModeAssault: IssueAssaultBehaviours(); break;
    case ModeAttackPlace:
      if (cursorPointValid_) IssueAttackPlace(cursorPoint_, true);
      break;
    case ModeAttackObject:
      if (cursorPointValid_) IssueAttackObject(true);
      break;
    default: ExecuteOrderMode(cursorPoint_); break;
  }
}

void GameWindow::OnMapClick(const math::vec3& point) {
  if (orderMode_ != ModeNone && cursorOwner_ == nullptr) {
    ExecuteOrderMode(point);
  } else {
    IssueContextOrder(point);
  }
}

void GameWindow::IssueContextOrder(const math::vec3& point) {
  if (orderMode_ != ModeNone || inputLocked_ || !contextCommand_) return;
  // Held while the orders go out: the records may run at once and change what the cursor offers.
  const objects::GameObjectContextCommandDescPtr order = contextCommand_;
  const std::vector<objects::GameObjectPtr> selection = map::GameMap::Instance().GetSelection();
  const bool several = selection.size() > 1;
  const bool perUnit = order->Kind == objects::GameObjectCommandDesc::MultiPosition;
  const std::uint32_t colour = order->CommandId == NetCommand::AttackPlace ? OrderCircles::Red : OrderCircles::Green;
  const math::vec3 centroid = SelectionCentroid();
  // Context orders are never queued: their records post with mode 0 (a move's record carries -1).
  for (const objects::GameObjectPtr& object : selection) {
    if (object->GetKind() != 0) continue;
    if (several && perUnit) {
      const math::vec3 own = PositionOf(*object) + (point - centroid);
      IssueOrder(order->MakeNetCommand(object->GetId(), own));
      AddOrderCircle(*object, own, colour);
    } else {
      IssueOrder(order->MakeNetCommand(object->GetId()));
      if (perUnit) AddOrderCircle(*object, point, colour);
    }
  }
}

void GameWindow::AttackPlaceFromMap(const math::vec3& point) {
  IssueAttackPlaceAt(point);
  if (orderMode_ == ModeAttackPlace) ReleaseOrderButton();
  UpdateCursor();
}

void GameWindow::RecordCameraOrder(std::int32_t id, std::int32_t objectId, std::int32_t parameter, const math::vec3& point) {
  // Camera orders are kept for the replay only: they never travel, and a network game's own list
  // would run them a second time at its tick.
  network::NetGame& session = network::NetGame::Instance();
  if (session.GetMode() == network::NetGame::ModeRecord) session.QueueCommand(OrderRecord(id, objectId, parameter, point));
}

void GameWindow::StartCameraMove(std::int32_t bits) {
  RecordCameraOrder(NetCommand::CameraMove, bits, 1, math::vec3());
  Game& game = Game::Instance();
  game.GetTickDriver().QueueEvent(new map::CameraEvent(&game.GetCamera(), new map::CameraMoveCommand(bits), 2));
  UpdateCursorPoint();
}

void GameWindow::StopCameraMove(std::int32_t bits) {
  RecordCameraOrder(NetCommand::CameraMove, bits, 0, math::vec3());
  Game& game = Game::Instance();
  game.GetTickDriver().QueueEvent(new map::CameraEvent(&game.GetCamera(), new map::CameraStopCommand(bits), 2));
  UpdateCursorPoint();
}

void GameWindow::ZoomCamera(std::int32_t steps, float factor) {
  if (inputLocked_) return;
  Game& game = Game::Instance();
  // A replay's record may hold any number: held first, so that nothing below negates INT_MIN.
  steps = std::clamp(steps, -MaxZoomSteps, MaxZoomSteps);
  // Each wheel notch is a step: notches that came within one poll zoom as far as one by one.
  if (game.ZoomCamera(static_cast<float>(steps), factor * static_cast<float>(std::abs(steps)))) {
    RecordCameraOrder(NetCommand::CameraZoom, 0, steps, math::vec3(factor, 0.0f, 0.0f));
    UpdateCursorPoint();
  }
  game.ApplyCameraChange();
  game.ApplyCameraChange();
}

void GameWindow::RotateCamera(std::int32_t dx, std::int32_t dy, float factor) {
  if (inputLocked_) return;
  if (Game::Instance().RotateCamera(static_cast<float>(dx), static_cast<float>(dy), factor)) {
    RecordCameraOrder(NetCommand::CameraRotate, dx, dy, math::vec3(factor, 0.0f, 0.0f));
    UpdateCursorPoint();
  }
}

void GameWindow::TurnCameraByDrag(std::int64_t dx, std::int64_t dy) {
  // The turn follows the pixels moved; its record is a step of that amount, which a replay takes as
  // it is (within MaxCameraFactor, as the live turn is held).
  const auto amount = [](std::int64_t pixels) {
    const float steps = static_cast<float>(pixels < 0 ? -pixels : pixels) / static_cast<float>(DragPixelsPerStep);
    return std::min(DragStepFactor * steps, MaxCameraFactor);
  };
  if (dx != 0) RotateCamera(dx > 0 ? 1 : -1, 0, amount(dx));
  if (dy != 0) RotateCamera(0, dy > 0 ? 1 : -1, amount(dy));
}
