// Objects between ticks: the interpolated render transform, drawing through the renderer, ray, segment
// and sphere tests, and carriage in and out of carriers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Engine/render/AuxDrawQueue.h"
#include "Engine/console/ConsoleRenderer.h"
#include "Engine/managers/InstancingManager.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/geometry/Primitives.h"
#include "Foundation/managers/TimeManager.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameObjects/GameObject/Transformation.h"
#include "GameComponents/GameObjects/GameObjectExport.h"
#include "GameComponents/GameObjects/SpecialObject/Trench.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "Models/ModelEffectInstance.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Particles/ParticleSystem.h"
#include "support/LevelMapTest.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectDesc;
using objects::GameObjectPtr;
using objects::testing::Simulation;

// Placed, then put back where it was asked to stand: standing objects settle on the ground when they
// are placed, and these tests use houses as plain objects at set heights.
GameObjectPtr PlaceAsGiven(Simulation& sim, const std::wstring& desc, const math::vec3& position, float yaw = 0.0f) {
  const GameObjectPtr object = sim.Place(desc, position, yaw);
  object->NextStateRef().SetTranslation(position);
  object->SetFlags(objects::flags::Changed);
  object->ApplyChanges();
  map::GameMap::Instance().MoveObject(object);
  return object;
}
namespace flags = objects::flags;

// What the objects hand to the renderer.
class DrawRecorder : public render::ConsoleRenderer {
 public:
  struct Arrow {
    math::vec3 apex, direction;
    float radius;
    int segments;
    render::ColorValue face, edge;
  };
  void DrawMesh(render::MeshInterfacePtr, const geometry::DrawRange&, render::EffectInstance&) override { ++meshes; }
  void DrawBox(const math::box& box, const render::ColorValue& color, const math::mat4x4& world) override {
    boxes.push_back(box);
    boxColors.push_back(color);
    boxWorlds.push_back(world);
  }
  void DrawArrow(const math::vec3& apex, const math::vec3& direction, float radius, int segments,
                 const render::ColorValue& face, const math::mat4x4&, const render::ColorValue& edge) override {
    arrows.push_back({apex, direction, radius, segments, face, edge});
    depthTested.push_back(GetAuxDrawQueue().State().SwitchA);
  }
  void DrawLine(const math::vec3&, const math::vec3&, const render::ColorValue&, const math::mat4x4&) override {
    depthTested.push_back(GetAuxDrawQueue().State().SwitchA);
  }
  int meshes = 0;
  // Whether the auxiliary drawing's depth test was on for each line and arrow.
  std::vector<bool> depthTested;
  std::vector<math::box> boxes;
  std::vector<render::ColorValue> boxColors;
  std::vector<math::mat4x4> boxWorlds;
  std::vector<Arrow> arrows;
};

DrawRecorder* g_recorder = nullptr;
render::Renderer* MakeRecorder(int) { return g_recorder = new DrawRecorder; }

class PresentationTest : public objects::testing::LevelMapTest {
 protected:
  void TearDown() override {
    if (g_recorder) {
      render::DestroyRenderer();
      render::SetRendererMaker(nullptr);
      g_recorder = nullptr;
    }
  }

  // A player of the mission in the alliance.
  objects::PlayerPtr AddPlayer(const std::wstring& name, std::int32_t alliance) {
    auto& manager = managers::ObjectManager::Instance();
    const objects::PlayerPtr player(new objects::Player(name));
    player->Id = manager.NewPlayerId();
    player->AllianceId = alliance;
    manager.AddPlayer(player);
    return player;
  }

  DrawRecorder& Recorder() {
    render::SetRendererMaker(&MakeRecorder);
    render::CreateRenderer(0);
    return *g_recorder;
  }

  // A model of one subset of two frames over one mesh, with two damage zones (hull at the centre,
  // turret on top) and a locator; a House descriptor "modelled.dsc" draws it.
  models::Model& WriteModelledHouse(bool renderMesh) {
    models::Model& model = sim_.AddModel(L"house.mdl");
    model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(2.0f, 1.0f, 3.0f));
    model.Frames.resize(2);
    model.Frames[0].Box = math::box(math::vec3(0.0f, 0.5f, 0.0f), math::vec3(2.0f, 0.5f, 3.0f));
    model.Frames[1].Box = math::box(math::vec3(0.0f, 1.5f, 0.0f), math::vec3(1.0f, 0.5f, 1.0f));
    model.Meshes.resize(1);
    if (renderMesh) model.Meshes[0].RecreateRenderMesh();
    model.Subsets.resize(1);
    model.Subsets[0].FrameCount = 2;
    model.DamageZones.resize(2);
    model.DamageZones[0].Name = L"hull";
    model.DamageZones[0].Box = math::box(math::vec3(0.0f, 0.5f, 0.0f), math::vec3(2.0f, 0.5f, 3.0f));
    model.DamageZones[1].Name = L"turret";
    model.DamageZones[1].Box = math::box(math::vec3(0.0f, 1.5f, 0.0f), math::vec3(1.0f, 0.5f, 1.0f));
    descs::BasicDescPtr made = Simulation::NewDesc(L"House");
    dynamic_cast<GameObjectDesc&>(*made).ModelFile = L"house.mdl";
    sim_.WriteDesc(L"modelled.dsc", *made);
    return model;
  }
};

// ---- Interpolation ----------------------------------------------------------------------------------

TEST_F(PresentationTest, FactorRunsWithTheGameClockAndIsOneWithinOneTick) {
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc");
  auto& clock = managers::TimeManager::Instance();
  tank->CurrentStateRef().Tick = 10;
  tank->NextStateRef().Tick = 10;
  EXPECT_EQ(tank->GetAnimationFactor(), 1.0f);
  tank->NextStateRef().Tick = 11;
  clock.Clock().Start();
  clock.SetTick(10);
  clock.Advance(0.05f);
  EXPECT_NEAR(tank->GetAnimationFactor(), 0.5f, 1e-4f);
  tank->NextStateRef().Tick = 12;
  EXPECT_NEAR(tank->GetAnimationFactor(), 0.25f, 1e-4f);
}

TEST_F(PresentationTest, RenderTransformBlendsTheStatesAndTurnsTheShortWayRound) {
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc");
  objects::Transformation from, to;
  from.Set(math::AxisY, 3.1f, math::vec3(0.0f, 5.0f, 0.0f));
  to.Set(math::AxisY, -3.1f, math::vec3(10.0f, 5.0f, 4.0f));
  static_cast<objects::Transformation&>(tank->CurrentStateRef()) = from;
  static_cast<objects::Transformation&>(tank->NextStateRef()) = to;
  // A unit is drawn from its drawn placement, here the logical one of each state.
  const auto drawnAs = [](objects::GameObjectState& state, const objects::Transformation& t) {
    objects::RenderTransformation& render = static_cast<objects::UnitState&>(state).Render;
    render.Matrix = t.Matrix;
    render.Normal = t.Normal;
    render.Yaw = t.Yaw;
  };
  drawnAs(tank->CurrentStateRef(), from);
  drawnAs(tank->NextStateRef(), to);
  tank->SetFlags(flags::Changed);

  tank->DoUpdateAnimation(0.5f);
  const math::mat4x4& drawn = tank->GetRenderTransform();
  EXPECT_EQ(drawn.GetTranslation(), math::vec3(5.0f, 5.0f, 2.0f));
  math::vec3 normal;
  float yaw = 0.0f;
  objects::DeriveNormalAndYaw(drawn, normal, yaw);
  EXPECT_NEAR(std::fabs(yaw), 3.1415927f, 1e-3f);

  // Equal ticks: the factor is 1 and the drawn transform is the next state's.
  tank->CurrentStateRef().Tick = tank->NextStateRef().Tick;
  tank->UpdateAnimation();
  EXPECT_EQ(tank->GetRenderTransform(), to.Matrix);

  // An unchanged object keeps the transform it was drawn with; nothing in its states moves.
  tank->SetFlags(flags::Changed, false);
  tank->DoUpdateAnimation(0.0f);
  EXPECT_EQ(tank->GetRenderTransform(), to.Matrix);
  EXPECT_EQ(tank->CurrentState().Matrix, from.Matrix);
  EXPECT_EQ(tank->NextState().Matrix, to.Matrix);
}

// A unit made where it stands, as a mission's writer makes its objects before any map holds them, is
// drawn there: both states' drawn placements are its placement, also once its record is saved and read
// again, and a tick at rest that marks it changed leaves it where it stands (not at the map's origin).
TEST_F(PresentationTest, AUnitMadeWhereItStandsIsDrawnThereAlsoOnceItsRecordIsRead) {
  objects::Transformation placement;
  placement.Set(math::AxisY, 1.2f, math::vec3(-105.0f, 3.5f, -150.0f));
  const GameObjectPtr made = objects::CreateObject(L"Tank.dsc", placement);
  std::stringbuf text;
  {
    common::XmlOArchiveFile file(text, L"Objects.xml");
    const managers::ObjectContainer written({made});
    common::SaveItem(file, "Objects", written);
    file.Close();
  }
  std::stringbuf in(text.str());
  common::XmlIArchiveFile file(in, L"Objects.xml");
  managers::ObjectContainer read;
  common::LoadItem(file, "Objects", read);
  file.Close();
  ASSERT_EQ(read.Objects.size(), 1u);
  for (const GameObjectPtr& tank : {made, read.Objects[0]}) {
    for (const objects::GameObjectState* state : {&tank->CurrentState(), &tank->NextState()}) {
      EXPECT_TRUE(static_cast<const objects::UnitState&>(*state).Render.Matrix.Equals(placement.Matrix, 1e-4f));
    }
    tank->SetFlags(flags::Changed);
    tank->DoUpdateAnimation(0.5f);
    EXPECT_TRUE(tank->GetRenderTransform().GetTranslation().Equals(placement.GetPosition(), 1e-3f));
  }
}

TEST_F(PresentationTest, AttachedFormMovesWhenForcedAndDropsDeadParticleSystems) {
  const GameObjectPtr house = sim_.Place(L"House.dsc", math::vec3(1.0f, 2.0f, 3.0f));
  house->ParticleSystems.push_back(new partsys::ParticleSystem);
  house->SetFlags(flags::Changed, false);
  const math::mat4x4 before = house->GetRenderTransform();
  house->UpdateAnimationAttached(math::mat4x4::Translation(math::vec3(100.0f, 0.0f, 0.0f)), false);
  EXPECT_EQ(house->GetRenderTransform(), before);
  // Systems that died out go at the next frame (these never live: they have no emitters).
  EXPECT_TRUE(house->ParticleSystems.empty());
  house->DoUpdateAnimationAttached(1.0f, math::mat4x4(), true);
  EXPECT_EQ(house->GetRenderTransform().GetTranslation(), house->NextState().GetPosition());
}

// ---- Drawing ----------------------------------------------------------------------------------------

TEST_F(PresentationTest, ModelIsDrawnAtTheRenderTransformOnlyWhileVisible) {
  DrawRecorder& recorder = Recorder();
  WriteModelledHouse(true);
  const GameObjectPtr house = sim_.Place(L"modelled.dsc", math::vec3(7.0f, 5.0f, 9.0f));
  const models::ModelEffectInstance& instance = *house->GetModel().GetState().EffectInstances[0];

  house->Render();
  EXPECT_EQ(recorder.meshes, 1);
  EXPECT_EQ(instance.World, house->GetRenderTransform());
  EXPECT_TRUE(recorder.boxes.empty());

  house->SetFlags(flags::BoxMarker);
  house->Render();
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].half, math::vec3(2.0f, 1.0f, 3.0f));
  EXPECT_EQ(recorder.boxColors[0].r, 1.0f);
  EXPECT_EQ(recorder.boxColors[0].g, 0.0f);
  EXPECT_EQ(recorder.boxWorlds[0], house->GetRenderTransform());

  // Hidden frames still hand the subset over: the shader hides them by their visibility.
  for (auto& frame : house->GetModel().GetState().FrameStates) frame.Visible = false;
  recorder.meshes = 0;
  house->Render();
  house->RenderShadow();
  EXPECT_EQ(recorder.meshes, 2);
  house->RenderAll();
  EXPECT_EQ(recorder.meshes, 3);

  // Not drawn without the visible flag, except by the editor.
  house->SetFlags(flags::Visible, false);
  recorder.meshes = 0;
  house->RenderAll();
  EXPECT_EQ(recorder.meshes, 0);
  house->RenderEditorAll();
  EXPECT_EQ(recorder.meshes, 1);
  EXPECT_TRUE(recorder.arrows.empty());
}

TEST_F(PresentationTest, ASubsetTheBatchesCannotTakeIsLeftToIndividualDrawing) {
  DrawRecorder& recorder = Recorder();
  models::Model& model = WriteModelledHouse(true);
  model.RootBone = new models::Bone;
  model.BoneCount = 1;
  model.Subsets[0].BonePalette = {0};
  const GameObjectPtr house = sim_.Place(L"modelled.dsc", math::vec3(7.0f, 5.0f, 9.0f));
  const models::ModelEffectInstance& instance = *house->GetModel().GetState().EffectInstances[0];
  ASSERT_TRUE(model.IsInstanceable(model.Subsets[0]));
  // This back end lends no instance streams: nothing is written and the subset stays with Render.
  managers::InstancingManager batches;
  house->RenderInstanced(batches);
  EXPECT_TRUE(batches.IsEmpty());
  EXPECT_EQ(batches.GetStreamCount(), 0u);
  EXPECT_FALSE(instance.Instanced);
  EXPECT_FALSE(instance.SkipIndividual);
  house->Render();
  EXPECT_EQ(recorder.meshes, 1);
}

TEST_F(PresentationTest, AnObjectWithoutModelIsAMarkerInTheEditorOnly) {
  DrawRecorder& recorder = Recorder();
  const GameObjectPtr house = sim_.Place(L"House.dsc", math::vec3(3.0f, 5.0f, 4.0f));
  house->Render();
  house->RenderAll();
  EXPECT_TRUE(recorder.arrows.empty());
  house->RenderEditor();
  ASSERT_EQ(recorder.arrows.size(), 1u);
  const DrawRecorder::Arrow& arrow = recorder.arrows[0];
  EXPECT_EQ(arrow.apex, math::vec3(3.0f, 5.0f, 4.0f));
  EXPECT_EQ(arrow.direction, math::AxisY);
  EXPECT_EQ(arrow.radius, 0.5f);
  EXPECT_EQ(arrow.segments, 8);
  EXPECT_EQ(arrow.face.r + arrow.face.g + arrow.face.b + arrow.face.a, 4.0f);
  EXPECT_EQ(arrow.edge.r, 0.7f);
  EXPECT_EQ(arrow.edge.a, 1.0f);
}

// An airplane casts its shadow only where the light camera sees it; without a light camera, always.
TEST_F(PresentationTest, AnAirplanesShadowIsDrawnOnlyWhereTheLightCameraSeesIt) {
  DrawRecorder& recorder = Recorder();
  WriteModelledHouse(true);
  descs::BasicDescPtr made = Simulation::NewDesc(L"Airplane");
  dynamic_cast<GameObjectDesc&>(*made).ModelFile = L"house.mdl";
  sim_.WriteDesc(L"flyer.dsc", *made);
  const GameObjectPtr inside = sim_.Place(L"flyer.dsc", math::vec3(0.0f, 40.0f, 0.0f));
  const GameObjectPtr outside = sim_.Place(L"flyer.dsc", math::vec3(200.0f, 40.0f, 200.0f));
  for (const GameObjectPtr& plane : {inside, outside}) plane->UpdateAnimation();

  const auto shadows = [&](const GameObjectPtr& plane) {
    recorder.meshes = 0;
    plane->RenderShadow();
    return recorder.meshes;
  };
  EXPECT_EQ(shadows(inside), 1);
  EXPECT_EQ(shadows(outside), 1);
  // The light's camera fitted round the ground about the origin, 60 wide and deep enough for both.
  render::DirLight light;
  light.SetDirection(math::vec3(0.0f, -1.0f, 0.3f));
  light.SetShadowBox(math::vec3(0.0f, 5.0f, 0.0f), 60.0f, 60.0f, 200.0f);
  recorder.SetLightCamera(&light);
  EXPECT_EQ(shadows(inside), 1);
  EXPECT_EQ(shadows(outside), 0);
  inside->SetFlags(flags::Visible, false);
  EXPECT_EQ(shadows(inside), 0);
  recorder.SetLightCamera(nullptr);
}

// The airfield's editor marks (runway and parking places) are drawn with the auxiliary drawing's depth
// test off, and the test is on again for what follows.
TEST_F(PresentationTest, TheAirfieldsEditorMarksDrawWithoutTheDepthTest) {
  DrawRecorder& recorder = Recorder();
  models::Model& model = sim_.AddModel(L"runway.mdl");
  model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(50.0f, 1.0f, 10.0f));
  for (const auto& [name, x] : {std::pair<const wchar_t*, float>{L"airfield_start", -40.0f}, {L"airfield_end", 40.0f},
                                {L"park_01", -45.0f}}) {
    model.Locators.emplace_back();
    model.Locators.back().Name = name;
    model.Locators.back().Transform = math::mat4x4::Translation(math::vec3(x, 0.0f, 0.0f));
  }
  descs::BasicDescPtr made = Simulation::NewDesc(L"Airfield");
  auto& desc = dynamic_cast<objects::UnitDesc&>(*made);
  desc.ModelFile = L"runway.mdl";
  desc.Passengers = 1;
  desc.PassengersLocators = {2};
  sim_.WriteDesc(L"runway.dsc", desc);
  const GameObjectPtr field = sim_.Place(L"runway.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  field->RenderEditor();
  // The line and the two arrows of the runway, the arrow of the parking place.
  ASSERT_EQ(recorder.depthTested.size(), 4u);
  for (const bool tested : recorder.depthTested) EXPECT_FALSE(tested);
  EXPECT_TRUE(recorder.GetAuxDrawQueue().State().SwitchA);
}

// ---- Ray, segment and sphere tests ------------------------------------------------------------------

TEST_F(PresentationTest, RaysMeetTheModelsVisibleFramesOrTheDescriptorsBox) {
  WriteModelledHouse(false);
  const GameObjectPtr house = PlaceAsGiven(sim_, L"modelled.dsc", math::vec3(10.0f, 0.0f, 20.0f));
  const GameObjectPtr bare = PlaceAsGiven(sim_, L"House.dsc", math::vec3(10.0f, 0.0f, -20.0f));
  struct Case {
    GameObjectPtr object;
    math::vec3 origin;
    bool hit;
  };
  // Through the upper frame above the hull (y 1.8, x in the hull's extent but not the upper frame's).
  const math::vec3 overHull(0.0f, 1.8f, 22.5f);
  for (const Case& c : {Case{house, math::vec3(0.0f, 0.5f, 20.0f), true}, Case{house, math::vec3(0.0f, 1.8f, 20.0f), true},
                        Case{house, overHull, false}, Case{bare, math::vec3(0.0f, 0.5f, -20.0f), true},
                        Case{bare, math::vec3(0.0f, 0.5f, -22.0f), false}}) {
    EXPECT_EQ(c.object->IsHitByRay(math::ray(c.origin, math::AxisX)), c.hit) << c.origin.y << " " << c.origin.z;
  }
  // Hiding the upper frame leaves only the hull to be hit.
  house->GetModel().GetState().FrameStates[1].Visible = false;
  EXPECT_FALSE(house->IsHitByRay(math::ray(math::vec3(0.0f, 1.8f, 20.0f), math::AxisX)));
}

TEST_F(PresentationTest, SegmentsAndSpheresNeedAModelAndASolidObject) {
  WriteModelledHouse(false);
  const GameObjectPtr house = PlaceAsGiven(sim_, L"modelled.dsc", math::vec3(10.0f, 0.0f, 20.0f), 1.5707964f);
  const GameObjectPtr bare = PlaceAsGiven(sim_, L"House.dsc", math::vec3(10.0f, 0.0f, -20.0f));
  descs::BasicDescPtr made = Simulation::NewDesc(L"Effect");
  dynamic_cast<GameObjectDesc&>(*made).ModelFile = L"house.mdl";
  sim_.WriteDesc(L"modelled_effect.dsc", *made);
  const GameObjectPtr effect = sim_.Place(L"modelled_effect.dsc", math::vec3(10.0f, 0.0f, 20.0f));

  int part = -2;
  math::vec3 point;
  const math::segment down(math::vec3(10.0f, 10.0f, 20.0f), math::vec3(10.0f, -10.0f, 20.0f));
  ASSERT_TRUE(house->IntersectRay(down, part, point));
  EXPECT_EQ(part, 1);
  EXPECT_NEAR(point.y, 2.0f, 1e-4f);
  EXPECT_FALSE(bare->IntersectRay(math::segment(math::vec3(10.0f, 10.0f, -20.0f), math::vec3(10.0f, -10.0f, -20.0f)),
                                  part, point));
  EXPECT_FALSE(effect->IntersectRay(down, part, point));

  std::vector<objects::DamageZoneHit> zones{{7, math::vec3()}};
  const auto indexes = [&zones] {
    std::vector<int> touched;
    for (const objects::DamageZoneHit& hit : zones) touched.push_back(hit.Zone);
    return touched;
  };
  // The house is turned a quarter: its long side (model z) lies along world x.
  EXPECT_TRUE(house->IntersectSphere(math::sphere(math::vec3(12.5f, 0.5f, 20.0f), 0.6f), zones));
  EXPECT_EQ(indexes(), std::vector<int>{0});
  EXPECT_TRUE(house->IntersectSphere(math::sphere(math::vec3(10.0f, 1.0f, 20.0f), 0.2f), zones));
  EXPECT_EQ(indexes(), (std::vector<int>{0, 1}));
  // Each zone's point is the one of its box nearest to the centre, in model space: the hull's top
  // face and the turret's bottom face under the centre.
  EXPECT_TRUE(zones[0].Point.Equals(math::vec3(0.0f, 1.0f, 0.0f), 1e-5f));
  EXPECT_TRUE(zones[1].Point.Equals(math::vec3(0.0f, 1.0f, 0.0f), 1e-5f));
  // A centre beyond the hull's end (model z 3) by 0.5 touches it at the end face.
  EXPECT_TRUE(house->IntersectSphere(math::sphere(math::vec3(13.5f, 0.25f, 20.0f), 0.6f), zones));
  ASSERT_EQ(indexes(), std::vector<int>{0});
  EXPECT_NEAR(std::fabs(zones[0].Point.z), 3.0f, 1e-5f);
  EXPECT_NEAR(zones[0].Point.y, 0.25f, 1e-5f);
  house->GetModel().ActivateDamageZone(0, false);
  EXPECT_TRUE(house->IntersectSphere(math::sphere(math::vec3(10.0f, 1.0f, 20.0f), 0.2f), zones));
  EXPECT_EQ(indexes(), std::vector<int>{1});
  EXPECT_FALSE(house->IntersectSphere(math::sphere(math::vec3(10.0f, 1.0f, 30.0f), 1.0f), zones));
  EXPECT_TRUE(zones.empty());
  EXPECT_FALSE(bare->IntersectSphere(math::sphere(math::vec3(10.0f, 1.0f, -20.0f), 5.0f), zones));
  EXPECT_FALSE(effect->IntersectSphere(math::sphere(math::vec3(10.0f, 1.0f, 20.0f), 5.0f), zones));
}

// ---- Player relation --------------------------------------------------------------------------------

TEST_F(PresentationTest, EnemiesStartHiddenUnlessCarriedAndLoadingRedoesTheMarks) {
  const objects::PlayerPtr me = AddPlayer(L"Player", 0);
  const objects::PlayerPtr enemy = AddPlayer(L"Enemy", 1);
  managers::ObjectManager::Instance().SetCurrentPlayer(me);

  const GameObjectPtr tank = sim_.Place(L"Tank.dsc");
  tank->SetPlayer(enemy);
  EXPECT_FALSE(tank->GetFlags() & flags::Visible);
  EXPECT_TRUE(tank->GetOptions() & objects::options::Enemy);

  const GameObjectPtr carrier = sim_.Place(L"House.dsc");
  tank->OnLoad(carrier->NextState().Matrix, *carrier);
  tank->UpdatePlayerRelation();
  EXPECT_TRUE(tank->GetFlags() & flags::Visible);

  // Another machine's marks after a load: the loaded object takes this machine's.
  const GameObjectPtr loaded = sim_.Place(L"House.dsc");
  loaded->SetPlayer(enemy);
  loaded->SetOptions(objects::options::LocalOnly, false);
  loaded->SetOptions(objects::options::Own | objects::options::Allied, true);
  loaded->SetFlags(flags::Visible);
  loaded->PostLoad();
  EXPECT_EQ(loaded->GetOptions() & objects::options::LocalOnly, objects::options::Enemy);
  EXPECT_FALSE(loaded->GetFlags() & flags::Visible);
}

TEST_F(PresentationTest, ASeenEnemyIsDrawnForThirtyTicksAndForgottenWhenItDies) {
  const objects::PlayerPtr me = AddPlayer(L"Player", 0);
  const objects::PlayerPtr enemy = AddPlayer(L"Enemy", 1);
  managers::ObjectManager::Instance().SetCurrentPlayer(me);
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", math::vec3(100.0f, 5.0f, 100.0f));
  tank->SetPlayer(enemy);
  sim_.Start();
  ASSERT_FALSE(tank->GetFlags() & flags::Visible);

  tank->MarkSeen(me);
  me->SeenEnemies.push_back(tank);
  sim_.Run(29);
  EXPECT_TRUE(tank->GetFlags() & flags::Visible);
  sim_.Run(1);
  EXPECT_FALSE(tank->GetFlags() & flags::Visible);

  tank->Die();
  EXPECT_TRUE(tank->GetSeenBy().empty());
  EXPECT_TRUE(me->SeenEnemies.empty());
  EXPECT_TRUE(enemy->Units.empty());
}

// ---- Carriage -------------------------------------------------------------------------------------

class CarriageTest : public PresentationTest {
 protected:
  // A carrier whose box has half extents (2, 2, 2), with or without a model that names the transport
  // locator "locator_unload".
  GameObjectPtr PlaceCarrier(const math::vec3& at, bool drives = false) {
    descs::BasicDescPtr made = Simulation::NewDesc(L"House");
    auto& desc = dynamic_cast<GameObjectDesc&>(*made);
    desc.BoundingRadius = 2.0f;
    desc.UnloadDelay = 7;
    if (drives) {
      models::Model& model = sim_.AddModel(L"carrier.mdl");
      model.Box = math::box(math::vec3(), math::vec3(2.0f, 2.0f, 2.0f));
      model.Locators.resize(1);
      model.Locators[0].Name = L"locator_unload";
      desc.ModelFile = L"carrier.mdl";
    }
    const std::wstring name = drives ? L"driven.dsc" : L"carrier.dsc";
    sim_.WriteDesc(name, desc);
    return PlaceAsGiven(sim_, name, at);
  }
};

TEST_F(CarriageTest, LoadedObjectsLeaveTheMapAndComeBackWhereTheyAreSetDown) {
  const GameObjectPtr carrier = sim_.Place(L"House.dsc", math::vec3(20.0f, 5.0f, 20.0f));
  const GameObjectPtr member = sim_.Place(L"Tank.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  member->SetFlags(flags::Visible, false);
  const math::mat4x4 seat = math::mat4x4::Translation(math::vec3(21.0f, 6.0f, 20.0f));
  member->OnLoad(seat, *carrier);
  EXPECT_TRUE(member->HasFlags(flags::Cargo | flags::Visible | flags::RemovalQueued));
  EXPECT_EQ(member->GetHolder(), carrier);
  EXPECT_EQ(member->NextState().Matrix, seat);
  map_.FlushRemovedObjects();
  EXPECT_FALSE(map_.GetObjects().Contains(member->GetId()));

  // Loaded and set down in one trench: the trench lets go of it.
  const GameObjectPtr trench = sim_.Place(L"Trench.dsc", math::vec3(30.0f, 5.0f, 30.0f));
  static_cast<objects::Trench&>(*trench).SetOccupant(member);
  member->SetHolder(trench);
  const math::mat4x4 ground = math::mat4x4::Translation(math::vec3(30.0f, 5.0f, 30.0f));
  member->OnUnload(ground, *carrier);
  EXPECT_FALSE(member->GetFlags() & flags::Cargo);
  EXPECT_FALSE(member->GetHolder());
  EXPECT_EQ(static_cast<objects::Trench&>(*trench).GetOccupied(), 0);
  EXPECT_TRUE(map_.GetObjects().Contains(member->GetId()));
  EXPECT_EQ(member->CurrentState().Matrix, ground);
}

TEST_F(CarriageTest, MembersLandAroundTheCarrierAtTheBailOutOrUnloadReach) {
  struct Case {
    bool bailOut;
    float reach;
  };
  const float length = 2.0f * std::sqrt(3.0f);
  for (const Case& c : {Case{true, 0.8f * length}, Case{false, 1.3f * length}}) {
    SCOPED_TRACE(c.bailOut);
    const math::vec3 centre(-50.0f, 5.0f, 40.0f);
    const auto land = [&](float& health, int& draws) {
      // A new mission each time: the same ids, so the same generators.
      managers::ObjectManager::Instance().Clear();
      map_.Reset();
      const GameObjectPtr carrier = PlaceCarrier(centre);
      const GameObjectPtr member = sim_.Place(L"Tank.dsc");
      member->OnLoad(carrier->CurrentState().Matrix, *carrier);
      const int before = carrier->GetRandomGenerator().GetCalls();
      carrier->PlaceUnloaded(*member, c.bailOut);
      draws = carrier->GetRandomGenerator().GetCalls() - before;
      health = member->GetHealth();
      EXPECT_TRUE(carrier->HasFlags(flags::CargoChanged | flags::InfoChanged));
      const math::vec3 offset = member->CurrentState().GetPosition() - centre;
      EXPECT_NEAR(offset.y, 0.0f, 1e-4f);
      EXPECT_NEAR(math::Length(offset), c.reach, 1e-3f);
      return member->CurrentState().Matrix;
    };
    float health = 0.0f, again = 0.0f;
    int draws = 0, redraws = 0;
    const math::mat4x4 first = land(health, draws);
    EXPECT_EQ(draws, c.bailOut ? 2 : 1);
    if (c.bailOut) {
      EXPECT_GE(health, 50.0f);
      EXPECT_LE(health, 100.0f);
    } else {
      EXPECT_EQ(health, 100.0f);
    }
    EXPECT_EQ(land(again, redraws), first);
    EXPECT_EQ(again, health);
  }
}

TEST_F(CarriageTest, AHiddenCarrierSetsDownHiddenMembers) {
  const GameObjectPtr carrier = PlaceCarrier(math::vec3(0.0f, 5.0f, 0.0f));
  const GameObjectPtr member = sim_.Place(L"Tank.dsc");
  member->OnLoad(carrier->CurrentState().Matrix, *carrier);
  carrier->SetFlags(flags::Visible, false);
  carrier->PlaceUnloaded(*member, false);
  EXPECT_FALSE(member->GetFlags() & flags::Visible);
}

TEST_F(CarriageTest, ADrivingTransportRunsTheUnitsEngineUntilItCannotMove) {
  const GameObjectPtr driver = sim_.Place(L"Tank.dsc");
  auto& unit = static_cast<objects::Unit&>(*driver);
  const GameObjectPtr driven = PlaceCarrier(math::vec3(), true);
  driven->SetTransport(driver);
  EXPECT_TRUE(driven->IsInTransport());
  EXPECT_EQ(driven->GetUnloadDelay(), 7);
  EXPECT_TRUE(unit.MoveFlags & objects::Unit::EngineRunning);
  driven->LeaveTransport();
  EXPECT_FALSE(driven->IsInTransport());
  // A tank without a crew rule against it may still move: its engine keeps running.
  EXPECT_EQ((unit.MoveFlags & objects::Unit::EngineRunning) != 0, unit.CanMove());

  // A carrier whose descriptor names no transport locator leaves the engine alone.
  unit.MoveFlags = 0;
  const GameObjectPtr passive = PlaceCarrier(math::vec3(), false);
  passive->SetTransport(driver);
  EXPECT_FALSE(unit.MoveFlags & objects::Unit::EngineRunning);
  passive->LeaveTransport();
}

}  // namespace
