// The game map under load: 2,000 moving units re-indexed every tick (time per MoveObject), ground
// heights through the precomputed tables with the remembered leaf (time per GetGroundHeight), and
// lines of fire across an area holding 500 objects (time per TraceLine).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"
#include "Foundation/math/Random.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

using objects::testing::Simulation;

constexpr int UnitCount = 2000;
constexpr int TracedObjectCount = 500;

// A 1024-unit map of 8 x 8 patches with their tables, from the hills field.
void BuildBenchMap(map::GameMap& map) {
  map::testing::SetSmallMapParameters(1024.0f);
  const std::string row(8, 't');
  map::testing::BuildMap(map, std::vector<std::string>(8, row), map::testing::Hills);
}

float Uniform(math::RandomGenerator& random, float low, float high) {
  return low + (high - low) * static_cast<float>(random.Next()) / 32767.0f;
}

// Each tick every unit steps 1.5 units in its own direction (turning back at the map's edge) and is
// re-indexed; the takeover of the new states between ticks is not timed.
void BM_MoveObject(benchmark::State& state) {
  Simulation sim;
  sim.WriteFixtures();
  map::GameMap& map = map::GameMap::Instance();
  BuildBenchMap(map);
  math::RandomGenerator random(7);
  std::vector<objects::GameObjectPtr> units;
  std::vector<math::vec3> steps;
  for (int i = 0; i < UnitCount; ++i) {
    units.push_back(sim.Place(L"Tank.dsc", math::vec3(Uniform(random, -500, 500), 10.0f, Uniform(random, -500, 500))));
    steps.push_back(math::Normalize(math::vec3(Uniform(random, -1, 1), 0.0f, Uniform(random, -1, 1))) * 1.5f);
  }
  for (auto _ : state) {
    for (int i = 0; i < UnitCount; ++i) {
      objects::GameObject& unit = *units[static_cast<std::size_t>(i)];
      math::vec3 next = unit.CurrentState().GetPosition() + steps[static_cast<std::size_t>(i)];
      if (next.x < -510.0f || next.x > 510.0f || next.z < -510.0f || next.z > 510.0f) {
        steps[static_cast<std::size_t>(i)] = -steps[static_cast<std::size_t>(i)];
        next = unit.CurrentState().GetPosition();
      }
      unit.NextStateRef().SetTranslation(next);
      unit.SetFlags(objects::flags::Changed);
      map.MoveObject(units[static_cast<std::size_t>(i)]);
    }
    state.PauseTiming();
    for (const objects::GameObjectPtr& unit : units) unit->ApplyChanges();
    state.ResumeTiming();
  }
  state.counters["per_move"] = benchmark::Counter(static_cast<double>(state.iterations()) * UnitCount,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MoveObject)->Unit(benchmark::kMillisecond);

// Heights along the paths of units: successive points a step apart, mostly in the leaf of the one
// before.
void BM_GetGroundHeight(benchmark::State& state) {
  Simulation sim;
  map::GameMap& map = map::GameMap::Instance();
  BuildBenchMap(map);
  std::vector<math::vec3> points;
  math::RandomGenerator random(11);
  math::vec3 at(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 4096; ++i) {
    at = at + math::vec3(Uniform(random, -2, 2), 0.0f, Uniform(random, -2, 2));
    at.x = std::clamp(at.x, -500.0f, 500.0f);
    at.z = std::clamp(at.z, -500.0f, 500.0f);
    points.push_back(at);
  }
  std::size_t next = 0;
  float sum = 0.0f;
  for (auto _ : state) {
    float h = 0.0f;
    map.GetGroundHeight(points[next], h);
    sum += h;
    next = (next + 1) & 4095;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetGroundHeight);

// Lines of fire between random points 2 units over a 256 x 256 area holding 500 houses and tanks
// with models (the houses with two damage zones).
void BM_TraceLine(benchmark::State& state) {
  Simulation sim;
  sim.WriteFixtures();
  map::GameMap& map = map::GameMap::Instance();
  BuildBenchMap(map);
  models::Model& hut = sim.AddModel(L"hut.mdl");
  hut.Box = math::box({0, 3, 0}, {3, 3, 3});
  hut.DamageZones.resize(2);
  hut.DamageZones[0].Box = math::box({0, 5, 0}, {3, 1, 3});
  hut.DamageZones[1].Box = math::box({0, 2, 0}, {2, 2, 2});
  sim.AddModel(L"tank.mdl").Box = math::box({0, 1, 0}, {2, 1, 3});
  for (const auto& [name, className, model] : {std::tuple{L"hut.dsc", L"House", L"hut.mdl"},
                                               std::tuple{L"armour.dsc", L"Tank", L"tank.mdl"}}) {
    descs::BasicDescPtr desc = Simulation::NewDesc(className);
    dynamic_cast<objects::GameObjectDesc&>(*desc).ModelFile = model;
    sim.WriteDesc(name, *desc);
  }
  math::RandomGenerator random(5);
  const auto spot = [&]() {
    math::vec3 p(Uniform(random, -128, 128), 0.0f, Uniform(random, -128, 128));
    map.GetGroundHeight(p, p.y);
    return p;
  };
  for (int i = 0; i < TracedObjectCount; ++i) sim.Place(i % 2 ? L"hut.dsc" : L"armour.dsc", spot());
  std::vector<std::pair<math::vec3, math::vec3>> lines;
  for (int i = 0; i < 1024; ++i) {
    lines.emplace_back(spot() + math::vec3(0, 2, 0), spot() + math::vec3(0, 2, 0));
  }
  std::size_t next = 0;
  int hits = 0;
  for (auto _ : state) {
    objects::GameObjectPtr object = objects::GetNullGameObject();
    math::vec3 hit;
    int part = 0;
    hits += map.TraceLine(lines[next].first, lines[next].second, hit, object, part);
    next = (next + 1) & 1023;
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_TraceLine)->Unit(benchmark::kMicrosecond);

}  // namespace
