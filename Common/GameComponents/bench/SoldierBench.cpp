// The cost of soldiers. BM_IdleSoldiers ticks 2,000 idle soldiers (model with zones and idle sets)
// and, in the same run, 2,000 idle plain units of the same descriptor values, and reports both costs
// per object and tick and their ratio. BM_SoldiersAtWork has 500 soldiers change stance, walk and fire
// at places for 300 ticks and reports the time per soldier and tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Descs/objects/SoldierDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/bench/SmokeRun.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Soldier/Soldier.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/MapFixtures.h"
#include "support/Players.h"
#include "support/Simulation.h"

namespace {

using objects::testing::Simulation;

// BenchSpot puts 100 of them in a row, so these objects fill 20 rows, 4 units apart.
constexpr int IdleCount = 2000;
const int IdleTicks = bench::Rounds(300, 10);
constexpr int WorkingCount = 500;
const int WorkingTicks = bench::Rounds(300, 20);

// Crosses four stances with five actions and adds five idle tracks, 25 tracks in all. Both bench
// descriptors name this model, so it is added before anything is placed.
void AddBenchSoldierModel(Simulation& sim) {
  models::Model& model =
      sim.AddSoldierModel(L"benchsoldier.mdl", math::box(math::vec3(0.0f, 0.9f, 0.0f), math::vec3(0.3f, 0.9f, 0.3f)));
  const wchar_t* const stances[] = {L"walking", L"running", L"sitting", L"crawling"};
  std::vector<std::wstring> names;
  for (const wchar_t* stance : stances) {
    for (const wchar_t* action : {L"move_", L"movetoidle_", L"aim_", L"fire_", L"death_"}) {
      // The stance is wrapped in a string because two character pointers cannot be added; the
      // result is a name such as "move_walking".
      names.push_back(action + std::wstring(stance));
    }
  }
  // The idle of the walking stance is named after "standing", and running has two variants, so
  // these names are listed instead of being built in the loop above.
  for (const wchar_t* idle : {L"standing_idle_01", L"running_idle_01", L"running_idle_02", L"sitting_idle_01",
                              L"crawling_idle_01"}) {
    names.push_back(idle);
  }
  for (const std::wstring& name : names) {
    models::AnimationTrack track;
    track.Name = name;
    track.TrackTime = 0.5f;
    model.Animation.Tracks.push_back(track);
  }
}

// The soldier and, for comparison, a vehicle with the same model and movement values; the soldier
// carries a rifle when asked.
void WriteBenchDescs(Simulation& sim, bool armed) {
  // The kind picks the descriptor class and also becomes part of the file name, giving
  // benchSoldier.dsc and benchVehicle.dsc, the names the benchmarks place.
  for (const wchar_t* kind : {L"Soldier", L"Vehicle"}) {
    auto desc = boost::intrusive_ptr<objects::UnitDesc>(
        dynamic_cast<objects::UnitDesc*>(Simulation::NewDesc(kind).get()));
    desc->ModelFile = L"benchsoldier.mdl";
    // Each terrain gets the same movement values, so the kind of ground under an object does not
    // affect the comparison.
    for (auto& terrain : desc->TerrainDescriptors) terrain = {0.5f, 0.2f, 0.0f, 0.0f};
    desc->MaxTurnSpeed = 0.5f;
    desc->TurnAcceleration = 0.2f;
    desc->DistanceToDestination = 1.0f;
    if (armed && std::wstring(kind) == L"Soldier") {
      objects::ArmamentDesc& armament = desc->Armament;
      armament.GunDescs.resize(1);
      objects::ArmamentDesc::GunDescriptor& rifle = armament.GunDescs[0];
      rifle.ReloadTime = 10;
      rifle.BurstReloadTime = 20;
      rifle.DirectMaxRadius = 200.0f;
      rifle.Accuracy = 0.05f;
      rifle.CanFireDirect = true;
      rifle.DetonationDesc = L"Detonation.dsc";
      armament.PriorityTable.assign(objects::ArmamentDesc::PriorityRows, {1.0f});
      // BM_SoldiersAtWork subtracts the remaining ammunition from this same number to count shots,
      // so the two must change together.
      armament.Ammo1 = 1000000;
    }
    sim.WriteDesc(std::wstring(L"bench") + kind + L".dsc", *desc);
  }
}

// Row-major grid position: for i = 250 the column is 50 and the row is 2, which gives x = 0 and z
// = -192.
math::vec3 BenchSpot(int i) {
  return math::vec3(-200.0f + 4.0f * static_cast<float>(i % 100), 5.0f, -200.0f + 4.0f * static_cast<float>(i / 100));
}

// Seconds of `ticks` ticks of `count` idle objects of the descriptor.
double TimeIdle(const std::wstring& descName, int count, int ticks) {
  // Each call builds its own simulation, so the unit run and the soldier run start from the same
  // kind of world and share no objects.
  auto sim = std::make_unique<Simulation>();
  sim->WriteFixtures();
  map::testing::BuildLevelMap(map::GameMap::Instance());
  AddBenchSoldierModel(*sim);
  WriteBenchDescs(*sim, false);
  for (int i = 0; i < count; ++i) sim->Place(descName, BenchSpot(i));
  sim->Start();
  TickDriver& driver = sim->Driver();
  // The clock starts after the map, descriptors, placement and Start, so only the driver's updates
  // are counted.
  const auto start = std::chrono::steady_clock::now();
  for (int tick = 1; tick <= ticks; ++tick) driver.Update(tick);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sim.reset();
  return seconds;
}

// The benchmark's own time includes building both worlds; the counters come from TimeIdle's clock
// instead. Units and soldiers alternate within an iteration, so a slow drift of the machine
// touches both sums.
void BM_IdleSoldiers(benchmark::State& state) {
  double unitSeconds = 0.0;
  double soldierSeconds = 0.0;
  for (auto _ : state) {
    unitSeconds += TimeIdle(L"benchVehicle.dsc", IdleCount, IdleTicks);
    soldierSeconds += TimeIdle(L"benchSoldier.dsc", IdleCount, IdleTicks);
  }
  // Both sums cover this many object ticks. With 3 iterations and 300 ticks it is 3 * 2000 * 300 =
  // 1,800,000.
  const double objectTicks = static_cast<double>(state.iterations()) * IdleCount * IdleTicks;
  state.counters["unit_us_per_tick"] = unitSeconds * 1e6 / objectTicks;
  state.counters["soldier_us_per_tick"] = soldierSeconds * 1e6 / objectTicks;
  state.counters["soldier_to_unit"] = soldierSeconds / unitSeconds;
}
BENCHMARK(BM_IdleSoldiers)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SoldiersAtWork(benchmark::State& state) {
  double seconds = 0.0;
  std::int64_t shots = 0;
  for (auto _ : state) {
    // Timing stays paused until the end of the body, so the result to read is the
    // us_per_soldier_tick counter, fed by the clock around each update.
    state.PauseTiming();
    auto sim = std::make_unique<Simulation>();
    sim->WriteFixtures();
    map::testing::BuildLevelMap(map::GameMap::Instance());
    AddBenchSoldierModel(*sim);
    WriteBenchDescs(*sim, true);
    const objects::PlayerPtr red = objects::testing::AddPlayer(L"red", 1);
    std::vector<boost::intrusive_ptr<objects::Soldier>> soldiers;
    for (int i = 0; i < WorkingCount; ++i) {
      // The new pointer takes its reference while the one returned by Place still lives. The next
      // line dereferences it, so the descriptor must produce a Soldier.
      soldiers.emplace_back(dynamic_cast<objects::Soldier*>(sim->Place(L"benchSoldier.dsc", BenchSpot(i)).get()));
      soldiers.back()->SetPlayer(red);
    }
    sim->Start();
    TickDriver& driver = sim->Driver();
    std::chrono::steady_clock::duration spent{};
    for (int tick = 1; tick <= WorkingTicks; ++tick) {
      for (int i = 0; i < WorkingCount; ++i) {
        objects::Soldier& soldier = *soldiers[static_cast<std::size_t>(i)];
        // The index staggers the orders over a cycle of 60 ticks, so 8 or 9 of the 500 soldiers
        // reach a given phase in one tick. Soldier 0 meets phase 0 at tick 60, soldier 59 already
        // at tick 1.
        const int phase = (tick + i) % 60;
        // A soldier's phase 0 ticks lie 60 apart, so tick / 60 grows by one each time and the
        // stance steps to the next, wrapping at StanceCount.
        if (phase == 0) soldier.SetMovementMode((tick / 60 + i) % objects::Soldier::StanceCount);
        if (phase == 1) {
          // A short walk to and fro about the soldier's place.
          const float side = (tick / 60) % 2 == 0 ? 8.0f : -8.0f;
          // Measured from the fixed grid place and not from the current position, so repeated
          // walks do not drift: the goals alternate between (8, 0, 4) and (-8, 0, -4) from it.
          const math::vec3 goal = BenchSpot(i) + math::vec3(side, 0.0f, 0.5f * side);
          (new objects::MoveToCommand(goal, false, 0.0f))->Post(soldier, objects::GameObjectCommand::Replace);
        }
        // Comes 29 ticks after the walk order and replaces it, whether or not the goal was
        // reached.
        if (phase == 30) {
          // The soldier may have walked, so the aim starts from its current position. It lies
          // about 30 units away, well inside the rifle's radius of 200.
          const math::vec3 aim = soldier.CurrentState().GetPosition() + math::vec3(30.0f, 0.0f, 5.0f);
          (new objects::AttackPlaceCommand(aim, false))->Post(soldier, objects::GameObjectCommand::Replace);
        }
      }
      // Only the update is timed; posting orders before it and removing detonations after it stay
      // outside.
      const auto start = std::chrono::steady_clock::now();
      driver.Update(tick);
      spent += std::chrono::steady_clock::now() - start;
      objects::testing::RemoveDetonations();
    }
    seconds += std::chrono::duration<double>(spent).count();
    for (const auto& soldier : soldiers) shots += 1000000 - soldier->GetAmmo1();
    // The vector holds references to the soldiers and would keep them alive past the simulation,
    // so it is emptied first.
    soldiers.clear();
    sim.reset();
    state.ResumeTiming();
  }
  state.counters["us_per_soldier_tick"] =
      seconds * 1e6 / (static_cast<double>(state.iterations()) * WorkingCount * WorkingTicks);
  state.counters["shots"] = static_cast<double>(shots) / static_cast<double>(state.iterations());
}
// The count is fixed because the timer is paused for nearly the whole body; the library would
// otherwise keep raising the iterations to reach its minimum time.
BENCHMARK(BM_SoldiersAtWork)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
