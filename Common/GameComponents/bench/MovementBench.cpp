// The cost of unit movement: 2,000 tanks on a 1,024-unit map, each ordered to a random goal, for
// 1,000 ticks with their path searches, neighbour scans, blocking checks and straightening. The
// counters report the time per unit and tick and the share of it spent in the Pathfinding handler
// (the path searches), and how many searches ran.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/bench/SmokeRun.h"
#include "Foundation/math/Random.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

using objects::testing::Simulation;

constexpr int MovingUnitCount = 2000;
// The total time grows with this count, but per_unit_tick divides by it, so that counter stays a
// time per tick whatever number of rounds is run.
const int MovingTickCount = bench::Rounds(1000, 20);

// The time the Pathfinding handlers take, summed over all tanks.
struct SearchClock {
  std::chrono::steady_clock::duration Spent{};
  std::int64_t Calls = 0;
  // The checks of the way ahead, which plan around standing units.
  std::chrono::steady_clock::duration AheadSpent{};
  std::int64_t AheadSearches = 0;
};

// Adds timing and counting to two handlers and leaves their behaviour to Tank. All tanks of a pass
// write to the same clock.
class TimedTank : public objects::Tank {
 public:
  TimedTank(std::int32_t id, const objects::Transformation& placement, SearchClock& clock)
      : Tank(L"benchtank.dsc", id, placement), clock_(clock) {}
  void OnPathfinding(float angle, float distance) override {
    const auto start = std::chrono::steady_clock::now();
    Tank::OnPathfinding(angle, distance);
    clock_.Spent += std::chrono::steady_clock::now() - start;
    ++clock_.Calls;
  }
  bool CheckPathAhead() override {
    const auto start = std::chrono::steady_clock::now();
    // A search shows only as a change of NextPathRequest across the base call. A call that moves
    // it several times still counts once, while the time is added for every call, with or without
    // a search.
    const std::int32_t requested = NextPathRequest;
    const bool blocked = Tank::CheckPathAhead();
    clock_.AheadSpent += std::chrono::steady_clock::now() - start;
    if (NextPathRequest != requested) ++clock_.AheadSearches;
    return blocked;
  }

 private:
  // Held by reference, so the clock must outlive every tank that refers to it.
  SearchClock& clock_;
};

// Maps a draw linearly onto the range: with -500 and 500, a draw of 0 gives -500 and one of 32767
// gives 500.
float MovementUniform(math::RandomGenerator& random, float low, float high) {
  return low + (high - low) * static_cast<float>(random.Next()) / 32767.0f;
}

void BM_UnitMovement(benchmark::State& state) {
  double searchSeconds = 0.0;
  double aheadSeconds = 0.0;
  std::int64_t aheadSearches = 0;
  double totalSeconds = 0.0;
  std::int64_t searches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sim = std::make_unique<Simulation>();
    sim->WriteFixtures();
    map::GameMap& gameMap = map::GameMap::Instance();
    map::testing::SetSmallMapParameters(1024.0f);
    map::testing::BuildMap(gameMap, std::vector<std::string>(8, std::string(8, 'r')), map::testing::Level);
    // 8 patches of 32 cells of 4 units make 256 cells and 1,024 units a side, which must agree
    // with the map size set above. The wall rule blocks one cell in 41 along a row, shifted by 4
    // columns from row to row: columns 0, 41, 82 in row 0 and 4, 45, 86 in row 1.
    map::testing::BuildGrid(gameMap.GetGridMap(), 8, 32, 4, [](std::int32_t c, std::int32_t r, map::Cell& cell) {
      cell.MinHeight = 4.0f;
      cell.MaxHeight = 6.0f;
      // Scattered walls to drive around.
      if ((c * 7 + r * 13) % 41 == 0) cell.Passability = 100;
    });
    sim->AddModel(L"benchtank.mdl").Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
    // The new pointer takes its own reference before the temporary returned by NewDesc goes away
    // at the end of the statement.
    auto desc = boost::intrusive_ptr<objects::UnitDesc>(
        dynamic_cast<objects::UnitDesc*>(Simulation::NewDesc(L"Tank").get()));
    desc->ModelFile = L"benchtank.mdl";
    desc->TerrainDescriptors[1] = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->TerrainDescriptors[2] = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->MaxTurnSpeed = 0.1f;
    // The descriptor has to be written before the first TimedTank is built, since the tank's
    // constructor names it.
    sim->WriteDesc(L"benchtank.dsc", *desc);

    SearchClock clock;
    // The fixed seed repeats the same placements and goals in every pass, so runs can be compared.
    math::RandomGenerator random(7);
    std::vector<objects::GameObjectPtr> tanks;
    for (int i = 0; i < MovingUnitCount; ++i) {
      objects::Transformation placement;
      placement.SetAngle(MovementUniform(random, -3.0f, 3.0f));
      placement.SetTranslation(
          math::vec3(MovementUniform(random, -500.0f, 500.0f), 5.0f, MovementUniform(random, -500.0f, 500.0f)));
      // Built directly instead of through the simulation's Place, so that the objects are
      // TimedTanks; the id, flags, start and entry into the map are therefore handled here.
      const objects::GameObjectPtr tank(
          new TimedTank(managers::ObjectManager::Instance().NewObjectId(), placement, clock));
      tank->SetFlags(objects::flags::Changed);
      tank->Start();
      gameMap.AddObject(tank);
      tanks.push_back(tank);
    }
    sim->Start();
    for (const objects::GameObjectPtr& tank : tanks) {
      const math::vec3 goal(MovementUniform(random, -500.0f, 500.0f), 5.0f, MovementUniform(random, -500.0f, 500.0f));
      sim->Queue(tank, new objects::MoveToCommand(goal, false, 0.0f), objects::GameObjectCommand::Replace);
    }
    TickDriver& driver = sim->Driver();
    state.ResumeTiming();
    // A clock of the same kind as the handlers use, read around the ticks alone, gives the total
    // that the shares are divided by.
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 1; tick <= MovingTickCount; ++tick) driver.Update(tick);
    const auto spent = std::chrono::steady_clock::now() - start;
    state.PauseTiming();
    totalSeconds += std::chrono::duration<double>(spent).count();
    searchSeconds += std::chrono::duration<double>(clock.Spent).count();
    aheadSeconds += std::chrono::duration<double>(clock.AheadSpent).count();
    searches += clock.Calls;
    aheadSearches += clock.AheadSearches;
    // The tanks and then the simulation are released by hand while the clock still exists. Left to
    // the end of the scope, the clock would go before the simulation, which is declared earlier.
    tanks.clear();
    sim.reset();
    state.ResumeTiming();
  }
  // The inverted rate is time divided by unit ticks: 2,000 units over 1,000 ticks make 2,000,000,
  // so a pass of 4 seconds reports 2 microseconds.
  state.counters["per_unit_tick"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * MovingUnitCount * MovingTickCount,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["search_share"] = totalSeconds > 0.0 ? searchSeconds / totalSeconds : 0.0;
  state.counters["ahead_share"] = totalSeconds > 0.0 ? aheadSeconds / totalSeconds : 0.0;
  state.counters["searches"] = static_cast<double>(searches) / static_cast<double>(state.iterations());
  state.counters["ahead_searches"] = static_cast<double>(aheadSearches) / static_cast<double>(state.iterations());
}
// One pass already holds the whole run of ticks, so the count is fixed instead of being chosen by
// the library.
BENCHMARK(BM_UnitMovement)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
