// The cost of hulls on their pivots: one terrain-following placement of a tank on a 1,024-unit map
// of hills (grid height and normal, four pivot ground queries), and 2,000 tanks and vehicles driving
// over the hills for 1,000 ticks, reported per unit and tick.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/bench/SmokeRun.h"
#include "Foundation/math/Random.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/HullFixtures.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

using objects::testing::Simulation;

constexpr int DrivingUnitCount = 2000;
// The counter at the end of the driving benchmark multiplies by this same constant, so the time
// per unit and tick stays right whichever tick count Rounds returns.
const int DrivingTickCount = bench::Rounds(1000, 20);

// Maps a draw of 0 to low and one of 32767 to high: between -500 and 500, a draw of 16384 gives
// about 0.015. Each call advances the generator, so adding or removing one shifts the positions
// and goals drawn after it.
float GroundUniform(math::RandomGenerator& random, float low, float high) {
  return low + (high - low) * static_cast<float>(random.Next()) / 32767.0f;
}

// The 1,024-unit map of hills with its precomputed height tables and path grid, and a hull model with
// four pivots under a tank and a vehicle descriptor that drive on it.
std::unique_ptr<Simulation> MakeHillsWithHulls() {
  auto sim = std::make_unique<Simulation>();
  sim->WriteFixtures();
  map::GameMap& gameMap = map::GameMap::Instance();
  map::testing::SetSmallMapParameters(1024.0f);
  map::testing::BuildMap(gameMap, std::vector<std::string>(8, std::string(8, 't')), map::testing::Hills);
  // The grid has to cover the same square as the patches: 8 patches of 32 cells of 4 units make
  // 1,024 units a side.
  map::testing::BuildGrid(gameMap.GetGridMap(), 8, 32, 4, [](std::int32_t c, std::int32_t r, map::Cell& cell) {
    // The height is sampled at the cell's centre, with the map's origin in its middle: column 0
    // lies at x = -510 and column 255 at x = 510.
    const float h = map::testing::Hills(static_cast<float>(c * 4 + 2) - 512.0f, static_cast<float>(r * 4 + 2) - 512.0f);
    cell.MinHeight = h - 1.0f;
    cell.MaxHeight = h + 1.0f;
    cell.TerrainType = 2;
  });
  objects::testing::AddHullModel(*sim, L"benchhull.mdl", math::vec3(3.0f, 1.0f, 1.5f),
                                 objects::testing::CornerPivots(3.0f, 1.5f));
  // Writes benchTank.dsc and benchVehicle.dsc, the names the benchmarks place their units by, so a
  // change here must be made there too. Both kinds share one hull model and fill in descriptor 2,
  // the number the grid cells carry as terrain type.
  for (const wchar_t* kind : {L"Tank", L"Vehicle"}) {
    auto desc = boost::dynamic_pointer_cast<objects::UnitDesc>(Simulation::NewDesc(kind));
    desc->ModelFile = L"benchhull.mdl";
    desc->TerrainDescriptors[1] = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->TerrainDescriptors[2] = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->MaxTurnSpeed = 0.1f;
    sim->WriteDesc(std::wstring(L"bench") + kind + L".dsc", *desc);
  }
  return sim;
}

void BM_HullPlacement(benchmark::State& state) {
  std::unique_ptr<Simulation> sim = MakeHillsWithHulls();
  math::RandomGenerator random(3);
  std::vector<objects::GameObjectPtr> tanks;
  // The tanks are spread over the hills and visited in turn, so the time averages over many slopes
  // instead of resting on a single spot.
  for (int i = 0; i < 256; ++i) {
    tanks.push_back(sim->Place(L"benchTank.dsc",
                               math::vec3(GroundUniform(random, -500.0f, 500.0f), 0.0f, GroundUniform(random, -500.0f, 500.0f)),
                               GroundUniform(random, -3.0f, 3.0f)));
  }
  std::size_t next = 0;
  for (auto _ : state) {
    objects::GameObject& tank = *tanks[next];
    next = (next + 1) % tanks.size();
    // A successful placement leaves this flag cleared, so it is raised again before each call to
    // have the tank placed anew on every visit.
    tank.SetFlags(objects::flags::PlacementPending);
    benchmark::DoNotOptimize(tank.FixPlacement());
  }
  state.SetItemsProcessed(state.iterations());
  // Every placement found its four pivots on the ground (1: none stayed pending).
  int placed = 0;
  // Reads the flag each tank was left with: if one of the 256 were still pending, the share would
  // be 255 / 256, about 0.996.
  for (const objects::GameObjectPtr& tank : tanks) placed += tank->HasFlags(objects::flags::PlacementPending) ? 0 : 1;
  state.counters["placed_share"] = static_cast<double>(placed) / static_cast<double>(tanks.size());
}
BENCHMARK(BM_HullPlacement);

void BM_TanksAndVehiclesDriving(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Simulation> sim = MakeHillsWithHulls();
    math::RandomGenerator random(7);
    std::vector<objects::GameObjectPtr> units;
    for (int i = 0; i < DrivingUnitCount; ++i) {
      // Even numbers become tanks and odd ones vehicles, which gives 1,000 of each.
      units.push_back(sim->Place(i % 2 ? L"benchVehicle.dsc" : L"benchTank.dsc",
                                 math::vec3(GroundUniform(random, -500.0f, 500.0f), 0.0f,
                                            GroundUniform(random, -500.0f, 500.0f)),
                                 GroundUniform(random, -3.0f, 3.0f)));
    }
    sim->Start();
    for (const objects::GameObjectPtr& unit : units) {
      const math::vec3 goal(GroundUniform(random, -500.0f, 500.0f), 0.0f, GroundUniform(random, -500.0f, 500.0f));
      // Each unit gets one move order to a random goal and no further one, so units that arrive
      // early spend the remaining ticks without a new order.
      sim->Queue(unit, new objects::MoveToCommand(goal, false, 0.0f), objects::GameObjectCommand::Replace);
    }
    TickDriver& driver = sim->Driver();
    state.ResumeTiming();
    for (int tick = 1; tick <= DrivingTickCount; ++tick) driver.Update(tick);
    state.PauseTiming();
    // The units and the simulation are released by hand while the timer is stopped. Left to the
    // end of the scope, their destructors would run after ResumeTiming and count as driving time.
    units.clear();
    sim.reset();
    state.ResumeTiming();
  }
  // An inverted rate is time divided by count: 4 seconds for 2,000 units over 1,000 ticks would
  // show as 2 microseconds.
  state.counters["per_unit_tick"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * DrivingUnitCount * DrivingTickCount,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TanksAndVehiclesDriving)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
