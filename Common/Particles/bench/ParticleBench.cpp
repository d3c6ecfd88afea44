// A frame of particles: 200 live systems of one looping emitter that keeps 500 particles alive (a
// sphere of random directions under a little gravity, the sizes of smoke), updated through the
// pool's UpdateAll and drawn through RenderAll and DrawBuffers on the main renderer over the recording
// device; the game clock moves on by a sixtieth of a second each frame. Reported per frame; the
// device's call log is emptied between frames, outside the timing.
#include <benchmark/benchmark.h>

#include <vector>

#include "Foundation/managers/TimeManager.h"
#include "Particles/ParticleSystemPool.h"
#include "RecordingRendererScene.h"

namespace {

constexpr int kSystems = 200;
constexpr float kFrameSeconds = 1.0f / 60.0f;

struct ParticleBenchScene : particles_bench::RecordingRendererScene {
  std::vector<partsys::ParticleSystemPtr> systems;

  ParticleBenchScene() {
    managers::TimeManager::Instance().Reset();
    managers::TimeManager::Instance().Clock().Start();
    partsys::ParticleSystemPool& pool = partsys::ParticleSystemPool::Instance();
    pool.Reset();
    partsys::ParticleSystem smoke;
    partsys::EmitterPtr emitter(new partsys::Emitter);
    emitter->Form = 4;
    emitter->Type = 1;
    emitter->ParticleLife = 2.0f;
    emitter->EmitSpeed = 250.0f;
    emitter->GravityInfluence = 0.1f;
    emitter->ParticleSizeSpread = 0.5f;
    emitter->RotateSpeed = 1.0f;
    emitter->SizeFunc = math::LinearFunc<float>(1.0f, 3.0f);
    emitter->ColorFunc = math::LinearFunc<math::color4>(math::color4(1, 1, 1, 1), math::color4(0.5f, 0.5f, 0.5f, 0));
    smoke.AddEmitter(emitter);
    for (int i = 0; i < kSystems; ++i) {
      systems.push_back(new partsys::ParticleSystem(smoke));
      systems.back()->SetTransform(math::mat4x4::Translation(math::vec3(static_cast<float>(i % 20) * 10.0f, 0.0f,
                                                                        static_cast<float>(i / 20) * 10.0f)));
    }
    // Into the steady state: each emitter holds a particle life's worth.
    for (int frame = 0; frame < 150; ++frame) Step();
    script->ClearLog();
  }
  ~ParticleBenchScene() {
    systems.clear();
    partsys::ParticleSystemPool::Instance().Clear();
    managers::TimeManager::Instance().Reset();
  }

  static void Step() {
    managers::TimeManager::Instance().Advance(kFrameSeconds);
    partsys::ParticleSystemPool::Instance().UpdateAll();
  }
  void Draw() {
    partsys::ParticleSystemPool& pool = partsys::ParticleSystemPool::Instance();
    renderer->BeginScene();
    pool.RenderAll();
    pool.DrawBuffers();
    renderer->EndScene();
  }
  std::size_t LiveParticles() const {
    std::size_t live = 0;
    for (const partsys::ParticleSystemPtr& system : systems) live += system->GetEmitters()[0]->Particles.size();
    return live;
  }
};

void BM_ParticleFrameUpdateAndDraw(benchmark::State& state) {
  ParticleBenchScene scene;
  for (auto _ : state) {
    ParticleBenchScene::Step();
    scene.Draw();
    state.PauseTiming();
    scene.script->ClearLog();
    state.ResumeTiming();
  }
  state.counters["particles"] = static_cast<double>(scene.LiveParticles());
  state.counters["buffers"] = static_cast<double>(partsys::ParticleSystemPool::Instance().GetBuffers().size());
}
BENCHMARK(BM_ParticleFrameUpdateAndDraw)->Unit(benchmark::kMicrosecond);

void BM_ParticleFrameUpdateOnly(benchmark::State& state) {
  ParticleBenchScene scene;
  for (auto _ : state) ParticleBenchScene::Step();
  state.counters["particles"] = static_cast<double>(scene.LiveParticles());
}
BENCHMARK(BM_ParticleFrameUpdateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
