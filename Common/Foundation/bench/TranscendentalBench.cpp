// The deterministic transcendental functions against the C library's, on 4096 arguments per run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Foundation/math/Transcendental.h"

namespace {

std::vector<float> Arguments(float scale) {
  std::vector<float> values(4096);
  // Evenly spaced from -scale up to just below +scale: with scale 100, index 0 gives -100, 2048
  // gives 0 and 4095 about 99.95.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = scale * (float(i) / 2048.0f - 1.0f);
  return values;
}

// The function is a template argument, known at compile time, so each variant gets its own loop
// and may be inlined there.
template <float (*Function)(float)>
void Run(benchmark::State& state, float scale) {
  const std::vector<float> values = Arguments(scale);
  for (auto _ : state) {
    float sum = 0.0f;
    // Adding up the results keeps every call in use; otherwise the compiler could drop them.
    for (float value : values) sum += Function(value);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values.size()));
}

// std::sin and std::acos are overloaded; these wrappers settle on the float versions and give Run
// plain functions of one signature.
float LibrarySin(float x) { return std::sin(x); }
float LibraryAcos(float x) { return std::acos(x); }
float OurSin(float x) { return math::Sin(x); }
float OurAcos(float x) { return math::Acos(x); }

// Arguments up to 100 cover about 16 periods on each side of zero.
void BM_LibrarySin(benchmark::State& state) { Run<&LibrarySin>(state, 100.0f); }
void BM_DeterministicSin(benchmark::State& state) { Run<&OurSin>(state, 100.0f); }
// Scale 1 keeps the arguments within -1 to 1, where acos is defined.
void BM_LibraryAcos(benchmark::State& state) { Run<&LibraryAcos>(state, 1.0f); }
void BM_DeterministicAcos(benchmark::State& state) { Run<&OurAcos>(state, 1.0f); }

BENCHMARK(BM_LibrarySin);
BENCHMARK(BM_DeterministicSin);
BENCHMARK(BM_LibraryAcos);
BENCHMARK(BM_DeterministicAcos);

}  // namespace
