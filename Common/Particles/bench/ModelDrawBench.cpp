// Drawing models through their skin effects on the main renderer over the recording device: 1,000
// objects of a three-subset model (a two-bone skinned subset, a rigid single-bone one, a billboard)
// through Render and the deferred queue (target: at most 3 microseconds of CPU per model instance),
// and the rigid subsets handed to the instancing batches through AddToInstancing (target: at most 1
// microsecond per object). The device's call log is emptied between iterations, outside the timing.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Engine/managers/InstancingManager.h"
#include "Models/ModelInstance.h"
#include "Particles/SkinEffects.h"
#include "RecordingRendererScene.h"

namespace {

constexpr int kObjects = 1000;

models::BonePtr BenchBone(int id, const math::mat4x4& rest, bool animated) {
  models::BonePtr bone(new models::Bone);
  bone->Id = id;
  bone->DefTransform = rest;
  bone->Animated = animated;
  return bone;
}

// Three bones (the second animated), three frames, one mesh of 36 vertices, three subsets.
models::ModelPtr BenchModel() {
  models::ModelPtr model(new models::Model(L"bench"));
  model->RootBone = BenchBone(0, math::mat4x4(), false);
  model->RootBone->Childs.push_back(BenchBone(1, math::mat4x4::Translation(math::vec3(1, 0, 0)), true));
  model->RootBone->Childs.push_back(BenchBone(2, math::mat4x4::Translation(math::vec3(0, 1, 0)), false));
  model->BoneCount = 3;
  for (int i = 0; i < 3; ++i) {
    models::Frame frame;
    frame.BoneId = i;
    frame.Box = math::box(math::vec3(), math::vec3(0.5f, 0.5f, 0.5f));
    model->Frames.push_back(frame);
  }
  render::Mesh mesh(0x002, geometry::TriangleList, 36, 36);
  for (int i = 0; i < 36; ++i) mesh.indices.indices[i] = static_cast<std::uint16_t>(i);
  mesh.UpdateDrawRange();
  model->Meshes.push_back(mesh);
  model->Meshes[0].RecreateRenderMesh();
  for (int s = 0; s < 3; ++s) {
    models::Subset subset;
    subset.GeometryMeshSubset = {geometry::TriangleList, 12 * s, 4, 0, 36};
    subset.StartFrame = s == 0 ? 0 : s;
    subset.FrameCount = s == 0 ? 2 : 1;
    subset.BonePalette = s == 0 ? std::vector<std::int32_t>{0, 1} : std::vector<std::int32_t>{s};
    subset.EffectClass = s == 2 ? 1 : 0;
    model->Subsets.push_back(subset);
  }
  return model;
}

struct BenchScene : particles_bench::RecordingRendererScene {
  models::ModelPtr model;
  std::vector<std::unique_ptr<objects::ModelInstance>> objects;
  std::vector<math::mat4x4> worlds;

  BenchScene() {
    models::InstallSkinEffects();
    model = BenchModel();
    for (int i = 0; i < kObjects; ++i) {
      objects.push_back(std::make_unique<objects::ModelInstance>());
      objects.back()->SetModel(model, -1);
      worlds.push_back(math::mat4x4::Translation(math::vec3(static_cast<float>(i % 40), 0, static_cast<float>(i / 40))));
    }
    script->ClearLog();
  }
  ~BenchScene() {
    objects.clear();
    model.reset();
    models::UninstallSkinEffects();
  }
};

void BM_ModelsThroughRenderAndTheQueue(benchmark::State& state) {
  BenchScene scene;
  for (auto _ : state) {
    scene.renderer->BeginScene();
    for (int i = 0; i < kObjects; ++i) scene.objects[i]->Render(scene.worlds[i]);
    scene.renderer->EndScene();
    state.PauseTiming();
    scene.script->ClearLog();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ModelsThroughRenderAndTheQueue)->Unit(benchmark::kMicrosecond);

void BM_AddToInstancing(benchmark::State& state) {
  BenchScene scene;
  managers::InstancingManager manager;
  for (auto _ : state) {
    state.PauseTiming();
    manager.Clear();
    scene.script->ClearLog();
    state.ResumeTiming();
    for (int i = 0; i < kObjects; ++i) scene.objects[i]->AddToInstancing(manager, scene.worlds[i]);
  }
  manager.Clear();
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_AddToInstancing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
