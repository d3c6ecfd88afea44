// Peers of one network game as separate processes on loopback, through the link shim's delay, jitter
// and loss: each runs the same small mission for 10,000 ticks as fast as the lockstep allows, every
// peer giving orders all the time. Measured: ticks per second of the slowest peer, the latency of
// orders from queueing to execution on every peer (the issuer included) in ticks and milliseconds, and
// check-value mismatches, which must stay 0 ("same_end" 1: every peer's mission ended alike).
//
//   build/Common/Network/bench/network_bench
#include <benchmark/benchmark.h>

#include "LockstepProcess.h"

namespace {

using namespace nettest::process;

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// args: players, ticks, delay ms, jitter ms, loss in per mille.
void BM_LockstepPeersOnLoopback(benchmark::State& state) {
  PeerSettings settings;
  settings.players = static_cast<int>(state.range(0));
  settings.ticks = static_cast<int>(state.range(1));
  settings.link.delay = std::chrono::milliseconds(state.range(2));
  settings.link.jitter = std::chrono::milliseconds(state.range(3));
  settings.link.loss = static_cast<double>(state.range(4)) / 1000.0;
  settings.folder = std::filesystem::temp_directory_path() / ("network_bench_" + std::to_string(::getpid()));
  for (auto _ : state) {
    if (!RunGame(settings, {}, std::chrono::seconds(600))) {
      state.SkipWithError("a peer failed");
      break;
    }
    double slowest = 0.0;
    double mismatches = 0.0;
    double refused = 0.0;
    double orders = 0.0;
    bool sameEnd = true;
    std::vector<double> ticks;
    std::vector<double> ms;
    const std::uint32_t digest = ReadResult(settings, 0).digest;
    for (int i = 0; i < settings.players; ++i) {
      const PeerResult result = ReadResult(settings, i);
      slowest = std::max(slowest, result.seconds);
      mismatches += result.mismatches;
      refused += result.refused;
      orders += result.orders;
      sameEnd = sameEnd && result.digest == digest && result.ticks == settings.ticks;
      for (const auto& [t, us] : result.latency) {
        ticks.push_back(t);
        ms.push_back(us / 1000.0);
      }
    }
    std::filesystem::remove_all(settings.folder);
    state.SetIterationTime(slowest);
    const double count = std::max<double>(1.0, static_cast<double>(ticks.size()));
    double sumTicks = 0.0;
    double sumMs = 0.0;
    for (double t : ticks) sumTicks += t;
    for (double m : ms) sumMs += m;
    state.counters["ticks_per_s"] = settings.ticks / slowest;
    state.counters["mismatches"] = mismatches;
    state.counters["refused"] = refused;
    state.counters["same_end"] = sameEnd ? 1 : 0;
    state.counters["orders"] = orders;
    state.counters["executions"] = static_cast<double>(ticks.size());
    state.counters["lat_ticks_mean"] = sumTicks / count;
    state.counters["lat_ticks_max"] = ticks.empty() ? 0 : *std::max_element(ticks.begin(), ticks.end());
    state.counters["lat_ms_mean"] = sumMs / count;
    state.counters["lat_ms_p50"] = Percentile(ms, 0.5);
    state.counters["lat_ms_p99"] = Percentile(ms, 0.99);
    state.counters["lat_ms_max"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  }
}

BENCHMARK(BM_LockstepPeersOnLoopback)
    ->Args({8, 10000, 0, 0, 0})
    ->Args({8, 10000, 5, 2, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  PeerSettings peer;
  if (PeerSettings::FromEnvironment(peer)) return RunPeer(peer);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
