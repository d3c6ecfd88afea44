// Saving and loading a game of 2,000 objects (every object class in turn, on the map), binary and XML:
// the time of one whole save and of one whole load, the load including every object's set-up from its
// descriptor and its hand-over to the map.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchRails.h"
#include "GameComponents/GameMap/GameMap.h"
#include "support/SavedGame.h"
#include "support/Simulation.h"

namespace {

using objects::testing::Simulation;

constexpr int SavedObjectCount = 2000;

std::unique_ptr<Simulation> BuildGame() {
  auto sim = std::make_unique<Simulation>();
  bench::LayRails(-4.0f);
  std::vector<std::wstring> classes;
  for (const std::wstring& name : sim->WriteFixtures()) {
    if (name != L"Walker") classes.push_back(name);
  }
  for (int i = 0; i < SavedObjectCount; ++i) {
    sim->Place(classes[i % classes.size()] + L".dsc", math::vec3(float(i % 50), 0.0f, float(i / 50)));
  }
  sim->Start();
  sim->Run(1);
  return sim;
}

void BM_SaveGame(benchmark::State& state) {
  const bool xml = state.range(0) != 0;
  const auto sim = BuildGame();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = objects::testing::SaveGame(xml).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_LoadGame(benchmark::State& state) {
  const bool xml = state.range(0) != 0;
  const auto sim = BuildGame();
  const std::string saved = objects::testing::SaveGame(xml);
  for (auto _ : state) {
    if (objects::testing::LoadGame(saved, xml) != 0) state.SkipWithError("objects failed their set-up");
  }
  state.counters["objects"] = static_cast<double>(map::GameMap::Instance().GetObjects().Size());
}

}  // namespace

BENCHMARK(BM_SaveGame)->ArgName("xml")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGame)->ArgName("xml")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
