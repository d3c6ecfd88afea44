#pragma once
// The maker of concrete object classes: over the class's intermediate base it adds the two state
// records of the leaf's own state type (current and next), the type name and leaf id, and the
// per-tick takeover of the next state. A concrete class declares its type name and the words it is
// made with (the intermediate base adds its own bits):
//
//   class Tank : public GameObjectLeaf<Tank, Unit, TankState, TankDesc, 16> {
//    public:
//     static constexpr wchar_t TypeName[] = L"Tank";
//     static constexpr std::int32_t LeafKind = KindUnit;
//     static constexpr std::uint32_t LeafFlags = flags::VehicleType;
//     static constexpr std::uint32_t LeafOptions = 0;
//     Tank(const std::wstring& descName, std::int32_t id, const Transformation& placement)
//         : GameObjectLeaf(descName, id, placement) { CompleteCreation(); }
//     Tank() = default;  // before reading from an archive
//   };
//
// and its state type derives from the base's state type (GameObjectState, UnitState).
#include <mutex>
#include <string>

#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

// The tick that stamps the current state of a newly made object: the tick being simulated.
std::int32_t CurrentSimulationTick();

template <class T, class Base, class State, class Desc, int LeafId>
class GameObjectLeaf : public Base {
 public:
  using StateType = State;
  using DescType = Desc;
  static constexpr int Id = LeafId;

  const std::wstring& GetObjectTypeName() const override {
    static const std::wstring name(T::TypeName);
    return name;
  }
  int GetLeafId() const override { return LeafId; }

  // Copies the next state over the current one when it changed, under the lock, and keeps the motion
  // of that step for the sound thread, which must not read the next state the tick is writing;
  // otherwise only the tick moves on and the object stands still. The base's own takeover (units)
  // runs first.
  void ApplyChanges() override {
    Base::ApplyChanges();
    if (this->flags_ & flags::Changed) {
      const math::vec3 motion = next_.Matrix.GetTranslation() - current_.Matrix.GetTranslation();
      std::lock_guard<common::CriticalSection> guard(this->lock_);
      current_ = next_;
      this->motion_ = motion;
      this->flags_ &= ~flags::Changed;
    } else {
      current_.Tick = next_.Tick;
      if (this->motion_ != math::vec3()) {
        std::lock_guard<common::CriticalSection> guard(this->lock_);
        this->motion_ = math::vec3();
      }
    }
  }

  const GameObjectState& CurrentState() const override { return current_; }
  const GameObjectState& NextState() const override { return next_; }
  GameObjectState& NextStateRef() override { return next_; }
  GameObjectState& CurrentStateRef() override { return current_; }

  void WriteStateCheck(StateWriter& out) const override {
    Base::WriteStateCheck(out);
    WriteState(out, current_);
    WriteState(out, next_);
  }

  // After the base's PostLoad, which set the object up again: the next state as a copy of the current.
  void PostLoad() override {
    Base::PostLoad();
    std::lock_guard<common::CriticalSection> guard(this->lock_);
    next_ = current_;
    this->motion_ = math::vec3();
  }

  // The leaf's record: "Leaf", the part this template adds, which holds "_Base" (the unit's record for
  // units, else the game object's) and "State", the current state. Defined in
  // GameObjectLeafArchive.h, for the sources that export the leaves.
  template <class Archive>
  void serialize(Archive& archive, unsigned version);
  template <class Archive>
  void SerializeLeafPart(Archive& archive);

  // The leaf's own states.
  const State& Current() const { return current_; }
  const State& Next() const { return next_; }
  State& NextRef() { return next_; }

  // The descriptor as the leaf's own type; the set-up checked that its class is the leaf's.
  const Desc& GetLeafDesc() const { return static_cast<const Desc&>(*this->desc_); }

 protected:
  // From creation parameters: the current state takes the placement and the tick being simulated.
  GameObjectLeaf(const std::wstring& descName, std::int32_t id, const Transformation& placement)
      : Base(descName, id, T::LeafKind, T::LeafFlags, T::LeafOptions) {
    static_cast<Transformation&>(current_) = placement;
    current_.Tick = CurrentSimulationTick();
  }
  // Before reading from an archive.
  GameObjectLeaf() : Base(T::LeafKind, T::LeafFlags, T::LeafOptions) {}

  // The rest of a construction from parameters, run by the concrete class's constructor: its own
  // set-up from the descriptor (called directly, not through the table), then the next state as a
  // copy of the current one, and the drawn placement of both states (units keep one of their own) as
  // the placement: an object that never moves is drawn where it stands, also once it is saved and
  // read again. The class's further set-up follows.
  void CompleteCreation() {
    static_cast<T*>(this)->T::ReinitializeFromDesc();
    std::lock_guard<common::CriticalSection> guard(this->lock_);
    next_ = current_;
    this->ResetPlacementTransform();
    this->CommitPlacementTransform();
  }

  State current_;
  State next_;
};

}  // namespace objects
