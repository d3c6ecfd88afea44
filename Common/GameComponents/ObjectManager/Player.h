#pragma once
// A side of the mission: the local human, a remote human or a computer side run by its own script.
// Every game object belongs to one player (the neutral player, id 0, until it is assigned). Players
// of equal alliance numbers are allies, of different numbers enemies; the neutral player is neither.
// A player keeps the objects assigned to it (which decides defeat), the mines its soldiers laid, its
// mission objectives and its script. Every 20 ticks it looks for the enemy and allied units its side
// sees on the visibility map; enemies seen by a side allied with the local player are shown on the
// local screen. Players are saved with the game. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/math/CameraPosition.h"
#include "GameComponents/ObjectManager/MissionObjective.h"
#include "Scripts/LuaState.h"

namespace objects {

class GameObject;
class StateWriter;
using GameObjectPtr = boost::intrusive_ptr<GameObject>;

// The record of an alliance in players saved before alliance numbers: its number, "Id".
struct Alliance {
  std::int32_t Id = 0;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

class Player : public common::basic_counted, private boost::noncopyable {
 public:
  // Ticks between two spotting passes, and the spread of the first ones over the players.
  static constexpr std::int32_t SpotInterval = 20;
  static constexpr std::int32_t SpotSpread = 13;

  Player();
  explicit Player(const std::wstring& name);
  ~Player() override;

  // Appends the object to Units unless its id is 0.
  void AddUnit(GameObject& object);
  // Removes every entry of the object from Units.
  void RemoveUnit(const GameObject& object);
  // Removes every entry of the object from the lists of what the player saw.
  void ForgetObject(const GameObject& object);
  void AddMine(GameObject& mine);
  void RemoveMine(const GameObject& mine);
  // No object left.
  bool IsDefeated() const { return Units.empty(); }

  // Mission start: the first spotting pass 20 to 32 ticks ahead (the global generator), the script's
  // "Initialize" ("MainAI" becomes "Main" when there is no "Main"), the objectives' start.
  void Reset();
  // The tick driver's takeover step; players have nothing to take over.
  void ApplyChanges();
  // The player's tick: the spotting pass when due, the script's "Main", the objectives.
  void Live(std::int32_t tick);
  // Hands every object back to the neutral player, shuts the objectives down and forgets what the
  // player saw. The script state closes too: it holds the player, which could never go otherwise
  // (so Clear is never run from inside the player's own script).
  void Clear();

  // A fresh script state from Script with the player as the global "player", the chunk run as
  // "PlayerScript(<Name>)"; none for an empty script. A set-up that throws is logged and leaves no
  // state, but keeps Script for the next save.
  void SetupScript();
  // Pushes the player as an object of the script class "Player"; 1.
  int PushToScript(scripts::LuaState& state);
  // Builds the class table "Player" in the state when it has none.
  static void RegisterScriptClass(scripts::LuaState& state);

  // The synchronised values for the state check: ids, lists by object id, the spotting countdown and
  // the objectives' timing and states.
  void WriteStateCheck(StateWriter& out) const;

  // Record of class version 7 (see the archive source). Loading gives every objective this player and
  // sets the script up.
  template <class Archive>
  void save(Archive& ar, unsigned version) const;
  template <class Archive>
  void load(Archive& ar, unsigned version);
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  // ---- Mission data and synchronised state: equal on every peer --------------------------------
  std::int32_t Id = 0;
  std::int32_t AllianceId = 0;
  std::wstring Name;
  scripts::LuaState ScriptState;
  std::wstring Script;
  math::CameraPosition DefaultCameraPosition;
  std::vector<scripts::MissionObjectivePtr> MissionObjectives;
  std::wstring BriefingSound;
  // Every object assigned to the player with a non-zero id, in assignment order.
  std::vector<GameObjectPtr> Units;
  // What the last spotting pass saw: enemies; own units outside carriers and seen allies.
  std::vector<GameObjectPtr> SeenEnemies;
  std::vector<GameObjectPtr> Friends;
  // Mines laid by the player's soldiers, in laying order.
  std::vector<GameObjectPtr> Mines;
  std::int32_t SpotCountdown = 0;
  bool IsHumanControlled = false;
  bool CanBeHuman = false;

 private:
  // One spotting pass over the other players' units.
  void Spot();
};

// The player every object belongs to until it is assigned: "Neutral", id 0, alliance 0.
class NullPlayer : public Player {
 public:
  NullPlayer();
};

using PlayerPtr = boost::intrusive_ptr<Player>;

// Both players have non-zero ids and different (enemies) or equal (allies) alliance numbers.
bool AreEnemies(const Player& a, const Player& b);
bool AreAllies(const Player& a, const Player& b);

}  // namespace objects

BOOST_CLASS_VERSION(objects::Player, 7)
BOOST_CLASS_VERSION(objects::Alliance, 0)
