#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Descs/objects/DetonationDesc.h"
#include "Descs/objects/GameObjectDesc.h"
#include "Descs/objects/ShellObjectDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/ShellObject/Shell.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Particles/ParticleSystem.h"
#include "support/Failures.h"
#include "support/MapFixtures.h"
#include "support/MapObjects.h"
#include "support/ScriptTestSupport.h"
#include "support/Simulation.h"

namespace shell_detonation_tests {

using objects::Detonation;
using objects::DetonationDesc;
using objects::GameObjectPtr;
using objects::ShellDesc;
using objects::ShellObject;
using objects::testing::EndsWith;
using objects::testing::FailureOf;
using objects::testing::LogCapture;
using objects::testing::Simulation;

// Locators of the box model: a tail and a nose, on no bone.
enum Locator { Tail = 0, Nose = 1 };

// One splash an object took: its id, the damage, the caliber and the zones touched.
struct Splash {
  std::int32_t id;
  float damage;
  float caliber;
  std::size_t zones;
};

// A tank of the box model that notes the splashes it takes in the shared list.
class Struck : public objects::Tank {
 public:
  Struck(std::int32_t id, const objects::Transformation& placement, std::vector<Splash>& log)
      : Tank(L"box.dsc", id, placement), log_(log) {}
  void CheckSplashDamage(float damage, float caliber, const std::vector<objects::DamageZoneHit>& zones,
                         const math::sphere&) override {
    log_.push_back({GetId(), damage, caliber, zones.size()});
  }

 private:
  std::vector<Splash>& log_;
};

// A template whose one emitter ends after `seconds` (emission cycle and particle life together), or
// loops for ever.
partsys::ParticleSystem TemplateLasting(float seconds, bool loop = false) {
  partsys::ParticleSystem system;
  system.AddEmitterTiming({0.0f, seconds * 0.5f, loop, seconds * 0.5f, 0.0f});
  return system;
}

// The small level map (ground at 5, terrain type 2) with the box model: a 2-unit cube standing on
// its base, one damage zone filling it.
class ShellDetonationTest : public ::testing::Test {
 public:
  void SetUp() override {
    sim_.WriteFixtures();
    map::testing::BuildLevelMap(map_);
    models::Model& model = sim_.AddModel(L"box.mdl");
    model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(1.0f, 1.0f, 1.0f));
    model.DamageZones.emplace_back();
    model.DamageZones.back().Box = model.Box;
    for (const float x : {-1.0f, 1.0f}) {
      model.Locators.emplace_back();
      model.Locators.back().ParentBone = -1;
      model.Locators.back().Type = 2;
      model.Locators.back().Transform = math::mat4x4::Translation(math::vec3(x, 1.0f, 0.0f));
    }
    auto unit = boost::intrusive_ptr<objects::UnitDesc>(dynamic_cast<objects::UnitDesc*>(Simulation::NewDesc(L"Tank").get()));
    unit->ModelFile = L"box.mdl";
    unit->Armament = objects::ArmamentDesc();
    sim_.WriteDesc(L"box.dsc", *unit);
    sim_.WriteParticleSystem(L"short.psy", TemplateLasting(0.45f));
    sim_.WriteParticleSystem(L"long.psy", TemplateLasting(0.8f));
    sim_.WriteParticleSystem(L"loop.psy", TemplateLasting(1.0f, true));
  }

  void WriteShell(const std::wstring& name, const std::function<void(ShellDesc&)>& change) {
    auto desc = boost::intrusive_ptr<ShellDesc>(dynamic_cast<ShellDesc*>(Simulation::NewDesc(L"Shell").get()));
    change(*desc);
    sim_.WriteDesc(name, *desc);
  }
  void WriteDetonation(const std::wstring& name, const std::function<void(DetonationDesc&)>& change) {
    auto desc = boost::intrusive_ptr<DetonationDesc>(dynamic_cast<DetonationDesc*>(Simulation::NewDesc(L"Detonation").get()));
    change(*desc);
    sim_.WriteDesc(name, *desc);
  }

  static objects::Transformation At(const math::vec3& position) {
    objects::Transformation placement;
    placement.SetTranslation(position);
    return placement;
  }

  // A box tank of that id noting its splashes, on the map.
  void AddStruck(std::int32_t id, const math::vec3& at) {
    const GameObjectPtr object(new Struck(id, At(at), splashes_));
    object->SetFlags(objects::flags::Changed);
    object->Start();
    map_.AddObject(object);
  }

  // A detonation made as a creator makes one: created, set off on the code, started, on the map.
  boost::intrusive_ptr<Detonation> SetOff(const std::wstring& desc, const math::vec3& at, int code = 2,
                                          float caliber = -1.0f) {
    const auto detonation = boost::dynamic_pointer_cast<Detonation>(objects::CreateObject(desc, At(at)));
    detonation->Detonate(code, caliber);
    detonation->Start();
    map_.AddObject(detonation);
    return detonation;
  }

  template <class T>
  std::vector<boost::intrusive_ptr<T>> ObjectsOf() {
    return objects::testing::MapObjectsOf<T>();
  }

  Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
  std::vector<Splash> splashes_;
};

// ---- Shells ---------------------------------------------------------------------------------

TEST_F(ShellDetonationTest, TrailsNeedAModelAndLocatorsOfItAndSkipMissingTemplates) {
  sim_.WriteParticleSystem(L"smoke.psy");
  using Trace = objects::ShellObjectDesc::TraceDescriptor;
  const struct {
    const char* what;
    const wchar_t* model;
    std::vector<Trace> traces;
    std::string failure;
    std::vector<bool> made;  // per trace, when the shell is made
  } cases[] = {
      {"no model, no trails", L"", {}, "", {}},
      {"a trail without a model", L"", {{Nose, L"smoke.psy", L""}}, "Trail1.dsc should be model object", {}},
      {"a locator past the model's", L"box.mdl", {{2, L"smoke.psy", L""}}, "Incorrect TraceLocator(2) in Trail2.dsc", {}},
      {"a negative locator", L"box.mdl", {{Tail, L"smoke.psy", L""}, {-1, L"smoke.psy", L""}},
       "Incorrect TraceLocator(-1) in Trail3.dsc", {}},
      {"a template that is missing", L"box.mdl", {{Nose, L"smoke.psy", L""}, {Tail, L"missing.psy", L""}}, "",
       {true, false}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring name = L"Trail" + std::to_wstring(n++) + L".dsc";
    WriteShell(name, [&](ShellDesc& desc) {
      desc.ModelFile = c.model;
      desc.Traces = c.traces;
    });
    GameObjectPtr made;
    const std::string failure = FailureOf([&] { made = objects::CreateObject(name, At({10, 5, 20})); });
    if (!c.failure.empty()) {
      EXPECT_TRUE(EndsWith(failure, c.failure)) << failure;
      EXPECT_FALSE(made);
      continue;
    }
    ASSERT_TRUE(made) << failure;
    const auto& shell = dynamic_cast<ShellObject&>(*made);
    ASSERT_EQ(shell.GetTraceSystems().size(), c.made.size());
    for (std::size_t i = 0; i < c.made.size(); ++i) EXPECT_EQ(bool(shell.GetTraceSystems()[i]), c.made[i]) << i;
    EXPECT_TRUE(shell.GetAcceleration().Equals(math::vec3(0, -0.5f, 0)));
  }
}

TEST_F(ShellDetonationTest, TrailsFollowTheirLocatorsAndShowOnlyWhileTheShellIsInView) {
  sim_.WriteParticleSystem(L"smoke.psy");
  WriteShell(L"Trail.dsc", [](ShellDesc& desc) {
    desc.ModelFile = L"box.mdl";
    desc.Traces = {{Nose, L"smoke.psy", L""}, {Tail, L"smoke.psy", L""}};
  });
  const auto shell = boost::dynamic_pointer_cast<ShellObject>(sim_.Place(L"Trail.dsc", {10, 5, 20}, 0.5f));
  ASSERT_TRUE(shell);
  for (const bool inView : {false, true, false}) {
    shell->SetFlags(objects::flags::VisibleByCamera, inView);
    shell->UpdateAnimation();
    const float noseX[] = {1.0f, -1.0f};
    for (std::size_t i = 0; i < 2; ++i) {
      const partsys::ParticleSystemPtr& trail = shell->GetTraceSystems()[i];
      const math::mat4x4 expected = math::mat4x4::Translation(math::vec3(noseX[i], 1.0f, 0.0f)) * shell->GetRenderTransform();
      EXPECT_EQ(trail->GetTransform(), expected) << i;
      EXPECT_EQ(trail->IsVisible(), inView) << i;
    }
  }
}

// Shells of 30 a tick launched from (0, 5, 0) along x at (60, 5, 0) by a box tank at rest.
TEST_F(ShellDetonationTest, AnImpactTellsItsDetonationTheTerrainUnderItOr14ForAnObject) {
  WriteShell(L"Fast.dsc", [](ShellDesc& desc) { desc.Speed = 30.0f; });
  WriteDetonation(L"Boom.dsc", [](DetonationDesc&) {});
  map_.GetGridMap().GetCell(60.0f, 0.0f)->TerrainType = 7;
  const struct {
    const char* what;
    bool blocked;  // a box tank stands in the way at x = 30
    int code;
    float x;  // of the detonation
  } cases[] = {{"terrain", false, 7, 60.0f}, {"an object", true, 14, 29.0f}};
  AddStruck(500, {-200, 5, -200});
  auto& launcher = dynamic_cast<objects::Unit&>(*map_.GetObjectById(500));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.blocked) AddStruck(501, {30, 5, 0});
    const auto shell = boost::dynamic_pointer_cast<ShellObject>(sim_.Place(L"Fast.dsc", {0, 5, 0}));
    shell->Launch(launcher, 0, L"Boom.dsc", {1, 0, 0}, {60, 5, 0});
    boost::intrusive_ptr<Detonation> detonation;
    for (int tick = 0; tick < 5 && !detonation; ++tick) {
      sim_.Run(1);
      for (const auto& made : ObjectsOf<Detonation>()) detonation = made;
    }
    ASSERT_TRUE(detonation);
    EXPECT_TRUE(shell->IsDyingOrDead());
    EXPECT_EQ(detonation->GetTerrainType(), c.code);
    EXPECT_NEAR(detonation->CurrentState().GetPosition().x, c.x, 0.2f);
    EXPECT_FLOAT_EQ(detonation->GetCaliber(), -1.0f);
    sim_.Run(5);  // the detonation burns out
  }
}

objects::GameObjectPtr ThrowStandardError(const std::wstring&, std::int32_t, const objects::Transformation&) {
  throw std::runtime_error("no room");
}
objects::GameObjectPtr ThrowSomethingElse(const std::wstring&, std::int32_t, const objects::Transformation&) {
  throw 42;
}

TEST_F(ShellDetonationTest, AFailingExplosionIsLoggedAndTheShellStaysDead) {
  // The effect class stands in for a class whose creation fails.
  auto& manager = managers::ObjectManager::Instance();
  const struct {
    const char* what;
    const wchar_t* explosion;
    managers::ObjectManager::Creator effect;
    std::string line;  // the start of the logged line
  } cases[] = {
      {"no explosion", L"", nullptr, "Empty ExplosionDesc"},
      {"a missing descriptor", L"Missing.dsc", nullptr, "Incorrect ExplosionDesc(Missing.dsc): "},
      {"a standard error", L"Effect.dsc", ThrowStandardError, "Incorrect ExplosionDesc(Effect.dsc): no room"},
      {"anything else", L"Effect.dsc", ThrowSomethingElse, "Incorrect ExplosionDesc(Effect.dsc)"},
  };
  AddStruck(500, {-200, 5, -200});
  auto& launcher = dynamic_cast<objects::Unit&>(*map_.GetObjectById(500));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.effect) manager.RegisterCreator(L"Effect", c.effect);
    const auto shell = boost::dynamic_pointer_cast<objects::Shell>(sim_.Place(L"Shell.dsc", {0, 5, 0}));
    shell->Launch(launcher, 0, c.explosion, {1, 0, 0}, {60, 5, 0});
    LogCapture log;
    EXPECT_NO_THROW(shell->Hit(true));
    EXPECT_TRUE(shell->IsDyingOrDead());
    const std::vector<std::string> lines = log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind(c.line, 0) == 0 && (c.effect != ThrowSomethingElse || line == c.line);
    }));
  }
  EXPECT_TRUE(ObjectsOf<Detonation>().empty());
}

TEST_F(ShellDetonationTest, AShellLoadedMidFlightDiesWithoutAnExplosionAndOneNeverLaunchedStays) {
  WriteDetonation(L"Boom.dsc", [](DetonationDesc&) {});
  // As a saved game leaves it: the record read, then set up again; the launch data is not stored.
  const boost::intrusive_ptr<objects::Shell> loaded(new objects::Shell);
  loaded->DescName = L"Shell.dsc";
  loaded->PostLoad();
  loaded->Live(1);
  EXPECT_TRUE(loaded->IsDyingOrDead());

  const auto made = boost::dynamic_pointer_cast<ShellObject>(sim_.Place(L"Shell.dsc", {0, 5, 0}));
  sim_.Run(3);
  EXPECT_FALSE(made->IsDyingOrDead());
  EXPECT_TRUE(made->CurrentState().GetPosition().Equals(math::vec3(0, 5, 0)));
  EXPECT_TRUE(ObjectsOf<Detonation>().empty());
}

// ---- Detonations ------------------------------------------------------------------------------

TEST_F(ShellDetonationTest, TheCodeChoosesTheEffectsAndEveryListTakesItsDraw) {
  WriteDetonation(L"Boom.dsc", [](DetonationDesc& desc) {
    desc.Terrains[0] = {{L"short.psy"}, {L"crater"}, L""};
    desc.Terrains[5] = {{}, {L"crater"}, L""};
    desc.Terrains[6] = {{}, {L"nowhere"}, L""};
    desc.Terrains[12] = {{L"short.psy"}, {}, L""};
    desc.ObjectParticles = {L"long.psy"};
    desc.DecalSize = 3.0f;
  });
  const struct {
    int code;
    std::uint32_t draws;
    std::int32_t burn;  // ticks of the chosen particles, 0 for none
  } cases[] = {
      {0, 3, 5},   // particles, decal, its angle
      {5, 3, 0},   // an empty particle list still draws
      {6, 3, 0},   // a decal that cannot be made is logged
      {12, 2, 5},  // an empty decal list draws, but no angle
      {2, 2, 0},   // nothing at all
      {13, 1, 8}, {14, 1, 8}, {-1, 1, 8}, {99, 1, 8},  // object effects, no decal
  };
  LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto detonation = boost::dynamic_pointer_cast<Detonation>(objects::CreateObject(L"Boom.dsc", At({0, 5, 0})));
    const std::uint32_t before = detonation->GetRandomGenerator().GetCalls();
    detonation->Detonate(c.code, 76.0f);
    EXPECT_EQ(detonation->GetRandomGenerator().GetCalls() - before, c.draws);
    EXPECT_EQ(detonation->GetBurnTicks(), c.burn);
    EXPECT_EQ(bool(detonation->GetParticleSystem()), c.burn > 0);
    EXPECT_EQ(detonation->GetTerrainType(), c.code);
    EXPECT_FLOAT_EQ(detonation->GetCaliber(), 76.0f);
  }
  EXPECT_TRUE(log.Contains("Incorrect DecalDesc(nowhere) in Boom.dsc!"));
}

TEST_F(ShellDetonationTest, SplashDamageReachesEachObjectInRangeOnceInIdOrder) {
  WriteDetonation(L"Boom.dsc", [](DetonationDesc& desc) {
    desc.Radius = 8.0f;
    desc.Damage = 50.0f;
  });
  WriteDetonation(L"Dud.dsc", [](DetonationDesc& desc) { desc.Damage = 50.0f; });
  // Id 30 straddles two leaves of the object tree (32 units wide, a border at x = 0).
  AddStruck(30, {0, 5, 0});
  AddStruck(12, {5, 5, 3});
  AddStruck(20, {-4, 5, -2});
  AddStruck(40, {20, 5, 0});  // out of range
  ASSERT_GE(map_.GetObjectLeaves(*map_.GetObjectById(30)).size(), 2u);
  // Transient objects in range: a shell and another detonation.
  sim_.Place(L"Shell.dsc", {1, 5, 1});
  SetOff(L"Dud.dsc", {0, 5, 0});

  const auto boom = SetOff(L"Boom.dsc", {0, 5, 0}, 2, 76.0f);
  const std::vector<GameObjectPtr> found = Detonation::QueryObjectsInSphere(math::sphere({0, 5, 0}, 8.0f));
  std::vector<std::int32_t> ids;
  for (const GameObjectPtr& object : found) ids.push_back(object->GetId());
  EXPECT_EQ(ids, (std::vector<std::int32_t>{12, 20, 30}));

  sim_.Run(1);
  EXPECT_TRUE(splashes_.empty());
  sim_.Run(1);
  ASSERT_EQ(splashes_.size(), 3u);
  const std::int32_t order[] = {12, 20, 30};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(splashes_[i].id, order[i]);
    EXPECT_FLOAT_EQ(splashes_[i].damage, 50.0f);
    EXPECT_FLOAT_EQ(splashes_[i].caliber, 76.0f);
    EXPECT_EQ(splashes_[i].zones, 1u);
  }
  sim_.Run(10);
  EXPECT_EQ(splashes_.size(), 3u);
  EXPECT_TRUE(boom->IsDyingOrDead());
}

TEST_F(ShellDetonationTest, ADetonationDiesOnceItsDamageIsDoneAndItsParticlesLifetimeHasPassed) {
  const struct {
    const char* what;
    const wchar_t* particles;
    std::int32_t delay;
    int dies;  // the tick after creation, 0 for never
  } cases[] = {
      {"no particles", L"", 0, 3},
      {"a missing template", L"missing.psy", 0, 3},
      {"0.45 s of particles", L"short.psy", 0, 5},
      {"0.8 s of particles", L"long.psy", 0, 8},
      {"a looping emitter", L"loop.psy", 0, 0},
      {"a delay of 6 ticks outlasting the particles", L"short.psy", 6, 7},
      {"a delay of 0", L"", -1, 2},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring name = L"Boom" + std::to_wstring(n++) + L".dsc";
    WriteDetonation(name, [&](DetonationDesc& desc) {
      desc.Radius = 3.0f;
      desc.Terrains[2].Particles = {c.particles};
    });
    const float x = -200.0f + 30.0f * static_cast<float>(n);
    AddStruck(100 + n, {x, 5, 0});
    const auto detonation = SetOff(name, {x, 5, 0});
    if (c.delay != 0) detonation->SetDelay(std::max(0, c.delay));
    int died = 0;
    for (int tick = 1; tick <= 40 && !died; ++tick) {
      sim_.Run(1);
      if (detonation->IsDyingOrDead()) died = tick;
    }
    EXPECT_EQ(died, c.dies);
    EXPECT_EQ(splashes_.size(), 1u);
    splashes_.clear();
  }
}

TEST_F(ShellDetonationTest, ADetonationShowsInTheEditorAndNeverDrawsItsModel) {
  WriteDetonation(L"Boom.dsc", [](DetonationDesc& desc) { desc.ModelFile = L"box.mdl"; });
  const auto detonation = SetOff(L"Boom.dsc", {0, 5, 0});
  // Without a renderer every drawing is a no-op; none may touch the model's drawing.
  EXPECT_NO_THROW(detonation->Render());
  EXPECT_NO_THROW(detonation->RenderShadow());
  EXPECT_NO_THROW(detonation->RenderEditor());
}

}  // namespace shell_detonation_tests

namespace shell_detonation_tests {

// A zone's script measures a burst from the point of the zone nearest to it: a burst of radius 2
// 1.5 units beyond the face of a 10-unit zone is at a quarter of the way in, though 6.5 units from
// the zone's centre.
TEST_F(ShellDetonationTest, ZoneScriptsMeasureTheBurstFromTheZonesNearestPoint) {
  models::Model& wall = sim_.AddModel(L"wall.mdl");
  wall.Box = math::box(math::vec3(0.0f, 5.0f, 0.0f), math::vec3(5.0f, 5.0f, 5.0f));
  wall.DamageZones.emplace_back();
  wall.DamageZones.back().Box = wall.Box;
  sim_.WriteScript(L"wall.lua",
                   "function CheckSplashDamageZones(damage, caliber, zones)\n"
                   "  for zone, hit in pairs(zones) do\n"
                   "    hitZone = zone; factor = hit.DistanceFactor; hitX = hit.Point[1]; hitY = hit.Point[2]\n"
                   "  end\n"
                   "end\n");
  descs::BasicDescPtr made = Simulation::NewDesc(L"House");
  auto& desc = dynamic_cast<objects::GameObjectDesc&>(*made);
  desc.ModelFile = L"wall.mdl";
  desc.LuaScriptName = L"wall.lua";
  sim_.WriteDesc(L"wall.dsc", desc);
  WriteDetonation(L"Boom.dsc", [](DetonationDesc& boom) {
    boom.Radius = 2.0f;
    boom.Damage = 10.0f;
  });
  const GameObjectPtr house = sim_.Place(L"wall.dsc", {0, 5, 0});
  // The face is at x = 5, the zone's middle 5 above the ground: the burst 1.5 beyond it.
  SetOff(L"Boom.dsc", {6.5f, 10.0f, 0.0f});
  sim_.Run(2);
  EXPECT_EQ(objects::testing::Results(*house, L"hitZone, factor, hitX, hitY"), "0,0.25,5,10");
}

}  // namespace shell_detonation_tests
