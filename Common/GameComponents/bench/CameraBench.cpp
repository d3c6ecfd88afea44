// The map camera's frame: held scrolling at full speed, which moves the eye and rebuilds the view, its
// frustum and the culling frustum every frame (time per Update), and a flight between two views
// (time per Update with the orientation interpolated).
#include <benchmark/benchmark.h>

#include "GameComponents/GameMap/MapCamera.h"

namespace {

void BM_CameraHeldScroll(benchmark::State& state) {
  map::MapCamera camera;
  camera.JumpTo(math::vec3(0.0f, 100.0f, 0.0f), math::vec3(0.0f, -1.0f, 1.0f), math::vec3(0.0f, 1.0f, 1.0f));
  const boost::intrusive_ptr<map::CameraMoveCommand> move(
      new map::CameraMoveCommand(map::MapCamera::MoveRight | map::MapCamera::MoveForward));
  camera.OnMoveCommand(move->Mask, *move);
  for (auto _ : state) {
    benchmark::DoNotOptimize(camera.Update(0.016f));
    camera.changed = false;  // as the map's view update clears it
  }
  benchmark::DoNotOptimize(camera.eye);
}
BENCHMARK(BM_CameraHeldScroll);

void BM_CameraFlight(benchmark::State& state) {
  map::MapCamera camera;
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % 100 == 0) {
      camera.FlyTo(math::vec3(frame % 500, 80.0f, 40.0f), math::vec3(1.0f, -1.0f, 0.5f), math::vec3(1.0f, 1.0f, 0.0f),
                   1.6f);
    }
    benchmark::DoNotOptimize(camera.Update(0.016f));
  }
  benchmark::DoNotOptimize(camera.eye);
}
BENCHMARK(BM_CameraFlight);

}  // namespace
