// The rail car itself: its set-up from the descriptor, its placement on the nearest rail line, what
// it carries and where it sets it down, its death and the orders it answers without moving.
#include "GameComponents/GameObjects/Train/Train.h"

#include <cfloat>
#include <cmath>

#include "Foundation/common/Exception.h"
#include "Engine/render/Renderer.h"
#include "Foundation/math/Scalar.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"

namespace objects {

namespace {



}  // namespace

Train::Train(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
  if (desc_) Name = desc_->Name;
}

Train::~Train() { CouplingPartner.reset(); }

void Train::ReinitializeFromDesc() {
  Unit::ReinitializeFromDesc();
  // The car's role comes from its speed on rails alone: a wagon never moves by itself, whatever its
  // other terrain entries say.
  Capabilities &= ~(CapMobile | CapTractor | CapTowable);
  const UnitDesc* desc = GetUnitDesc();
  // Only a positive speed makes a locomotive; 0 or a missing descriptor gives a towable wagon. The
  // bits were cleared first, so no car ends up both mobile and towable.
  if (desc && desc->TerrainDescriptors[1].MaxSpeed > 0.0f) {
    Capabilities |= CapMobile | CapTractor;
  } else {
    Capabilities |= CapTowable;
  }
  // next_ is overwritten whole, so whatever the set-up wrote to it alone is dropped and both
  // states start equal.
  std::lock_guard<common::CriticalSection> guard(lock_);
  next_ = current_;
}

// ---- Placement on the rail --------------------------------------------------------------------------

void Train::Start() {
  GameObjectLeaf::Start();
  TrainState& next = NextRef();
  const math::vec3 at = next.GetPosition();
  const map::RailLines& rails = map::GameMap::Instance().GetRails();
  // The line owning the nearest point of all becomes the car's. The strict comparison lets the
  // first of equal points win; without any point nearest stays null, which throws below.
  const map::RailLines::LineMap::value_type* nearest = nullptr;
  float best = FLT_MAX;
  for (const auto& line : rails.Lines()) {
    for (const math::vec3& point : *line.second) {
      const float d = math::DistanceSq(point, at);
      if (d < best) {
        best = d;
        nearest = &line;
      }
    }
  }
  if (!nearest) throw common::failure(COMMON_HERE, L"Train %s without rails!") % DescName;
  RailKeyA = nearest->first.first;
  RailKeyB = nearest->first.second;
  Rail = nearest->second;
  RailPointCount = static_cast<std::int32_t>(Rail->size());
  if (RailPointCount < 4) throw common::failure(COMMON_HERE, L"Too short rails!");

  std::int32_t f = NearestRailPoint(at);
  // f becomes the lower end of a segment, so RailPoint(f + 1) exists. With points at x = 0, 10,
  // 20, 30, a car at 12 has nearest index 1 and is closer to 20 (squared 64) than to 0 (144), so f
  // stays 1; a car at 8 steps back to 0.
  if (f > 0) {
    if (f == RailPointCount - 1) {
      --f;
    } else if (math::DistanceSq(at, RailPoint(f + 1)) > math::DistanceSq(at, RailPoint(f - 1))) {
      --f;
    }
  }
  next.RailIndex = f;
  next.SetBackward(0);
  next.MaxAcceleration = desc_ ? GetLeafDesc().TerrainDescriptors[1].MaxAcceleration : 0.0f;
  next.MaxSpeed = 0.0f;
  const math::vec3 forward = math::TransformNormal(math::AxisX, next.Matrix);
  // The car's local +X counts as its front: facing the next higher point gives 0, facing away or
  // exactly across gives 1.
  Reversed = math::Dot(forward, RailPoint(f + 1) - at) > 0.0f ? 0 : 1;
  SetFlags(flags::Changed);
  UpdateUnloadZone();
}

// Judged by the current state, not the next one. The flag is cleared first, so a place without a
// zone gives 0; the zone's name need only begin with UnloadZonePrefix.
void Train::UpdateUnloadZone() {
  InUnloadZone = 0;
  const math::vec3 at = CurrentState().GetPosition();
  const map::Zone* zone = map::GameMap::Instance().GetZoneAt(at.x, at.z);
  if (zone && zone->Name.compare(0, std::char_traits<wchar_t>::length(UnloadZonePrefix), UnloadZonePrefix) == 0) {
    InUnloadZone = 1;
  }
}

// Returns -1 without a rail or on an empty one; of equally near points the lowest index wins.
std::int32_t Train::NearestRailPoint(const math::vec3& point) const {
  if (!Rail) return -1;
  std::int32_t found = -1;
  float best = FLT_MAX;
  for (std::size_t i = 0; i < Rail->size(); ++i) {
    const float d = math::DistanceSq((*Rail)[i], point);
    if (d < best) {
      best = d;
      found = static_cast<std::int32_t>(i);
    }
  }
  return found;
}

// Inside the line the heading runs from the point before to the point after; at or past an end it
// follows the end segment. For (x, z) points (0,0), (10,0), (10,10), (10,20), index 1 gives
// atan2(10, 10), a quarter of pi, and index 0 gives 0.
float Train::RailDirection(std::int32_t index) const {
  const std::int32_t last = RailPointCount - 1;
  const math::vec3& from = RailPoint(index <= 0 ? 0 : (index >= last ? last - 1 : index - 1));
  const math::vec3& to = RailPoint(index <= 0 ? 1 : (index >= last ? last : index + 1));
  return std::atan2(to.z - from.z, to.x - from.x);
}

math::vec3 Train::RailSegment(std::int32_t index) const {
  const std::int32_t last = RailPointCount - 1;
  if (index >= last) return RailPoint(last) - RailPoint(last - 1);
  return RailPoint(index + 1) - RailPoint(index);
}

// ---- Cargo ------------------------------------------------------------------------------------------

bool Train::CanTakeAsPassenger(const GameObject& object) const {
  // The place count picks the rule: from SoldierCarrierPlaces up the car takes soldiers anywhere,
  // below that only other objects and only in an unload zone. Free places are not checked here.
  const std::int32_t places = desc_ ? GetLeafDesc().Passengers : 0;
  if (places >= SoldierCarrierPlaces) return object.HasFlags(flags::Soldier);
  return !object.HasFlags(flags::Soldier) && InUnloadZone != 0;
}

bool Train::CanUnloadHere(const math::vec3&) {
  // The first member speaks for the whole load, because CanTakeAsPassenger admits either soldiers
  // or other objects, not a mix.
  const std::vector<GameObjectPtr>& members = Passengers.Members();
  if (!members.empty() && members.front()->HasFlags(flags::Soldier)) return true;
  return InUnloadZone != 0;
}

void Train::PlaceUnloaded(GameObject& member, bool bailOut) {
  member.HideWhereHidden(*this);
  const TrainState& next = Next();
  const math::box own = GetLocalBoundingBox();
  // With Yaw at pi, heading is 0 and the offset runs along +Z; half lengths of 2 and 6 put the
  // member 12 units away. The placement subtracts pi again, so a non-soldier faces as the car
  // does.
  float heading = next.Yaw - math::Pi;
  const float distance = (member.GetLocalBoundingBox().half.z + own.half.z) * 1.5f;
  math::vec3 at = next.GetPosition() + math::vec3(std::sin(heading), 0.0f, std::cos(heading)) * distance;
  if (member.HasFlags(flags::Soldier)) {
    // This angle must be taken before heading is redrawn below. The draws run u, v, facing;
    // another order would give other places from the same generator state.
    const float a = math::TwoPi - heading;
    const float u = (static_cast<float>(random_.Next()) * 2.0f / math::RandomMax - 1.0f) * own.half.x;
    const float v = static_cast<float>(random_.Next()) * (2.0f * own.half.z) / math::RandomMax;
    at.x += u * std::cos(a) + v * std::sin(a);
    at.z += v * std::cos(a) + u * std::sin(a);
    heading = (static_cast<float>(random_.Next()) * 2.0f / math::RandomMax - 1.0f) * math::Pi;
  }
  Transformation placement;
  placement.Set(math::AxisY, heading - math::Pi, at);
  member.OnUnload(placement.Matrix, *this);
  if (bailOut) {
    // A draw of 0 turns a health of 80 into 40, a draw of 32767 keeps all 80.
    member.SetHealth(member.GetHealth() * (static_cast<float>(random_.Next()) / 65534.0f + 0.5f));
    member.SetFlags(flags::InfoChanged);
  }
  SetFlags(flags::CargoChanged | flags::InfoChanged);
  unloadDelay_ = desc_ ? desc_->UnloadDelay : 0;
}

void Train::UnloadAll(GameObjectCommand& command) {
  // While the car rolls in either direction, a new command stays New and nothing is set down.
  if (command.State == GameObjectCommand::New && std::fabs(Next().Speed) > math::Epsilon) return;
  if (!IsLocomotive()) {
    GameObjectLeaf::UnloadAll(command);
    return;
  }
  if (command.State == GameObjectCommand::New) {
    // The cars on both sides get commands of their own, replacing what they were doing, and this
    // one is done without waiting for them.
    for (Train* car = BackCar(); car; car = car->BackCar()) {
      (new UnloadAllCommand(command.IsHuman))->Post(*car, GameObjectCommand::Replace);
    }
    for (Train* car = FrontCar(); car; car = car->FrontCar()) {
      (new UnloadAllCommand(command.IsHuman))->Post(*car, GameObjectCommand::Replace);
    }
    command.State = GameObjectCommand::Done;
  } else if (command.State == GameObjectCommand::Cancelled) {
    command.State = GameObjectCommand::Done;
  }
}

void Train::PrepareToTransport(GameObjectCommand& command, GameObjectPtr) { command.State = GameObjectCommand::Done; }

void Train::PrepareToBattle(GameObjectCommand& command, GameObjectPtr) { command.State = GameObjectCommand::Done; }

void Train::TurnTo(GameObjectCommand& command, const math::vec3&) { command.State = GameObjectCommand::Failed; }

// ---- Debug drawing ----------------------------------------------------------------------------------

void Train::RenderPath() {
  GameObjectLeaf::RenderPath();
  render::Renderer* renderer = render::GetRenderer();
  if (!renderer) return;
  const render::ColorValue colour =
      InUnloadZone ? render::ColorValue(1.0f, 0.25f, 1.0f, 1.0f) : render::ColorValue(0.0f, 0.5f, 1.0f, 1.0f);
  renderer->DrawBox(GetLocalBoundingBox(), colour, renderTransform_);
  if (!(MoveFlags & MoveActive)) return;
  const math::vec3& goal = Next().Goal;
  const math::mat4x4 world;
  renderer->DrawPoint(goal, colour, world);
  renderer->DrawRing(GetRadius(), 0.0f, math::TwoPi, 16, colour, math::mat4x4::Translation(goal));
}

// ---- Death ------------------------------------------------------------------------------------------

void Train::Die() {
  if (Train* back = BackCar()) back->NextRef().Speed = 0.0f;
  // Intact to wrecked, on models that have both frame groups.
  if (model_.IsValid() && model_.GetModel() && model_.GetModel()->Groups.size() >= 2) {
    model_.SetGroupVisible(0, false);
    model_.SetGroupVisible(1, true);
    SetFlags(flags::FramesChanged);
  }
  CouplingPartner.reset();
  GameObjectLeaf::Die();
  SpawnRemains();
}

void Train::StopActivity() {
  StopFiring();
  for (const GameObjectCommandPtr& command : AttackCommands) command->Cancel();
  for (const GameObjectCommandPtr& command : StateCommands) command->Cancel();
  StopMovement();
  ClearLeader();
}

void Train::Live(int tick) {
  // The car behind lives its front car first: the second call must not drop what the first did.
  if (HasLived(tick)) return;
  SetFlags(flags::Changed, false);
  Unit::Live(tick);
  // Tested after the unit's tick, so a death within it is handled in the same call; a car already
  // marked Dying is skipped.
  if ((flags_ & flags::Dead) && !(flags_ & flags::Dying)) {
    StopActivity();
    Die();
  }
}

void Train::ReleaseLinks() {
  GameObjectLeaf::ReleaseLinks();
  // Coupled cars that hold each other here would otherwise keep each other alive.
  CouplingPartner.reset();
  trackObjects_.clear();
}

void Train::WriteStateCheck(StateWriter& out) const {
  GameObjectLeaf::WriteStateCheck(out);
  for (const TrainState* state : {&Current(), &Next()}) {
    out.Put(state->RailTarget);
    out.Put(state->RailIndex);
    out.Put(state->Backward);
    out.Put(state->RailGoal);
  }
  out.Put(Reversed);
  out.Put(RailKeyA);
  out.Put(RailKeyB);
  out.Put(static_cast<std::int32_t>(InUnloadZone));
  // The partner goes in by id, 0 when uncoupled, since a pointer's value can differ between runs.
  out.Put(CouplingPartner ? CouplingPartner->GetId() : 0);
}

}  // namespace objects
