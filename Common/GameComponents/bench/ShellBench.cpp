// The cost of shells and detonations on a map of 1024 x 1024 holding 2,000 units (box tanks on a
// grid, 22.6 units apart):
// - BM_ShellFlight: 1,000 shells launched across the map fly 20 ticks; the counter is the processor
//   time of one shell's tick (the takeover of its next state and its flight step with the segment trace).
// - BM_DetonationSplash: the splash damage of one detonation of radius 20 among the units (the
//   sphere query, the sort by id and each object's sphere test and entry point).
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <vector>

#include "Descs/objects/DetonationDesc.h"
#include "Descs/objects/ShellObjectDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/math/Random.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/ShellObject/ShellObject.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

using objects::testing::Simulation;

// This thread's processor time, in seconds: the machine's other work does not count.
double ShellBenchThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr int UnitsPerRow = 45;  // 2,025 units
constexpr int ShellCount = 1000;
constexpr int ShellFlightTicks = 20;

// The map, the box model, "benchbox.dsc" (a tank without guns) on a grid over the whole map,
// "benchshell.dsc" (15 a tick) and "benchsplash.dsc" (radius 20).
struct ShellWorld {
  std::unique_ptr<Simulation> sim = std::make_unique<Simulation>();
  std::vector<objects::GameObjectPtr> units;

  ShellWorld() {
    sim->WriteFixtures();
    map::testing::SetSmallMapParameters(1024.0f);
    map::testing::BuildMap(map::GameMap::Instance(), std::vector<std::string>(8, "rrrrrrrr"), map::testing::Level);
    models::Model& model = sim->AddModel(L"benchbox.mdl");
    model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
    model.DamageZones.emplace_back();
    model.DamageZones.back().Box = model.Box;
    auto unit = boost::intrusive_ptr<objects::UnitDesc>(
        dynamic_cast<objects::UnitDesc*>(Simulation::NewDesc(L"Tank").get()));
    unit->ModelFile = L"benchbox.mdl";
    unit->Armament = objects::ArmamentDesc();
    sim->WriteDesc(L"benchbox.dsc", *unit);
    auto shell = boost::intrusive_ptr<objects::ShellDesc>(
        dynamic_cast<objects::ShellDesc*>(Simulation::NewDesc(L"Shell").get()));
    shell->Speed = 15.0f;
    sim->WriteDesc(L"benchshell.dsc", *shell);
    auto splash = boost::intrusive_ptr<objects::DetonationDesc>(
        dynamic_cast<objects::DetonationDesc*>(Simulation::NewDesc(L"Detonation").get()));
    splash->Radius = 20.0f;
    splash->Damage = 10.0f;
    sim->WriteDesc(L"benchsplash.dsc", *splash);
    const float step = 1000.0f / UnitsPerRow;
    for (int row = 0; row < UnitsPerRow; ++row) {
      for (int column = 0; column < UnitsPerRow; ++column) {
        const math::vec3 at(-500.0f + step * (static_cast<float>(column) + 0.5f), 5.0f,
                            -500.0f + step * (static_cast<float>(row) + 0.5f));
        units.push_back(sim->Place(L"benchbox.dsc", at));
      }
    }
  }
};

void BM_ShellFlight(benchmark::State& state) {
  double seconds = 0.0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ShellWorld world;
    auto& launcher = dynamic_cast<objects::Unit&>(*world.units.front());
    math::RandomGenerator random(7);
    auto draw = [&](float range) { return (static_cast<float>(random.Next()) / 32767.0f * 2.0f - 1.0f) * range; };
    std::vector<boost::intrusive_ptr<objects::ShellObject>> shells;
    for (int i = 0; i < ShellCount; ++i) {
      const math::vec3 from(draw(480.0f), 8.0f, draw(480.0f));
      const math::vec3 aim(draw(480.0f), 5.0f, draw(480.0f));
      const auto shell =
          boost::dynamic_pointer_cast<objects::ShellObject>(world.sim->Place(L"benchshell.dsc", from));
      math::vec3 direction = aim - from;
      direction.y = 0.0f;
      direction.Normalize();
      shell->Launch(launcher, 0, L"benchsplash.dsc", direction, aim);
      shells.push_back(shell);
    }
    for (int tick = 1; tick <= ShellFlightTicks; ++tick) {
      const double start = ShellBenchThreadSeconds();
      for (const auto& shell : shells) shell->ApplyChanges();
      for (const auto& shell : shells) {
        if (!shell->IsDyingOrDead()) shell->Live(tick);
      }
      seconds += ShellBenchThreadSeconds() - start;
    }
    for (const auto& shell : shells) hits += shell->IsDyingOrDead() ? 1 : 0;
    shells.clear();
    state.ResumeTiming();
  }
  const double shellTicks = static_cast<double>(state.iterations()) * ShellCount * ShellFlightTicks;
  state.counters["us_per_shell_tick"] = seconds * 1e6 / shellTicks;
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShellFlight)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DetonationSplash(benchmark::State& state) {
  ShellWorld world;
  objects::Transformation placement;
  placement.SetTranslation(math::vec3(10.0f, 5.0f, 10.0f));
  const auto detonation =
      boost::dynamic_pointer_cast<objects::Detonation>(objects::CreateObject(L"benchsplash.dsc", placement));
  const std::size_t reached =
      objects::Detonation::QueryObjectsInSphere(math::sphere(placement.GetPosition(), 20.0f)).size();
  for (auto _ : state) detonation->ApplyDamage();
  state.counters["objects_reached"] = static_cast<double>(reached);
}
BENCHMARK(BM_DetonationSplash)->Unit(benchmark::kMicrosecond);

}  // namespace
