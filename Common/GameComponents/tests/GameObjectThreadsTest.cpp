/*
 * Polls one object from a second thread while the main thread moves it tick by tick, to show that
 * the reader sees whole states. The main thread writes the next state, marks it Changed and
 * applies it; the reader counts odd values in an atomic, and the main thread checks the counts
 * after joining.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/Simulation.h"

namespace {

class GameObjectThreads : public ::testing::Test {
 protected:
  void SetUp() override { sim_.WriteFixtures(); }

  objects::testing::Simulation sim_;
};

TEST_F(GameObjectThreads, TheSoundThreadReadsPositionAndMotionWhileTicksMoveTheObject) {
  const objects::GameObjectPtr house = objects::CreateObject(L"House.dsc", objects::Transformation());
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> odd{0};
  std::thread sound([&] {
    while (!done) {
      const math::vec3 motion = house->GetMotionDelta();
      const math::vec3 position = house->GetCurrentPosition();
      if ((motion != math::vec3() && motion != math::vec3(1.0f, 0.0f, 0.0f)) || position.y != 0.0f) ++odd;
      ++reads;
    }
  });
  // Ticks go on until the reader has run beside many of them: a sign, not a time.
  float x = 0.0f;
  for (int ticks = 0; ticks < 1000000 && (ticks < 2000 || reads < 1000); ++ticks) {
    if (ticks % 7 != 0) {  // a step of one metre, or standing still
      x += 1.0f;
      // x stays below 2 to the 24th, so float steps of 1 are exact and the reader can compare the
      // motion with plain equality.
      house->NextStateRef().SetTranslation(math::vec3(x, 0.0f, 0.0f));
      house->SetFlags(objects::flags::Changed);
    }
    house->ApplyChanges();
  }
  done = true;
  sound.join();
  EXPECT_GE(reads, 1000);
  EXPECT_EQ(odd, 0);
}

}  // namespace
