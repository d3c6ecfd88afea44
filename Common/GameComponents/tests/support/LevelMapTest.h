#pragma once
// The fixture of tests that put objects on a map: the simulation with a descriptor of every class and
// the small level map with its path grid (MapFixtures.h).
#include <gtest/gtest.h>

#include "GameComponents/GameMap/GameMap.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace objects::testing {

class LevelMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    map::testing::BuildLevelMap(map_);
  }

  Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
};

}  // namespace objects::testing
