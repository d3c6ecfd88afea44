// The input replay's file and its camera flight.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Engine/render/Camera.h"
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Session/GameReplayer.h"

namespace {

// The context is built from temp's root, so temp has to stay declared before folder: members are
// initialised in that order and destroyed in reverse.
class InputReplayFile : public ::testing::Test {
 protected:
  testing_support::TempFolder temp;
  poly::PolyContext folder{poly::PolyContext_Impl_CRT::Create(temp.Root())};
};

// Records one action and one camera key. The values set in the action all differ, so two fields
// swapped in the file would show, and the negative AxisX also tests the sign.
GameReplayer Sample() {
  GameReplayer replay;
  input::GameAction action;
  action.ID = 101;
  action.GeneratedActionID = 7;
  action.AxisX = -3;
  action.MPosX = 640;
  action.MPosY = 480;
  action.AxisRY = 4;
  action.Key = 0x1e;
  action.Flags = 0x12;
  replay.RecordAction(1.25f, action, 0.025f);
  render::Camera camera;
  camera.SetViewNormalized(math::vec3(1.0f, 2.0f, 3.0f), math::vec3(0.0f, 0.0f, 1.0f), math::vec3(0.0f, 1.0f, 0.0f));
  // The camera is local and gone once the replay is returned, so the key has to keep the view's
  // values, not the camera.
  replay.RecordCameraKey(&camera, math::vec3(4.0f, 5.0f, 6.0f), 0.5f);
  return replay;
}

TEST_F(InputReplayFile, ASavedReplayLoadsEveryFieldForPlayback) {
  Sample().Save(folder, L"actions.replay");
  GameReplayer loaded;
  loaded.Load(folder, L"actions.replay");
  EXPECT_EQ(loaded.GetMode(), GameReplayer::ModePlayback);
  // An ASSERT, because the element access below would be invalid on an empty list.
  ASSERT_EQ(loaded.GetActions().size(), 1u);
  const GameReplayer::StoredAction& stored = loaded.GetActions()[0];
  EXPECT_EQ(stored.Time, 1.25f);
  // 0.025 has no exact binary form, so this equality holds only if the float comes back from the
  // file unrounded.
  EXPECT_EQ(stored.Elapsed, 0.025f);
  EXPECT_EQ(stored.Action.ID, 101);
  EXPECT_EQ(stored.Action.GeneratedActionID, 7);
  EXPECT_EQ(stored.Action.AxisX, -3);
  EXPECT_EQ(stored.Action.MPosX, 640);
  EXPECT_EQ(stored.Action.MPosY, 480);
  EXPECT_EQ(stored.Action.AxisRY, 4);
  EXPECT_EQ(stored.Action.Key, 0x1e);
  EXPECT_EQ(stored.Action.Flags, 0x12);
  ASSERT_EQ(loaded.GetCameraKeys().size(), 1u);
  const GameReplayer::CameraPos& key = loaded.GetCameraKeys()[0];
  EXPECT_EQ(key.Time, 0.5f);
  EXPECT_EQ(key.Eye.z, 3.0f);
  EXPECT_EQ(key.Dir.z, 1.0f);
  EXPECT_EQ(key.Up.y, 1.0f);
  EXPECT_EQ(key.LookAt.y, 5.0f);
}

TEST_F(InputReplayFile, ADamagedFileIsRefusedWithItsNameAndNothingIsHalfLoaded) {
  Sample().Save(folder, L"actions.replay");
  std::ifstream in(temp / "actions.replay", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One file lacks its last ten bytes, one stops after twelve, and one is a single character, so
  // loading fails at different depths.
  for (const std::string& damaged : {bytes.substr(0, bytes.size() - 10), bytes.substr(0, 12), std::string("x")}) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before Load opens the file.
    std::ofstream(temp / "damaged.replay", std::ios::binary) << damaged;
    GameReplayer kept;
    // Recording mode and one stored action give the failed load something to spoil: both must be
    // unchanged afterwards.
    kept.SetRecording();
    kept.RecordAction(0.0f, input::GameAction(), 0.0f);
    try {
      kept.Load(folder, L"damaged.replay");
      // ADD_FAILURE does not leave the block, so the checks below still run. An exception of
      // another type is not caught and fails the test.
      ADD_FAILURE() << "loaded";
    } catch (const common::archive_error& error) {
      EXPECT_NE(error.message().find(L"damaged.replay"), std::wstring::npos);
    }
    EXPECT_EQ(kept.GetMode(), GameReplayer::ModeRecording);
    EXPECT_EQ(kept.GetActions().size(), 1u);
  }
}

TEST(InputReplay, SeveralDueActionsComeInOrderAndTheEndIsSetOnceNoneIsLeft) {
  GameReplayer replay;
  for (int id = 1; id <= 3; ++id) {
    input::GameAction action;
    action.ID = static_cast<std::int16_t>(id);
    // Actions 1 and 2 share the time 0.1 and must keep their recorded order; action 3 waits until
    // 0.3.
    replay.RecordAction(id < 3 ? 0.1f : 0.3f, action, 0.0f);
  }
  replay.StartPlayback();
  input::GameAction action;
  float elapsed = 0.0f;
  std::vector<int> due;
  while (replay.NextDueAction(0.2f, action, elapsed)) due.push_back(action.ID);
  EXPECT_EQ(due, (std::vector<int>{1, 2}));
  // The loop stopped because action 3 was not yet due at 0.2, which is not the end of the replay.
  EXPECT_FALSE(replay.IsEnd());
  // An action is due at exactly its own time. The end is checked only after the next call, which
  // finds nothing left.
  EXPECT_TRUE(replay.NextDueAction(0.3f, action, elapsed));
  EXPECT_FALSE(replay.NextDueAction(0.3f, action, elapsed));
  EXPECT_TRUE(replay.IsEnd());
}

TEST(InputReplay, TheCameraIsLeftAloneBeforeTheSecondKeyAndAfterTheLast) {
  GameReplayer replay;
  render::Camera keyed;
  for (int i = 0; i < 2; ++i) {
    // The keys are x = 0 at time 1 and x = 10 at time 2.
    keyed.SetViewNormalized(math::vec3(float(i) * 10.0f, 5.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f), math::vec3(0.0f, 1.0f, 0.0f));
    replay.RecordCameraKey(&keyed, math::vec3(), 1.0f + float(i));
  }
  replay.StartPlayback();
  render::Camera camera;
  // Starts away from the flight's path, so that any change made before the flight shows in x.
  camera.SetViewNormalized(math::vec3(-7.0f, 0.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f), math::vec3(0.0f, 1.0f, 0.0f));
  math::vec3 lookAt;
  EXPECT_FALSE(replay.InterpolateCamera(&camera, lookAt, 0.5f));
  // The first key's own time still counts as before the flight.
  EXPECT_FALSE(replay.InterpolateCamera(&camera, lookAt, 1.0f));
  EXPECT_EQ(camera.eye.x, -7.0f);
  EXPECT_TRUE(replay.InterpolateCamera(&camera, lookAt, 1.5f));
  // Time 1.5 is halfway between the keys: 0 + (10 - 0) * 0.5 = 5.
  EXPECT_FLOAT_EQ(camera.eye.x, 5.0f);
  // Standing where the flight would put it: nothing to do.
  EXPECT_FALSE(replay.InterpolateCamera(&camera, lookAt, 1.5f));
  EXPECT_FALSE(replay.InterpolateCamera(&camera, lookAt, 2.5f));
  EXPECT_FALSE(replay.InterpolateCamera(&camera, lookAt, 1.5f));
  // Past the last key the camera stays where it was last put and is not moved on to that key's x =
  // 10.
  EXPECT_FLOAT_EQ(camera.eye.x, 5.0f);
}

}  // namespace
