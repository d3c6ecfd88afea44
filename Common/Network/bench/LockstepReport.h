#pragma once
// The counters of a benchmark that ran a network game of peer processes: ticks per second of the
// slowest peer, mismatches, refused packets, whether every peer ended alike, and order latency.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/bench/SmokeRun.h"
#include "LockstepProcess.h"

namespace nettest::process {

inline double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

inline double Mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (double value : values) sum += value;
  return sum / std::max<double>(1.0, static_cast<double>(values.size()));
}

inline void ReportGame(benchmark::State& state, const PeerSettings& settings, const GameSummary& summary) {
  state.SetIterationTime(summary.slowestSeconds);
  state.counters["ticks_per_s"] = settings.ticks / summary.slowestSeconds;
  state.counters["mismatches"] = summary.mismatches;
  state.counters["refused"] = summary.refused;
  state.counters["same_end"] = summary.sameEnd ? 1 : 0;
  state.counters["orders"] = summary.orders;
  state.counters["executions"] = static_cast<double>(summary.ms.size());
  state.counters["lat_ticks_mean"] = Mean(summary.ticks);
  state.counters["lat_ticks_max"] = summary.ticks.empty() ? 0 : *std::max_element(summary.ticks.begin(), summary.ticks.end());
  state.counters["lat_ms_mean"] = Mean(summary.ms);
  state.counters["lat_ms_p50"] = Percentile(summary.ms, 0.5);
  state.counters["lat_ms_p99"] = Percentile(summary.ms, 0.99);
  state.counters["lat_ms_max"] = summary.ms.empty() ? 0 : *std::max_element(summary.ms.begin(), summary.ms.end());
}

// The game a benchmark asks for with the args: ticks, delay ms, jitter ms, loss in per mille; its
// folder below the temporary one, named after the prefix and this process.
inline PeerSettings SettingsOf(const benchmark::State& state, const std::string& folderPrefix) {
  PeerSettings settings;
  settings.ticks = bench::Rounds(static_cast<int>(state.range(0)), 100);
  settings.link.delay = std::chrono::milliseconds(state.range(1));
  settings.link.jitter = std::chrono::milliseconds(state.range(2));
  settings.link.loss = static_cast<double>(state.range(3)) / 1000.0;
  settings.folder = std::filesystem::temp_directory_path() / (folderPrefix + std::to_string(::getpid()));
  return settings;
}

// The two peers for 10,000 ticks, on a clean link and through 5 +- 2 ms of delay and 1 % loss.
inline void LockstepGames(benchmark::internal::Benchmark* bench) {
  bench->Args({10000, 0, 0, 0})->Args({10000, 5, 2, 10})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

// A benchmark program whose copies are the peers: one started as a peer runs the peer routine.
inline int LockstepBenchMain(int argc, char** argv, int (*runPeer)(const PeerSettings&)) {
  PeerSettings peer;
  if (PeerSettings::FromEnvironment(peer)) return runPeer(peer);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace nettest::process
