// Fast-forward playback of a recorded command stream: a generated mission of 2,000 walking, shooting
// units of two sides under a stream of orders is recorded for a number of ticks, saved, and played
// back with the game clock stepped without waiting and nothing drawn, every tick's check verified.
// Reported: ticks per second of the playback (setting up, recording and loading are not timed).
//
//   build/Game/bench/game_bench --benchmark_filter=CommandReplay
#include <benchmark/benchmark.h>

#include <memory>

#include "Foundation/bench/SmokeRun.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Session/GameFolders.h"
#include "Game/Session/GameNetHooks.h"
#include "Game/Session/LocalOrders.h"
#include "GeneratedMission.h"

namespace {

using gametest::GeneratedMission;
using network::NetGame;

constexpr int UnitsPerSide = 1000;
const int Ticks = bench::Rounds(300, 20);

// Every tick some units of each side are sent against the other side's; the rest move.
void GiveBattleOrders(GeneratedMission& mission, int tick) {
  for (int k = 0; k < 20; ++k) {
    const std::size_t i = static_cast<std::size_t>(tick * 20 + k) % mission.own.size();
    NetCommand order;
    order.objectId = mission.own[i]->GetId();
    if (k % 2 == 0) {
      // Fire at an enemy unit where it stands.
      const math::vec3 target = mission.enemy[(i * 7) % mission.enemy.size()]->GetCurrentPosition();
      order.id = NetCommand::AttackPlace;
      order.x = target.x;
      order.y = target.y;
      order.z = target.z;
    } else {
      order.id = NetCommand::MoveTo;
      order.parameter = 0;
      order.x = float(int(i % 80) - 40);
      order.z = float(int(tick % 40) - 20);
    }
    IssueOrder(order);
  }
}

std::unique_ptr<GeneratedMission> NewMission(int mode, const testing_support::TempFolder& replays) {
  auto mission = std::make_unique<GeneratedMission>(UnitsPerSide);
  MountFolder(L"Replays/", replays.Root());
  NetGame::Instance().SetHooks(std::make_unique<GameNetHooks>());
  NetGame::Instance().SetMode(mode);
  return mission;
}

void BM_CommandReplayFastForward(benchmark::State& state) {
  testing_support::TempFolder replays;
  {
    auto mission = NewMission(NetGame::ModeRecord, replays);
    mission->Start();
    for (int tick = 0; tick < Ticks; ++tick) {
      GiveBattleOrders(*mission, tick);
      mission->Frame(tick == 0 ? 0.0 : 0.1);
    }
    NetGame::Instance().SaveReplay(L"battle.replay");
    // Shells in flight and the fallen show that the sides fight.
    std::size_t alive = 0;
    for (const auto* side : {&mission->own, &mission->enemy}) {
      for (const auto& unit : *side) alive += unit->IsDyingOrDead() ? 0 : 1;
    }
    state.counters["objects_at_end"] = static_cast<double>(map::GameMap::Instance().GetObjects().Size());
    state.counters["units_alive_at_end"] = static_cast<double>(alive);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto mission = NewMission(NetGame::ModePlayback, replays);
    NetGame::Instance().LoadReplay(L"battle.replay");
    Game::Instance().SetFixedStep(true);
    mission->Start();
    state.ResumeTiming();
    for (int tick = 0; tick < Ticks; ++tick) {
      Game::Instance().StepTimers(tick == 0 ? 0.0f : 0.1f);
      Game::Instance().Update();
    }
    state.PauseTiming();
    if (Game::Instance().GetEpoch() != Ticks - 1) state.SkipWithError("the playback did not run every tick");
    mission.reset();
    state.ResumeTiming();
  }
  state.counters["ticks_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * Ticks, benchmark::Counter::kIsRate);
  state.counters["units"] = 2 * UnitsPerSide;
}

BENCHMARK(BM_CommandReplayFastForward)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
