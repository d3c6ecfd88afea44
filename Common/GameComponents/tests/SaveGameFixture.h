#pragma once
// A running game for the tests of saving and loading: two players with scripts and an objective, a
// tank under orders with a crew member, a passenger, a script, an additional script, a group, a die
// event, changed model frames and damage zones and spent fuel, health and ammunition; a gun it tows, an
// enemy tank and a house; zones, waypoints and splines; some ticks run.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "support/Simulation.h"

namespace objects::testing {

class SaveGameFixture : public ::testing::Test {
 protected:
  SaveGameFixture();

  // The managers as a new process has them, with the path grid of the map.
  void ResetToFreshManagers();
  // The game above, after ten ticks.
  void BuildRunningGame();
  // Players, objectives, the group, zones, waypoints and splines are those of BuildRunningGame.
  void ExpectRestoredWorld() const;
  void Run(int ticks) { sim_.Run(ticks); }
  void RemoveDesc(const std::wstring& name) const;

  // A number global of the object's script; 0 when it is no number.
  static double ScriptNumber(GameObject& object, const char* name);

  std::int32_t TankId() const { return tankId_; }
  std::int32_t HouseId() const { return houseId_; }

  Simulation sim_;

 private:
  std::int32_t tankId_ = 0;
  std::int32_t houseId_ = 0;
};

}  // namespace objects::testing
