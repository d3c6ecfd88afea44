// The sample mission of the sample data tree (build/SampleData, written by the target sample_data):
//
// - SampleMissionLoad: the mission loaded as the program loads it (record, map, objects, scripts, the
//   path grid) and started, up to its first tick. Target: under 1 s on one core.
// - SampleMission2000Units: the same map with 2,000 units of the sample's kinds (riflemen, field guns,
//   light tanks, trucks), 1,000 a side on the two sides of the valley, under orders: each tick some
//   of each side are sent across the valley or against an enemy unit. 1,000 ticks; reported: the
//   average and the worst tick in milliseconds (target: at most 5 ms a tick on one core) and how
//   many units are left at the end. Beside it, what the state digest of a network game's tick packet
//   costs at every tick (GameNetHooks::StateDigest, timed apart from the tick): on average, and as a
//   share of the average tick (target: under 2 %).
//
// - SampleMissionFlood/KIND: the host's cost a tick when the joiner's every packet floods it with
//   orders (Game/tests/FloodOrders.sh plays the same floods against the program): the sample mission
//   for 1,000 ticks, each tick's packet of "Enemy" executed through the game's hooks before the tick,
//   beside the same ticks without orders; every unit's script has a "Debug" of some work. Reported:
//   the average and the worst tick of each (target for the flood's average: at most 10 ms, a tenth of
//   a tick of real time, on one core; Common/Network/README.md states the last figures), their ratio,
//   and the work the flood's orders did a tick, counted (orders run and refused, script calls, command
//   list entries visited). The floods, 4,096 orders a tick: moves for Enemy's six units, replacing (1) or
//   after (2) the unit's orders, for the ids 1 to 4,096 (3), 8,000 replacing moves, more than a tick
//   carries (4), debug orders for Enemy's six units (5) or for the host's (6), camera orders (7), the
//   default behaviours (8), and every kind of order a player gives, a kind a tick in turn (9).
//
// - SampleMissionUnits/N: the same run with N units (500, 2,000, 5,000 and 10,000), for how the tick
//   scales: the time per unit and tick (target: flat from 500 to 5,000 units, at most 1 microsecond),
//   the units a side and the ticks played, and the process's peak memory (meaningful when the size
//   runs alone, as its filter makes it). Every army stands in ranks of 40 units 6 apart, as the
//   2,000-unit run's; only ranks that would leave the map (at 10,000 units) stand closer.
//
//   build/Game/bench/game_bench --benchmark_filter=SampleMission
//   build/Game/bench/game_bench --benchmark_filter=SampleMissionUnits/5000
//   build/Game/bench/game_bench --benchmark_filter=SampleMissionFlood
//
//   The 2,000-unit run prints the world's state check every 100 ticks on the standard error, the
//   scaling runs print theirs with the unit count in front. BENCH_TICKS=N in the environment plays N
//   ticks instead of 1,000, for counting instructions under callgrind. Started with instrumentation
//   off, callgrind counts from the first tick to the last and not the loading and placing before
//   them; tools/unit-tick-instructions.sh counts the game's ticks so and prints the instructions a
//   unit and tick:
//
//   BENCH_TICKS=200 valgrind --tool=callgrind --instr-atstart=no --toggle-collect='Game::Update()'
//     build/Game/bench/game_bench --benchmark_filter=SampleMissionUnits/5000/
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "Descs/descs/DescCache.h"
#include "Foundation/bench/SmokeRun.h"
#include "Foundation/common/NetCommand.h"
#include "Game/Session/Game.h"
#include "Game/Session/GameFolders.h"
#include "Game/Session/GameNetHooks.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommand.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "GameComponents/ObjectManager/WorldStateCheck.h"
#include "Network/NetGame.h"
#include "GeneratedMission.h"
#include "Platform/Clock/Clock.h"
#include "Scripts/LuaState.h"
#include "support/Simulation.h"

namespace {

constexpr int SampleUnitsPerSide = 1000;
constexpr int FullTicks = 1000;
constexpr int OrdersPerSideAndTick = 20;
int AcceptedOrders = 0;

const wchar_t* const Kinds[] = {L"Units/rifleman.dsc", L"Units/rifleman.dsc", L"Units/rifleman.dsc",
                                L"Units/field_gun.dsc", L"Units/light_tank.dsc", L"Units/truck.dsc"};

void ClearSample() {
  Game::Instance().Reset();
  objects::testing::ResetSimulationSingletons();
  gametest::ResetSessions();
}

// Loads and starts the sample mission; false (with the benchmark's error set) when it does not load.
bool LoadSample(benchmark::State& state) {
  ClearSample();
  InitFileSystem(poly::BuiltInMounts(), std::filesystem::path(SAMPLE_DATA_DIR).wstring() + L'/');
  descs::DescCache::Instance().Initialize(true);
  Game& game = Game::Instance();
  if (!game.LoadSavedGame(L"Sample")) {
    state.SkipWithError("the sample mission does not load: build the target sample_data");
    return false;
  }
  map::GameMap::Instance().LoadGridMap();
  game.StartMission();
  game.SetFixedStep(true);
  game.Update();
  return true;
}

void BM_SampleMissionLoad(benchmark::State& state) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  for (auto _ : state) {
    if (!LoadSample(state)) break;
  }
  ClearSample();
}

struct Side {
  objects::PlayerPtr player;
  std::int32_t sessionPlayer;
  std::vector<objects::GameObjectPtr> units;
};

// The units in ranks of 40, 6 units apart, on the side's half of the valley, facing the other side;
// ranks that would reach beyond the map's edge, 372 units behind the front, stand closer.
Side PlaceSide(const wchar_t* name, std::int32_t sessionPlayer, float nearX, float towards, int count) {
  Side side;
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  side.player = manager.FindPlayerByName(name);
  side.sessionPlayer = sessionPlayer;
  map::GameMap& map = map::GameMap::Instance();
  const int ranks = (count + 39) / 40;
  const float rankSpacing = ranks > 1 ? std::min(6.0f, 372.0f / float(ranks - 1)) : 6.0f;
  for (int i = 0; i < count; ++i) {
    math::vec3 point(nearX - towards * float(i / 40) * rankSpacing, 0.0f, float(i % 40) * 6.0f - 120.0f);
    float height = 0.0f;
    map.GetGroundHeight(point, height);
    point.y = height;
    objects::Transformation placement;
    placement.SetTranslation(point);
    // As the mission script's CreateObject and AssignPlayer make them.
    const objects::GameObjectPtr unit = objects::CreateObject(Kinds[i % 6], placement);
    unit->Start();
    if (auto* made = dynamic_cast<objects::Unit*>(unit.get())) made->CreateCrew();
    map.AddObject(unit);
    unit->SetPlayer(side.player);
    side.units.push_back(unit);
  }
  return side;
}

void GiveOrders(Side& own, const Side& enemy, int tick, float goalX) {
  NetCommandExecutor& executor = Game::Instance().GetNetCommandExecutor();
  for (int k = 0; k < OrdersPerSideAndTick; ++k) {
    const std::size_t i = std::size_t(tick * OrdersPerSideAndTick + k) % own.units.size();
    const objects::GameObjectPtr& unit = own.units[i];
    if (unit->IsDyingOrDead()) continue;
    NetCommand order;
    order.player = own.sessionPlayer;
    order.objectId = unit->GetId();
    if (k % 4 == 0) {
      order.id = NetCommand::AttackObject;
      order.parameter = enemy.units[(i * 7) % enemy.units.size()]->GetId();
    } else {
      order.id = NetCommand::MoveTo;
      order.parameter = 0;
      order.x = goalX + float(int(i % 9) - 4) * 8.0f;
      order.z = float(int(i % 40) * 6 - 120);
    }
    if (executor.Execute(order, Game::Instance().GetEpoch() + 1)) ++AcceptedOrders;
  }
}

struct MissionRun {
  double total = 0.0;
  double digests = 0.0;
  // What keeping the digest of the scripts' values read inside the ticks (scripts::LuaState::
  // ValuesDigestReads): in all, at most in one tick and which.
  double valueReads = 0.0;
  double worstValueReads = 0.0;
  int worstValueReadsTick = 0;
  double worst = 0.0;
  double left = 0.0;
  double moved = 0.0;
  double searches = 0.0;
  int ticks = 0;
};

// The sample mission with perSide units a side under orders, the ticks timed one by one. The state
// check every 100 ticks goes to the standard error after the label.
void RunMission(benchmark::State& state, int perSide, const char* label, MissionRun& run) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  AcceptedOrders = 0;
  run.ticks = bench::Rounds(FullTicks, 20);
  if (const char* ticks = std::getenv("BENCH_TICKS")) run.ticks = std::max(1, std::atoi(ticks));
  for (auto _ : state) {
    state.PauseTiming();
    if (!LoadSample(state)) break;
    // Session player 0 is the mission's current player ("Player"), 2 the other side.
    Side west = PlaceSide(L"Player", 0, -140.0f, 1.0f, perSide);
    Side east = PlaceSide(L"Enemy", 2, 140.0f, -1.0f, perSide);
    Game& game = Game::Instance();
    GameNetHooks hooks;
    std::uint64_t digest = 0;
    const std::uint64_t searchesBefore = map::GameMap::Instance().GetGridMap().GetSearchCount();
    state.ResumeTiming();
    // Under callgrind started with instrumentation off, the ticks alone are counted.
    CALLGRIND_START_INSTRUMENTATION;
    for (int tick = 0; tick < run.ticks; ++tick) {
      const auto start = std::chrono::steady_clock::now();
      GiveOrders(west, east, tick, 120.0f);
      GiveOrders(east, west, tick, -120.0f);
      game.StepTimers(0.1f);
      const std::uint64_t readsBefore = scripts::LuaState::ValuesDigestReads();
      game.Update();
      const double reads = double(scripts::LuaState::ValuesDigestReads() - readsBefore);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      run.total += seconds;
      run.worst = std::max(run.worst, seconds);
      run.valueReads += reads;
      if (reads > run.worstValueReads) {
        run.worstValueReads = reads;
        run.worstValueReadsTick = tick;
      }
      const auto digestStart = std::chrono::steady_clock::now();
      digest ^= hooks.StateDigest();
      digest ^= game.ScriptValuesDigest();
      run.digests += std::chrono::duration<double>(std::chrono::steady_clock::now() - digestStart).count();
      // The state check every 100 ticks, outside the measured time: a change that should leave the
      // simulation alone must print the same values.
      if (tick % 100 == 99) {
        objects::StateWriter out;
        objects::WriteWorldStateCheck(out);
        std::fprintf(stderr, "%scheck %d %016llx\n", label, tick, static_cast<unsigned long long>(out.Digest()));
      }
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    state.PauseTiming();
    run.searches += double(map::GameMap::Instance().GetGridMap().GetSearchCount() - searchesBefore);
    benchmark::DoNotOptimize(digest);
    run.moved = 0.0;
    for (const objects::GameObjectPtr& unit : west.units) run.moved += unit->GetCurrentPosition().x > -100.0f ? 1.0 : 0.0;
    run.left = 0.0;
    for (const Side* side : {&west, &east}) {
      for (const objects::GameObjectPtr& unit : side->units) run.left += unit->IsDyingOrDead() ? 0.0 : 1.0;
    }
    west = Side();
    east = Side();
    ClearSample();
    state.ResumeTiming();
  }
}

// What the game's check of the scripts' values costs inside its ticks: the script engine keeps the digest
// as the values change (every store takes its old part out and puts its new one in, a coroutine's stack
// is read when it stops) and the check reads the sum. Counted as the values it read, a tick on average
// and at most (and at which tick); tools/unit-tick-instructions.sh gives the instructions.
void ReportValuesCheck(benchmark::State& state, const MissionRun& run) {
  const double ticks = double(state.iterations()) * run.ticks;
  state.counters["values_reads_avg"] = ticks > 0 ? run.valueReads / ticks : 0.0;
  state.counters["values_reads_worst"] = run.worstValueReads;
  state.counters["values_reads_worst_tick"] = run.worstValueReadsTick;
}

void BM_SampleMission2000Units(benchmark::State& state) {
  MissionRun run;
  RunMission(state, SampleUnitsPerSide, "", run);
  const double ticks = double(state.iterations()) * run.ticks;
  state.counters["tick_avg_ms"] = ticks > 0 ? run.total / ticks * 1000.0 : 0.0;
  state.counters["tick_worst_ms"] = run.worst * 1000.0;
  state.counters["digest_avg_ms"] = ticks > 0 ? run.digests / ticks * 1000.0 : 0.0;
  state.counters["digest_share_pct"] = run.total > 0.0 ? run.digests / run.total * 100.0 : 0.0;
  ReportValuesCheck(state, run);
  state.counters["units"] = 2 * SampleUnitsPerSide;
  state.counters["units_left"] = run.left;
  state.counters["orders_run"] = AcceptedOrders;
  state.counters["west_units_advanced"] = run.moved;
  state.counters["searches_per_tick"] = ticks > 0 ? run.searches / ticks : 0.0;
}

void BM_SampleMissionUnits(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  const std::string label = std::to_string(units) + " units ";
  MissionRun run;
  RunMission(state, units / 2, label.c_str(), run);
  const double ticks = double(state.iterations()) * run.ticks;
  state.counters["tick_avg_ms"] = ticks > 0 ? run.total / ticks * 1000.0 : 0.0;
  state.counters["tick_worst_ms"] = run.worst * 1000.0;
  state.counters["unit_tick_us"] = ticks > 0 ? run.total / ticks / units * 1e6 : 0.0;
  ReportValuesCheck(state, run);
  state.counters["units_per_side"] = units / 2;
  state.counters["ticks"] = run.ticks;
  state.counters["searches_per_tick"] = ticks > 0 ? run.searches / ticks : 0.0;
  state.counters["units_left"] = run.left;
  // The process's high-water mark so far: the run's own when it runs alone.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// ---- A joiner's flood of orders ----------------------------------------------------------------------

// What "Enemy" (session player 2, the joiner) orders in each tick's packet: nothing, or as many orders
// as a tick carries: moves for its six units, each replacing the unit's orders or after them, moves for
// the ids 1 to 4,096 (nearly all nobody's or someone else's), 8,000 replacing moves (more than a tick
// carries), debug orders for its own six units or for the host's, camera orders (a peer's, which an
// honest program never sends), the default behaviours for its six units (their setter calls the unit's
// script at once), or every kind of order a player gives, a kind a tick in turn: the floods of
// Game/tests/FloodOrders.sh and more.
enum Flood { Quiet, Replace, Append, Foreign, Over, Debug, DebugForeign, Camera, Defaults, EveryKind };
const char* const FloodNames[] = {"quiet", "replace", "append", "foreign", "over", "debug", "debug_foreign", "camera", "defaults", "kinds"};

std::vector<std::int32_t> UnitsOf(const wchar_t* side) {
  std::vector<std::int32_t> units;
  for (const wchar_t* kind : {L"rifleman 1", L"rifleman 2", L"rifleman 3", L"field gun", L"light tank", L"truck"}) {
    const objects::GameObjectPtr unit = map::GameMap::Instance().GetObjectByName(std::wstring(side) + L" " + kind);
    if (unit) units.push_back(unit->GetId());
  }
  return units;
}

std::vector<NetCommand> FloodPacket(Flood flood, int tick) {
  std::vector<NetCommand> records;
  if (flood == Quiet) return records;
  const std::vector<std::int32_t> units = UnitsOf(flood == DebugForeign ? L"Player" : L"Enemy");
  const int count = flood == Over ? 8000 : network::NetGame::MaxOrdersPerTick;
  for (int i = 0; i < count && !units.empty(); ++i) {
    const std::int32_t unit = units[static_cast<std::size_t>(i) % units.size()];
    NetCommand record;
    record.id = NetCommand::MoveTo;
    record.objectId = unit;
    record.parameter = flood == Append ? 1 : 0;
    record.x = 150.0f + static_cast<float>(i % 50);
    record.z = -120.0f;
    record.player = 2;
    switch (flood) {
      case Foreign: record.objectId = 1 + i; break;
      case Debug:
      case DebugForeign: record.id = NetCommand::ScriptDebug; break;
      case Camera:
        record.id = i % 2 == 0 ? NetCommand::CameraMove : NetCommand::CameraLookAt;
        record.objectId = 4 | 16;
        record.parameter = 1;
        break;
      case Defaults: record.id = NetCommand::DefaultBehaviours; break;
      case EveryKind:
        record.id = NetCommand::StopAll + tick % (NetCommand::ScriptDebug - NetCommand::StopAll + 1);
        record.parameter = units[static_cast<std::size_t>(i + 1) % units.size()];
        if (record.id == NetCommand::MoveTo) record.parameter = 0;
        break;
      default: break;
    }
    records.push_back(record);
  }
  return records;
}

// The sample mission for `ticks` ticks with the flood in every tick's packet, run as the host runs a
// network game's tick: the packet's orders through the game's hooks, then the tick and the check value
// of the next packet (the objects' and the scripts' digests). Every unit's script has a "Debug" that
// does what a debugging script does: it reads its unit and builds a line.
// Returns the seconds of the ticks, and of the worst one, and the work the ticks' orders did.
struct FloodRun {
  double seconds = 0.0;
  double worst = 0.0;
  NetCommandExecutor::Work work;
  std::uint64_t walked = 0;
};

FloodRun RunFlood(benchmark::State& state, Flood flood, int ticks) {
  FloodRun run;
  if (!LoadSample(state)) return run;
  Game& game = Game::Instance();
  for (const wchar_t* side : {L"Player", L"Enemy"}) {
    for (const std::int32_t id : UnitsOf(side)) {
      map::GameMap::Instance().GetObjectById(id)->DoScript(
          std::string("function Debug() local line = {} for i = 1, 40 do line[i] = tostring(object.GetHealth() + i) end "
                      "debugLine = table.concat(line, ' ') end"),
          L"bench");
    }
  }
  GameNetHooks hooks;
  const NetCommandExecutor::Work before = game.GetNetCommandExecutor().GetWork();
  const std::uint64_t walked = objects::CommandList::GetWalkCount();
  for (int tick = 0; tick < ticks; ++tick) {
    const std::vector<NetCommand> packet = FloodPacket(flood, tick);
    const auto start = std::chrono::steady_clock::now();
    for (const NetCommand& record : packet) hooks.ExecuteCommand(record);
    game.StepTimers(0.1f);
    game.Update();
    // The check value of the host's next packet, as every tick of a network game makes it.
    benchmark::DoNotOptimize(hooks.StateDigest() ^ hooks.ScriptDigest());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.seconds += seconds;
    run.worst = std::max(run.worst, seconds);
  }
  const NetCommandExecutor::Work after = game.GetNetCommandExecutor().GetWork();
  run.work.run = after.run - before.run;
  run.work.refused = after.refused - before.refused;
  run.work.scriptCalls = after.scriptCalls - before.scriptCalls;
  run.walked = objects::CommandList::GetWalkCount() - walked;
  ClearSample();
  return run;
}

// The host's cost a tick under each flood, beside the same ticks of a quiet game: on average and at
// worst, and the flood's average over the quiet one's; and the counted work a tick of the flood's
// orders (run, refused, script calls, command list entries visited). 1,000 ticks each.
void BM_SampleMissionFlood(benchmark::State& state) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  const auto flood = static_cast<Flood>(state.range(0));
  const int ticks = bench::Rounds(FullTicks, 20);
  state.SetLabel(FloodNames[flood]);
  for (auto _ : state) {
    const FloodRun quiet = RunFlood(state, Quiet, ticks);
    const FloodRun flooded = RunFlood(state, flood, ticks);
    state.counters["quiet_tick_ms"] = quiet.seconds / ticks * 1000.0;
    state.counters["quiet_worst_ms"] = quiet.worst * 1000.0;
    state.counters["flood_tick_ms"] = flooded.seconds / ticks * 1000.0;
    state.counters["flood_worst_ms"] = flooded.worst * 1000.0;
    state.counters["flood_over_quiet"] = quiet.seconds > 0.0 ? flooded.seconds / quiet.seconds : 0.0;
    state.counters["run_per_tick"] = static_cast<double>(flooded.work.run) / ticks;
    state.counters["refused_per_tick"] = static_cast<double>(flooded.work.refused) / ticks;
    state.counters["calls_per_tick"] = static_cast<double>(flooded.work.scriptCalls) / ticks;
    state.counters["walked_per_tick"] = static_cast<double>(flooded.walked) / ticks;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_SampleMissionLoad)->Iterations(bench::Rounds(5, 1))->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleMissionFlood)->DenseRange(Replace, EveryKind)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleMission2000Units)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleMissionUnits)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
