// Peers of one network game as separate processes on loopback, through the link shim's delay, jitter
// and loss: each runs the same small mission for 10,000 ticks as fast as the lockstep allows, every
// peer giving orders all the time. Measured: ticks per second of the slowest peer, the latency of
// orders from queueing to execution on every peer (the issuer included) in ticks and milliseconds, and
// check-value mismatches, which must stay 0 ("same_end" 1: every peer's mission ended alike).
//
//   build/Common/Network/bench/network_bench
#include <benchmark/benchmark.h>

#include "LockstepReport.h"

namespace {

using namespace nettest::process;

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
    const GameSummary summary = Summarise(settings);
    std::filesystem::remove_all(settings.folder);
    ReportGame(state, settings, summary);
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
