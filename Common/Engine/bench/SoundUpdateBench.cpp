// One pass of the sound thread in a busy tick: 64 playing entries (13 loops near the listener, which
// are heard, and 51 loops beyond hearing range, kept silent) and 64 play requests of the tick to weigh
// and turn into sounds (the 13 audible are the limit: the shots find no place), every entry following
// its object under the object's lock. Only the pass is timed (the requests are queued by the main
// thread during the tick). Target: under 50 us on one core.
//
// OpenAL runs on its loopback device: no sound card, and no mixing thread of its own.
//
//   build/Common/Engine/bench/engine_bench --benchmark_filter=SoundUpdate
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "Engine/sound/AudioDevice.h"
#include "Engine/sound/SoundManager.h"
#include "Engine/sound/SoundWriter.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"

namespace {

constexpr int Audible = 13;
constexpr int Silent = 51;
constexpr int Requests = 64;

class Emitter : public common::basic_counted, public sound::SoundEmitter {
 public:
  explicit Emitter(math::vec3 at) : position_(at) {}
  math::vec3 GetCurrentPosition() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return position_;
  }
  math::vec3 GetMotionDelta() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return math::vec3(0.1f, 0.0f, 0.0f);
  }
  common::basic_counted& GetSoundHolder() override { return *this; }

 private:
  mutable std::mutex lock_;
  math::vec3 position_;
};

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void BM_SoundUpdate(benchmark::State& state) {
  char pattern[] = "/tmp/sound-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path folder = pattern;
  // Two seconds of a loop and a shot, 16-bit mono.
  const std::string pcm = sound::Pcm16(std::vector<float>(44100, 0.1f));
  Write(folder / "loop.wav", sound::WaveImage(sound::PcmFormat(1, 22050, 16), pcm));
  Write(folder / "shot.wav", sound::WaveImage(sound::PcmFormat(1, 22050, 16), pcm));
  Write(folder / "effects.ini", "[Loop]\nSounds=loop.wav\nLoops=1\n");
  Write(folder / "schemes.ini", "[Loop]\nEffects=Loop\nPriority=1\n[Shot]\nSounds=shot.wav\nPriority=2\nDistance=2\n");

  ::setenv("ALSOFT_DRIVERS", "null", 0);
  if (!poly::GetRootContext()) poly::CreateRootContext();
  const std::wstring root = common::NarrowToWide(folder.string().c_str()) + L"/";
  poly::GetRootContext()->Mount(L"Sounds/", poly::PolyContext_Impl_CRT::Create(root));
  sound::AudioDevice::Instance().UseDriver(sound::MakeLoopbackDriver());
  sound::AudioDevice::Instance().Open(nullptr, 2, 44100, 16);
  managers::TimeManager::Instance().Reset();
  sound::SoundManager& manager = sound::SoundManager::Instance();
  manager.Reset();
  manager.Init(root, false);
  manager.Resume();

  std::vector<boost::intrusive_ptr<Emitter>> emitters;
  for (int i = 0; i < Audible + Silent; ++i) {
    // The heard ones within 20 units; the silent ones 1,000 units out, far beyond their 200.
    const float distance = i < Audible ? 10.0f + static_cast<float>(i) : 1000.0f + static_cast<float>(i);
    emitters.emplace_back(new Emitter(math::vec3(distance, 0.0f, 0.0f)));
    manager.PlayObjectSound(*emitters.back(), L"Loop", false);
  }
  manager.NotifyTick();
  manager.Update();
  if (manager.GetPlaying().size() != static_cast<std::size_t>(Audible + Silent)) {
    state.SkipWithError("the entries are not all there");
  }

  for (auto _ : state) {
    for (int i = 0; i < Requests; ++i) manager.PlayObjectSound(*emitters[static_cast<std::size_t>(i)], L"Shot", false);
    manager.NotifyTick();
    const auto start = std::chrono::steady_clock::now();
    manager.Update();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["playing"] = static_cast<double>(manager.GetPlaying().size());

  manager.Reset();
  sound::AudioDevice::Instance().Reset();
  poly::GetRootContext()->Unmount(L"Sounds/");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SoundUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
