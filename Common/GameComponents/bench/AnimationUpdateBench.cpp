// The per-frame presentation update of the objects in a camera view (the map's UpdateAnimations):
// 2,000 objects with a model of a bone and a turning part, half of them moving between their two tick
// states (their render transform is rebuilt), half standing. The counter reports the time per object
// and frame; the goal is at most 0.2 us.
#include <benchmark/benchmark.h>

#include <memory>

#include "Descs/objects/GameObjectDesc.h"
#include "Foundation/managers/TimeManager.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/Transformation.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/Simulation.h"

namespace {

using objects::testing::Simulation;

constexpr int AnimatedCount = 2000;

// A model of one bone, one frame and a turning part on the bone.
void AddTurningModel(Simulation& sim) {
  models::Model& model = sim.AddModel(L"turning.mdl");
  model.RootBone = new models::Bone;
  model.BoneCount = 1;
  model.Frames.resize(1);
  model.Locators.resize(1);
  model.Locators[0].Name = L"rotor";
  model.Locators[0].ParentBone = 0;
  model.Locators[0].Type = 0;
  model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(2.0f, 1.0f, 3.0f));
}

void WriteAnimatedDesc(Simulation& sim, const wchar_t* className, const wchar_t* name) {
  descs::BasicDescPtr made = Simulation::NewDesc(className);
  auto& desc = dynamic_cast<objects::GameObjectDesc&>(*made);
  desc.ModelFile = L"turning.mdl";
  desc.Rotations.resize(1);
  desc.Rotations[0].Locator = 0;
  desc.Rotations[0].Speed = 0.1f;
  sim.WriteDesc(name, desc);
}

void BM_UpdateAnimationsInView(benchmark::State& state) {
  auto sim = std::make_unique<Simulation>();
  sim->WriteFixtures();
  AddTurningModel(*sim);
  WriteAnimatedDesc(*sim, L"Tank", L"moving.dsc");
  WriteAnimatedDesc(*sim, L"House", L"standing.dsc");
  auto view = std::make_unique<map::ViewCache>();
  for (int i = 0; i < AnimatedCount; ++i) {
    const bool moving = i % 2 == 0;
    const math::vec3 at(float(i % 50) * 4.0f, 0.0f, float(i / 50) * 4.0f);
    const objects::GameObjectPtr object = sim->Place(moving ? L"moving.dsc" : L"standing.dsc", at);
    object->SetFlags(objects::flags::VisibleByCamera);
    if (moving) {
      // One tick on: a step forward with a quarter turn to blend.
      objects::Transformation next;
      next.Set(math::AxisY, 0.25f, at + math::vec3(0.5f, 0.0f, 0.25f));
      static_cast<objects::Transformation&>(object->NextStateRef()) = next;
      object->NextStateRef().Tick = object->CurrentState().Tick + 1;
      object->SetFlags(objects::flags::Changed);
      view->MovingSet.Insert(object);
    } else {
      view->StaticSet.Insert(object);
    }
  }
  auto& clock = managers::TimeManager::Instance();
  clock.Clock().Start();
  clock.SetTick(0);
  clock.Advance(0.05f);
  map::GameMap& map = map::GameMap::Instance();
  for (auto _ : state) map.UpdateAnimations(*view);
  state.counters["per_object_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * AnimatedCount,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The view lets go of its objects before the simulation's end resets the managers.
  view.reset();
  sim.reset();
}
BENCHMARK(BM_UpdateAnimationsInView)->Unit(benchmark::kMicrosecond);

}  // namespace
