#pragma once
// A side of the mission: the local human, a remote human or a computer side. Every game object belongs
// to one player (the neutral player, id 0, until it is assigned). Players of equal alliance numbers are
// allies, of different numbers enemies; the neutral player is neither. A player keeps the objects
// assigned to it (which decides defeat). Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>

#include "Foundation/common/Counted.h"

namespace objects {

class GameObject;
using GameObjectPtr = boost::intrusive_ptr<GameObject>;

class Player : public common::basic_counted, private boost::noncopyable {
 public:
  Player();
  explicit Player(const std::wstring& name);
  ~Player() override;

  // Appends the object to Units unless its id is 0.
  void AddUnit(GameObject& object);
  // Removes every entry of the object from Units.
  void RemoveUnit(const GameObject& object);
  // Removes every entry of the object from the lists of what the player saw.
  void ForgetObject(const GameObject& object);
  // No object left.
  bool IsDefeated() const { return Units.empty(); }

  // Mission start, the tick's takeover step, the player's tick, mission end.
  void Reset();
  void ApplyChanges();
  void Live(std::int32_t tick);
  // Hands every object back to the neutral player and forgets what the player saw.
  void Clear();

  std::int32_t Id = 0;
  std::int32_t AllianceId = 0;
  std::wstring Name;
  bool IsHumanControlled = false;
  bool CanBeHuman = false;
  // Every object assigned to the player with a non-zero id, in assignment order.
  std::vector<GameObjectPtr> Units;
  std::vector<GameObjectPtr> SeenEnemies;
  std::vector<GameObjectPtr> Friends;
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
