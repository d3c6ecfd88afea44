// The soldier's mine work: laying a mine at a point, searching an area for mines (which become the
// searcher's player's), and removing the mines the player knows, one after another.
//
// A mine in the player's list may have gone meanwhile (set off by a vehicle, removed by another
// sapper): removal and the nearby test pass over mines that are dying, dead or off the map, so an
// order never waits on a mine that is no longer there.
#include <algorithm>
#include <exception>

#include "Descs/descs/DescCache.h"
#include "Descs/objects/MineDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/math/Scalar.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Mine/Mine.h"
#include "GameComponents/GameObjects/Soldier/Soldier.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"

namespace objects {

namespace {

// A mine of the list that can still be worked on.
bool IsLiveMine(const GameObjectPtr& mine) {
  // The id test weeds out the null object, which CurrentMine holds while no mine is being worked
  // on. The leaf test comes last and is what makes the cast to Mine in Demine valid.
  return mine && mine->GetId() != 0 && !mine->IsDyingOrDead() && mine->GetLeafId() == objects::Mine::Id;
}

// Measures from where the soldier will be at the end of this tick to where the mine is now, so a
// walking soldier's step already counts.
float SoldierMineDistance(const GameObject& soldier, const GameObject& mine) {
  return math::Distance(soldier.NextState().GetPosition(), mine.CurrentState().GetPosition());
}

}  // namespace

std::vector<GameObjectPtr> Soldier::QueryGroundObjects(const math::sphere& sphere) {
  std::vector<GameObjectPtr> found;
  const auto consider = [&](const GameObjectPtr& object) {
    if (!object || object->GetKind() != KindGround) return;
    if (object->GetWorldBoundingBox().TestSphere(sphere)) found.push_back(object);
  };
  map::GameMap& map = map::GameMap::Instance();
  const map::ObjectTree& tree = map.GetObjectTree();
  // With an empty tree there are no leaves to walk, so the whole object list is tested instead.
  if (tree.Empty()) {
    for (const GameObjectPtr& object : map.GetObjects()) consider(object);
  } else {
    std::vector<int> leaves;
    // The walk takes a box around the sphere and may return leaves that only its corners touch;
    // the sphere test in consider drops their objects.
    tree.WalkBox(math::box(sphere.centre, math::vec3(sphere.radius, sphere.radius, sphere.radius)), leaves);
    for (const int leaf : leaves) {
      for (const GameObjectPtr& object : map.GetObjectLeaf(leaf).Objects) consider(object);
    }
    for (const GameObjectPtr& object : map.GetUnindexedObjects()) consider(object);
  }
  // An object lying in several leaves is found once per leaf. Sorting by id puts its copies side
  // by side, which std::unique needs to drop them, and gives callers an order that does not depend
  // on the tree's layout.
  std::sort(found.begin(), found.end(), [](const GameObjectPtr& a, const GameObjectPtr& b) { return a->GetId() < b->GetId(); });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// ---- Abilities ----------------------------------------------------------------------------------------------

void Soldier::SetupMineAbilities() {
  // Both abilities are cleared first, so a repeated set-up with another descriptor keeps none of
  // the old ones. A time of -1 in the sapper record means the soldier lacks that ability.
  Capabilities &= ~(CapMineLayer | CapDeminer);
  const SoldierDesc* desc = SoldierDescOrNull();
  if (!desc) return;
  const SoldierDesc::SapperDescription& sapper = desc->SapperDesc;
  const bool layer = sapper.SetMineTime != -1;
  const bool deminer = sapper.MineScanTime != -1;
  // The index is checked only for a soldier with one of the abilities; AmmoCounterOf would
  // otherwise take any value but 0 as the second counter.
  if ((layer || deminer) && sapper.MineAmmoIndex != 0 && sapper.MineAmmoIndex != 1) {
    throw common::failure(COMMON_HERE, L"Incorrect MineAmmoIndex(%i) in %s") % sapper.MineAmmoIndex % DescName;
  }
  if (layer) {
    if (sapper.MineDescName.empty()) throw common::failure(COMMON_HERE, L"Empty MineDesc in %s") % DescName;
    descs::BasicDescPtr mine;
    try {
      mine = descs::FindDesc(sapper.MineDescName);
    } catch (const std::exception&) {
      // A descriptor that fails to load becomes null, and the cast below yields null for it as for
      // one of another type, so both raise the same failure.
      mine = nullptr;
    }
    if (!dynamic_cast<const MineDesc*>(mine.get())) {
      throw common::failure(COMMON_HERE, L"Incorrect MineDesc %s") % sapper.MineDescName;
    }
    Capabilities |= CapMineLayer;
  }
  if (deminer) Capabilities |= CapDeminer;
}

bool Soldier::CanMine() const { return (Capabilities & CapMineLayer) != 0; }

bool Soldier::CanDemine() const { return (Capabilities & CapDeminer) != 0; }

// Looks only through the mines the soldier's player knows; an undiscovered mine close by does not
// count.
bool Soldier::IsMineNearby() const {
  const SoldierDesc* desc = SoldierDescOrNull();
  if (!desc || !owner_) return false;
  const float radius = desc->SapperDesc.MineScanRadius;
  return std::any_of(owner_->Mines.begin(), owner_->Mines.end(), [&](const GameObjectPtr& mine) {
    return IsLiveMine(mine) && SoldierMineDistance(*this, *mine) <= radius;
  });
}

void Soldier::PostWorkMove(const math::vec3& point, bool human) {
  workMove_ = new MoveToCommand(point, human, 0.0f);
  workMove_->Post(*this, GameObjectCommand::Replace);
}

// ---- Work animation ------------------------------------------------------------------------------------------

void Soldier::PlayWorkAnimation() { SetState(StateMine); }

// ---- Laying --------------------------------------------------------------------------------------------------

void Soldier::Mine(GameObjectCommand& command, const math::vec3& point) {
  const SoldierDesc* desc = SoldierDescOrNull();
  if (command.State == GameObjectCommand::New) {
    command.State = GameObjectCommand::Running;
    if (!desc || desc->SapperDesc.SetMineTime < 0) {
      command.State = GameObjectCommand::Failed;
      return;
    }
    MineStarted = 0;
    HumanAttack = command.IsHuman ? 1 : 0;
    const SoldierDesc::SapperDescription& sapper = desc->SapperDesc;
    if (AmmoCounterOf(sapper.MineAmmoIndex) >= sapper.MineAmmoAmount) {
      PostWorkMove(point, command.IsHuman);
    } else {
      command.State = GameObjectCommand::Failed;
      if (command.IsHuman) PlaySound(desc->AcknowledgeSound.OutOfAmmo);
    }
    return;
  }
  if (command.State != GameObjectCommand::Running) {
    // Given up: a work animation in progress ends with it.
    if (command.State == GameObjectCommand::Cancelled) {
      if (MineStarted) SetState(StateIdle);
      MineStarted = 0;
      command.State = GameObjectCommand::Done;
    }
    return;
  }
  const SoldierDesc::SapperDescription& sapper = desc->SapperDesc;
  // Arrival needs both nearness and a finished stop, so the work animation does not start on a
  // soldier still walking. MineStarted keeps the countdown from being set again on later calls.
  if (math::Distance(NextState().GetPosition(), point) + math::Epsilon < desc->DistanceToDestination &&
      CurrentUnitState().MoveState == Stopped && !MineStarted) {
    PlayWorkAnimation();
    MineStarted = 1;
    MineCountdown = sapper.SetMineTime;
    return;
  }
  // The countdown also drops during the walk, which does no harm because arrival sets it afresh.
  // With SetMineTime 3, the calls after arrival leave 2, 1 and 0, and the third one lays the mine.
  if (--MineCountdown >= 1 || !MineStarted) return;

  Transformation placement;
  placement.Set(math::vec3(0.0f, 1.0f, 0.0f), 0.0f, point);
  GameObjectPtr mine;
  try {
    mine = CreateObject(sapper.MineDescName, placement);
  } catch (const common::exception& error) {
    // No mine to lay (a descriptor that does not load, no object id left): the order fails, the
    // soldier keeps the mine's ammunition and the game goes on.
    debug::LogFormat(common::format(L"Incorrect MineDesc(%s) in %s: %s") % sapper.MineDescName % DescName %
                     error.message());
    MineStarted = 0;
    SetState(StateIdle);
    command.State = GameObjectCommand::Failed;
    return;
  }
  // The player knows the mines its soldiers laid.
  if (owner_) {
    mine->SetPlayer(owner_);
    // A player with id 0 owns the mine but gets no entry in its list of known mines.
    if (owner_->Id != 0) owner_->AddMine(*mine);
  }
  mine->SetFlags(flags::Changed);
  mine->Start();
  map::GameMap::Instance().AddObject(mine);
  AmmoCounterOf(sapper.MineAmmoIndex) -= sapper.MineAmmoAmount;
  MineStarted = 0;
  SetState(StateIdle);
  command.State = GameObjectCommand::Done;
}

// ---- Search --------------------------------------------------------------------------------------------------

void Soldier::MineSearch(GameObjectCommand& command) {
  const SoldierDesc* desc = SoldierDescOrNull();
  if (command.State == GameObjectCommand::New) {
    if (!desc || desc->SapperDesc.MineScanTime < 0) {
      command.State = GameObjectCommand::Failed;
      return;
    }
    command.State = GameObjectCommand::Running;
    HumanAttack = command.IsHuman ? 1 : 0;
    WorkCountdown = desc->SapperDesc.MineScanTime;
    SearchDone = 0;
    return;
  }
  if (command.State == GameObjectCommand::Cancelled) {
    command.State = GameObjectCommand::Done;
    return;
  }
  if (command.State != GameObjectCommand::Running) return;
  if (--WorkCountdown >= 1 || SearchDone) return;
  // The reach is tested against each mine's world box, so a mine whose edge touches the sphere is
  // found even if its centre lies outside.
  const math::sphere reach(NextState().GetPosition(), desc->SapperDesc.MineScanRadius);
  for (const GameObjectPtr& object : QueryGroundObjects(reach)) {
    if (object->GetLeafId() != objects::Mine::Id || object->IsDyingOrDead()) continue;
    // Without a player, or with player 0, nothing is claimed, yet the order still ends as done.
    if (!owner_ || owner_->Id == 0) continue;
    object->SetPlayer(owner_);
    // A mine already known is not listed twice.
    if (std::find(owner_->Mines.begin(), owner_->Mines.end(), object) == owner_->Mines.end()) owner_->AddMine(*object);
  }
  SearchDone = 1;
  command.State = GameObjectCommand::Done;
}

// ---- Removal -------------------------------------------------------------------------------------------------

void Soldier::Demine(GameObjectCommand& command) {
  const SoldierDesc* desc = SoldierDescOrNull();
  if (command.State == GameObjectCommand::New) {
    if (!desc) {
      command.State = GameObjectCommand::Failed;
      return;
    }
    command.State = GameObjectCommand::Running;
    HumanAttack = command.IsHuman ? 1 : 0;
    RemoveStarted = 0;
    return;
  }
  if (command.State == GameObjectCommand::Cancelled) {
    if (RemoveStarted) SetState(StateIdle);
    RemoveStarted = 0;
    CurrentMine.reset();
    command.State = GameObjectCommand::Done;
    return;
  }
  if (command.State != GameObjectCommand::Running) return;
  const SoldierDesc::SapperDescription& sapper = desc->SapperDesc;

  if (IsLiveMine(CurrentMine)) {
    auto& mine = static_cast<objects::Mine&>(*CurrentMine);
    if (SoldierMineDistance(*this, mine) + math::Epsilon < desc->DistanceToDestination &&
        CurrentUnitState().MoveState == Stopped && !RemoveStarted) {
      SetState(StateMoveToIdle);
      PlayWorkAnimation();
      // Removal takes as long as a search, since both use MineScanTime.
      WorkCountdown = sapper.MineScanTime;
      RemoveStarted = 1;
      return;
    }
    if (--WorkCountdown >= 1 || !RemoveStarted) return;
    SetState(StateIdle);
    RemoveStarted = 0;
    // Keeps the mine alive to the end of this block: the reference is still used after Die or
    // Explode, even if CurrentMine is let go in between.
    const GameObjectPtr held = CurrentMine;
    if (mine.GetId() != 0) {
      // Mines that soldiers trigger and the other kind have separate chances.
      const float chance = mine.IsTriggeredBySoldiers() ? sapper.MineDisarmChance.PersonalDisarmChance
                                                        : sapper.MineDisarmChance.TankDisarmChance;
      const float r = static_cast<float>(random_.Next()) / 32767.0f;
      // A draw of 16384 gives r of about 0.5: a chance of 0.6 disarms the mine, one of 0.4 sets it
      // off.
      if (chance > r + math::Epsilon) {
        mine.Die();
      } else {
        mine.Explode();
      }
    }
    if (owner_) owner_->RemoveMine(mine);
    std::int32_t& counter = AmmoCounterOf(sapper.MineAmmoIndex);
    const std::int32_t stock = sapper.MineAmmoIndex == 0 ? GetMaxAmmo1() : GetMaxAmmo2();
    // The ammunition is added in full or not at all, so the counter stays within its maximum. With
    // a maximum of 5 and an amount of 2, a counter of 3 becomes 5, while 4 stays 4.
    if (stock - counter >= sapper.MineAmmoAmount) counter += sapper.MineAmmoAmount;
    CurrentMine.reset();
    return;
  }

  // The next mine in reach; mines that went meanwhile are passed over.
  CurrentMine.reset();
  // The next mine needs its own arrival and countdown, so the flag must not carry over from a mine
  // that vanished during the work.
  RemoveStarted = 0;
  if (owner_) {
    // Mines that went meanwhile leave the list: nobody can work on them any more.
    std::vector<GameObjectPtr>& mines = owner_->Mines;
    mines.erase(std::remove_if(mines.begin(), mines.end(), [](const GameObjectPtr& mine) { return !IsLiveMine(mine); }),
                mines.end());
    for (const GameObjectPtr& mine : mines) {
      if (!IsLiveMine(mine)) continue;
      // Takes the first mine in list order, not the nearest. Distance to the mine's position
      // counts here, not its box as in the search.
      if (SoldierMineDistance(*this, *mine) <= sapper.MineScanRadius + math::Epsilon) {
        CurrentMine = mine;
        break;
      }
    }
  }
  // Nothing left in reach ends the order successfully, also when there was no mine to begin with.
  if (!IsLiveMine(CurrentMine)) {
    CurrentMine.reset();
    command.State = GameObjectCommand::Done;
    return;
  }
  PostWorkMove(CurrentMine->CurrentState().GetPosition(), command.IsHuman);
}

}  // namespace objects
