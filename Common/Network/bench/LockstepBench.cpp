// The two peers of one network game as separate processes on loopback, through the link shim's delay,
// jitter and loss: each runs the same small mission for 10,000 ticks as fast as the lockstep allows,
// both giving orders all the time. Measured: ticks per second of the slower peer, the latency of
// orders from queueing to execution on both peers (the issuer included) in ticks and milliseconds, and
// check-value mismatches, which must stay 0 ("same_end" 1: both missions ended alike).
//
//   build/Common/Network/bench/network_bench
#include <benchmark/benchmark.h>

#include "LockstepReport.h"

namespace {

using namespace nettest::process;

void BM_LockstepPeersOnLoopback(benchmark::State& state) {
  const PeerSettings settings = SettingsOf(state, "network_bench_");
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

BENCHMARK(BM_LockstepPeersOnLoopback)->Apply(LockstepGames);

}  // namespace

int main(int argc, char** argv) { return LockstepBenchMain(argc, argv, RunPeer); }
