// The cost of flying airplanes: 200 airplanes in level flight (each at a height of its own) over a
// flat map of 1024 x 1024 fly move orders for 1,000 ticks, a new order every 100 ticks to a point
// drawn from a fixed generator. The counter is the
// processor time of one airplane's tick (the takeover of its next state and its whole unit tick:
// orders, steering, stepping and the crash test's segment trace).
#include <benchmark/benchmark.h>

#include <time.h>

#include <vector>

#include "Foundation/bench/SmokeRun.h"
#include "Foundation/math/Random.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "support/AirplaneFixtures.h"
#include "support/GridFixtures.h"
#include "support/Simulation.h"

namespace {

using objects::testing::Simulation;

double AirplaneBenchThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr int PlaneCount = 200;
const int FlightTicks = bench::Rounds(1000, 50);
constexpr int OrderInterval = 100;

void BM_AirplaneFlight(benchmark::State& state) {
  double seconds = 0.0;
  double alive = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Simulation sim;
      sim.WriteFixtures();
      // 256 x 256 cells of 4 units, the ground at 0.
      map::testing::BuildGrid(map::GameMap::Instance().GetGridMap(), 8, 32, 4,
                              [](std::int32_t, std::int32_t, map::Cell& cell) {
                                cell.MinHeight = cell.MaxHeight = 0.0f;
                                cell.TerrainType = 1;
                              });
      sim.AddModel(L"benchplane.mdl").Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(4.0f, 1.0f, 4.0f));
      auto desc = objects::testing::NewFlyingDesc(L"benchplane.mdl", 60.0f);
      desc->Armament = objects::ArmamentDesc();
      sim.WriteDesc(L"benchplane.dsc", *desc);

      math::RandomGenerator random(11);
      auto draw = [&](float range) { return (static_cast<float>(random.Next()) / 32767.0f * 2.0f - 1.0f) * range; };
      std::vector<objects::GameObjectPtr> planes;
      for (int i = 0; i < PlaneCount; ++i) {
        // Each at a height of its own: a level flight keeps its height, so no two can collide.
        const float height = 60.0f + 3.0f * static_cast<float>(i);
        planes.push_back(sim.Place(L"benchplane.dsc", math::vec3(draw(400.0f), height, draw(400.0f)), draw(3.0f)));
      }
      for (int tick = 1; tick <= FlightTicks; ++tick) {
        if (tick % OrderInterval == 1) {
          for (const objects::GameObjectPtr& plane : planes) {
            if (plane->IsDyingOrDead()) continue;
            (new objects::MoveToCommand(math::vec3(draw(400.0f), 0.0f, draw(400.0f)), false, 0.0f))
                ->Post(*plane, objects::GameObjectCommand::Replace);
          }
        }
        map::GameMap::Instance().FlushRemovedObjects();
        const double start = AirplaneBenchThreadSeconds();
        for (const objects::GameObjectPtr& plane : planes) plane->ApplyChanges();
        for (const objects::GameObjectPtr& plane : planes) {
          if (!plane->IsDyingOrDead()) plane->Live(tick);
        }
        seconds += AirplaneBenchThreadSeconds() - start;
      }
      for (const objects::GameObjectPtr& plane : planes) alive += plane->IsDyingOrDead() ? 0.0 : 1.0;
    }
    state.ResumeTiming();
  }
  const double planeTicks = static_cast<double>(state.iterations()) * PlaneCount * FlightTicks;
  state.counters["us_per_plane_tick"] = seconds * 1e6 / planeTicks;
  state.counters["flying_at_end"] = alive / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AirplaneFlight)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
