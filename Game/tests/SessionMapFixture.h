#pragma once
// A session over a map built in memory (the small level map of the map tests: 512 units a side, ground
// at 5), its camera registered as the map's view and put at its reset view; no game folder.
#include <gtest/gtest.h>

#include "Foundation/managers/TimeManager.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "Network/NetGame.h"
#include "support/MapFixtures.h"

class SessionMapTest : public ::testing::Test {
 protected:
  SessionMapTest() {
    managers::TimeManager::Instance().Reset();
    network::NetGame::Instance().Reset();
    map::GameMap::Instance().Reset();
    Game::Instance().Reset();
    map::testing::BuildLevelMap(map::GameMap::Instance());
    game.RegisterMapView();
    game.ResetCamera(true);
  }
  ~SessionMapTest() override {
    game.Reset();
    map::GameMap::Instance().Reset();
    map::MapInfoData::Instance().Reset();
    network::NetGame::Instance().Reset();
    managers::TimeManager::Instance().Reset();
  }

  map::MapCamera& Camera() { return game.GetCamera(); }
  // The distance from the eye to the ground point the camera looks at.
  float GroundDistance() { return math::Distance(Camera().eye, game.GetViewCenter()); }

  Game& game = Game::Instance();
};
