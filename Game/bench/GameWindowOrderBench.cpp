// The cost of an order on its road, per unit: executing a received unit record (lookup, checks,
// command, event) and issuing a group move or a context move from the game screen (record, command,
// event), so that a fast-forwarded replay spends its time in the simulation. A tick posts the queued
// events between rounds (not timed).
//
//   build/Game/bench/game_bench --benchmark_filter=GameWindow
#include <benchmark/benchmark.h>

#include <memory>

#include "Game/Application/GameApplication.h"
#include "Game/Hud/GameWindow.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "GeneratedMission.h"
#include "Gui/WindowManager.h"
#include "Network/NetPacket.h"

namespace {

using gametest::GeneratedMission;

constexpr int Units = 500;

void GameWindowExecuteUnitRecord(benchmark::State& state) {
  GeneratedMission mission(Units);
  mission.Start();
  gui::WindowManager::Instance().Reset();
  auto window = std::make_unique<GameWindow>(GameApplication::Instance());
  network::NetGame::Instance().SetNetworked(true);
  std::vector<NetCommand> records;
  for (const objects::GameObjectPtr& unit : mission.own) {
    NetCommand record;
    record.id = NetCommand::MoveTo;
    record.objectId = unit->GetId();
    record.parameter = 0;
    record.x = 12.0f;
    record.z = -3.0f;
    record.player = 1;
    records.push_back(record);
  }
  for (auto _ : state) {
    for (const NetCommand& record : records) window->ExecuteNetCommand(record);
    state.PauseTiming();
    Game::Instance().GetTickDriver().Update(Game::Instance().GetTickDriver().GetLastTick() + 1);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Units);
  window.reset();
}
BENCHMARK(GameWindowExecuteUnitRecord)->Unit(benchmark::kMicrosecond)->Iterations(50);

// Rounds of one order to the whole selection of own units; a tick between rounds (not timed).
template <class Issue>
void IssueToSelection(benchmark::State& state, Issue issue) {
  GeneratedMission mission(Units);
  mission.Start();
  gui::WindowManager::Instance().Reset();
  auto window = std::make_unique<GameWindow>(GameApplication::Instance());
  map::GameMap::Instance().SetSelection(mission.own);
  window->SetCursorPoint(math::vec3(10.0f, 0.0f, 10.0f), true);
  for (auto _ : state) {
    issue(*window);
    state.PauseTiming();
    Game::Instance().GetTickDriver().Update(Game::Instance().GetTickDriver().GetLastTick() + 1);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Units);
  window.reset();
}

void GameWindowIssueGroupMove(benchmark::State& state) {
  IssueToSelection(state, [](GameWindow& window) { window.IssueGroupMove(false, math::vec3(10.0f, 0.0f, 10.0f)); });
}
BENCHMARK(GameWindowIssueGroupMove)->Unit(benchmark::kMicrosecond)->Iterations(50);

// A map click with the move the cursor offers: each unit to its own point.
void GameWindowIssueContextMove(benchmark::State& state) {
  const objects::GameObjectContextCommandDescPtr move(new objects::MoveToContextDesc(1, math::vec3(10.0f, 0.0f, 10.0f)));
  IssueToSelection(state, [&move](GameWindow& window) {
    window.SetContextCommand(move);
    window.OnMapClick(math::vec3(10.0f, 0.0f, 10.0f));
  });
}
BENCHMARK(GameWindowIssueContextMove)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
