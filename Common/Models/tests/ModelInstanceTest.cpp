/*
 * Checks, with GoogleTest, how a model instance turns a shared model into its own pose, frame
 * flags, damage zones and per-subset effect instances. Most tests start from a fixture that
 * attaches a small tank with no animation running, change something through the instance, then
 * compare the resulting state with positions worked out by hand. Changes to bones and groups
 * become visible in two steps: the setter marks the state dirty, and UpdateFrames carries the
 * change into bone transforms and effect instances. Time comes from a game clock that the tests
 * advance themselves, so animation results are repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/managers/InstancingManager.h"
#include "Models/ModelEffectInstance.h"
#include "Models/ModelInstance.h"
#include "ModelFixtures.h"

namespace {

using models::ModelState;
using models_test::GameClock;
using models_test::TankModel;

// Rotations leave small rounding errors, so positions are compared within 1e-5. A mismatch prints
// the actual vector and lets the test go on; values that no rotation has touched are compared
// exactly elsewhere.
void ExpectNear(const math::vec3& actual, const math::vec3& expected) {
  EXPECT_TRUE(actual.Equals(expected, 1e-5f)) << actual.x << ", " << actual.y << ", " << actual.z;
}

// GoogleTest builds a new fixture for each test, so no pose, flag or clock time carries over from
// one to the next.
class ModelInstanceTest : public ::testing::Test {
 protected:
  // The -1 attaches the model without starting a track, which leaves AnimationId at -1.
  void SetUp() override { instance.SetModel(TankModel(), -1); }

  const ModelState& State() const { return instance.GetState(); }
  // Reads the transform as last computed and updates nothing itself, so a test that moves a bone
  // has to run UpdateFrames first.
  math::vec3 BonePosition(int bone) const { return State().BoneStates[bone].Transform.GetTranslation(); }

  // Declared before the instance, so the clock exists before the instance is built and is
  // destroyed after it.
  GameClock clock;
  objects::ModelInstance instance;
};

TEST_F(ModelInstanceTest, AttachingPutsTheStateAtRest) {
  ASSERT_TRUE(instance.IsValid());
  // The size is asserted, not just expected, because the lines below index the list and would read
  // past its end if it were shorter.
  ASSERT_EQ(State().BoneStates.size(), 4u);
  ExpectNear(BonePosition(1), math::vec3(0.0f, 2.0f, 0.0f));
  // The gun is animated: its rest transform is its local matrix, used alone.
  ExpectNear(BonePosition(2), math::vec3(1.0f, 2.0f, 0.0f));
  ExpectNear(BonePosition(3), math::vec3(0.0f, -1.0f, 0.0f));
  // The gun's offset is held in Local, while the turret stands at y = 2 with an identity Local.
  // The gun's place is the turret's plus its own: (0, 2, 0) + (1, 0, 0) = (1, 2, 0).
  EXPECT_EQ(State().BoneStates[2].Local, math::mat4x4::Translation(math::vec3(1.0f, 0.0f, 0.0f)));
  EXPECT_EQ(State().BoneStates[1].Local, math::mat4x4());
  // The gun's transform at rest only moves, by (1, 2, 0), so this point is (2, 3, 1), and
  // SimInverse must bring it back to (1, 1, 1).
  const math::vec3 point = math::Transform(math::vec3(1.0f, 1.0f, 1.0f), State().BoneStates[2].Transform);
  // At rest the simulation's pose is the drawn one.
  ExpectNear(math::Transform(point, instance.GetModel()->SimInverse(State(), 2)), math::vec3(1.0f, 1.0f, 1.0f));

  ASSERT_EQ(State().FrameStates.size(), 4u);
  EXPECT_FALSE(State().FrameStates[3].Visible);
  EXPECT_EQ(State().FrameStates[1].Damage, 0.25f);
  EXPECT_EQ(State().ZoneActive, std::vector<std::uint8_t>{1});
  EXPECT_EQ(State().AnimationId, -1);
  EXPECT_EQ(State().Dirty, 0);
}

TEST_F(ModelInstanceTest, EachSubsetGetsABoundEffectInstance) {
  ASSERT_EQ(State().EffectInstances.size(), 2u);
  const models::ModelEffectInstance& second = *State().EffectInstances[1];
  EXPECT_EQ(second.GetSubset(), &instance.GetModel()->Subsets[1]);
  EXPECT_EQ(second.vParams.x, 2.0f);
  // The palette entries point into this state's BoneStates, so they follow the bones without
  // copying. Anything that reallocates that vector must bind the effect instances again, or the
  // pointers dangle.
  EXPECT_EQ(second.Bones[0], &State().BoneStates[2].Transform);
  EXPECT_EQ(second.Bones[1], &State().BoneStates[3].Transform);
  // The second subset uses two bones; the slot after them stays null.
  EXPECT_EQ(second.Bones[2], nullptr);
  // Frames 2 and 3: palette slots 0 and 1, the wheel hidden.
  EXPECT_EQ(second.FrameData[0], math::vec4(0.0f, 0.0f, 1.0f, 0.0f));
  // The vector holds the palette slot in x, the damage in y and the visibility in z: the wheel is
  // slot 1, undamaged and hidden.
  EXPECT_EQ(second.FrameData[1], math::vec4(1.0f, 0.0f, 0.0f, 0.0f));
  // The turret is the first subset's second frame: slot 1, the 0.25 damage it starts with, and
  // visible.
  EXPECT_EQ(State().EffectInstances[0]->FrameData[1], math::vec4(1.0f, 0.25f, 1.0f, 0.0f));
}

TEST_F(ModelInstanceTest, GroupChangesReachTheEffectInstancesAfterTheUpdate) {
  const int wheel = instance.GetFrameGroupId(L"WHEEL");
  ASSERT_EQ(wheel, 1);
  EXPECT_FALSE(instance.GetGroupVisible(wheel));
  instance.SetGroupVisible(wheel, true);
  instance.SetGroupDamage(instance.GetFrameGroupId(L"turret"), 0.75f);
  EXPECT_TRUE(State().Dirty & ModelState::DirtyFrames);
  // The setter alone has not reached the effect instance: the wheel still reads as hidden there
  // until UpdateFrames runs.
  EXPECT_EQ(State().EffectInstances[1]->FrameData[1].z, 0.0f);
  instance.UpdateFrames();
  EXPECT_EQ(State().EffectInstances[1]->FrameData[1].z, 1.0f);
  // Group 0 holds the turret and the gun, whose frames belong to different subsets, so one damage
  // change has to arrive in both effect instances.
  EXPECT_EQ(State().EffectInstances[0]->FrameData[1].y, 0.75f);
  EXPECT_EQ(State().EffectInstances[1]->FrameData[0].y, 0.75f);
  EXPECT_EQ(instance.GetGroupDamage(0), 0.75f);
  EXPECT_EQ(State().Dirty, 0);
}

// The model's own query has three answers: 0 when no frame of the group is visible, 1 when all
// are, 2 when some are. The instance's query reduces them to a bool, and both 1 and 2 count as
// visible.
TEST_F(ModelInstanceTest, AGroupIsVisibleWhileAnyOfItsFramesIs) {
  const models::Model& model = *instance.GetModel();
  instance.SetGroupVisible(0, true);
  EXPECT_EQ(model.GetGroupVisible(State(), 0), 1);
  // Written straight into the state because the group setter gives its frames one common value and
  // could not produce a mixed group.
  instance.GetState().FrameStates[2].Visible = false;
  EXPECT_EQ(model.GetGroupVisible(State(), 0), 2);
  EXPECT_TRUE(instance.GetGroupVisible(0));
  instance.SetGroupVisible(0, false);
  EXPECT_EQ(model.GetGroupVisible(State(), 0), 0);
  EXPECT_FALSE(instance.GetGroupVisible(0));
  // A group without frames reads as hidden and undamaged, and changing it changes nothing.
  const int empty = instance.GetFrameGroupId(L"Empty");
  EXPECT_FALSE(instance.GetGroupVisible(empty));
  EXPECT_EQ(instance.GetGroupDamage(empty), 0.0f);
  // Clears the flags left by the group changes above, so the zero below proves that changing the
  // empty group raised none.
  instance.UpdateFrames();
  instance.SetGroupVisible(empty, true);
  EXPECT_EQ(State().Dirty, 0);
}

// The wheel's frame lies in the second subset, yet it is the first effect instance whose
// SkipIndividual is cleared: the Instanced mark decides, not which subset the changed group
// belongs to.
TEST_F(ModelInstanceTest, AGroupChangeDrawsInstancedSubsetsIndividuallyUntilTheNextPass) {
  models::ModelEffectInstance& first = *instance.GetState().EffectInstances[0];
  models::ModelEffectInstance& second = *instance.GetState().EffectInstances[1];
  first.Instanced = true;
  first.SkipIndividual = true;
  second.SkipIndividual = true;
  instance.SetGroupDamage(1, 0.5f);
  EXPECT_FALSE(first.SkipIndividual);
  EXPECT_TRUE(second.SkipIndividual);
}

TEST_F(ModelInstanceTest, IndicesOutsideTheirListsFailNamingTheModel) {
  math::vec3 out;
  math::mat4x4 matrix;
  // Passes only if the call throws common::failure with the given text somewhere in its message.
  // An exception of another type is not caught here and fails the whole test.
  const auto expectFailure = [](const auto& call, const std::string& text) {
    try {
      call();
      ADD_FAILURE() << "no failure for " << text;
    } catch (const common::failure& e) {
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  };
  // The tank has groups 0 to 2, so 3 is the first id past the end; the next line tries the other
  // side with -1.
  expectFailure([&] { instance.SetGroupVisible(3, true); }, "Incorrect GroupId(3) for Model(tank)");
  expectFailure([&] { instance.SetGroupDamage(-1, 1.0f); }, "Incorrect GroupId(-1) for Model(tank)");
  expectFailure([&] { instance.GetGroupVisible(7); }, "Incorrect GroupId(7)");
  expectFailure([&] { instance.GetGroupDamage(7); }, "Incorrect GroupId(7)");
  expectFailure([&] { instance.GetMesh(4); }, "Incorrect FrameId(4) for Model(tank)");
  expectFailure([&] { instance.GetDamageZoneCenter(1); }, "Incorrect DamageZoneId(1) for Model(tank)");
  expectFailure([&] { instance.GetLocatorPosition(out, 3); }, "Incorrect LocatorId(3) for Model(tank)");
  expectFailure([&] { instance.GetLocatorDirection(out, -1); }, "Incorrect LocatorId(-1)");
  expectFailure([&] { instance.GetLocatorTransform(9, matrix); }, "Incorrect LocatorId(9)");
  expectFailure([&] { instance.GetLocatorMatrix(9); }, "Incorrect LocatorId(9)");
  // Unlike the position, direction and matrix calls, this lookup answers -1 for an unknown locator
  // and does not throw.
  EXPECT_EQ(instance.GetLocatorFrameId(3), -1);
  EXPECT_EQ(instance.GetMesh(2).FrameName, L"gun");
  ExpectNear(*instance.GetDamageZoneCenter(0), math::vec3(-3.0f, 1.0f, 0.0f));
}

TEST_F(ModelInstanceTest, LocatorsFollowTheirParentBoneWhateverTheirType) {
  const int gun = instance.GetLocatorId(L"GUN_FIRE");
  const int flag = instance.GetLocatorId(L"flag");
  const int exhaust = instance.GetLocatorId(L"Exhaust");
  ASSERT_EQ(gun, 0);
  EXPECT_EQ(instance.GetLocatorFrameId(gun), 2);
  // A frame id of -1 does not mean that a locator is detached: the flag and the exhaust both
  // report it, but only the exhaust ignores the bones.
  EXPECT_EQ(instance.GetLocatorFrameId(flag), -1);
  EXPECT_EQ(instance.GetLocatorFrameId(exhaust), -1);
  EXPECT_EQ(instance.GetLocatorId(L"missing"), -1);

  math::vec3 position;
  instance.GetLocatorPosition(position, gun);
  // The gun bone stands at (1, 2, 0) and the locator lies 3 further along x, which gives x = 4.
  ExpectNear(position, math::vec3(4.0f, 2.0f, 0.0f));
  instance.GetLocatorPosition(position, exhaust);
  EXPECT_EQ(position, math::vec3(-4.0f, 1.0f, 0.0f));

  // A quarter turn of the turret swings the gun locator and the flag round; the detached one stays.
  instance.SetFrameRotation(1, math::AxisY, math::HalfPi);
  instance.UpdateFrames();
  instance.GetLocatorPosition(position, gun);
  // The quarter turn about y takes +X to -Z, so the arm of 4 from the turret's axis ends at z = -4
  // with the height unchanged.
  ExpectNear(position, math::vec3(0.0f, 2.0f, -4.0f));
  math::vec3 direction;
  instance.GetLocatorDirection(direction, gun);
  ExpectNear(direction, math::vec3(0.0f, 0.0f, -1.0f));
  ExpectNear(instance.GetLocatorMatrix(gun).GetTranslation(), math::vec3(0.0f, 2.0f, -4.0f));
  instance.GetLocatorPosition(position, flag);
  // The flag's point lies on the axis the turret turns about, so the turn leaves its position at y
  // = 3.
  ExpectNear(position, math::vec3(0.0f, 3.0f, 0.0f));
  instance.GetLocatorPosition(position, exhaust);
  EXPECT_EQ(position, math::vec3(-4.0f, 1.0f, 0.0f));
}

// RotateFrame adds to the rotation already there, while SetFrameRotation replaces it: two quarter
// turns make a half turn with the first and remain a quarter turn with the second.
TEST_F(ModelInstanceTest, BonesTurnAndMoveOnlyWhenTheIdIsTheirs) {
  instance.RotateFrame(3, math::AxisY, math::HalfPi);
  instance.RotateFrame(3, math::AxisY, math::HalfPi);
  instance.SetFramePosition(3, math::vec3(0.0f, 0.0f, 2.0f));
  instance.UpdateFrames();
  // Half a turn of the wheel, then two along its own turned z axis.
  ExpectNear(BonePosition(3), math::vec3(0.0f, -1.0f, -2.0f));

  instance.SetFrameRotation(1, math::AxisY, math::HalfPi);
  instance.SetFrameRotation(1, math::AxisY, math::HalfPi);
  instance.UpdateFrames();
  // Still one quarter turn after two calls: the gun's offset (1, 0, 0) becomes (0, 0, -1) at the
  // turret's height of 2.
  ExpectNear(BonePosition(2), math::vec3(0.0f, 2.0f, -1.0f));

  // A copy, not a reference, so it still holds the old values when the calls below have run.
  const std::vector<ModelState::BoneTransformState> before = State().BoneStates;
  for (const int bad : {-1, 4, 1000}) {
    instance.RotateFrame(bad, math::AxisY, 1.0f);
    instance.SetFrameRotation(bad, math::AxisY, 1.0f);
    instance.SetFramePosition(bad, math::vec3(1.0f, 1.0f, 1.0f));
  }
  // UpdateFrames left the flags at zero before the loop, so a bad id that marked the state dirty
  // would show here even if no matrix had changed.
  EXPECT_EQ(State().Dirty, 0);
  for (std::size_t b = 0; b < before.size(); ++b) EXPECT_EQ(State().BoneStates[b].Local, before[b].Local);
}

TEST_F(ModelInstanceTest, DamageZonesSwitchInsideTheirList) {
  EXPECT_EQ(instance.GetDamageZoneId(L"engine"), 0);
  EXPECT_TRUE(instance.IsValidDamageZone(0));
  EXPECT_FALSE(instance.IsValidDamageZone(1));
  instance.ActivateDamageZone(0, false);
  // Switching a zone outside the list is ignored, whereas asking for such a zone's centre throws.
  // Comparing the whole vector also shows that the list has not grown.
  instance.ActivateDamageZone(5, false);
  instance.ActivateDamageZone(-1, false);
  EXPECT_EQ(State().ZoneActive, std::vector<std::uint8_t>{0});
}

TEST_F(ModelInstanceTest, RaysMeetTheVisibleFramesWhereTheirBonesHoldThem) {
  struct Case {
    math::vec3 origin;
    bool hit;
  };
  // Along +X: through the turret's frame, between hull and turret, above the model.
  for (const Case& c : {Case{{-10.0f, 2.0f, 0.0f}, true}, Case{{-10.0f, 0.2f, 0.0f}, true},
                        Case{{-10.0f, 1.0f, 0.0f}, false}, Case{{-10.0f, 5.0f, 0.0f}, false}}) {
    // The ray at y = 1 tells the frames from one box around the tank: the model's computed box
    // spans y from -0.5 to 2.5 and would be hit, but no single frame reaches that height.
    EXPECT_EQ(instance.IntersectsBox(math::ray(c.origin, math::AxisX)), c.hit) << c.origin.y;
  }
  // The turret and its gun hidden: nothing is left at their height.
  instance.GetState().FrameStates[1].Visible = false;
  // The gun stands at the turret's height and on the same line, so hiding the turret alone would
  // still leave a hit.
  instance.GetState().FrameStates[2].Visible = false;
  EXPECT_FALSE(instance.IntersectsBox(math::ray(math::vec3(-10.0f, 2.0f, 0.0f), math::AxisX)));
  // The turret moved sideways: its frame is met where its bone now holds it.
  instance.GetState().FrameStates[1].Visible = true;
  instance.SetFramePosition(1, math::vec3(0.0f, 0.0f, 1.2f));
  instance.UpdateFrames();
  const math::vec3 moved = BonePosition(1);
  // Makes sure the turret has moved far enough aside for the last ray, at z = 0, to miss it;
  // otherwise that check would mean nothing.
  ASSERT_GT(std::fabs(moved.z), 1.0f);
  EXPECT_TRUE(instance.IntersectsBox(math::ray(math::vec3(-10.0f, moved.y, moved.z), math::AxisX)));
  EXPECT_FALSE(instance.IntersectsBox(math::ray(math::vec3(-10.0f, moved.y, 0.0f), math::AxisX)));
  EXPECT_FALSE(objects::ModelInstance().IntersectsBox(math::ray(math::vec3(-10.0f, 2.0f, 0.0f), math::AxisX)));
}

TEST_F(ModelInstanceTest, SpheresCollectTheActiveZonesTheyTouch) {
  // Starts with three stale entries, so a size of 1 afterwards proves that the list is emptied
  // before hits are added.
  std::vector<models::DamageZoneHit> hits(3);
  EXPECT_TRUE(instance.CollectDamageZones(math::sphere(math::vec3(-2.5f, 1.0f, 0.0f), 0.1f), hits));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Zone, 0);
  // The reported point is the sphere's centre, not the zone's, which is at (-3, 1, 0).
  EXPECT_EQ(hits[0].Point, math::vec3(-2.5f, 1.0f, 0.0f));
  EXPECT_FALSE(instance.CollectDamageZones(math::sphere(math::vec3(2.5f, 1.0f, 0.0f), 0.5f), hits));
  EXPECT_TRUE(hits.empty());
  instance.ActivateDamageZone(0, false);
  // The same sphere that hit before now finds nothing, so the inactive zone is the sole cause.
  EXPECT_FALSE(instance.CollectDamageZones(math::sphere(math::vec3(-2.5f, 1.0f, 0.0f), 0.1f), hits));
}

TEST_F(ModelInstanceTest, DrawingPlacesEverySubsetEvenWithoutARenderer) {
  const math::mat4x4 world = math::mat4x4::Translation(math::vec3(5.0f, 0.0f, 7.0f));
  // With all frames hidden nothing is drawn and Render returns 0, but the world matrix must still
  // reach both effect instances.
  for (auto& frame : instance.GetState().FrameStates) frame.Visible = false;
  EXPECT_EQ(instance.Render(world), 0);
  EXPECT_EQ(State().EffectInstances[0]->World, world);
  EXPECT_EQ(State().EffectInstances[1]->World, world);
  managers::InstancingManager batches;
  EXPECT_EQ(instance.AddToInstancing(batches, world), 0);
  EXPECT_FALSE(State().EffectInstances[0]->Instanced);
}

TEST_F(ModelInstanceTest, ALoopingTrackWrapsAndRebasesItsStart) {
  instance.SetAnimation(0);
  EXPECT_EQ(State().AnimationStart, 0.0f);
  clock.Advance(1.0f);
  instance.UpdateFrames();
  // A quarter turn of the gun about y, one along x on the turret.
  ExpectNear(math::TransformNormal(math::AxisX, State().BoneStates[2].Transform), math::vec3(0.0f, 0.0f, -1.0f));
  // The cursor remembers which key the bone's track has reached; it has to go back to 0 when the
  // track wraps.
  EXPECT_EQ(State().BoneStates[2].KeyCursor, 1);

  clock.Advance(1.5f);
  const float t = instance.GetModel()->UpdateState(instance.GetState());
  // The track lasts 2 seconds. At clock time 2.5 it has wrapped once, so the start moves from 0 to
  // 2 and the time inside the track is 2.5 - 2 = 0.5.
  EXPECT_NEAR(t, 0.5f, 1e-5f);
  EXPECT_NEAR(State().AnimationStart, 2.0f, 1e-5f);
  EXPECT_EQ(State().BoneStates[2].KeyCursor, 0);
  EXPECT_EQ(State().AnimationId, 0);
  // Starting the running track again keeps its start.
  instance.SetAnimation(0);
  // A restart would have set the start to the current time, 2.5.
  EXPECT_NEAR(State().AnimationStart, 2.0f, 1e-5f);
}

TEST_F(ModelInstanceTest, AOneShotTrackEndsOnItsLastPose) {
  instance.SetAnimation(1);
  clock.Advance(0.25f);
  instance.UpdateFrames();
  // The track raises the turret by 1 over 0.5 seconds, so halfway through it stands at 2 + 0.5.
  ExpectNear(BonePosition(1), math::vec3(0.0f, 2.5f, 0.0f));
  clock.Advance(1.0f);
  // 1.25 seconds have passed, but the time is held at the track's length of 0.5. The pose is taken
  // there before the id goes to -1, so a large time step cannot skip the last pose.
  EXPECT_EQ(instance.GetModel()->UpdateState(instance.GetState()), 0.5f);
  EXPECT_EQ(State().AnimationId, -1);
  ExpectNear(BonePosition(1), math::vec3(0.0f, 3.0f, 0.0f));
  // Stopped, the pose stays.
  clock.Advance(1.0f);
  // With no track running the returned time is 0, which does not mean the pose goes back to its
  // start.
  EXPECT_EQ(instance.GetModel()->UpdateState(instance.GetState()), 0.0f);
  ExpectNear(BonePosition(1), math::vec3(0.0f, 3.0f, 0.0f));
  EXPECT_FLOAT_EQ(instance.GetAnimationLength(1), 0.5f);
  EXPECT_EQ(instance.GetAnimationLength(2), 0.0f);
  EXPECT_EQ(instance.GetAnimationLength(-1), 0.0f);
}

TEST_F(ModelInstanceTest, StoppingKeepsThePoseAndTheCursors) {
  instance.SetAnimation(0);
  clock.Advance(1.5f);
  instance.UpdateFrames();
  const math::mat4x4 pose = State().BoneStates[2].Local;
  instance.SetAnimation(-1);
  clock.Advance(0.25f);
  instance.UpdateFrames();
  // Exact equality is right here: a stopped track must leave the matrix untouched, not compute it
  // again.
  EXPECT_EQ(State().BoneStates[2].Local, pose);
  EXPECT_EQ(State().BoneStates[2].KeyCursor, 1);
}

TEST(ModelState, ALoopingTrackOfLengthZeroEndsLikeAOneShot) {
  GameClock clock;
  const models::ModelPtr model = TankModel();
  // Set before the model is attached, which is why this test builds its own instance and does not
  // use the fixture. A length of 0 leaves nothing to wrap by, so the track has to stop.
  model->Animation.Tracks[0].TrackTime = 0.0f;
  objects::ModelInstance instance;
  instance.SetModel(model, 0);
  clock.Advance(0.5f);
  EXPECT_EQ(model->UpdateState(instance.GetState()), 0.0f);
  EXPECT_EQ(instance.GetState().AnimationId, -1);
}

TEST_F(ModelInstanceTest, InitStateOnTheSameCountsKeepsPoseAndFramesButReactivatesZones) {
  instance.SetFrameRotation(1, math::AxisY, 1.0f);
  instance.SetGroupVisible(1, true);
  instance.ActivateDamageZone(0, false);
  instance.UpdateFrames();
  const math::mat4x4 pose = State().BoneStates[1].Local;
  // A separate model object with the same counts, so whatever survives the switch was kept by the
  // state and not by the model.
  const models::ModelPtr again = TankModel();
  instance.SetModel(again, -1);
  EXPECT_EQ(State().BoneStates[1].Local, pose);
  EXPECT_TRUE(State().FrameStates[3].Visible);
  EXPECT_EQ(State().ZoneActive, std::vector<std::uint8_t>{1});
  // The pose is kept, but the effect instances must point to the new model's subsets, since the
  // old model may be released.
  EXPECT_EQ(State().EffectInstances[0]->GetSubset(), &again->Subsets[0]);

  // A model of other counts starts afresh.
  const models::ModelPtr other = TankModel();
  other->Frames.pop_back();
  // The second subset covered frames 2 and 3; with frame 3 removed its count has to drop too, or
  // it would refer to a frame that is gone.
  other->Subsets[1].FrameCount = 1;
  instance.SetModel(other, -1);
  // The bones were not changed in this model, yet the turret's rotation is gone: a different frame
  // count resets the pose as well.
  EXPECT_EQ(State().BoneStates[1].Local, math::mat4x4());
  EXPECT_EQ(State().FrameStates.size(), 3u);
}

TEST_F(ModelInstanceTest, AssignCopiesTheStateWithItsOwnEffectInstances) {
  instance.SetAnimation(1);
  instance.SetGroupVisible(1, true);
  instance.ActivateDamageZone(0, false);
  instance.SetFrameRotation(3, math::AxisX, 1.0f);
  instance.UpdateFrames();
  objects::ModelInstance copy;
  copy.Assign(instance);
  EXPECT_EQ(copy.GetModel(), instance.GetModel());
  EXPECT_EQ(copy.GetState().AnimationId, 1);
  EXPECT_EQ(copy.GetState().ZoneActive, std::vector<std::uint8_t>{0});
  EXPECT_TRUE(copy.GetState().FrameStates[3].Visible);
  EXPECT_EQ(copy.GetState().BoneStates[3].Local, State().BoneStates[3].Local);
  // Both flags are set on the copy, so its next UpdateFrames fills the new effect instances from
  // the copied state.
  EXPECT_EQ(copy.GetState().Dirty, ModelState::DirtyBones | ModelState::DirtyFrames);
  ASSERT_EQ(copy.GetState().EffectInstances.size(), 2u);
  EXPECT_NE(copy.GetState().EffectInstances[0].get(), State().EffectInstances[0].get());
  // The palette has to point to the copy's own bones; left on the source's, the copy would be
  // drawn in the source's pose.
  EXPECT_EQ(copy.GetState().EffectInstances[1]->Bones[0], &copy.GetState().BoneStates[2].Transform);
}

TEST_F(ModelInstanceTest, SavedFrameStatesComeBackWhenTheirCountsMatch) {
  std::vector<models::ModelFrameState> frames(4, models::ModelFrameState{0.5f, false});
  std::vector<std::uint8_t> zones{0};
  instance.UpdateFrames();
  ASSERT_TRUE(instance.SetFrameFlags(frames));
  ASSERT_TRUE(instance.SetDamageZoneFlags(zones));
  EXPECT_EQ(State().FrameStates[0], (models::ModelFrameState{0.5f, false}));
  EXPECT_EQ(State().ZoneActive, std::vector<std::uint8_t>{0});
  EXPECT_TRUE(State().Dirty & ModelState::DirtyFrames);
  instance.UpdateFrames();
  // Slot 0, damage 0.5, hidden: the restored flags reach the effect instance through the same
  // update as a group change.
  EXPECT_EQ(State().EffectInstances[0]->FrameData[0], math::vec4(0.0f, 0.5f, 0.0f, 0.0f));

  std::vector<models::ModelFrameState> tooFew(3);
  std::vector<std::uint8_t> tooMany{1, 1};
  EXPECT_FALSE(instance.SetFrameFlags(tooFew));
  EXPECT_FALSE(instance.SetDamageZoneFlags(tooMany));
  // A refused list keeps its entries, so the caller still has its data.
  EXPECT_EQ(tooFew.size(), 3u);
  EXPECT_EQ(State().FrameStates.size(), 4u);
}

TEST(ModelInstanceWithoutModel, AnswersLookupsAndIgnoresBoneChanges) {
  objects::ModelInstance instance;
  EXPECT_FALSE(instance.IsValid());
  EXPECT_FALSE(instance.IsValidLocator(0));
  EXPECT_FALSE(instance.IsValidDamageZone(0));
  EXPECT_EQ(instance.GetLocatorId(L"gun_fire"), -1);
  EXPECT_EQ(instance.GetLocatorFrameId(0), -1);
  EXPECT_EQ(instance.GetAnimationLength(0), 0.0f);
  EXPECT_TRUE(models_test::SameBox(instance.GetBoundingBox(), math::box()));
  instance.RotateFrame(0, math::AxisY, 1.0f);
  instance.SetAnimation(0);
  instance.UpdateFrames();
  math::vec3 out;
  // Locator lookups by name answer -1 without a model, but asking for a position throws, so
  // callers should check IsValidLocator first.
  EXPECT_THROW(instance.GetLocatorPosition(out, 0), common::failure);
  std::vector<models::ModelFrameState> frames;
  // Even an empty list is refused when there is no model to match it against.
  EXPECT_FALSE(instance.SetFrameFlags(frames));

  // A null model releases the old one and keeps the state.
  instance.SetModel(TankModel(), -1);
  instance.SetModel(models::ModelPtr(), -1);
  EXPECT_FALSE(instance.IsValid());
  // The state's lists outlive the model, so their sizes do not tell whether a model is attached;
  // IsValid does.
  EXPECT_EQ(instance.GetState().BoneStates.size(), 4u);
}

// An instance kind of another library, made through the hook.
class CountingInstance : public models::ModelEffectInstance {
 public:
  explicit CountingInstance(int effectClass) : effectClass(effectClass) {}
  int effectClass;
};

TEST(ModelEffectInstances, TheHookMakesTheInstanceOfEverySubset) {
  int made = 0;
  // The factory is shared by all instances, and this lambda holds a reference to a local variable,
  // so it must be removed before the test returns.
  models::SetEffectInstanceFactory([&made](const models::Subset& subset) {
    ++made;
    return std::make_unique<CountingInstance>(subset.EffectClass);
  });
  objects::ModelInstance instance;
  instance.SetModel(TankModel(), -1);
  // Reset before the first assertion that can leave the test early; otherwise later tests would go
  // on using this factory.
  models::SetEffectInstanceFactory(nullptr);
  EXPECT_EQ(made, 2);
  const auto* second = dynamic_cast<const CountingInstance*>(instance.GetState().EffectInstances[1].get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->effectClass, 1);
  // The derived constructor sets no parameters, so this value shows that an instance from the hook
  // is bound to its subset like a default one.
  EXPECT_EQ(second->vParams.x, 2.0f);

  objects::ModelInstance plain;
  plain.SetModel(TankModel(), -1);
  EXPECT_EQ(dynamic_cast<const CountingInstance*>(plain.GetState().EffectInstances[0].get()), nullptr);
}

TEST(Model, NameLookupsIgnoreCaseAndTakeTheFirstMatch) {
  models::Model model(L"m");
  for (const wchar_t* name : {L"pivot_a", L"Turret", L"TURRET"}) {
    model.Locators.emplace_back();
    model.Locators.back().Name = name;
  }
  EXPECT_EQ(model.GetLocatorId(L"PIVOT_A"), 0);
  // Entries 1 and 2 both match when case is ignored, and the lower index wins.
  EXPECT_EQ(model.GetLocatorId(L"turret"), 1);
  // The whole name has to match; a prefix is not enough.
  EXPECT_EQ(model.GetLocatorId(L"turre"), -1);
  EXPECT_EQ(models::Model().GetLocatorId(L"pivot_a"), -1);
  EXPECT_EQ(models::Model().GetFrameGroupId(L""), -1);
  const models::ModelPtr tank = TankModel();
  EXPECT_EQ(tank->GetAnimationId(L"open"), 1);
  EXPECT_EQ(tank->FindDamageZone(L"ENGINE"), 0);
}

TEST(Model, ADefaultLocatorIsDetachedAndUnnamed) {
  const models::Locator locator;
  EXPECT_EQ(locator.Name, L"Unnamed");
  EXPECT_EQ(locator.Transform, math::mat4x4());
  EXPECT_EQ(locator.ParentBone, -1);
  EXPECT_EQ(locator.Type, 2);
  EXPECT_EQ(models::Model().ModelName, L"Model");
}

TEST(Model, SubsetsAndMaterialsNeverHoldANullTexture) {
  const models::Subset subset;
  ASSERT_TRUE(subset.Material.Texture);
  ASSERT_TRUE(subset.DamageTexture);
  EXPECT_EQ(subset.Material.Texture->GetData(), render::GetDefaultTextureData());
  EXPECT_EQ(subset.DamageTexture->GetData(), render::GetDefaultTextureData());
  EXPECT_EQ(subset.Material.Ambient, math::color4(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(subset.Material.Specular, math::color4());
}

TEST(Model, ReleasingTheLastHolderReleasesEveryTextureOnce) {
  const render::TexturePtr shared(new render::Texture());
  models::ModelPtr model = TankModel();
  for (models::Subset& subset : model->Subsets) subset.Material.Texture = subset.DamageTexture = shared;
  // One reference is held here and two by each of the two subsets: 1 + 2 * 2 = 5.
  EXPECT_EQ(shared->use_count(), 5);
  model.reset();
  EXPECT_EQ(shared->use_count(), 1);
}

TEST(Model, FindBoneDescendsByTheDepthFirstIds) {
  const models::ModelPtr model = TankModel();
  for (int id = 0; id < 4; ++id) {
    const models::Bone* bone = model->FindBone(id);
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->Id, id);
  }
  // Ids past the last bone, negative ids and a model without bones all give null, so callers have
  // to test the result.
  EXPECT_EQ(model->FindBone(4), nullptr);
  EXPECT_EQ(model->FindBone(-1), nullptr);
  EXPECT_EQ(models::Model().FindBone(0), nullptr);
}

TEST(Model, ComputedBoxSpansTheVisibleFramesAtRest) {
  const models::ModelPtr model = TankModel();
  model->ComputeBox();
  // Hull, turret (2 up) and gun (1 forward of it): the hidden wheel is left out.
  EXPECT_TRUE(model->Box.centre.Equals(math::vec3(0.5f, 1.0f, 0.0f)));
  // The box spans x from -0.5 to 1.5 and y from -0.5 to 2.5. The wheel's bone, at y = -1, lies
  // below that, so counting its frame would have lowered the box.
  EXPECT_TRUE(model->Box.half.Equals(math::vec3(1.0f, 1.5f, 0.5f)));
}

TEST(Model, LocatorsFromBonesFollowTheTreeDepthFirst) {
  const models::ModelPtr model = TankModel();
  // Emptied first so that each new locator's index equals the id of its bone, which the loop below
  // relies on.
  model->Locators.clear();
  model->AddLocatorsFromBones();
  ASSERT_EQ(model->Locators.size(), 4u);
  const wchar_t* const names[] = {L"hull", L"turret", L"gun", L"wheel"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(model->Locators[i].Name, names[i]);
    EXPECT_EQ(model->Locators[i].ParentBoneName, names[i]);
    EXPECT_EQ(model->Locators[i].ParentBone, i);
    EXPECT_EQ(model->Locators[i].Type, 0);
    // An identity transform places the locator exactly on its bone.
    EXPECT_EQ(model->Locators[i].Transform, math::mat4x4());
  }
}

}  // namespace
