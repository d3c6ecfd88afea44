// Sight under load: 500 observers of 8 players moving every tick on a map of 4096 units (the moves and
// the tick's Update, per tick), a refill of the fog texture (256 x 256 texels), and a spotting pass of
// 8 players with 250 units each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Engine/render/RenderWindow.h"
#include "Engine/render/Renderer.h"
#include "Foundation/math/Random.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "GameComponents/VisibilityMap/VisibilityMap.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

constexpr float MapSize = 4096.0f;
constexpr int PlayerCount = 8;
constexpr int ObserverCount = 500;
constexpr float SightRange = 160.0f;  // 10 cells

float RandomIn(math::RandomGenerator& random, float low, float high) {
  return low + (high - low) * static_cast<float>(random.Next()) / 32767.0f;
}

std::vector<objects::PlayerPtr> MakePlayers() {
  std::vector<objects::PlayerPtr> players;
  for (int i = 0; i < PlayerCount; ++i) {
    objects::PlayerPtr player = new objects::Player(L"P" + std::to_wstring(i));
    player->Id = i + 1;
    player->AllianceId = i % 2;
    players.push_back(player);
  }
  return players;
}

// Observers walk straight at the speed (units per tick), turning back at the map's edge; every tick
// moves all of them, then the grid takes its step. Circles have grown before the timing starts.
void BM_ObserversMoveAndUpdate(benchmark::State& state) {
  const float speed = static_cast<float>(state.range(0));
  managers::ObjectManager::Instance().Reset();
  map::VisibilityMap grid;
  grid.Init(MapSize);
  const std::vector<objects::PlayerPtr> players = MakePlayers();
  math::RandomGenerator random(11);
  std::vector<math::vec3> positions;
  std::vector<math::vec3> steps;
  for (int i = 0; i < ObserverCount; ++i) {
    positions.emplace_back(RandomIn(random, -2000, 2000), 0.0f, RandomIn(random, -2000, 2000));
    const float angle = RandomIn(random, 0.0f, 6.2831853f);
    steps.emplace_back(std::cos(angle) * speed, 0.0f, std::sin(angle) * speed);
    grid.SetObserver(i + 1, players[static_cast<std::size_t>(i % PlayerCount)], SightRange, positions.back());
  }
  grid.Update(20);
  for (auto _ : state) {
    for (int i = 0; i < ObserverCount; ++i) {
      math::vec3& position = positions[static_cast<std::size_t>(i)];
      math::vec3& step = steps[static_cast<std::size_t>(i)];
      if (std::abs(position.x + step.x) > 2040.0f || std::abs(position.z + step.z) > 2040.0f) step = -step;
      position = position + step;
      grid.UpdateObserverPosition(i + 1, position);
    }
    grid.Update(1);
  }
  state.SetLabel("per tick");
  grid.Clear();
}
BENCHMARK(BM_ObserversMoveAndUpdate)->Arg(2)->Arg(16)->Unit(benchmark::kMicrosecond);

// A refill of the whole fog texture after the viewing player's counters changed.
void BM_FogTextureRefill(benchmark::State& state) {
  managers::ObjectManager::Instance().Reset();
  render::CreateRenderer(render::Renderer::NullKind);
  render::RenderWindow window;
  render::GetRenderer()->InitRenderer(window, render::ViewParams(64, 64, 1, 1, 1, 1, 42, 0));
  {
    map::VisibilityMap grid;
    grid.Init(MapSize);
    grid.CreateFogTexture();
    const std::vector<objects::PlayerPtr> players = MakePlayers();
    grid.SetViewingPlayer(players[0]);
    math::RandomGenerator random(5);
    for (int i = 0; i < ObserverCount / PlayerCount; ++i) {
      grid.SetObserver(i + 1, players[0], SightRange,
                       math::vec3(RandomIn(random, -2000, 2000), 0.0f, RandomIn(random, -2000, 2000)));
    }
    grid.Update(20);
    float x = 0.0f;
    for (auto _ : state) {
      state.PauseTiming();
      x = x > 100.0f ? 0.0f : x + 16.0f;
      grid.UpdateObserverPosition(1, math::vec3(x, 0.0f, 0.0f));
      state.ResumeTiming();
      grid.UpdateFogTexture();
    }
    grid.ReleaseFogTexture();
    grid.Clear();
  }
  render::DestroyRenderer();
}
BENCHMARK(BM_FogTextureRefill)->Unit(benchmark::kMicrosecond);

// Eight players of two alliances, 250 units each spread over the map, circles grown; each iteration
// is one spotting pass of every player.
void BM_SpottingPass(benchmark::State& state) {
  objects::testing::Simulation sim;
  sim.WriteFixtures();
  map::testing::SetSmallMapParameters(MapSize);
  map::MapInfoData::Instance().PatchSize = 512.0f;
  map::MapInfoData::Instance().UpdateDerived();
  {
    map::MapBuilder builder(map::GameMap::Instance());
    builder.Finish();
  }
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const std::vector<objects::PlayerPtr> players = MakePlayers();
  for (const objects::PlayerPtr& player : players) manager.AddPlayer(player);
  manager.SetCurrentPlayer(players[0]);
  math::RandomGenerator random(3);
  for (const objects::PlayerPtr& player : players) {
    for (int i = 0; i < 250; ++i) {
      const objects::GameObjectPtr unit =
          sim.Place(L"Tank.dsc", math::vec3(RandomIn(random, -2000, 2000), 5.0f, RandomIn(random, -2000, 2000)));
      unit->SetPlayer(player);
    }
  }
  map::GameMap::Instance().GetVisibilityMap().Update(20);
  std::int32_t tick = 0;
  for (auto _ : state) {
    ++tick;
    for (const objects::PlayerPtr& player : players) {
      player->SpotCountdown = 1;
      player->Live(tick);
    }
  }
  state.SetLabel("8 players");
}
BENCHMARK(BM_SpottingPass)->Unit(benchmark::kMicrosecond);

}  // namespace
