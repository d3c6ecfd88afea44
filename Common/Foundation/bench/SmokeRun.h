#pragma once
// Smoke runs of the benchmarks (tools/bench-smoke.sh sets BENCH_SMOKE): every benchmark runs once to
// show that it still runs to its end, not to time anything. Benchmarks whose one iteration is a long
// fixed loop (ticks of a mission, rounds of a network game) run a few rounds of it instead.
#include <cstdlib>

namespace bench {

inline bool SmokeRun() {
  static const bool smoke = std::getenv("BENCH_SMOKE") != nullptr;
  return smoke;
}

// The full count, or the smoke run's.
inline int Rounds(int full, int smoke) { return SmokeRun() ? smoke : full; }

}  // namespace bench
