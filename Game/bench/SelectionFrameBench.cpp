// The rubber band runs at every mouse move of a drag, over every unit of the map: the view-volume
// query per object against a plain six-plane test of the same objects' world boxes, and a whole
// frame update (four corner rays, the volume, the query, the selection) on 2,000 units.
//
//   build/Game/bench/game_bench --benchmark_filter=SelectionFrame
#include <benchmark/benchmark.h>

#include <memory>

#include "Engine/render/RenderWindow.h"
#include "Engine/render/Renderer.h"
#include "Game/Application/GameApplication.h"
#include "Game/Hud/GameWindow.h"
#include "GeneratedMission.h"
#include "Gui/WindowManager.h"

namespace {

using gametest::GeneratedMission;

constexpr int FrameUnitsPerSide = 1000;

// A box volume around the whole map: every object is tested, none is culled by the walk.
math::frustrum WholeMapVolume() {
  math::frustrum volume;
  const float r = 1000.0f;
  volume.planes[math::frustrum::Near] = math::plane(math::vec3(-r, 0, 0), math::vec3(1, 0, 0));
  volume.planes[math::frustrum::Far] = math::plane(math::vec3(r, 0, 0), math::vec3(-1, 0, 0));
  volume.planes[math::frustrum::Left] = math::plane(math::vec3(0, 0, -r), math::vec3(0, 0, 1));
  volume.planes[math::frustrum::Right] = math::plane(math::vec3(0, 0, r), math::vec3(0, 0, -1));
  volume.planes[math::frustrum::Top] = math::plane(math::vec3(0, r, 0), math::vec3(0, -1, 0));
  volume.planes[math::frustrum::Bottom] = math::plane(math::vec3(0, -r, 0), math::vec3(0, 1, 0));
  return volume;
}

void SelectionFrameQueryPerObject(benchmark::State& state) {
  GeneratedMission mission(FrameUnitsPerSide);
  mission.Start();
  const math::frustrum volume = WholeMapVolume();
  std::vector<objects::GameObjectPtr> found;
  found.reserve(2 * FrameUnitsPerSide);
  for (auto _ : state) {
    found.clear();
    map::GameMap::Instance().CollectObjectsInFrustum(volume, 0, 4, found);
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(found.size()));
}
BENCHMARK(SelectionFrameQueryPerObject)->Unit(benchmark::kMicrosecond);

void SelectionFramePlaneTestPerObject(benchmark::State& state) {
  GeneratedMission mission(FrameUnitsPerSide);
  mission.Start();
  const math::frustrum volume = WholeMapVolume();
  std::vector<objects::GameObjectPtr> objects;
  for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetObjects()) objects.push_back(object);
  std::vector<objects::GameObjectPtr> found;
  found.reserve(objects.size());
  for (auto _ : state) {
    found.clear();
    for (const objects::GameObjectPtr& object : objects) {
      if (volume.Intersects(object->GetWorldBoundingBox())) found.push_back(object);
    }
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(objects.size()));
}
BENCHMARK(SelectionFramePlaneTestPerObject)->Unit(benchmark::kMicrosecond);

void SelectionFrameWholeUpdate(benchmark::State& state) {
  GeneratedMission mission(FrameUnitsPerSide);
  mission.Start();
  render::Renderer* renderer = render::CreateRenderer(render::Renderer::NullKind);
  render::RenderWindow renderWindow;
  renderer->InitRenderer(renderWindow, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
  gui::WindowManager::Instance().Reset();
  Game& game = Game::Instance();
  game.RegisterMapView();
  game.ResetCamera(true);
  game.GetCamera().SetViewport(renderer->GetViewport());
  game.LookAt(mission.own[FrameUnitsPerSide / 2]->CurrentState().GetPosition());
  auto window = std::make_unique<GameWindow>(GameApplication::Instance());
  window->SetMousePosition(gui::Point{100, 100});
  window->BeginFrameSelection(false);
  int step = 0;
  std::size_t selected = 0;
  for (auto _ : state) {
    // The mouse moves a pixel either way, as in a drag.
    window->SetMousePosition(gui::Point{900 + (step & 1), 700});
    window->UpdateFrameSelection();
    ++step;
    selected = map::GameMap::Instance().GetSelection().size();
  }
  state.counters["selected"] = static_cast<double>(selected);
  window->EndMouseDrag();
  window.reset();
  render::DestroyRenderer();
}
BENCHMARK(SelectionFrameWholeUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
