/*
 * Checks how move and stop commands change a map camera's held and released direction masks, its
 * speed and its position. A command enters the camera's list either through Post directly or
 * wrapped in a CameraEvent, which a simulation tick posts. Each Update then works on the command
 * at the front, so a command waits until those ahead of it have left. The masks live in the camera
 * and outlast the command that set them.
 */
#include <gtest/gtest.h>

#include "GameComponents/GameMap/CameraCommand.h"
#include "GameComponents/GameMap/MapCamera.h"
#include "support/Simulation.h"

namespace cameracommandtest {

using map::CameraCommand;
using map::CameraCommandPtr;
using map::MapCamera;
using objects::GameObjectCommand;

// The counted pointer keeps an unnamed command alive to the end of its statement, long enough for
// Post to add it to the list or for a handler to use it by reference.
CameraCommandPtr Move(std::int32_t mask) { return new map::CameraMoveCommand(mask); }
CameraCommandPtr Stop(std::int32_t mask) { return new map::CameraStopCommand(mask); }

TEST(CameraCommand, MoveCommandLivesThreeUpdates) {
  MapCamera camera;
  const CameraCommandPtr move = Move(MapCamera::MoveRight);
  move->Post(camera, GameObjectCommand::Append);
  ASSERT_EQ(camera.GetCommands().size(), 1u);
  // One reference belongs to the local pointer and one to the camera's list. The count falls back
  // to 1 once the list drops the command.
  EXPECT_EQ(move->use_count(), 2);

  camera.Update(0.1f);  // executes, then runs on
  EXPECT_EQ(move->State, CameraCommand::Running);
  EXPECT_TRUE(camera.IsMoving());
  EXPECT_TRUE(camera.IsAccelerating());
  EXPECT_EQ(camera.GetHeldMask(), MapCamera::MoveRight);
  camera.Update(0.1f);  // executes again: done
  EXPECT_EQ(move->State, CameraCommand::Done);
  // Done does not remove the command at once: it keeps its place in the list until the next
  // Update.
  EXPECT_EQ(camera.GetCommands().size(), 1u);
  camera.Update(0.1f);  // finished
  EXPECT_TRUE(camera.GetCommands().empty());
  EXPECT_EQ(move->use_count(), 1);
  EXPECT_EQ(camera.GetHeldMask(), MapCamera::MoveRight);
}

// An empty mask starts no motion, yet the command still goes through its states, so it cannot
// block the list.
TEST(CameraCommand, MoveWithoutDirectionsOnlyEndsItself) {
  MapCamera camera;
  const CameraCommandPtr move = Move(0);
  move->Post(camera, GameObjectCommand::Append);
  camera.Update(0.1f);
  EXPECT_FALSE(camera.IsMoving());
  EXPECT_FALSE(camera.IsAccelerating());
  EXPECT_EQ(camera.GetHeldMask(), 0);
  camera.Update(0.1f);
  EXPECT_EQ(move->State, CameraCommand::Done);
}

TEST(CameraCommand, StopOfOneOfTwoHeldDirectionsKeepsTheOtherGoing) {
  MapCamera camera;
  const CameraCommandPtr move = Move(MapCamera::MoveLeft | MapCamera::MoveForward);
  // Calling the handler directly bypasses the list and leaves the command Done after one call,
  // whereas a posted command still reads Running after its first Update.
  camera.OnMoveCommand(MapCamera::MoveLeft | MapCamera::MoveForward, *move);
  EXPECT_EQ(move->State, CameraCommand::Done);

  const CameraCommandPtr stopLeft = Stop(MapCamera::MoveLeft);
  camera.OnStopCommand(MapCamera::MoveLeft, *stopLeft);
  EXPECT_EQ(stopLeft->State, CameraCommand::Done);
  EXPECT_TRUE(camera.IsAccelerating());
  EXPECT_TRUE(camera.IsMoving());
  EXPECT_EQ(camera.GetHeldMask(), MapCamera::MoveForward);
  // Left is not recorded as released while forward is still held. The released mask is filled when
  // the last held direction stops, and then with forward alone.
  EXPECT_EQ(camera.GetReleasedMask(), 0);

  camera.OnStopCommand(MapCamera::MoveForward, *Stop(MapCamera::MoveForward));
  EXPECT_FALSE(camera.IsAccelerating());
  EXPECT_FALSE(camera.IsMoving());
  EXPECT_EQ(camera.GetHeldMask(), 0);
  EXPECT_EQ(camera.GetReleasedMask(), MapCamera::MoveForward);

  // Holding again takes the released direction back.
  camera.OnMoveCommand(MapCamera::MoveBack, *Move(MapCamera::MoveBack));
  EXPECT_EQ(camera.GetReleasedMask(), 0);
  EXPECT_EQ(camera.GetHeldMask(), MapCamera::MoveBack);
}

TEST(CameraCommand, StopMovingLeavesTheListAndResetSpeedTheSpeed) {
  MapCamera camera;
  Move(MapCamera::MoveRight)->Post(camera, GameObjectCommand::Append);
  camera.Update(0.1f);
  // The first Update executes the command and the second one moves the camera, so two are needed
  // before there is speed to keep or reset.
  camera.Update(0.1f);
  camera.StopMoving();
  EXPECT_FALSE(camera.IsMoving());
  EXPECT_FALSE(camera.IsAccelerating());
  // The move command has executed twice and is waiting for the Update that removes it; StopMoving
  // does not clear it out.
  EXPECT_EQ(camera.GetCommands().size(), 1u);
  EXPECT_GT(camera.GetSpeedFactor(), 0.0f);
  camera.ResetSpeed();
  EXPECT_EQ(camera.GetSpeedFactor(), 0.0f);
}

TEST(CameraCommand, PostModesPlaceTheCommand) {
  MapCamera camera;
  const CameraCommandPtr first = Move(MapCamera::MoveLeft);
  const CameraCommandPtr front = Move(MapCamera::MoveRight);
  first->Post(camera, GameObjectCommand::Append);
  front->Post(camera, GameObjectCommand::Front);
  // Modes 3 and -1 match no placement, so these two commands are not added and the list stays at
  // two: front, then first.
  Move(MapCamera::MoveBack)->Post(camera, 3);
  Move(MapCamera::MoveBack)->Post(camera, -1);
  ASSERT_EQ(camera.GetCommands().size(), 2u);
  EXPECT_EQ(camera.GetCommands().front(), front);
  EXPECT_EQ(camera.GetCommands().back(), first);
  EXPECT_EQ(first->State, CameraCommand::New);
}

// Replace marks the queued move as cancelled but leaves it ahead of the stop. The first Update
// therefore still sets the forward bit, and the second lets the stop clear it and record it as
// released.
TEST(CameraCommand, ReplaceCancelsTheQueuedCommandsWhichExecuteOnceMore) {
  MapCamera camera;
  const CameraCommandPtr move = Move(MapCamera::MoveForward);
  const CameraCommandPtr stop = Stop(MapCamera::MoveForward);
  move->Post(camera, GameObjectCommand::Append);
  stop->Post(camera, GameObjectCommand::Replace);
  EXPECT_EQ(move->State, CameraCommand::Cancelled);
  EXPECT_EQ(stop->State, CameraCommand::New);

  camera.Update(0.1f);  // the cancelled move executes and goes in the same step
  EXPECT_EQ(camera.GetHeldMask(), MapCamera::MoveForward);
  ASSERT_EQ(camera.GetCommands().size(), 1u);
  EXPECT_EQ(camera.GetCommands().front(), stop);
  camera.Update(0.1f);
  EXPECT_EQ(camera.GetHeldMask(), 0);
  EXPECT_EQ(camera.GetReleasedMask(), MapCamera::MoveForward);
}

// ---- Through the tick queue -------------------------------------------------------------------------------

class CameraEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    sim_.Start();
  }

  void QueueCamera(const CameraCommandPtr& command, std::int32_t mode) {
    // The event stores the camera's address, not a copy, so the camera must still exist when the
    // tick handles the event.
    sim_.Driver().QueueEvent(new map::CameraEvent(&camera_, command, mode));
  }

  objects::testing::Simulation sim_;
  MapCamera camera_;
};

TEST_F(CameraEventTest, EventHoldsItsCommandUntilItGoes) {
  const CameraCommandPtr move = Move(MapCamera::MoveLeft);
  {
    const map::CameraEventPtr event(new map::CameraEvent(&camera_, move, GameObjectCommand::Append));
    EXPECT_EQ(event->Camera, &camera_);
    EXPECT_EQ(event->Mode, GameObjectCommand::Append);
    // The event holds its own reference beside the local one. Destroying an unqueued event gives
    // that reference back without posting the command.
    EXPECT_EQ(move->use_count(), 2);
  }
  EXPECT_EQ(move->use_count(), 1);
  EXPECT_TRUE(camera_.GetCommands().empty());
}

TEST_F(CameraEventTest, QueuedCommandsArePostedAtTheNextTickInQueueOrder) {
  const CameraCommandPtr stop = Stop(MapCamera::MoveLeft);
  const CameraCommandPtr move = Move(MapCamera::MoveRight);
  QueueCamera(stop, GameObjectCommand::Append);
  QueueCamera(move, GameObjectCommand::Append);
  // Updating the camera does not deliver queued events; the list stays empty until the simulation
  // ticks.
  camera_.Update(0.1f);
  EXPECT_TRUE(camera_.GetCommands().empty());

  sim_.Run(1);
  EXPECT_EQ(sim_.Driver().GetQueuedEventCount(), 0u);
  ASSERT_EQ(camera_.GetCommands().size(), 2u);
  EXPECT_EQ(camera_.GetCommands().front(), stop);

  // The stop runs its three frames; the move starts on the fourth.
  for (int frame = 0; frame < 3; ++frame) {
    camera_.Update(0.1f);
    // The stop is Running after the first frame, Done after the second and removed in the third,
    // and that third frame does not yet start the move.
    EXPECT_EQ(move->State, CameraCommand::New) << frame;
  }
  EXPECT_EQ(camera_.GetCommands().size(), 1u);
  camera_.Update(0.1f);
  EXPECT_EQ(move->State, CameraCommand::Running);
  EXPECT_EQ(camera_.GetHeldMask(), MapCamera::MoveRight);
}

TEST_F(CameraEventTest, HeldKeyMovesTheCameraFromTheFrameAfterItsTick) {
  camera_.JumpTo(math::vec3(0.0f, 100.0f, 0.0f), math::vec3(0.0f, -1.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f));
  QueueCamera(Move(MapCamera::MoveRight), GameObjectCommand::Append);
  sim_.Run(1);
  // The position is copied so that later updates can be measured against it.
  const math::vec3 start = camera_.eye;
  EXPECT_FALSE(camera_.Update(0.1f));  // the command executes after the moves of its frame
  EXPECT_EQ(camera_.eye, start);
  EXPECT_TRUE(camera_.Update(0.1f));
  // With a step of 0.1, the first moving frame takes x from 0 to about 6.
  EXPECT_NEAR(camera_.eye.x - start.x, 6.0f, 1e-3f);
}

}  // namespace cameracommandtest
