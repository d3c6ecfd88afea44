/*
 * Runs one side of a mission: which objects and mines it holds, what it currently sees, and the
 * Lua script that drives it. Loading ends in SetupScript, which opens the script state that Reset
 * and Live then call into; Clear closes it again. Live is the per-tick path: Spot rebuilds
 * SeenEnemies and Friends when its countdown runs out, then the script's Main runs, then the
 * objectives tick, so both work with the lists of that same tick. The anonymous functions above
 * the class form the script's view of a player, reached through the tables FillStatic fills.
 */
#include "GameComponents/ObjectManager/Player.h"

#include <algorithm>

#include <boost/serialization/split_member.hpp>

#include "Engine/render/Texture.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/math/Random.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/ScriptCalls.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaBind.h"
#include "Scripts/ScriptGlobals.h"

namespace objects {

namespace {

const wchar_t* const ClassName = L"Player";

// Matches by address, not by id, and keeps the order of the remaining entries, which
// WriteStateCheck writes out. The object is only compared by address, because dropping an entry
// may release its last reference.
void RemoveEvery(std::vector<GameObjectPtr>& list, const GameObject& object) {
  const auto same = [&](const GameObjectPtr& entry) { return entry.get() == &object; };
  list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
}

PlayerPtr Self(scripts::LuaState& state) {
  return scripts::CheckObject<Player>(state, 1, ClassName);
}

// ---- The script class "Player" ----------------------------------------------------------------------

int LuaGetValue(scripts::LuaState& state) {
  const PlayerPtr player = Self(state);
  const std::wstring key = state.IsString(2) ? state.ToString(2) : std::wstring();
  if (key == L"Name") return state.PushString(player->Name);
  if (key == L"Id") return state.PushInteger(player->Id);
  // An unknown key, or one that is not a string, yields no result instead of a script error.
  return 0;
}

int LuaSetValue(scripts::LuaState& state) {
  Self(state);
  const std::wstring key = state.IsString(2) ? state.ToString(2) : std::wstring();
  // Exactly the two keys LuaGetValue answers are refused; any other key falls through to true.
  if (key == L"Name" || key == L"Id") scripts::RaiseWriteProtected(state, 2);
  return state.PushBoolean(true);
}

int LuaGetZoneObjects(scripts::LuaState& state) {
  const PlayerPtr player = Self(state);
  const map::Zone* zone = nullptr;
  map::GameMap& gameMap = map::GameMap::Instance();
  if (state.IsString(2)) zone = gameMap.GetZones().FindByName(state.ToString(2));
  // Covers a missing argument as well as an unknown name. The loop below dereferences zone, so
  // Error must not return.
  if (zone == nullptr) state.Error("Incorrect ZoneName");
  std::vector<const GameObject*> found;
  const int leaves = gameMap.GetObjectTree().GetLeafCount();
  for (const std::int32_t leaf : zone->Leaves) {
    // A zone may list leaves that the object tree does not have; they are skipped before
    // GetObjectLeaf is asked for them.
    if (leaf < 0 || leaf >= leaves) continue;
    for (const GameObjectPtr& object : gameMap.GetObjectLeaf(leaf).Objects) {
      if (object->GetOwnerId() == player->Id) found.push_back(object.get());
    }
  }
  // An object standing over several leaves of the zone is listed once.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return scripts::PushObjectList(state, found);
}

// Used both for the class table in RegisterScriptClass and for the tables PushToScript makes, so a
// function added here reaches both.
void FillStatic(scripts::LuaState& state) {
  state.SetFunctionField("__GetValue", &LuaGetValue);
  state.SetFunctionField("__SetValue", &LuaSetValue);
  state.SetFunctionField("GetZoneObjects", &LuaGetZoneObjects);
}

}  // namespace

Player::Player() = default;
Player::Player(const std::wstring& name) : Name(name) {}
Player::~Player() = default;

// Duplicates are not checked: an object added twice is listed twice, and RemoveUnit takes out both
// entries.
void Player::AddUnit(GameObject& object) {
  if (object.GetId() != 0) Units.push_back(GameObjectPtr(&object));
}

void Player::RemoveUnit(const GameObject& object) { RemoveEvery(Units, object); }

// Units and Mines stay as they are; those lists record ownership, not sight.
void Player::ForgetObject(const GameObject& object) {
  RemoveEvery(SeenEnemies, object);
  RemoveEvery(Friends, object);
}

void Player::AddMine(GameObject& mine) { Mines.push_back(GameObjectPtr(&mine)); }

void Player::RemoveMine(const GameObject& mine) { RemoveEvery(Mines, mine); }

// ---- Mission ----------------------------------------------------------------------------------------

void Player::Reset() {
  // The random part staggers the players, so their spotting passes tend to fall on different
  // ticks.
  SpotCountdown = math::Random(SpotSpread) + SpotInterval;
  if (!Script.empty() && ScriptState.IsOpen()) {
    scripts::CallGlobalFunction(ScriptState, "Initialize");
    // Looked up after Initialize has run, so a Main that Initialize defines takes precedence over
    // MainAI.
    if (!scripts::HasGlobalFunction(ScriptState, "Main") && scripts::HasGlobalFunction(ScriptState, "MainAI")) {
      const int top = ScriptState.GetTop();
      scripts::GetGlobalGuarded(ScriptState, "MainAI");
      scripts::SetGlobalGuarded(ScriptState, "Main");
      // Brings the stack back to its height before the lookup, whatever the two guarded calls left
      // on it.
      ScriptState.SetTop(top);
    }
  }
  // Held: an objective's script may drop objectives of its player.
  const std::vector<scripts::MissionObjectivePtr> objectives = MissionObjectives;
  for (const scripts::MissionObjectivePtr& objective : objectives) objective->Initialize();
}

void Player::ApplyChanges() {}

void Player::Live(std::int32_t tick) {
  Spot();
  if (!Script.empty()) scripts::CallGlobalFunction(ScriptState, "Main");
  // Copied after Main has run, so objectives the script adds there tick at once, while changes
  // made by an objective's own tick cannot disturb the walk.
  const std::vector<scripts::MissionObjectivePtr> objectives = MissionObjectives;
  for (const scripts::MissionObjectivePtr& objective : objectives) objective->Tick(tick);
}

// Decrements first, so a countdown of 25 gives a pass on the 25th call and, with the interval of
// 20, on the 45th and 65th. A countdown of 0, as in a newly made player, gives a pass on the next
// call.
void Player::Spot() {
  if (--SpotCountdown > 0) return;
  const PlayerPtr self(this);
  std::vector<GameObjectPtr> enemies;
  // The old list is detached before its marks are taken back, so a call that reaches this player's
  // SeenEnemies cannot upset the loop.
  enemies.swap(SeenEnemies);
  for (const GameObjectPtr& enemy : enemies) enemy->RemoveSeenBy(*this);

  Friends.clear();
  for (const GameObjectPtr& unit : Units) {
    // Own units need no visibility test; only those carried as cargo are left out.
    if (!(unit->GetFlags() & flags::Cargo)) Friends.push_back(unit);
  }

  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  // What this player's side sees is shown on this machine's screen (local) and, alike on every
  // machine, as the mission's player's (shared).
  const bool local = AreAllies(*this, *manager.GetCurrentPlayer());
  const bool shared = AreAllies(*this, *manager.GetMissionPlayer());
  const map::VisibilityMap& visibility = map::GameMap::Instance().GetVisibilityMap();
  // A copy, so the walk does not depend on the manager's list staying unchanged while units are
  // marked.
  const std::vector<PlayerPtr> players = manager.GetPlayers();
  for (const PlayerPtr& other : players) {
    if (other.get() == this) continue;
    const bool enemy = AreEnemies(*this, *other);
    // Neither enemy nor ally means that one of the two has id 0; the neutral player's units are
    // never spotted.
    if (!enemy && !AreAllies(*this, *other)) continue;
    std::vector<GameObjectPtr>& seen = enemy ? SeenEnemies : Friends;
    for (const GameObjectPtr& unit : other->Units) {
      if (unit->GetKind() != KindUnit || (unit->GetFlags() & flags::Cargo)) continue;
      if (!visibility.IsVisible(unit->CurrentState().Matrix.GetTranslation(), *this)) continue;
      // Aerial units are marked as seen below but stay out of both lists.
      if (!(unit->GetFlags() & flags::Aerial)) seen.push_back(unit);
      // Allied units, and enemies seen by a side allied with neither the current nor the mission
      // player, take the plain AddSeenBy.
      if (enemy && (local || shared)) {
        unit->MarkSeen(self, local, shared);
      } else {
        unit->AddSeenBy(self);
      }
    }
  }
  SpotCountdown = SpotInterval;
}

void Player::Clear() {
  std::vector<GameObjectPtr> units;
  // ReleaseLinks hands each object to the neutral player, which changes Units; the detached list
  // keeps the walk valid and the objects alive until it ends.
  units.swap(Units);
  for (const GameObjectPtr& unit : units) unit->ReleaseLinks();
  std::vector<scripts::MissionObjectivePtr> objectives;
  objectives.swap(MissionObjectives);
  for (const scripts::MissionObjectivePtr& objective : objectives) objective->Shutdown();
  SeenEnemies.clear();
  Friends.clear();
  ScriptState.Close();
}

// ---- Script -----------------------------------------------------------------------------------------

void Player::SetupScript() {
  // An earlier state is closed first, so a player whose script is now empty ends up with none. The
  // calls in ScriptCalls do nothing on a closed state.
  ScriptState.Close();
  if (Script.empty()) return;
  try {
    ScriptState.Create();
    scripts::RegisterGlobalFunctions(ScriptState);
    PushToScript(ScriptState);
    // Set before the chunk runs, so its top-level statements can already use the global.
    ScriptState.SetGlobal("player");
    ScriptState.DoString(Script, (common::format(L"PlayerScript(%s)") % Name).str());
    ScriptState.SetTop(0);
  } catch (...) {
    // Has to be called inside the catch block, since it rethrows the current exception to read the
    // reason.
    scripts::LogScriptSetupFailure((common::format(L"PlayerScript(%s)") % Name).str());
    ScriptState.Close();
  }
}

void Player::RegisterScriptClass(scripts::LuaState& state) {
  if (state.GetClassTable(ClassName)) {
    state.CreateTable(0, 4);
    FillStatic(state);
    // Index -2 is the class table lying beneath the new table.
    state.SetField(-2, "Static");
  }
  state.Pop();
}

int Player::PushToScript(scripts::LuaState& state) {
  return scripts::PushObjectTable(state, PlayerPtr(this), ClassName, &FillStatic);
}

void Player::WriteStateCheck(StateWriter& out) const {
  out.Put(Id);
  out.Put(AllianceId);
  out.Put(SpotCountdown);
  for (const std::vector<GameObjectPtr>* list : {&Units, &SeenEnemies, &Friends, &Mines}) {
    // Each size goes ahead of its ids, so units 1, 2 with enemy 3 differ from unit 1 with enemies
    // 2, 3.
    out.Put(static_cast<std::uint32_t>(list->size()));
    for (const GameObjectPtr& object : *list) out.Put(object->GetId());
  }
  out.Put(static_cast<std::uint32_t>(MissionObjectives.size()));
  for (const scripts::MissionObjectivePtr& objective : MissionObjectives) {
    out.Put(objective->Id);
    out.Put(objective->State);
    out.Put(objective->NextRun);
    // The number of draws reveals an objective generator that has run ahead on one peer even when
    // the states still agree.
    out.Put(objective->Random.GetCalls());
  }
}

// ---- Archive ----------------------------------------------------------------------------------------

template <class Archive>
void Alliance::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "objects::Alliance");
  ar& boost::serialization::make_nvp("Id", Id);
}

// Version 7. "Id"; "AllianceId" (5 on; before, an "Alliance" record); "Name"; "Script" (6 on; before,
// "ScriptName", run through dofile); "FlagTexture" (0 and 1, dropped); "MissionObjectives" (3 on);
// "DefaultCameraPosition" (4 on); "CanBeHuman" (1 on); "BriefingSound" (7 on).
template <class Archive>
void Player::save(Archive& ar, unsigned /*version*/) const {
  using boost::serialization::make_nvp;
  // The binary archives store no names, so this order must match the one in load exactly.
  ar << make_nvp("Id", Id);
  ar << make_nvp("AllianceId", AllianceId);
  ar << make_nvp("Name", Name);
  ar << make_nvp("Script", Script);
  ar << make_nvp("MissionObjectives", MissionObjectives);
  ar << make_nvp("DefaultCameraPosition", DefaultCameraPosition);
  ar << make_nvp("CanBeHuman", CanBeHuman);
  ar << make_nvp("BriefingSound", BriefingSound);
}

template <class Archive>
void Player::load(Archive& ar, unsigned version) {
  using boost::serialization::make_nvp;
  common::CheckClassVersion(version, 7, "objects::Player");
  ar >> make_nvp("Id", Id);
  if (version >= 5) {
    ar >> make_nvp("AllianceId", AllianceId);
  } else {
    Alliance alliance;
    ar >> make_nvp("Alliance", alliance);
    AllianceId = alliance.Id;
  }
  ar >> make_nvp("Name", Name);
  if (version >= 6) {
    ar >> make_nvp("Script", Script);
  } else {
    std::wstring scriptName;
    ar >> make_nvp("ScriptName", scriptName);
    // Turned into a chunk, an old script name takes the same path through SetupScript as a new
    // script, and the next save writes it as Script.
    Script = L"dofile(\"Scripts/" + scriptName + L"\");";
  }
  if (version <= 1) {
    // Read only to move the archive past the record; the texture is released at the end of the
    // block.
    boost::intrusive_ptr<render::Texture> flag;
    ar >> make_nvp("FlagTexture", flag);
  }
  if (version >= 3) ar >> make_nvp("MissionObjectives", MissionObjectives);
  if (version >= 4) ar >> make_nvp("DefaultCameraPosition", DefaultCameraPosition);
  if (version >= 1) ar >> make_nvp("CanBeHuman", CanBeHuman);
  if (version >= 7) ar >> make_nvp("BriefingSound", BriefingSound);
  // A damaged file may list no objective in a slot.
  MissionObjectives.erase(std::remove(MissionObjectives.begin(), MissionObjectives.end(), nullptr),
                          MissionObjectives.end());
  const PlayerPtr self(this);
  for (const scripts::MissionObjectivePtr& objective : MissionObjectives) objective->SetPlayer(self);
  // Comes last because the set-up uses Name and Script and hands this player to the chunk.
  SetupScript();
}

template <class Archive>
void Player::serialize(Archive& ar, unsigned version) {
  boost::serialization::split_member(ar, *this, version);
}

NullPlayer::NullPlayer() : Player(L"Neutral") {}

// Alliance 0 is an ordinary alliance here: players 1 and 2, both with AllianceId 0, are allies. A
// player with a non-zero id is also its own ally.
bool AreEnemies(const Player& a, const Player& b) { return a.Id != 0 && b.Id != 0 && a.AllianceId != b.AllianceId; }

bool AreAllies(const Player& a, const Player& b) { return a.Id != 0 && b.Id != 0 && a.AllianceId == b.AllianceId; }

}  // namespace objects

// The template bodies live in this source, so each archive type used elsewhere needs an
// instantiation here or the program does not link.
#define PLAYERS_INSTANTIATE(Archive)                                \
  template void objects::Alliance::serialize(Archive&, unsigned);   \
  template void objects::Player::serialize(Archive&, unsigned);

PLAYERS_INSTANTIATE(boost::archive::xml_woarchive)
PLAYERS_INSTANTIATE(common::xml_wiarchive)
PLAYERS_INSTANTIATE(boost::archive::binary_oarchive)
PLAYERS_INSTANTIATE(common::binary_iarchive)
