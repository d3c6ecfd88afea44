/*
 * Builds game objects from descriptors written to the simulation's files and checks what each one
 * takes from its descriptor, its model, its id and its owner. Most tests write a descriptor,
 * create an object from it by name and then read the object back; others drive the two states,
 * where writes go to the next state and ApplyChanges takes them over. Failures are checked by the
 * end of their message and by what a failed creation leaves behind. The last test covers the null
 * object, which answers calls with neutral values and logs many of them.
 */
#include <gtest/gtest.h>

#include "Descs/descs/DescCache.h"
#include "Descs/objects/GameObjectDesc.h"
#include "Foundation/common/FieldDescriptor.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/NullGameObject.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "Models/ModelSerial.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/EventTable.h"
#include "Scripts/ScriptObject.h"
#include "support/Failures.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectDesc;
using objects::GameObjectPtr;
using objects::testing::LogCapture;
using objects::testing::Simulation;
using objects::testing::EndsWith;
using objects::testing::FailureOf;

// The cast yields null for a class whose descriptor is not a GameObjectDesc. The new pointer
// shares ownership, so the descriptor outlives the temporary returned by NewDesc.
boost::intrusive_ptr<GameObjectDesc> NewObjectDesc(const std::wstring& className) {
  return boost::intrusive_ptr<GameObjectDesc>(dynamic_cast<GameObjectDesc*>(Simulation::NewDesc(className).get()));
}

// Creates at the default placement, for tests where position does not matter. The object belongs
// to the caller's pointer.
GameObjectPtr Create(const std::wstring& descName) {
  return objects::CreateObject(descName, objects::Transformation());
}


// The fixture descriptors, one file for each class used here, are written before each test. Ids
// start again from 1, and many tests rely on that.
class GameObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { sim_.WriteFixtures(); }

  // A model with the four pivots, a wheel locator on bone 0 and a detached flag locator.
  models::Model& AddPivotModel(const std::wstring& fileName) {
    // The model is registered under the file name a descriptor's ModelFile will use. The returned
    // reference is into that model, so a test can go on adding zones or tracks before it creates
    // an object.
    models::Model& model = sim_.AddModel(fileName);
    for (const wchar_t* name : {L"pivot_a", L"pivot_b", L"pivot_c", L"pivot_d", L"wheel", L"flag"}) {
      model.Locators.emplace_back();
      model.Locators.back().Name = name;
    }
    // Index 4 is the wheel, after the four pivots at 0 to 3. Only the wheel gets a bone; the flag
    // at index 5 keeps its default parent, which the rotation test needs as its failing case.
    model.Locators[4].ParentBone = 0;
    model.Locators[4].Type = 0;
    model.RootBone = new models::Bone;
    model.BoneCount = 1;
    // The box stands on the ground, its centre at height 1 with half height 1. The half sides 2, 1
    // and 3 differ so that a mixed-up axis shows in the expected values.
    model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(2.0f, 1.0f, 3.0f));
    return model;
  }

  Simulation sim_;
};

TEST_F(GameObjectTest, EveryClassIsMadeByNameWithItsKindFlagsAndOptions) {
  // One expected row for each class. The flags column leaves out the visible flag, which the check
  // adds.
  struct Leaf {
    const wchar_t* name;
    int leafId;
    int kind;
    std::uint32_t flags;
    std::uint32_t options;
  };
  // Creation words with what units (flags 0x1, options 0x7; airfields, airplanes and ships take 0x2
  // away: nobody orders them), projectiles (0x1) and ground objects (0x101, options 0x4) add, and the
  // visible flag every new object gets.
  const Leaf leaves[] = {
      {L"Airfield", 1, 0, 0x10081, 0x5}, {L"Airplane", 2, 0, 0x85, 0x5},  {L"Bridge", 3, 3, 0x40, 0x4},
      {L"Cannon", 4, 0, 0x81, 0x7},      {L"Demolition", 5, 2, 0x101, 0x4}, {L"Detonation", 6, 1, 0x1, 0},
      {L"Effect", 7, 1, 0x1, 0},         {L"House", 8, 4, 0x40, 0x4},    {L"Mine", 9, 2, 0x181, 0x5},
      {L"Ruine", 10, 5, 0x1, 0x4},       {L"Shell", 11, 1, 0x5, 0},      {L"Ship", 12, 0, 0x10089, 0x5},
      {L"Soldier", 13, 0, 0x51, 0x7},    {L"Stand", 14, 5, 0, 0x4},      {L"Submarine", 15, 0, 0x81, 0x7},
      {L"Tank", 16, 0, 0x81, 0x7},       {L"Torpedo", 17, 1, 0x9, 0},    {L"Tracer", 18, 1, 0x5, 0},
      {L"Train", 19, 0, 0xA1, 0x7},      {L"Tree", 20, 6, 0x40, 0x4},    {L"Trench", 21, 2, 0x101, 0x4},
      {L"Trigger", 22, 1, 0x1, 0},       {L"Vehicle", 23, 0, 0x81, 0x7},
  };
  // Counts the creations. Objects die at the end of each round, but their ids are not given out
  // again, so the id must rise by one in every row.
  int id = 0;
  for (const Leaf& leaf : leaves) {
    SCOPED_TRACE(common::WideToNarrow(leaf.name));
    const GameObjectPtr object = Create(std::wstring(leaf.name) + L".dsc");
    EXPECT_EQ(object->GetId(), ++id);
    EXPECT_EQ(object->GetObjectTypeName(), leaf.name);
    EXPECT_EQ(object->GetLeafId(), leaf.leafId);
    EXPECT_EQ(object->GetKind(), leaf.kind);
    EXPECT_EQ(object->GetFlags(), leaf.flags | objects::flags::Visible);
    EXPECT_EQ(object->GetOptions(), leaf.options);
    EXPECT_EQ(object->GetOwnerPlayer(), objects::GetNullPlayer());
    EXPECT_EQ(object->CurrentState().Tick, 0);
    EXPECT_EQ(object->NextState().Tick, 0);
  }
}

TEST_F(GameObjectTest, NewObjectsTakeTheirPlacementAndTheTickBeingRun) {
  // Set before creation, because a new object stamps both of its states with the executed tick.
  managers::TimeManager::Instance().SetExecutedTick(42);
  objects::Transformation placement;
  placement.SetAngle(1.0f);
  placement.SetTranslation(math::vec3(3.0f, 4.0f, 5.0f));
  const GameObjectPtr tank = objects::CreateObject(L"Tank.dsc", placement);
  EXPECT_EQ(tank->CurrentState().Matrix, placement.Matrix);
  EXPECT_EQ(tank->CurrentState().Tick, 42);
  EXPECT_EQ(tank->NextState().Matrix, placement.Matrix);
  EXPECT_EQ(tank->NextState().Tick, 42);
  // The render transform must already be the placement, before any tick has run.
  EXPECT_EQ(tank->GetRenderTransform(), placement.Matrix);
}

TEST_F(GameObjectTest, CountersAndNameComeFromTheDescriptor) {
  auto desc = NewObjectDesc(L"Tank");
  desc->Name = L"T-34";
  desc->Fuel = 120;
  desc->Ammo = 40;
  desc->Health = 250.0f;
  desc->TargetCost = 7;
  // Object creation reads the descriptor by name, so it has to be filled in before it is written.
  sim_.WriteDesc(L"t34.dsc", *desc);
  const GameObjectPtr tank = Create(L"t34.dsc");
  EXPECT_EQ(tank->Name, L"T-34");
  EXPECT_EQ(tank->DescName, L"t34.dsc");
  EXPECT_EQ(tank->GetFuel(), 120.0f);
  EXPECT_EQ(tank->GetAmmo(), 40);
  EXPECT_EQ(tank->GetHealth(), 250.0f);
  EXPECT_EQ(tank->GetMaxHealth(), 250.0f);
  EXPECT_EQ(tank->GetTargetCost(), 7);

  // Consumption stops at zero: 120 - 200 gives 0, not -80.
  tank->ConsumeFuel(200.0f);
  EXPECT_EQ(tank->GetFuel(), 0.0f);
  tank->AddFuel(50.0f);
  // Refuelling stops at the descriptor's amount: 0 + 50 + 100 would be 150, but the tank holds
  // 120.
  tank->AddFuel(100.0f);
  EXPECT_EQ(tank->GetFuel(), 120.0f);
  // One round more than the 40 it carries, so the count is also held at zero.
  tank->ConsumeAmmo(41);
  EXPECT_EQ(tank->GetAmmo(), 0);
  EXPECT_TRUE(tank->GetFlags() & objects::flags::InfoChanged);
}

TEST_F(GameObjectTest, GeneratorsAreSeededByIdSoEqualObjectsDrawDifferently) {
  const GameObjectPtr first = Create(L"Tank.dsc");
  const GameObjectPtr second = Create(L"Tank.dsc");
  // The seed is the id plus one: ids 1 and 2 give seeds 2 and 3.
  EXPECT_EQ(first->GetRandomGenerator().GetSeed(), 2u);
  EXPECT_EQ(second->GetRandomGenerator().GetSeed(), 3u);
  const float a = first->Random(100.0f);
  const float b = second->Random(100.0f);
  EXPECT_NE(a, b);
  math::RandomGenerator same(2);
  // The draw is repeated with a generator of the same seed. The order of the multiplications
  // matters, since the comparison is exact and another order could round differently.
  EXPECT_EQ(a, static_cast<float>(same.Next()) * 100.0f * (1.0f / 32767.0f));
  const float symmetric = first->RandomSymmetric(5.0f);
  EXPECT_GE(symmetric, -5.0f);
  EXPECT_LE(symmetric, 5.0f);
  // Random and RandomSymmetric take one draw each. The count is part of the generator's state, so
  // an extra draw would shift every later number.
  EXPECT_EQ(first->GetRandomGenerator().GetCalls(), 2u);
}

TEST_F(GameObjectTest, UnknownClassFailsAndItsIdStaysUsed) {
  // A descriptor class that exists but has no game object of its own.
  sim_.WriteDesc(L"gun.dsc", *Simulation::NewDesc(L"Weapon"));
  EXPECT_TRUE(EndsWith(FailureOf([] { Create(L"gun.dsc"); }), "Unknown ClassName Weapon"));
  // The failed creation used up id 1, so the tank gets 2.
  EXPECT_EQ(Create(L"Tank.dsc")->GetId(), 2);
}

TEST_F(GameObjectTest, DescriptorOfAnotherClassFails) {
  // Calls the constructor directly, because creation by name picks the object class from the
  // descriptor and could not bring this mismatch about.
  const std::string message = FailureOf([] { objects::Tank tank(L"House.dsc", 9, objects::Transformation()); });
  EXPECT_TRUE(EndsWith(message, "Incorrect Desc(House.dsc) for Tank")) << message;
}

TEST_F(GameObjectTest, TargetTypeMustBeARowOfThePriorityTable) {
  // The values on both sides of each end of the accepted range 0 to 15.
  for (int targetType : {-1, 0, 15, 16}) {
    SCOPED_TRACE(targetType);
    auto desc = NewObjectDesc(L"House");
    desc->TargetType = targetType;
    // Each value gets a file name of its own, since descriptors are cached by name.
    const std::wstring name = L"target" + std::to_wstring(targetType) + L".dsc";
    sim_.WriteDesc(name, *desc);
    const std::string message = FailureOf([&] { Create(name); });
    if (targetType >= 0 && targetType <= 15) {
      // FailureOf gives an empty string when nothing was thrown.
      EXPECT_EQ(message, "");
    } else {
      EXPECT_TRUE(EndsWith(message, "Incorrect TargetType in " + common::WideToNarrow(name))) << message;
    }
  }
}

TEST_F(GameObjectTest, ModelLocatorsAreCheckedAndAFailedObjectLeavesNothingBehind) {
  AddPivotModel(L"box.mdl");
  struct Case {
    const char* what;
    int pivot;     // a pivot index the descriptor is made to hold
    int rotation;  // a locator a rotation entry names; -2 for none
    const char* failure;
  };
  // The row's position is also its file's number: the messages of the last three rows name case2
  // to case4, so rows can't be reordered or put in front without changing them.
  const Case cases[] = {
      {"model pivots", -1, -2, ""},
      {"rotation on a bone", -1, 4, ""},
      {"pivot the model lacks", 9, -2, "Incorrect PivotLocator(9) in case2.dsc"},
      {"rotation on a detached locator", -1, 5, "Incorrect RotationLocator(5) in case3.dsc"},
      {"rotation on a missing locator", -1, 17, "Incorrect RotationLocator(17) in case4.dsc"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring name = L"case" + std::to_wstring(index++) + L".dsc";
    auto desc = NewObjectDesc(L"House");
    desc->ModelFile = L"box.mdl";
    // The marker for no rotation is -2, and such rows leave Rotations empty.
    if (c.rotation != -2) {
      desc->Rotations.resize(1);
      desc->Rotations[0].Locator = c.rotation;
    }
    sim_.WriteDesc(name, *desc);
    if (c.pivot != -1) {
      // Pivots are bound from the model; a descriptor shared with another model may hold others.
      auto cached = boost::dynamic_pointer_cast<GameObjectDesc>(descs::FindDesc(name));
      // The model has to be bound first: binding fills in the pivots, and done later it would
      // overwrite the 9 set on the next line. Create then finds this same cached descriptor with
      // the wrong pivot in it.
      cached->GetModel();
      cached->PivotLocators[1] = c.pivot;
    }
    // The id the next creation will take, kept so that a failed object can be looked up
    // afterwards.
    const int id = managers::ObjectManager::Instance().GetObjectIds() + 1;
    const std::string message = FailureOf([&] {
      const GameObjectPtr house = Create(name);
      EXPECT_EQ(house->GetBarScale(), 3.0f);
      EXPECT_TRUE(house->GetModel().IsValid());
    });
    if (*c.failure == '\0') {
      EXPECT_EQ(message, "");
      continue;
    }
    EXPECT_TRUE(EndsWith(message, c.failure)) << message;
    // The failure comes in the middle of construction, so nothing may still refer to the half-made
    // object: not the map, the script directory or the null player's unit list.
    EXPECT_EQ(map::GameMap::Instance().GetObjects().Size(), 0u);
    EXPECT_EQ(map::GameMap::Instance().GetObjectById(id)->GetId(), 0);
    EXPECT_EQ(scripts::GetObjectDirectory()->GetObjectById(id)->GetObjectId(), 0);
    EXPECT_TRUE(objects::GetNullPlayer()->Units.empty());
    // The id stays used even though the object is gone.
    EXPECT_EQ(managers::ObjectManager::Instance().GetObjectIds(), id);
  }
}

// With the same model a soldier's bar has scale 1 while a tank's is 3, equal to the longest half
// side of the box (2, 1, 3). Without a model the scale is 0.
TEST_F(GameObjectTest, BarScaleFollowsTheModel) {
  models::Model& box = AddPivotModel(L"box.mdl");
  for (const wchar_t* zone : {L"damagezone_stand", L"damagezone_crouch", L"damagezone_prone"}) {
    // The three zones share the model's box and name no bone (-1).
    box.DamageZones.push_back({zone, box.Box, -1});
  }
  for (const wchar_t* className : {L"Soldier", L"Tank"}) {
    auto desc = NewObjectDesc(className);
    desc->ModelFile = L"box.mdl";
    sim_.WriteDesc(std::wstring(className) + L"-model.dsc", *desc);
  }
  EXPECT_EQ(Create(L"Soldier-model.dsc")->GetBarScale(), 1.0f);
  EXPECT_EQ(Create(L"Tank-model.dsc")->GetBarScale(), 3.0f);
  EXPECT_EQ(Create(L"Tank.dsc")->GetBarScale(), 0.0f);
}

TEST_F(GameObjectTest, BoundingBoxesComeFromTheModelOrTheDescriptor) {
  AddPivotModel(L"box.mdl");
  auto desc = NewObjectDesc(L"House");
  desc->ModelFile = L"box.mdl";
  sim_.WriteDesc(L"modelled.dsc", *desc);
  desc = NewObjectDesc(L"House");
  // With no model, the radius is all the object has to make its box from: a cube with half side 4.
  desc->BoundingRadius = 4.0f;
  sim_.WriteDesc(L"bare.dsc", *desc);

  objects::Transformation placement;
  placement.SetTranslation(math::vec3(10.0f, 0.0f, 20.0f));
  const GameObjectPtr modelled = objects::CreateObject(L"modelled.dsc", placement);
  EXPECT_EQ(modelled->GetLocalBoundingBox().half, math::vec3(2.0f, 1.0f, 3.0f));
  EXPECT_EQ(modelled->GetBoundingCenter(), math::vec3(0.0f, 1.0f, 0.0f));
  // The local centre (0, 1, 0) moved by the placement (10, 0, 20). The top point is one half
  // height above it, at y = 2.
  EXPECT_EQ(modelled->GetWorldBoundingBox().centre, math::vec3(10.0f, 1.0f, 20.0f));
  EXPECT_EQ(modelled->GetTopPoint(), math::vec3(10.0f, 2.0f, 20.0f));
  // The box spans z from 17 to 23, so a ray along x at z = 20 hits it and the one at z = 30 passes
  // by.
  EXPECT_TRUE(modelled->IsHitByRay(math::ray(math::vec3(0.0f, 1.0f, 20.0f), math::AxisX)));
  EXPECT_FALSE(modelled->IsHitByRay(math::ray(math::vec3(0.0f, 1.0f, 30.0f), math::AxisX)));

  const GameObjectPtr bare = objects::CreateObject(L"bare.dsc", placement);
  EXPECT_EQ(bare->GetLocalBoundingBox().half, math::vec3(4.0f, 4.0f, 4.0f));
  math::vec3 centre;
  // Without a model there are no zones or locators, so both lookups report false.
  EXPECT_FALSE(bare->GetDamageZoneCenter(0, centre));
  EXPECT_FALSE(bare->GetDescLocatorPosition(0, centre));
}

TEST_F(GameObjectTest, UnchangedObjectKeepsItsStateAndOnlyItsTickMoves) {
  const GameObjectPtr house = Create(L"House.dsc");
  // The next state is written without raising the Changed flag.
  house->NextStateRef().SetTranslation(math::vec3(1.0f, 2.0f, 3.0f));
  house->NextStateRef().Tick = 5;
  house->ApplyChanges();
  // Without the flag ApplyChanges copies only the tick; the position written above stays in the
  // next state.
  EXPECT_EQ(house->CurrentState().GetPosition(), math::vec3());
  EXPECT_EQ(house->CurrentState().Tick, 5);

  // Once the flag is raised the same call takes over the whole state, and clears the flag.
  house->SetFlags(objects::flags::Changed);
  house->ApplyChanges();
  EXPECT_EQ(house->CurrentState().GetPosition(), math::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_FALSE(house->GetFlags() & objects::flags::Changed);
  EXPECT_EQ(house->GetCurrentPosition(), math::vec3(1.0f, 2.0f, 3.0f));
}

// The sound thread's view of an object's motion is the step of the last takeover: what the tick is
// writing into the next state stays out of it, and an object that stood still has none.
TEST_F(GameObjectTest, MotionIsTheLastTakeoversStepAndNotTheNextStateBeingWritten) {
  const GameObjectPtr house = Create(L"House.dsc");
  EXPECT_EQ(house->GetMotionDelta(), math::vec3());
  house->NextStateRef().SetTranslation(math::vec3(1.0f, 2.0f, 3.0f));
  house->SetFlags(objects::flags::Changed);
  // Raising the flag is not enough: the motion changes only when ApplyChanges runs.
  EXPECT_EQ(house->GetMotionDelta(), math::vec3());
  house->ApplyChanges();
  EXPECT_EQ(house->GetMotionDelta(), math::vec3(1.0f, 2.0f, 3.0f));

  house->NextStateRef().SetTranslation(math::vec3(5.0f, 2.0f, 3.0f));
  // The next state is already at x = 5, but the motion is still the step of the last takeover.
  EXPECT_EQ(house->GetMotionDelta(), math::vec3(1.0f, 2.0f, 3.0f));
  house->SetFlags(objects::flags::Changed);
  house->ApplyChanges();
  // The step from (1, 2, 3) to (5, 2, 3), measured between two current states.
  EXPECT_EQ(house->GetMotionDelta(), math::vec3(4.0f, 0.0f, 0.0f));

  // No change was flagged for this takeover, so the object stood still and its motion returns to
  // zero.
  house->ApplyChanges();
  EXPECT_EQ(house->GetMotionDelta(), math::vec3());
}

// For ThreadSanitizer (run by hand: the test command's list leaves this binary out, see tools/test.sh):
// the sound thread reads position and motion while the main thread runs ticks that write the next
// state and take it over.
TEST_F(GameObjectTest, CameraViewFlagFollowsTheCount) {
  const GameObjectPtr tank = Create(L"Tank.dsc");
  // Entering is counted, not switched: after two entries and one leave one view remains, and the
  // flag goes only with the last one.
  tank->EnterCameraView();
  tank->EnterCameraView();
  tank->LeaveCameraView();
  EXPECT_TRUE(tank->GetFlags() & objects::flags::VisibleByCamera);
  tank->LeaveCameraView();
  EXPECT_FALSE(tank->GetFlags() & objects::flags::VisibleByCamera);
}

TEST_F(GameObjectTest, DescriptorsBindModelsReadFromTheirFiles) {
  // A model file under "Models/", written by the model writer and read through the model cache.
  std::filesystem::create_directories(sim_.Root() / "Models");
  // The simulation's Models folder is mounted under the prefix that model paths carry; without it
  // neither the save below nor the later load would reach the folder.
  poly::GetRootContext()->Mount(L"Models/", poly::PolyContext_Impl_CRT::Create((sim_.Root() / "Models").wstring() + L"/"));
  const models::ModelPtr written(new models::Model);
  written->RootBone = new models::Bone;
  written->BoneCount = 1;
  for (const wchar_t* name : {L"pivot_a", L"pivot_b", L"pivot_c", L"pivot_d"}) {
    written->Locators.emplace_back();
    written->Locators.back().Name = name;
    // The size is read after the new locator was added, so the offsets are 1 to 4 and locator i
    // stands at x = i + 1.
    written->Locators.back().Transform = math::mat4x4::Translation(math::vec3(float(written->Locators.size()), 0.0f, 0.0f));
  }
  written->DamageZones.push_back({L"Engine", math::box(math::vec3(0.0f, 1.0f, -2.0f), math::vec3(1.0f, 1.0f, 1.0f)), -1});
  written->Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(2.0f, 1.0f, 3.0f));
  models::SaveModel(*written, L"Models/barn.xmdl", poly::PolyContext());
  // Takes out the installed loader so that the cache reads the file itself, and keeps it to be put
  // back after the two creations.
  const auto loader = models::ModelCache::Instance().SetLoader(nullptr);

  auto desc = NewObjectDesc(L"House");
  desc->ModelFile = L"barn.xmdl";
  sim_.WriteDesc(L"barn.dsc", *desc);
  const GameObjectPtr first = Create(L"barn.dsc");
  const GameObjectPtr second = Create(L"barn.dsc");
  models::ModelCache::Instance().SetLoader(loader);

  ASSERT_TRUE(first->GetModel().IsValid());
  // Both objects share one model: the second creation must not load the file again.
  EXPECT_EQ(first->GetModel().GetModel(), second->GetModel().GetModel());
  EXPECT_EQ(first->GetModel().GetModel()->ModelName, L"barn.xmdl");
  // The four pivots were found by name in the model read from the file.
  EXPECT_EQ(first->GetDesc()->PivotCount, 4);
  math::vec3 at;
  ASSERT_TRUE(first->GetDescLocatorPosition(2, at));
  // Locator 2 is the third one written, hence x = 3.
  EXPECT_EQ(at, math::vec3(3.0f, 0.0f, 0.0f));
  ASSERT_TRUE(first->GetDamageZoneCenter(0, at));
  EXPECT_EQ(at, math::vec3(0.0f, 1.0f, -2.0f));
  // The model has one zone, so index 1 is past the end and the lookup reports false.
  EXPECT_FALSE(first->GetDamageZoneCenter(1, at));
  EXPECT_EQ(first->GetLocalBoundingBox().half, math::vec3(2.0f, 1.0f, 3.0f));
}

TEST_F(GameObjectTest, OneShotAnimationEndsAfterItsLengthRoundedUp) {
  models::Model& model = AddPivotModel(L"box.mdl");
  model.Animation.Tracks.emplace_back();
  model.Animation.Tracks.back().Name = L"fire";
  // The length is given in seconds and does not come out as a whole number of ticks.
  model.Animation.Tracks.back().TrackTime = 0.25f;
  auto desc = NewObjectDesc(L"House");
  desc->ModelFile = L"box.mdl";
  sim_.WriteDesc(L"animated.dsc", *desc);
  const GameObjectPtr house = Create(L"animated.dsc");
  // The animation counts from the current tick, so the test sets the tick by hand instead of
  // running the simulation.
  house->CurrentStateRef().Tick = 10;
  house->PlayAnimation(0);
  house->CurrentStateRef().Tick = 12;
  // Two ticks after the start it still plays and on the third it is over. A length rounded down
  // would have ended it here, at tick 12.
  EXPECT_FALSE(house->IsAnimationFinished());
  house->CurrentStateRef().Tick = 13;
  EXPECT_TRUE(house->IsAnimationFinished());
}

// Relations are measured against the current player. Its own and allied units and those of the
// null player stay visible; enemy units lose the visible flag until something else shows them.
TEST_F(GameObjectTest, PlayerRelationHidesEnemiesOnly) {
  auto& manager = managers::ObjectManager::Instance();
  const objects::PlayerPtr me(new objects::Player(L"Player"));
  const objects::PlayerPtr ally(new objects::Player(L"Ally"));
  const objects::PlayerPtr enemy(new objects::Player(L"Enemy"));
  me->Id = manager.NewPlayerId();
  ally->Id = manager.NewPlayerId();
  enemy->Id = manager.NewPlayerId();
  // The other two keep the default alliance, which makes them allies of each other.
  enemy->AllianceId = 1;
  for (const auto& player : {me, ally, enemy}) manager.AddPlayer(player);
  manager.SetCurrentPlayer(me);

  struct Case {
    objects::PlayerPtr owner;
    std::uint32_t options;
    bool visible;
  };
  // The expected option bits differ by relation: own 0x18, allied 0x10, enemy 0x20, and none for
  // an object without a real owner.
  for (const Case& c : {Case{me, 0x18, true}, Case{ally, 0x10, true}, Case{enemy, 0x20, false},
                        Case{objects::GetNullPlayer(), 0, true}}) {
    SCOPED_TRACE(common::WideToNarrow(c.owner->Name));
    const GameObjectPtr tank = Create(L"Tank.dsc");
    // The relation is worked out from the owner, so the player has to be set before it is updated.
    tank->SetPlayer(c.owner);
    tank->UpdatePlayerRelation();
    EXPECT_EQ(tank->GetOptions() & objects::options::LocalOnly, c.options);
    EXPECT_EQ((tank->GetFlags() & objects::flags::Visible) != 0, c.visible);
    EXPECT_EQ((tank->GetFlags() & objects::flags::OwnControlled) != 0, c.owner == me);
    EXPECT_EQ(tank->GetOwnerId(), c.owner->Id);
  }
  // The loop's own pointers are gone by now; the tanks live on in their owners' unit lists, from
  // which they are taken below.
  EXPECT_EQ(me->Units.size(), 1u);
  EXPECT_EQ(enemy->Units.size(), 1u);

  const GameObjectPtr mine = me->Units.front();
  const GameObjectPtr theirs = enemy->Units.front();
  EXPECT_TRUE(mine->IsEnemy(*theirs));
  EXPECT_FALSE(mine->IsAlly(*theirs));
  EXPECT_TRUE(mine->IsAlly(*ally->Units.front()));
  // Releasing the links takes the tank out of its owner's list. It was the only unit there, so the
  // player counts as defeated, and the tank's owner id falls back to 0. The local pointer keeps
  // the tank alive for the last check.
  mine->ReleaseLinks();
  EXPECT_TRUE(me->IsDefeated());
  EXPECT_EQ(mine->GetOwnerId(), 0);
}

TEST_F(GameObjectTest, EditorViewShowsNameAndDescriptor) {
  const GameObjectPtr tank = Create(L"Tank.dsc");
  // The caller owns the returned descriptor, hence the unique pointer.
  std::unique_ptr<common::FieldDescriptor> view(tank->GetFieldDescriptor(L"Object"));
  auto* structure = dynamic_cast<common::StructFieldDescriptor*>(view.get());
  ASSERT_NE(structure, nullptr);
  ASSERT_EQ(structure->members.size(), 2u);
  EXPECT_EQ(structure->members[0]->name, L"Name");
  EXPECT_EQ(structure->members[0]->type, common::FieldDescriptor::StringType);
  EXPECT_EQ(structure->members[1]->name, L"Desc");
  EXPECT_EQ(structure->members[1]->type, common::FieldDescriptor::StaticType);
  // The static cast relies on the type checked above. The field is bound to the object, so setting
  // its value renames the tank at once.
  static_cast<common::StringFieldDescriptor*>(structure->members[0].get())->SetValue(L"Renamed");
  EXPECT_EQ(tank->Name, L"Renamed");
}

TEST_F(GameObjectTest, CreationAndStateLinesFollowTheLogEvents) {
  LogCapture log;
  // Having the event in the table is enough to turn the line on; its handler may be null.
  scripts::EventTable::Instance().Set(L"log.object.Create", nullptr);
  const GameObjectPtr logged = Create(L"Tank.dsc");
  // The line holds the descriptor's name and the new object's id, which is 1 here.
  EXPECT_TRUE(log.Contains("CreateGameObject(\"Tank.dsc\",1)"));
  // The Logged flag is decided at creation, and the state event is not set yet. Only the tank made
  // after the next line gets it.
  EXPECT_FALSE(logged->GetFlags() & objects::flags::Logged);
  scripts::EventTable::Instance().Set(L"log.object.State", nullptr);
  EXPECT_TRUE(Create(L"Tank.dsc")->GetFlags() & objects::flags::Logged);
}

TEST(NullGameObject, EveryLoggedSlotWritesItsLineAndAnswers) {
  Simulation sim;
  // The capture must start before the first call on the null object, because the lines are
  // compared as a whole at the end.
  LogCapture log;
  const GameObjectPtr null = objects::GetNullGameObject();
  // Id, kind, flags and owner are answered without a log line, so these calls have no entry in the
  // expected list.
  EXPECT_EQ(null->GetId(), 0);
  EXPECT_EQ(null->GetKind(), objects::KindNull);
  EXPECT_EQ(null->GetFlags(), 0u);
  EXPECT_EQ(null->GetOwnerPlayer(), objects::GetNullPlayer());
  EXPECT_EQ(null->GetObjectTypeName(), L"NullObject");
  EXPECT_EQ(null->GetLeafId(), 0);
  null->ApplyChanges();
  null->Live(3);
  null->Render();
  null->RenderShadow();
  null->CorrectPlacement();
  EXPECT_TRUE(null->FixPlacement());
  // The null object's states read as an identity matrix with an upward normal and tick 0, so code
  // that goes on with a missed lookup gets usable values.
  EXPECT_EQ(null->CurrentState().Matrix, math::mat4x4());
  EXPECT_EQ(null->NextState().Normal, math::AxisY);
  EXPECT_EQ(null->NextStateRef().Tick, 0);
  null->RenderEditor();
  EXPECT_EQ(null->CurrentStateRef().Yaw, 0.0f);
  null->DoUpdateAnimation(0.5f);
  // One line for each logged call above, in the order of the calls. A call added or moved there
  // has to be added or moved here too.
  const std::vector<std::string> expected = {
      "Called NullGameObject::GetObjectTypeName()", "Called NullGameObject::GetLeafId()",
      "Called NullGameObject::ApplyChanges()",      "Called NullGameObject::Live()",
      "Called NullGameObject::Render()",            "Called NullGameObject::RenderShadow()",
      "Called NullGameObject::CorrectPlacement()",  "Called NullGameObject::FixPlacement()",
      "Called NullGameObject::CurrentState()",      "Called NullGameObject::NextState()",
      "Called NullGameObject::NextStateRef()",      "Called NullGameObject::RenderEditor()",
      "Called NullGameObject::CurrentStateRef()",   "Called NullGameObject::DoUpdateAnimation()",
  };
  EXPECT_EQ(log.Lines(), expected);
}

}  // namespace
