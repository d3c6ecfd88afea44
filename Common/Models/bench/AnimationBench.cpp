// Animation cost per bone and frame: 40 animated bones on one looping track, 60 updates a second.
// Sampling plus the local matrix is set against the raw work it cannot avoid, one Slerp and one
// quaternion-to-matrix conversion, and measured with 10 and 1,000 keys per bone: the key search
// resumes from each bone's cursor, so the key count must not show. The whole UpdateState (sampling,
// bone transforms and their inverses) is measured per bone as well.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Foundation/managers/TimeManager.h"
#include "Models/ModelState.h"

namespace {

constexpr int Bones = 40;
constexpr float Frame = 1.0f / 60.0f;
constexpr float KeySpacing = 2.0f * Frame;  // keys at least a frame apart

models::AnimationKey Key(int bone, int k) {
  models::AnimationKey key;
  key.Time = static_cast<float>(k) * KeySpacing;
  const float angle = 0.3f * static_cast<float>(k % 7) + 0.01f * static_cast<float>(bone);
  key.Rotation = math::quaternion(0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f));
  key.Translation = math::vec3(0.1f * static_cast<float>(k % 3), 1.0f, 0.0f);
  return key;
}

models::AnimationTrack LoopingTrack(int keys) {
  models::AnimationTrack track;
  track.Name = L"walk";
  track.Loop = true;
  for (int bone = 0; bone < Bones; ++bone) {
    models::AnimationSet set;
    set.Target = bone;
    for (int k = 0; k < keys; ++k) set.Keys.push_back(Key(bone, k));
    track.Sets.push_back(set);
  }
  track.TrackTime = models::AnimationTrack::ComputeTrackTime(track.Sets);
  return track;
}

// A skeleton of 40 bones numbered depth first: a spine of 8 with four limbs of 8 hanging off it.
models::ModelPtr Skeleton(int keys) {
  models::ModelPtr model(new models::Model(L"bench"));
  int next = 0;
  auto make = [&next]() {
    models::BonePtr bone(new models::Bone);
    bone->Id = next++;
    bone->Animated = true;
    return bone;
  };
  model->RootBone = make();
  models::Bone* spine = model->RootBone.get();
  for (int s = 1; s < 8; ++s) {
    spine->Childs.push_back(make());
    spine = spine->Childs.back().get();
  }
  for (int limb = 0; limb < 4; ++limb) {
    models::Bone* joint = spine;
    for (int b = 0; b < 8; ++b) {
      joint->Childs.push_back(make());
      joint = joint->Childs.back().get();
    }
  }
  model->BoneCount = next;
  model->Animation.Tracks.push_back(LoopingTrack(keys));
  return model;
}

void Slerp_PlusMatrix_Raw(benchmark::State& state) {
  const models::AnimationKey a = Key(3, 1);
  const models::AnimationKey b = Key(3, 2);
  float f = 0.0f;
  math::mat4x4 m;
  for (auto _ : state) {
    f += 0.37f;
    if (f >= 1.0f) f -= 1.0f;
    m.RotationQuaternion(math::Slerp(a.Rotation, b.Rotation, f));
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Slerp_PlusMatrix_Raw);

// Sampling one bone's keys and building its local matrix, as the state does, per bone and frame.
void Sample_PlusMatrix_PerBone(benchmark::State& state) {
  const models::AnimationTrack track = LoopingTrack(static_cast<int>(state.range(0)));
  int cursors[Bones] = {};
  math::mat4x4 locals[Bones];
  float t = 0.0f;
  for (auto _ : state) {
    t += Frame;
    bool wrapped = false;
    if (t > track.TrackTime) {
      t = std::fmod(t, track.TrackTime);
      wrapped = true;
    }
    for (int bone = 0; bone < Bones; ++bone) {
      models::AnimationKey key;
      cursors[bone] = track.Sets[bone].Sample(key, t, wrapped ? 0 : cursors[bone]);
      locals[bone].RotationQuaternion(key.Rotation);
      locals[bone].m[3][0] += key.Translation.x;
      locals[bone].m[3][1] += key.Translation.y;
      locals[bone].m[3][2] += key.Translation.z;
    }
    benchmark::DoNotOptimize(locals);
  }
  state.SetItemsProcessed(state.iterations() * Bones);
}
BENCHMARK(Sample_PlusMatrix_PerBone)->Arg(10)->Arg(1000);

// The whole UpdateState of a 40-bone object per bone: animation, transforms and inverses.
void UpdateState_PerBone(benchmark::State& state) {
  const models::ModelPtr model = Skeleton(static_cast<int>(state.range(0)));
  managers::TimeManager& clock = managers::TimeManager::Instance();
  clock.Reset();
  clock.Clock().Start();
  models::ModelState modelState;
  model->InitState(modelState);
  modelState.SetAnimation(0);
  for (auto _ : state) {
    clock.Advance(Frame);
    benchmark::DoNotOptimize(model->UpdateState(modelState));
  }
  state.SetItemsProcessed(state.iterations() * Bones);
  clock.Reset();
}
BENCHMARK(UpdateState_PerBone)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
