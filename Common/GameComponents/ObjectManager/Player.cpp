#include "GameComponents/ObjectManager/Player.h"

#include <algorithm>

#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

namespace {

void RemoveEvery(std::vector<GameObjectPtr>& list, const GameObject& object) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const GameObjectPtr& entry) { return entry.get() == &object; }),
             list.end());
}

}  // namespace

Player::Player() = default;
Player::Player(const std::wstring& name) : Name(name) {}
Player::~Player() = default;

void Player::AddUnit(GameObject& object) {
  if (object.GetId() != 0) Units.push_back(GameObjectPtr(&object));
}

void Player::RemoveUnit(const GameObject& object) { RemoveEvery(Units, object); }

void Player::ForgetObject(const GameObject& object) {
  RemoveEvery(SeenEnemies, object);
  RemoveEvery(Friends, object);
}

void Player::Reset() {}

void Player::ApplyChanges() {}

void Player::Live(std::int32_t /*tick*/) {}

void Player::Clear() {
  std::vector<GameObjectPtr> units;
  units.swap(Units);
  for (const GameObjectPtr& unit : units) unit->ReleaseLinks();
  SeenEnemies.clear();
  Friends.clear();
}

NullPlayer::NullPlayer() : Player(L"Neutral") {}

bool AreEnemies(const Player& a, const Player& b) { return a.Id != 0 && b.Id != 0 && a.AllianceId != b.AllianceId; }

bool AreAllies(const Player& a, const Player& b) { return a.Id != 0 && b.Id != 0 && a.AllianceId == b.AllianceId; }

}  // namespace objects
