/*
 * Checks ModelInstance on a small tank model: queries without a model, locators following a turned
 * bone, state taken from the model and copied to another instance, and an animation running out.
 * Pose changes are followed by UpdateFrames before the locators are read again. The animation test
 * drives the shared TimeManager by hand and resets it at both ends, so its clock does not carry
 * over into other tests.
 */
#include <gtest/gtest.h>

#include "Foundation/managers/TimeManager.h"
#include "GameComponents/Model/ModelInstance.h"

namespace {

// A turret model: bone 0 the hull, bone 1 the turret 2 up on the hull; a gun locator on the turret,
// a flag locator following the turret but reporting no frame, a detached exhaust locator.
models::ModelPtr TurretModel() {
  models::ModelPtr model(new models::Model(L"tank"));
  model->Bones.resize(2);
  model->Bones[1].Parent = 0;
  model->Bones[1].DefTransform = math::mat4x4::Translation(math::vec3(0.0f, 2.0f, 0.0f));
  model->LocatorNames = {L"gun", L"flag", L"exhaust"};
  model->Locators.resize(3);
  model->Locators[0].Transform = math::mat4x4::Translation(math::vec3(3.0f, 0.0f, 0.0f));
  model->Locators[0].ParentBone = 1;
  model->Locators[0].Type = 0;
  // Type keeps its default here, which is not 0, so the frame query gives -1 although the locator
  // has a bone.
  model->Locators[1].ParentBone = 1;
  model->Locators[2].Transform = math::mat4x4::Translation(math::vec3(-4.0f, 1.0f, 0.0f));
  model->Frames.resize(2);
  // A frame hidden by default shows that the instance copies DefFrameState instead of starting
  // every frame visible.
  model->Frames[1].DefFrameState.Visible = false;
  model->DamageZones = {{L"Engine", math::box(math::vec3(-3.0f, 1.0f, 0.0f), math::vec3(1.0f, 1.0f, 1.0f)), -1}};
  model->AnimationNames = {L"fire", L"march"};
  // There are two names but one length, so index 1 is a named animation whose length reads as 0.
  model->AnimationLengths = {0.4f};
  model->Box = math::box(math::vec3(0.0f, 1.5f, 0.0f), math::vec3(3.0f, 1.5f, 2.0f));
  return model;
}

// The tolerance is needed because a quarter turn in floats leaves tiny remainders where the exact
// result is 0.
void ExpectNear(const math::vec3& actual, const math::vec3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(ModelInstance, WithoutAModelEveryQueryFails) {
  objects::ModelInstance instance;
  math::vec3 out;
  EXPECT_FALSE(instance.IsValid());
  EXPECT_FALSE(instance.IsValidLocator(0));
  EXPECT_FALSE(instance.GetLocatorPosition(out, 0));
  EXPECT_EQ(instance.GetLocatorFrameId(0), -1);
  EXPECT_EQ(instance.GetAnimationLength(0), 0.0f);
  EXPECT_EQ(instance.GetDamageZoneId(L"Engine"), -1);
  // There is no result to compare: the test only needs the call to return, with bone 0 out of
  // range of the empty bone states.
  instance.RotateFrame(0, math::AxisY, 1.0f);
}

TEST(ModelInstance, LocatorsFollowTheirBonesAndReportFramesByType) {
  objects::ModelInstance instance;
  instance.SetModel(TurretModel(), -1);
  math::vec3 position;
  ASSERT_TRUE(instance.GetLocatorPosition(position, 0));
  // The gun sits 3 along X on the turret, which adds its 2 in height.
  ExpectNear(position, math::vec3(3.0f, 2.0f, 0.0f));
  EXPECT_EQ(instance.GetLocatorFrameId(0), 1);
  EXPECT_EQ(instance.GetLocatorFrameId(1), -1);
  EXPECT_EQ(instance.GetLocatorFrameId(2), -1);
  ASSERT_TRUE(instance.GetLocatorPosition(position, 2));
  EXPECT_EQ(position, math::vec3(-4.0f, 1.0f, 0.0f));
  // The model has three locators, so 3 is the first index past the end.
  EXPECT_FALSE(instance.GetLocatorPosition(position, 3));

  // Turning the turret a quarter turn swings the gun round; the hull's locators stay.
  instance.SetFrameRotation(1, math::AxisY, math::HalfPi);
  // SetFrameRotation only marks the pose dirty; without this call the gun would still be found at
  // (3, 2, 0).
  instance.UpdateFrames();
  ASSERT_TRUE(instance.GetLocatorPosition(position, 0));
  ExpectNear(position, math::vec3(0.0f, 2.0f, -3.0f));
  math::vec3 direction;
  ASSERT_TRUE(instance.GetLocatorDirection(direction, 0));
  // The turret's height of 2 appears in the position above but must not appear in the direction.
  ExpectNear(direction, math::vec3(0.0f, 0.0f, -1.0f));
  ExpectNear(instance.GetLocatorMatrix(0).GetTranslation(), math::vec3(0.0f, 2.0f, -3.0f));
  ASSERT_TRUE(instance.GetLocatorPosition(position, 2));
  EXPECT_EQ(position, math::vec3(-4.0f, 1.0f, 0.0f));
}

TEST(ModelInstance, FramesZonesAndAnimationsStartFromTheModel) {
  objects::ModelInstance instance;
  instance.SetModel(TurretModel(), 0);
  const models::ModelState& state = instance.GetState();
  ASSERT_EQ(state.FrameStates.size(), 2u);
  EXPECT_TRUE(state.FrameStates[0].Visible);
  EXPECT_FALSE(state.FrameStates[1].Visible);
  EXPECT_EQ(state.ZoneActive, std::vector<std::uint8_t>{1});
  EXPECT_EQ(state.AnimationId, 0);
  EXPECT_FLOAT_EQ(instance.GetAnimationLength(0), 0.4f);
  EXPECT_EQ(instance.GetAnimationLength(1), 0.0f);
  EXPECT_EQ(instance.GetAnimationLength(-1), 0.0f);

  EXPECT_EQ(instance.GetDamageZoneId(L"engine"), 0);
  math::vec3 centre;
  ASSERT_TRUE(instance.GetDamageZoneCenter(0, centre));
  EXPECT_EQ(centre, math::vec3(-3.0f, 1.0f, 0.0f));
  instance.ActivateDamageZone(0, false);
  // Zone 5 does not exist; the check below also proves that the call did not lengthen the flags.
  instance.ActivateDamageZone(5, false);
  EXPECT_EQ(instance.GetState().ZoneActive, std::vector<std::uint8_t>{0});

  objects::ModelInstance copy;
  copy.Assign(instance);
  EXPECT_EQ(copy.GetModel(), instance.GetModel());
  // A fresh attach would set the zone to 1, so the 0 shows that the state was copied along with
  // the model.
  EXPECT_EQ(copy.GetState().ZoneActive, std::vector<std::uint8_t>{0});
}

TEST(ModelInstance, AOneShotAnimationStopsAfterItsLength) {
  managers::TimeManager::Instance().Reset();
  managers::TimeManager::Instance().Clock().Start();
  objects::ModelInstance instance;
  instance.SetModel(TurretModel(), 0);
  managers::TimeManager::Instance().Advance(0.3f);
  instance.UpdateFrames();
  EXPECT_EQ(instance.GetState().AnimationId, 0);
  // The time since the start is now 0.5, past the length of 0.4; at 0.3 the animation was still
  // running.
  managers::TimeManager::Instance().Advance(0.2f);
  instance.UpdateFrames();
  EXPECT_EQ(instance.GetState().AnimationId, -1);
  managers::TimeManager::Instance().Reset();
}

}  // namespace
