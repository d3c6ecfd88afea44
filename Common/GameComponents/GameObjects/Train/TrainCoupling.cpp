// The chain of cars: walks along the front and back links, coupling a loose wagon on order or on
// contact, uncoupling, and the crash of a car that runs into something on the track.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "Foundation/math/Scalar.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Train/Train.h"

namespace objects {

// ---- Walks ----------------------------------------------------------------------------------------

Train* Train::FrontCar() const { return dynamic_cast<Train*>(TowedBy.get()); }

Train* Train::BackCar() const { return dynamic_cast<Train*>(Towing.get()); }

Train& Train::FirstCar() {
  Train* car = this;
  while (Train* front = car->FrontCar()) car = front;
  return *car;
}

Train& Train::LastCar() {
  Train* car = this;
  while (Train* back = car->BackCar()) car = back;
  return *car;
}

Train& Train::EndCar(std::int32_t backward) { return Reversed == backward ? FirstCar() : LastCar(); }

Train* Train::FindLocomotive() {
  if (IsLocomotive()) return this;
  for (Train* car = BackCar(); car; car = car->BackCar()) {
    if (car->IsLocomotive()) return car;
  }
  for (Train* car = FrontCar(); car; car = car->FrontCar()) {
    if (car->IsLocomotive()) return car;
  }
  return nullptr;
}

std::int32_t Train::CouplerTowards(std::int32_t side) const {
  if (!desc_) return -1;
  return side == Reversed ? GetLeafDesc().ConnectorFront : GetLeafDesc().ConnectorBack;
}

math::vec3 Train::CouplerPosition(std::int32_t locator) const {
  math::vec3 point;
  if (model_.IsValid() && model_.IsValidLocator(locator)) model_.GetLocatorPosition(point, locator);
  return point;
}

void Train::ReverseLinks(const Train* from) {
  Train* front = FrontCar();
  Train* back = BackCar();
  std::swap(TowedBy, Towing);
  if (front && front != from) front->ReverseLinks(this);
  if (back && back != from) back->ReverseLinks(this);
}

void Train::DetachRear() { ReleaseTowedGun(*this); }

float Train::CouplingGap() const {
  const auto* partner = dynamic_cast<const Train*>(CouplingPartner.get());
  if (!partner || !desc_ || !partner->desc_) return 0.0f;
  // The couplers that meet are those of the link just made: links are relative to each car's own
  // front, so a partner at this car's front meets it with its back coupler, and the other way round.
  // (The nearest pair would not do: two cars that ran deep into each other before the contact was
  // seen have a nearer pair of the wrong ends.)
  const bool partnerAhead = partner == FrontCar();
  if (!partnerAhead && partner != BackCar()) return 0.0f;
  const TrainState& own = Next();
  const math::vec3 from = math::Transform(
      CouplerPosition(partnerAhead ? GetLeafDesc().ConnectorFront : GetLeafDesc().ConnectorBack), own.Matrix);
  const math::vec3 to = math::Transform(
      partner->CouplerPosition(partnerAhead ? partner->GetLeafDesc().ConnectorBack : partner->GetLeafDesc().ConnectorFront),
      partner->Next().Matrix);
  // The car closes the gap along its rail, towards the partner whichever way the train travels: what
  // lies across the track (the couplers' heights on a slope) no advance along it can close.
  const std::int32_t index = std::clamp(own.RailIndex, 0, RailPointCount - 2);
  const math::vec3 segment = RailPoint(index + 1) - RailPoint(index);
  const math::vec3 ahead = own.Backward ? segment * -1.0f : segment;
  const float length = math::Length(ahead);
  if (length <= math::Epsilon) return 0.0f;
  return math::Dot(to - from, ahead) / length;
}

// ---- Coupling -------------------------------------------------------------------------------------

bool Train::Touches(const GameObject& a, const GameObject& b) {
  const math::box own = a.GetLocalBoundingBox();
  return own.TestTransformedBox(b.GetLocalBoundingBox(), b.CurrentState().Matrix * a.CurrentState().Inverse);
}

void Train::Couple(Train& target, Train& end, std::int32_t coupler) {
  if (Train* locomotive = FindLocomotive()) locomotive->NextRef().Speed = 0.0f;
  const std::int32_t backward = Next().Backward;
  target.NextRef().SetBackward(backward);
  target.ClosingGap = 1;
  target.CouplingPartner = UnitPtr(&end);

  const bool behind = desc_ && end.desc_ && coupler == end.GetLeafDesc().ConnectorBack;
  if (behind) {
    if (target.FrontCar()) target.ReverseLinks(nullptr);
    end.Towing = UnitPtr(&target);
    target.TowedBy = UnitPtr(&end);
  } else {
    if (target.BackCar()) target.ReverseLinks(nullptr);
    end.TowedBy = UnitPtr(&target);
    target.Towing = UnitPtr(&end);
  }
  // Every car of the wagon's chain faces the way this train does, so that each front link points to
  // the car at its local front.
  for (Train* car = &target; car; car = behind ? car->BackCar() : car->FrontCar()) {
    if (car->Reversed != Reversed) {
      std::lock_guard<common::CriticalSection> guard(car->lock_);
      car->current_.SetAngle(car->current_.Yaw + math::Pi);
      car->next_.SetAngle(car->next_.Yaw + math::Pi);
      car->Reversed = Reversed;
    }
    car->MoveFlags |= PositionChanged | HeadingChanged;
    car->SetFlags(flags::Changed);
  }
}

void Train::Connect(GameObjectCommand& command, GameObjectPtr target) {
  const auto endOrder = [&](std::int32_t state) {
    command.State = state;
    if (command.IsHuman) OrderOrigin &= ~2;
  };
  if (!target || target->GetKind() == KindNull) {
    DetachRear();
    endOrder(GameObjectCommand::Done);
    return;
  }
  auto* car = dynamic_cast<Train*>(target.get());
  if (!(target->GetFlags() & flags::Train) || !car) {
    command.State = GameObjectCommand::Failed;
    return;
  }
  if (command.State == GameObjectCommand::Done || command.State == GameObjectCommand::Failed) return;
  if (!IsLocomotive() || !(car->Capabilities & CapTowable) || car->IsDyingOrDead() || car->FindLocomotive() ||
      (car->FrontCar() && car->BackCar()) || !Rail || !car->Rail) {
    ClearLeader();
    StopMovement();
    endOrder(GameObjectCommand::Failed);
    return;
  }
  if (command.State == GameObjectCommand::New) {
    command.State = GameObjectCommand::Running;
    const std::int32_t side = Next().RailIndex < car->Next().RailIndex ? 1 : 0;
    Train& end = EndCar(1 - side);
    const float reach = math::Length(end.CouplerPosition(end.CouplerTowards(1 - side))) +
                        math::Length(car->CouplerPosition(car->CouplerTowards(side)));
    car->CouplingPartner = UnitPtr(&end);
    (new MoveToCommand(car->CurrentState().GetPosition(), false, 0.0f))->Post(*this, GameObjectCommand::Front);
    SetLeader(target, reach);
    if (command.IsHuman) OrderOrigin |= 2;
    return;
  }
  // A locomotive without guns couples all the same: only its ability to move counts.
  if (command.State == GameObjectCommand::Running && CanMove() && Leader) {
    const std::int32_t side = Next().RailIndex >= car->Next().RailIndex ? 1 : 0;
    Train& end = EndCar(side);
    car->CouplingPartner = UnitPtr(&end);
    if (std::abs(end.Next().RailTarget - Next().RailGoal) > 2) return;
    const float gap = math::Length(end.Next().GetPosition() - car->CurrentState().GetPosition());
    if (gap <= FollowDistance) {
      Couple(*car, end, CouplerTowards(side));
      StopMovement();
      ClearLeader();
      endOrder(GameObjectCommand::Done);
      return;
    }
    if (desc_ && FollowDistance > 0.0f) {
      NextRef().MaxSpeed = GetLeafDesc().TerrainDescriptors[1].MaxSpeed * std::min(gap / (3.0f * FollowDistance), 1.0f);
    }
    return;
  }
  ClearLeader();
  StopMovement();
  endOrder(GameObjectCommand::Done);
}

bool Train::IsNearLeader() const {
  if (!Leader) return false;
  const Train& last = const_cast<Train*>(this)->LastCar();
  if (std::abs(last.Next().RailTarget - Next().RailGoal) >= 3) return false;
  return math::Length(Leader->CurrentState().GetPosition() - last.Next().GetPosition()) <= FollowDistance;
}

// ---- Contact --------------------------------------------------------------------------------------

bool Train::CheckPathAhead() {
  if (!RefreshTrackObjects()) return false;
  Train* locomotive = FindLocomotive();
  const TrainState& next = Next();
  for (const GameObjectPtr& object : std::vector<GameObjectPtr>(trackObjects_)) {
    if (object->GetFlags() & (flags::Cargo | flags::Soldier)) continue;
    if (object->IsDyingOrDead()) continue;
    auto* car = dynamic_cast<Train*>(object.get());
    bool crashTest = car == nullptr;
    if (car) {
      if (!car->Rail || car->RailKeyA != RailKeyA || car->RailKeyB != RailKeyB ||
          std::abs(car->Next().RailIndex - next.RailIndex) > 3) {
        continue;
      }
      Train* theirs = car->FindLocomotive();
      if (theirs == locomotive || CouplingPartner.get() == car || car->CouplingPartner.get() == this) continue;
      if (theirs || !locomotive) {
        crashTest = true;
      } else {
        const std::int32_t side = next.RailIndex >= car->Next().RailIndex ? 1 : 0;
        if (next.Backward == side && Touches(*this, *car)) {
          locomotive->NextRef().Speed = 0.0f;
          Couple(*car, EndCar(side), CouplerTowards(side));
        }
        continue;
      }
    }
    if (crashTest && Touches(*this, *object)) {
      if (locomotive != this) SetFlags(flags::Dead);
      object->CheckCollision(*this);
    }
  }
  return false;
}

}  // namespace objects
