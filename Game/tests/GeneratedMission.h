#pragma once
// A small generated mission for the session's tests and benchmarks: a level map, the players
// "Player" (current) and "Enemy" of two alliances, each with walking test units that carry guns, so
// that orders, movement and fire all take part in its ticks. Everything the game session and the
// network session keep is reset before and after, on a manual process clock that Frame advances.
#include <cstdint>
#include <memory>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Random.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Network/NetGame.h"
#include "Platform/Clock/Clock.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"
#include "support/TestLeaves.h"

namespace gametest {

// Everything of the game and network sessions back to the state of a new process.
inline void ResetSessions() {
  Game::Instance().Reset();
  network::NetGame::Instance().Reset();
  managers::TimeManager::Instance().Reset();
  math::ResetRandom();
}

class GeneratedMission {
 public:
  explicit GeneratedMission(int unitsPerSide = 8) : resetFirst_(), scoped_(clock_) {
    sim_ = std::make_unique<objects::testing::Simulation>();
    sim_->WriteFixtures();
    map::testing::SetSmallMapParameters();
    map::testing::BuildMap(map::GameMap::Instance(), {"rrrr", "rrrr", "rrrr", "rrrr"}, map::testing::Level);
    boost::intrusive_ptr<objects::testing::WalkerDesc> walker(new objects::testing::WalkerDesc);
    walker->ShellDesc = L"Shell.dsc";
    walker->Step = 0.7f;
    sim_->WriteDesc(L"walker.dsc", *walker);

    managers::ObjectManager& manager = managers::ObjectManager::Instance();
    const wchar_t* names[] = {L"Player", L"Enemy"};
    for (int side = 0; side < 2; ++side) {
      objects::PlayerPtr player = new objects::Player(names[side]);
      player->Id = manager.NewPlayerId();
      player->AllianceId = side + 1;
      manager.AddPlayer(player);
      players.push_back(player);
      std::vector<objects::GameObjectPtr>& units = side == 0 ? own : enemy;
      for (int i = 0; i < unitsPerSide; ++i) {
        const float z = side == 0 ? -40.0f : 40.0f;
        objects::GameObjectPtr unit = sim_->Place(L"walker.dsc", math::vec3(float(i % 40) * 4.0f - 80.0f, 0.0f, z - float(i / 40) * 4.0f));
        unit->SetPlayer(player);
        units.push_back(unit);
      }
    }
    manager.SetCurrentPlayer(players[0]);
  }
  ~GeneratedMission() {
    sim_.reset();
    ResetSessions();
  }
  GeneratedMission(const GeneratedMission&) = delete;
  GeneratedMission& operator=(const GeneratedMission&) = delete;

  // Mission start on the game session; its clock begins at the current process time.
  void Start() { Game::Instance().StartMission(); }
  // One frame of the given length: the clocks read the process clock, the due ticks run.
  void Frame(double seconds) {
    clock_.AdvanceSeconds(seconds);
    Game::Instance().UpdateTimers();
    Game::Instance().Update();
  }
  // The synchronised state of the whole mission now.
  std::vector<std::uint8_t> Check() const { return sim_->Check(); }
  // For tests that place objects of their own.
  objects::testing::Simulation& Sim() { return *sim_; }

  std::vector<objects::PlayerPtr> players;
  std::vector<objects::GameObjectPtr> own;
  std::vector<objects::GameObjectPtr> enemy;

 private:
  struct ResetFirst {
    ResetFirst() { ResetSessions(); }
  } resetFirst_;
  platform::ManualClock clock_;
  platform::ScopedClock scoped_;
  std::unique_ptr<objects::testing::Simulation> sim_;
};

}  // namespace gametest
