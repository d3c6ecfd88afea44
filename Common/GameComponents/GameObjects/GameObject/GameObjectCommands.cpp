/*
 * Hands each order to the matching handler of the object that carries it out, passing the command
 * itself along with its parameters. Kinds whose rule is not Any first go through
 * HoldsToTargetRule, which asks the command's MayNameTarget and so ends in MayName; kinds under
 * Any call their handler directly. The log lines of the command kinds are also put together here,
 * by LogCommandLine.
 */
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"

#include <cmath>

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/Player.h"

namespace objects {

namespace {

// Log lines print coordinates as integers, cut towards zero; values no int holds print as 0.
int LogCoordinate(float value) {
  const float cut = std::trunc(value);
  // Both bounds are 2^31, which a float holds exactly, unlike the largest int. The negated test
  // also catches NaN, which fails every comparison; converting such values to int would be
  // undefined. So 3e9 gives 0 and -3.7 gives -3.
  if (!(cut > -2147483648.0f && cut < 2147483648.0f)) return 0;
  return static_cast<int>(cut);
}

constexpr const wchar_t* AttackPlacePrefix = L"Fire";

}  // namespace

// Arguments are fed in the order of the text's placeholders, so text, point and prefix must match.
// A human MoveTo start for object 12 at tick 340 to (10.9, -3.7, 0) gives
// "MoveToH(12,340)=(10,-3,0)".
void LogCommandLine(const wchar_t* text, const GameObjectCommand& command, const GameObject& object,
                    const math::vec3* point, const wchar_t* prefix) {
  common::format line(text);
  if (prefix != nullptr) line % prefix;
  line % (command.IsHuman ? L'H' : L'S') % object.GetId() % object.CurrentState().Tick;
  if (point != nullptr) line % LogCoordinate(point->x) % LogCoordinate(point->y) % LogCoordinate(point->z);
  debug::LogFormat(line);
}

// The target's owner is dereferenced before the rule is looked at, so even Any needs a target with
// an owner player.
bool MayName(TargetRule rule, const Player& side, const GameObject& object, const GameObject& target) {
  const Player& owner = *target.GetOwnerPlayer();
  switch (rule) {
    case TargetRule::Any: return true;
    // Hostile asks for "not allied" and Friendly for "not enemies", so an owner that is neither
    // passes both.
    case TargetRule::Hostile: return &target != &object && !AreAllies(side, owner);
    case TargetRule::Friendly: return !AreEnemies(side, owner);
    case TargetRule::Member: {
      const auto* unit = object.GetKind() == KindUnit ? dynamic_cast<const Unit*>(&object) : nullptr;
      // An object that is not a unit passes here, which leaves the membership check to its
      // handler.
      return unit == nullptr || unit->GetCrew().Contains(target) || unit->GetPassengers().Contains(target);
    }
  }
  return false;
}

// Ended commands pass unchecked, so their handler still runs. A command without a target passes
// too, as MayNameTarget accepts it.
bool HoldsToTargetRule(GameObjectCommand& command, GameObject& object) {
  if (command.HasEnded() || command.MayNameTarget(*object.GetOwnerPlayer(), object)) return true;
  if (command.State == GameObjectCommand::New) {
    command.State = GameObjectCommand::Failed;
    // Nothing has been started yet, so there is nothing for the handler to wind down.
    return false;
  }
  command.Cancel();
  return true;
}

void StopAllCommand::Execute(GameObject& object) { object.StopAll(*this); }
void ChangeMovingBehaviourCommand::Execute(GameObject& object) { object.ChangeMovingBehaviour(*this, Value); }
void ChangeFiringBehaviourCommand::Execute(GameObject& object) { object.ChangeFiringBehaviour(*this, Value); }
void ChangeSoldierBehaviourCommand::Execute(GameObject& object) { object.ChangeSoldierBehaviour(*this, Value); }
void ChangeMovingStyleCommand::Execute(GameObject& object) { object.ChangeMovingStyle(*this, Value); }
void ChangeBattleStateCommand::Execute(GameObject& object) { object.ChangeBattleState(*this, Value); }
void EnableMovingCommand::Execute(GameObject& object) { object.EnableMoving(*this, Enable); }
void ConnectCommand::Execute(GameObject& object) {
  // An empty target gets through the check and reaches the handler, where it means release.
  if (HoldsToTargetRule(*this, object)) object.Connect(*this, Target);
}
void BoardCommand::Execute(GameObject& object) {
  if (HoldsToTargetRule(*this, object)) object.Board(*this, Target);
}
void LoadCommand::Execute(GameObject& object) {
  if (HoldsToTargetRule(*this, object)) object.Load(*this, Target);
}
void UnloadCommand::Execute(GameObject& object) {
  // The check is repeated on each run, so a command still under way is cancelled once its target
  // has left the unit's crew and passengers.
  if (HoldsToTargetRule(*this, object)) object.Unload(*this, Target);
}
void UnloadAllCommand::Execute(GameObject& object) { object.UnloadAll(*this); }
void UnloadAllScriptCommand::Execute(GameObject& object) { object.UnloadAllScript(*this); }
void UnloadLastCommand::Execute(GameObject& object) { object.UnloadLast(*this); }
void PrepareToTransportCommand::Execute(GameObject& object) { object.PrepareToTransport(*this, Target); }
void PrepareToBattleCommand::Execute(GameObject& object) { object.PrepareToBattle(*this, Target); }
void SupplyCommand::Execute(GameObject& object) {
  if (HoldsToTargetRule(*this, object)) object.Supply(*this, Target);
}
void HealCommand::Execute(GameObject& object) {
  if (HoldsToTargetRule(*this, object)) object.Supply(*this, Target);
}
void MoveToCommand::Execute(GameObject& object) { object.MoveTo(*this, Point, Radius); }
void TurnToCommand::Execute(GameObject& object) { object.TurnTo(*this, Point); }
void EscapeCommand::Execute(GameObject& object) { object.Escape(*this, Point); }
void FollowCommand::Execute(GameObject& object) { object.Follow(*this, Target, Distance); }
void LandingCommand::Execute(GameObject& object) { object.Landing(*this, Target); }
void AttackObjectCommand::Execute(GameObject& object) {
  if (HoldsToTargetRule(*this, object)) object.AttackObject(*this, Target, Point);
}
void AttackPlaceCommand::Execute(GameObject& object) { object.AttackPlace(*this, Point); }
void SecondaryFireToCommand::Execute(GameObject& object) { object.SecondaryFireTo(*this, Point); }
void AssaultCommand::Execute(GameObject& object) { object.Assault(*this, Point); }
void BombCommand::Execute(GameObject& object) { object.Bomb(*this, Point); }
void InterceptCommand::Execute(GameObject& object) {
  if (HoldsToTargetRule(*this, object)) object.Intercept(*this, Target);
}
void MineCommand::Execute(GameObject& object) { object.Mine(*this, Point); }
void MineSearchCommand::Execute(GameObject& object) { object.MineSearch(*this); }
void DemineCommand::Execute(GameObject& object) { object.Demine(*this); }

// Replaces the template's version because this text opens with %s: the prefix must come first,
// giving "FireToPoint".
void AttackPlaceCommand::LogStart(GameObject& object) {
  LogCommandLine(StartText, *this, object, &Point, AttackPlacePrefix);
}

void AttackPlaceCommand::LogFinished(GameObject& object) {
  // The finish text has no coordinate placeholders, hence the null point.
  LogCommandLine(FinishText, *this, object, nullptr, AttackPlacePrefix);
}

}  // namespace objects
