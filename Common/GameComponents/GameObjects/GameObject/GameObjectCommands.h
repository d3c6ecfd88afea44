#pragma once
// Every order kind: one class per kind, derived from the base of the list it goes into. Each carries
// its parameters after the base fields, calls the object's handler of the kind from Execute, and
// writes its start and finish lines while its object has command logging on. Kinds sent between peers
// and recorded in replays carry their order id (OrderId; 0 for kinds only scripts and unit logic give).
// Constructors take the parameters in order and the human flag last, except MoveToCommand (point,
// human flag, radius). A target holds its object for as long as the command lives.
#include <cstdint>

#include "Foundation/math/Vector.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

// Writes one command line: the text filled with H (human) or S, the object's id and the tick of its
// current state, then, when given, the point's coordinates truncated to integers. With a prefix, the
// prefix fills the text's first %s.
void LogCommandLine(const wchar_t* text, const GameObjectCommand& command, const GameObject& object,
                    const math::vec3* point = nullptr, const wchar_t* prefix = nullptr);

// Clone and the log lines of one kind, from the kind's StartText and FinishText.
template <class Derived, class ListBase>
class CommandKind : public ListBase {
 public:
  using ListBase::ListBase;

  GameObjectCommandPtr Clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
  void LogStart(GameObject& object) override { LogCommandLine(Derived::StartText, *this, object); }
  void LogFinished(GameObject& object) override { LogCommandLine(Derived::FinishText, *this, object); }
};

// A kind with a point, which some kinds write into their start line.
template <class Derived, class ListBase, bool LogsPoint = false>
class PointCommandKind : public CommandKind<Derived, ListBase> {
 public:
  PointCommandKind(const math::vec3& point, bool isHuman) : CommandKind<Derived, ListBase>(isHuman), Point(point) {}

  void LogStart(GameObject& object) override {
    LogCommandLine(Derived::StartText, *this, object, LogsPoint ? &Point : nullptr);
  }

  math::vec3 Point;
};

// What an order may name as its target, by kind, for the side it acts for: the owner of the unit that
// carries it out (a player's order to a unit of no player acts for that player: the network command
// executor holds it to the sender's side before it queues it). The same for the player's own window, a
// peer's packet, a replay and the mission's scripts, as every one of them ends in the unit's command.
enum class TargetRule {
  Any,       // unit logic's own orders (a gun preparing for its tractor, following, landing)
  Hostile,   // an attack: an enemy's object or one of no player; never the unit itself or its own side's
  Friendly,  // hooking up, boarding, loading, supplying, healing: its own side's object or one of no
             // player; never an enemy's
  Member,    // an unload: a member of the unit's crew or passengers (a house checks its garrison)
};

// Whether an order of the rule, carried out by `object` for `side`, may name `target`.
bool MayName(TargetRule rule, const Player& side, const GameObject& object, const GameObject& target);

// Before each run of a target kind's handler: a new command whose target the object's side may not
// name fails at once; one under way whose target the side may no longer name (it changed sides) is
// cancelled, and its handler winds it down as it winds down a replaced one. False when the handler is
// not to run.
bool HoldsToTargetRule(GameObjectCommand& command, GameObject& object);

// A kind with a target object, named under the kind's Rule.
template <class Derived, class ListBase>
class TargetCommandKind : public CommandKind<Derived, ListBase> {
 public:
  TargetCommandKind(const GameObjectPtr& target, bool isHuman)
      : CommandKind<Derived, ListBase>(isHuman), Target(target) {}

  bool MayNameTarget(const Player& side, const GameObject& object) const override {
    return !Target || MayName(Derived::Rule, side, object, *Target);
  }

  GameObjectPtr Target;
};

// A kind with one int value.
template <class Derived, class ListBase>
class ValueCommandKind : public CommandKind<Derived, ListBase> {
 public:
  ValueCommandKind(std::int32_t value, bool isHuman) : CommandKind<Derived, ListBase>(isHuman), Value(value) {}

  std::int32_t Value;
};

// ---- State list ---------------------------------------------------------------------------------

class StopAllCommand : public CommandKind<StopAllCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 7;
  static constexpr const wchar_t* StartText = L"StopAllCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"StopAllCommand%c(%i,%i)=Finished";
  explicit StopAllCommand(bool isHuman) : CommandKind(isHuman) {}
  void Execute(GameObject& object) override;
};

class ChangeMovingBehaviourCommand : public ValueCommandKind<ChangeMovingBehaviourCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 8;
  static constexpr const wchar_t* StartText = L"ChangeMovingBehaviuorCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"ChangeMovingBehaviourCommand%c(%i,%i)=Finished";
  using ValueCommandKind::ValueCommandKind;
  void Execute(GameObject& object) override;
};

class ChangeFiringBehaviourCommand : public ValueCommandKind<ChangeFiringBehaviourCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 9;
  static constexpr const wchar_t* StartText = L"ChangeFiringBehaviourCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"ChangeFiringBehaviourCommand%c(%i,%i)=Finished";
  using ValueCommandKind::ValueCommandKind;
  void Execute(GameObject& object) override;
};

class ChangeSoldierBehaviourCommand : public ValueCommandKind<ChangeSoldierBehaviourCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 10;
  static constexpr const wchar_t* StartText = L"ChangeSoldierBehaviourCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"ChangeSoldierBehaviourCommand%c(%i,%i)=Finished";
  using ValueCommandKind::ValueCommandKind;
  void Execute(GameObject& object) override;
};

class ChangeMovingStyleCommand : public ValueCommandKind<ChangeMovingStyleCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 11;
  static constexpr const wchar_t* StartText = L"ChangeMovingStyleCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"ChangeMovingStyleCommand%c(%i,%i)=Finished";
  using ValueCommandKind::ValueCommandKind;
  void Execute(GameObject& object) override;
};

class ChangeBattleStateCommand : public ValueCommandKind<ChangeBattleStateCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 12;
  static constexpr const wchar_t* StartText = L"ChangeBattleStateCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"ChangeBattleStateCommand%c(%i,%i)=Finished";
  using ValueCommandKind::ValueCommandKind;
  void Execute(GameObject& object) override;
};

class EnableMovingCommand : public CommandKind<EnableMovingCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr const wchar_t* StartText = L"EnableMovingCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"EnableMovingCommand%c(%i,%i)=Finished";
  EnableMovingCommand(bool enable, bool isHuman) : CommandKind(isHuman), Enable(enable) {}
  void Execute(GameObject& object) override;
  bool Enable;
};

// Without a target: release the towed unit (recorded under order id 19 then).
class ConnectCommand : public TargetCommandKind<ConnectCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 18;
  static constexpr TargetRule Rule = TargetRule::Friendly;
  static constexpr std::int32_t ReleaseOrderId = 19;
  static constexpr const wchar_t* StartText = L"ConnectCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"ConnectCommand%c(%i,%i)=Finished";
  using TargetCommandKind::TargetCommandKind;
  void Execute(GameObject& object) override;
  // The order id the command is recorded under.
  std::int32_t GetOrderId() const { return Target ? OrderId : ReleaseOrderId; }  // For tests.
};

class BoardCommand : public TargetCommandKind<BoardCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 20;
  static constexpr TargetRule Rule = TargetRule::Friendly;
  static constexpr const wchar_t* StartText = L"BoardCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"BoardCommand%c(%i,%i)=Finished";
  using TargetCommandKind::TargetCommandKind;
  void Execute(GameObject& object) override;
};

class LoadCommand : public TargetCommandKind<LoadCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 21;
  static constexpr TargetRule Rule = TargetRule::Friendly;
  static constexpr const wchar_t* StartText = L"LoadCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"LoadCommand%c(%i,%i)=Finished";
  using TargetCommandKind::TargetCommandKind;
  void Execute(GameObject& object) override;
};

class UnloadCommand : public TargetCommandKind<UnloadCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 22;
  static constexpr TargetRule Rule = TargetRule::Member;
  static constexpr const wchar_t* StartText = L"UnloadCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"UnloadCommand%c(%i,%i)=Finished";
  using TargetCommandKind::TargetCommandKind;
  void Execute(GameObject& object) override;
};

class UnloadAllCommand : public CommandKind<UnloadAllCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 23;
  static constexpr const wchar_t* StartText = L"UnloadAllCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"UnloadAllCommand%c(%i,%i)=Finished";
  explicit UnloadAllCommand(bool isHuman) : CommandKind(isHuman) {}
  void Execute(GameObject& object) override;
};

class UnloadAllScriptCommand : public CommandKind<UnloadAllScriptCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr const wchar_t* StartText = L"UnloadAllScriptCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"UnloadAllScriptCommand%c(%i,%i)=Finished";
  explicit UnloadAllScriptCommand(bool isHuman) : CommandKind(isHuman) {}
  void Execute(GameObject& object) override;
};

class UnloadLastCommand : public CommandKind<UnloadLastCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr const wchar_t* StartText = L"UnloadLastCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"UnloadLastCommand%c(%i,%i)=Finished";
  explicit UnloadLastCommand(bool isHuman) : CommandKind(isHuman) {}
  void Execute(GameObject& object) override;
};

class PrepareToTransportCommand : public TargetCommandKind<PrepareToTransportCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr TargetRule Rule = TargetRule::Any;
  static constexpr const wchar_t* StartText = L"PrepareToTransportCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"PrepareToTransportCommand%c(%i,%i)=Finished";
  using TargetCommandKind::TargetCommandKind;
  void Execute(GameObject& object) override;
};

class PrepareToBattleCommand : public TargetCommandKind<PrepareToBattleCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr TargetRule Rule = TargetRule::Any;
  static constexpr const wchar_t* StartText = L"PrepareToBattleCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"PrepareToBattleCommand%c(%i,%i)=Finished";
  using TargetCommandKind::TargetCommandKind;
  void Execute(GameObject& object) override;
};

class SupplyCommand : public TargetCommandKind<SupplyCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 27;
  static constexpr TargetRule Rule = TargetRule::Friendly;
  static constexpr const wchar_t* StartText = L"SupplyCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"SupplyCommand%c(%i,%i)=Finished";
  using TargetCommandKind::TargetCommandKind;
  void Execute(GameObject& object) override;
};

// Healing and repair reach the object's supply handler, as supply does.
class HealCommand : public TargetCommandKind<HealCommand, StateBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 28;
  static constexpr TargetRule Rule = TargetRule::Friendly;
  static constexpr const wchar_t* StartText = L"HealCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"HealCommand%c(%i,%i)=Finished";
  using TargetCommandKind::TargetCommandKind;
  void Execute(GameObject& object) override;
};

// ---- Movement list ------------------------------------------------------------------------------

// Radius: the arrival radius; 0 arrives at the point itself.
class MoveToCommand : public PointCommandKind<MoveToCommand, MoveBaseCommand, true> {
 public:
  static constexpr std::int32_t OrderId = 14;
  static constexpr const wchar_t* StartText = L"MoveTo%c(%i,%i)=(%d,%d,%d)";
  static constexpr const wchar_t* FinishText = L"MoveTo%c(%i,%i)=Finished";
  MoveToCommand(const math::vec3& point, bool isHuman, float radius)
      : PointCommandKind(point, isHuman), Radius(radius) {}
  void Execute(GameObject& object) override;
  float Radius;
};

class TurnToCommand : public PointCommandKind<TurnToCommand, MoveBaseCommand, true> {
 public:
  static constexpr std::int32_t OrderId = 15;
  static constexpr const wchar_t* StartText = L"TurnTo%c(%i,%i)=(%d,%d,%d)";
  static constexpr const wchar_t* FinishText = L"TurnTo%c(%i,%i)=Finished";
  using PointCommandKind::PointCommandKind;
  void Execute(GameObject& object) override;
};

class EscapeCommand : public PointCommandKind<EscapeCommand, MoveBaseCommand, true> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr const wchar_t* StartText = L"Escape%c(%i,%i)=(%d,%d,%d)";
  static constexpr const wchar_t* FinishText = L"Escape%c(%i,%i)=Finished";
  using PointCommandKind::PointCommandKind;
  void Execute(GameObject& object) override;
};

// Distance: the follow distance, the arrival radius of the moves it gives.
class FollowCommand : public TargetCommandKind<FollowCommand, MoveBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr TargetRule Rule = TargetRule::Any;
  static constexpr const wchar_t* StartText = L"FollowCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"FollowCommand%c(%i,%i)=Finished";
  FollowCommand(const GameObjectPtr& target, float distance, bool isHuman)
      : TargetCommandKind(target, isHuman), Distance(distance) {}
  void Execute(GameObject& object) override;
  float Distance;
};

class LandingCommand : public TargetCommandKind<LandingCommand, MoveBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr TargetRule Rule = TargetRule::Any;
  static constexpr const wchar_t* StartText = L"LandingCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"LandingCommand%c(%i,%i)=Finished";
  using TargetCommandKind::TargetCommandKind;
  void Execute(GameObject& object) override;
};

// ---- Attack list --------------------------------------------------------------------------------

class AttackObjectCommand : public TargetCommandKind<AttackObjectCommand, AttackBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 16;
  static constexpr TargetRule Rule = TargetRule::Hostile;
  static constexpr const wchar_t* StartText = L"AttackObjectCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"AttackObjectCommand%c(%i,%i)=Finished";
  AttackObjectCommand(const GameObjectPtr& target, const math::vec3& point, bool isHuman)
      : TargetCommandKind(target, isHuman), Point(point) {}
  void Execute(GameObject& object) override;
  math::vec3 Point;
};

class AttackPlaceCommand : public PointCommandKind<AttackPlaceCommand, AttackBaseCommand, true> {
 public:
  static constexpr std::int32_t OrderId = 17;
  static constexpr const wchar_t* StartText = L"%sToPoint%c(%i,%i)=(%d,%d,%d)";
  static constexpr const wchar_t* FinishText = L"%sToPoint%c(%i,%i)=Finished";
  using PointCommandKind::PointCommandKind;
  void Execute(GameObject& object) override;
  void LogStart(GameObject& object) override;
  void LogFinished(GameObject& object) override;
};

// Sent under the attack order's id by its context order; none of its own.
class SecondaryFireToCommand : public PointCommandKind<SecondaryFireToCommand, AttackBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr const wchar_t* StartText = L"SecondaryFireToCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"SecondaryFireToCommand%c(%i,%i)=Finished";
  using PointCommandKind::PointCommandKind;
  void Execute(GameObject& object) override;
};

class AssaultCommand : public PointCommandKind<AssaultCommand, AttackBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr const wchar_t* StartText = L"AssaultCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"AssaultCommand%c(%i,%i)=Finished";
  using PointCommandKind::PointCommandKind;
  void Execute(GameObject& object) override;
};

class BombCommand : public PointCommandKind<BombCommand, AttackBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr const wchar_t* StartText = L"BombCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"BombCommand%c(%i,%i)=Finished";
  using PointCommandKind::PointCommandKind;
  void Execute(GameObject& object) override;
};

class InterceptCommand : public TargetCommandKind<InterceptCommand, AttackBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 0;
  static constexpr TargetRule Rule = TargetRule::Hostile;
  static constexpr const wchar_t* StartText = L"InterceptCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"InterceptCommand%c(%i,%i)=Finished";
  using TargetCommandKind::TargetCommandKind;
  void Execute(GameObject& object) override;
};

// Point: where to lay the mine.
class MineCommand : public PointCommandKind<MineCommand, AttackBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 24;
  static constexpr const wchar_t* StartText = L"MineCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"MineCommand%c(%i,%i)=Finished";
  using PointCommandKind::PointCommandKind;
  void Execute(GameObject& object) override;
};

class MineSearchCommand : public CommandKind<MineSearchCommand, AttackBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 25;
  static constexpr const wchar_t* StartText = L"MineSearchCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"MineSearchCommand%c(%i,%i)=Finished";
  explicit MineSearchCommand(bool isHuman) : CommandKind(isHuman) {}
  void Execute(GameObject& object) override;
};

class DemineCommand : public CommandKind<DemineCommand, AttackBaseCommand> {
 public:
  static constexpr std::int32_t OrderId = 26;
  static constexpr const wchar_t* StartText = L"DemineCommand%c(%i,%i)";
  static constexpr const wchar_t* FinishText = L"DemineCommand%c(%i,%i)=Finished";
  explicit DemineCommand(bool isHuman) : CommandKind(isHuman) {}
  void Execute(GameObject& object) override;
};

}  // namespace objects
