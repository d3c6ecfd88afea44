#pragma once
// The registry of the game object model: makes objects by descriptor name, hands out object ids in one
// sequence (so the same object has the same id on every peer), and holds the mission's players with
// the neutral and the current player, and the null object. Creation happens only in the simulation
// and at mission load, in the same order everywhere. Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Foundation/common/Singleton.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/GameObjectDirectory.h"
#include "GameComponents/ObjectManager/Player.h"

namespace managers {

class ObjectManager {
 public:
  // Makes a new object of one class from the descriptor name, the object id and the placement.
  using Creator = objects::GameObjectPtr (*)(const std::wstring& descName, std::int32_t id,
                                             const objects::Transformation& placement);

  // Made on first use; an access after its destruction at exit raises std::logic_error
  // "Dead Reference Detected".
  static ObjectManager& Instance();

  // Back to the state of a new manager: no creators, no players, counters 0, a new null player and
  // null object. For tests.
  void Reset();

  // Registers the creators of every object class under its type name. Run once at start-up.
  void RegisterClasses();
  void RegisterCreator(const std::wstring& className, Creator creator);

  // The object of the descriptor's class: descriptor from the cache, its class name, the creator.
  // An unregistered class raises common::failure "Unknown ClassName %s"; descriptor and set-up
  // failures propagate. The object is neither started nor on the map.
  objects::GameObjectPtr Create(const std::wstring& descName, std::int32_t id,
                                const objects::Transformation& placement);
  // The next object id: the first of a mission is 1, and a failed creation keeps its id used.
  // The next id; raises common::failure when the ids are used up (a record may set the counter to the
  // largest int).
  std::int32_t NewObjectId();
  // An object read from a record holds this id: the ids handed out from now on lie beyond it, so no
  // two objects share one (a mission's objects may hold ids beyond the counter its record saved).
  void ReserveObjectId(std::int32_t id);

  // Mission end: counters 0, the current and the mission's player neutral, every player cleared and
  // dropped, no network game.
  void Clear();

  // Players, in the order the mission made them.
  void AddPlayer(const objects::PlayerPtr& player) { players_.push_back(player); }
  std::int32_t NewPlayerId() { return ++playerIds_; }
  const std::vector<objects::PlayerPtr>& GetPlayers() const { return players_; }
  objects::PlayerPtr GetNullPlayer() const { return nullPlayer_; }
  // The player this machine plays: what it is shown (drawn, own and enemy marks, the fog) and orders.
  objects::PlayerPtr GetCurrentPlayer() const { return currentPlayer_; }
  // The player whose view the scripts read on every machine alike (what is drawn for it, what is its
  // own): the current player of a single player's game, the host's player in a network game, on the
  // joiner too. SetCurrentPlayer sets both; the joiner sets its own player apart (SetLocalPlayer).
  objects::PlayerPtr GetMissionPlayer() const { return missionPlayer_; }
  void SetCurrentPlayer(const objects::PlayerPtr& player);
  // This machine's player alone, the mission's player left as it is.
  void SetLocalPlayer(const objects::PlayerPtr& player);
  // The first player of that exact name becomes current; false, changing nothing, when none has it.
  bool SetCurrentPlayerByName(const std::wstring& name);
  // The first player of that exact name (id), else the neutral player; never null.
  objects::PlayerPtr FindPlayerByName(const std::wstring& name) const;
  objects::PlayerPtr FindPlayerById(std::int32_t id) const;
  objects::PlayerPtr GetPlayer(std::int32_t id) const { return FindPlayerById(id); }

  objects::GameObjectPtr GetNullGameObject() const { return nullObject_; }

  // Whether the game runs on several machines in lockstep. The game session sets it when a network
  // game starts; mission end clears it. Simulation code that would otherwise ask about the local
  // player (the current player differs from machine to machine) asks what every machine holds alike.
  bool IsNetworkGame() const { return networkGame_; }
  void SetNetworkGame(bool on) { networkGame_ = on; }

  // The last id handed out of each kind (saved as "OIDs", "PIDs", "AIDs", "MIDs").
  std::int32_t GetObjectIds() const { return objectIds_; }
  std::int32_t GetPlayerIds() const { return playerIds_; }
  std::int32_t GetAllianceIds() const { return allianceIds_; }
  std::int32_t GetObjectiveIds() const { return objectiveIds_; }
  void SetIds(std::int32_t objects, std::int32_t players, std::int32_t alliances, std::int32_t objectives);

  // An object's generator seed is its id plus this.
  static constexpr std::int32_t SeedBase = 1;

 private:
  friend struct Loki::CreateUsingNew<ObjectManager>;
  ObjectManager();
  ~ObjectManager();
  ObjectManager(const ObjectManager&) = delete;
  ObjectManager& operator=(const ObjectManager&) = delete;

  objects::PlayerPtr nullPlayer_;
  std::vector<objects::PlayerPtr> players_;
  objects::PlayerPtr currentPlayer_;
  objects::PlayerPtr missionPlayer_;
  objects::GameObjectPtr nullObject_;
  std::map<std::wstring, Creator> creators_;
  std::int32_t objectIds_ = 0;
  std::int32_t playerIds_ = 0;
  std::int32_t allianceIds_ = 0;
  std::int32_t objectiveIds_ = 0;
  bool networkGame_ = false;
  objects::GameObjectDirectory directory_;
};

}  // namespace managers

namespace objects {

// Every caller makes objects through this: the next object id, then the manager's Create.
GameObjectPtr CreateObject(const std::wstring& descName, const Transformation& placement);
GameObjectPtr GetNullGameObject();
PlayerPtr GetNullPlayer();
PlayerPtr GetCurrentPlayer();
PlayerPtr GetMissionPlayer();
PlayerPtr FindPlayerByName(const std::wstring& name);
PlayerPtr FindPlayerById(std::int32_t id);

}  // namespace objects
