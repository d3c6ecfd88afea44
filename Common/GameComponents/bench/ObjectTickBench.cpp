// The cost of the tick driver per object and tick (bare and with a scripted "Main"), of posting queued
// orders, and of one call of an object's script method. 2,000 objects run
// for 1,000 ticks per repetition; the counters report the time per object and tick (or per event).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchRails.h"
#include "Descs/objects/GameObjectDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/bench/SmokeRun.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/Simulation.h"
#include "support/TestLeaves.h"

namespace {

using objects::testing::Simulation;

constexpr int ObjectCount = 2000;
const int TickCount = bench::Rounds(1000, 10);

// Every class whose objects tick (trees never do).
std::vector<std::wstring> TickedClasses(Simulation& sim) {
  std::vector<std::wstring> ticked;
  for (const std::wstring& name : sim.WriteFixtures()) {
    if (name != L"Tree" && name != L"Walker") ticked.push_back(name);
  }
  return ticked;
}

void ReportPerObjectTick(benchmark::State& state, int objects = ObjectCount) {
  state.counters["per_object_tick"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * objects * TickCount,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times TickCount ticks of the simulation that place() fills with ObjectCount objects; setting up
// and tearing down are not timed.
template <class Place>
void TimeTicks(benchmark::State& state, Place place, int objects = ObjectCount) {
  for (auto _ : state) {
    state.PauseTiming();
    auto sim = std::make_unique<Simulation>();
    bench::LayRails(-4.0f);
    place(*sim);
    sim->Start();
    TickDriver& driver = sim->Driver();
    state.ResumeTiming();
    for (int tick = 1; tick <= TickCount; ++tick) driver.Update(tick);
    state.PauseTiming();
    sim.reset();
    state.ResumeTiming();
  }
  ReportPerObjectTick(state, objects);
}

math::vec3 Spot(int i) { return math::vec3(float(i % 50), 0.0f, float(i / 50)); }

// Standing objects of every ticked class: each tick only the tick stamps move.
void BM_TickIdle(benchmark::State& state) {
  TimeTicks(state, [](Simulation& sim) {
    const std::vector<std::wstring> classes = TickedClasses(sim);
    for (int i = 0; i < ObjectCount; ++i) sim.Place(classes[i % classes.size()] + L".dsc", Spot(i));
  });
}
BENCHMARK(BM_TickIdle)->Unit(benchmark::kMillisecond)->Iterations(3);

// Idle units of every unit kind: the unit's whole tick with nothing to do (tractor check, targets,
// movement, guns, the crew's tick and placement); with argument 1 each carries a crew of one seated
// soldier, who lives with it.
void BM_TickIdleUnits(benchmark::State& state) {
  const bool crewed = state.range(0) != 0;
  TimeTicks(state, [crewed](Simulation& sim) {
    sim.WriteFixtures();
    const wchar_t* kinds[] = {L"Tank", L"Cannon", L"Vehicle", L"Ship", L"Submarine", L"Train", L"Airfield"};
    std::vector<std::wstring> names;
    for (const wchar_t* kind : kinds) {
      auto desc = boost::intrusive_ptr<objects::UnitDesc>(
          dynamic_cast<objects::UnitDesc*>(Simulation::NewDesc(kind).get()));
      desc->Crew = crewed ? 1 : 0;
      desc->CrewLocators.assign(crewed ? 1 : 0, 0);
      desc->TerrainDescriptors[2].MaxSpeed = 1.0f;
      names.push_back(std::wstring(kind) + L"Crewed.dsc");
      sim.WriteDesc(names.back(), *desc);
    }
    for (int i = 0; i < ObjectCount; ++i) {
      auto& unit = dynamic_cast<objects::Unit&>(*sim.Place(names[i % names.size()], Spot(i)));
      if (crewed) unit.AddCrewMember(objects::CreateObject(L"Soldier.dsc", objects::Transformation()), 0);
    }
  });
}
BENCHMARK(BM_TickIdleUnits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Units whose state changes every tick (a random step), each running one state order all along.
void BM_TickChanging(benchmark::State& state) {
  TimeTicks(state, [](Simulation& sim) {
    sim.WriteDesc(L"walker.dsc", objects::testing::WalkerDesc());
    for (int i = 0; i < ObjectCount; ++i) {
      sim.Queue(sim.Place(L"walker.dsc", Spot(i)), new objects::ChangeBattleStateCommand(TickCount * 2, false),
                objects::GameObjectCommand::Replace);
    }
  });
}
BENCHMARK(BM_TickChanging)->Unit(benchmark::kMillisecond)->Iterations(3);

// Queued orders posted at the start of a tick: building, queueing and posting one event. The objects
// are off the map, so the tick does nothing else.
void BM_PostEvent(benchmark::State& state) {
  Simulation sim;
  sim.WriteFixtures();
  std::vector<objects::GameObjectPtr> units;
  for (int i = 0; i < ObjectCount; ++i) {
    units.push_back(objects::CreateObject(L"Tank.dsc", objects::Transformation()));
  }
  TickDriver& driver = sim.Driver();
  int tick = 0;
  for (auto _ : state) {
    for (const objects::GameObjectPtr& unit : units) {
      driver.QueueEvent(new objects::GameObjectEvent(unit, new objects::StopAllCommand(true),
                                                     objects::GameObjectCommand::Replace));
    }
    driver.Update(++tick);
    state.PauseTiming();
    for (const objects::GameObjectPtr& unit : units) unit->StateCommands.clear();
    state.ResumeTiming();
  }
  state.counters["per_event"] = benchmark::Counter(static_cast<double>(state.iterations()) * ObjectCount,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PostEvent);

// One holder more and one less on an object, as the tick takes for every object it visits and the
// sound thread for every object it plays at: the price of the atomic reference count.
void BM_HoldObject(benchmark::State& state) {
  Simulation sim;
  sim.WriteFixtures();
  const objects::GameObjectPtr tank = objects::CreateObject(L"Tank.dsc", objects::Transformation());
  for (auto _ : state) {
    objects::GameObjectPtr held = tank;
    benchmark::DoNotOptimize(held);
  }
}
BENCHMARK(BM_HoldObject);

// Tanks whose script's "Main" makes five calls of the object table every tick: 2,000 of them (the
// argument), and 100, whose script states all stay in the processor's caches. Against BM_TickIdle
// (whose mix of classes ticks about as cheaply) the difference is the script's share.
void BM_TickScripted(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  TimeTicks(
      state,
      [objects](Simulation& sim) {
        sim.WriteScript(L"five.lua",
                        "function Main()"
                        "  local health = object.GetHealth()"
                        "  if object.IsFlag(object.FlagVisible) then object.SetHealth(health) end"
                        "  local x = object.GetPositionX()"
                        "  local n = object.RandomInt(6)"
                        " end");
        descs::BasicDescPtr desc = Simulation::NewDesc(L"Tank");
        dynamic_cast<objects::GameObjectDesc&>(*desc).LuaScriptName = L"five.lua";
        sim.WriteDesc(L"scripted.dsc", *desc);
        for (int i = 0; i < objects; ++i) sim.Place(L"scripted.dsc", Spot(i));
      },
      objects);
}
BENCHMARK(BM_TickScripted)->Arg(ObjectCount)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// One call of a bound method from a script (object.GetHealth()), loop included.
void BM_BoundMethodCall(benchmark::State& state) {
  constexpr int CallsPerRun = 100000;
  Simulation sim;
  sim.WriteFixtures();
  const objects::GameObjectPtr tank = sim.Place(L"Tank.dsc", math::vec3(), 0.0f, L"local n = 0");
  const std::int32_t stateBytes = tank->GetScriptState().BytesInUse();
  for (auto _ : state) {
    tank->DoScript(L"local h for i = 1, 100000 do h = object.GetHealth() end", L"=bench");
  }
  state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * CallsPerRun,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // What one object's script state holds once set up and started (garbage of the set-up included).
  state.counters["state_bytes"] = stateBytes;
}
BENCHMARK(BM_BoundMethodCall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
