// Peers of one network game as separate processes on loopback, each running the same generated
// mission (walking test units of both sides) through the game session, its network hooks and its
// command executor, for 10,000 ticks as fast as the lockstep allows, with and without the link shim's
// delay, jitter and loss. Every peer gives orders all the time: the host for "Player"'s units, the
// others for "Enemy"'s. Measured: ticks per second of the slowest peer, the latency of orders from
// queueing to execution (ticks at the issuer, where every peer executes them at the same tick;
// milliseconds on every peer, the issuer included), check-value mismatches (target 0) and whether
// every peer's mission ended in the same state ("same_end" 1).
//
//   build/Game/bench/game_lockstep_bench
#include <benchmark/benchmark.h>

#include <map>

#include "Game/GameNetHooks.h"
#include "GeneratedMission.h"
#include "LockstepProcess.h"

namespace {

using namespace nettest::process;
using gametest::GeneratedMission;

constexpr int UnitsPerSide = 32;

// The game's hooks, timing every order as it executes: the order carries its issue time in
// milliseconds (y, which walking units do not read) and the tick the game was at when it was given
// (parameter -(tick + 1), which keeps the move a replacing one). The issuer also checks that its own
// orders run exactly at the tick the session promised when they were given.
class TimingHooks : public GameNetHooks {
 public:
  TimingHooks(Clock::time_point epoch, int ownPlayer) : epoch_(epoch), ownPlayer_(ownPlayer) {}

  void ExecuteCommand(const NetCommand& command) override {
    const float nowMs = static_cast<float>(Microseconds(epoch_)) / 1000.0f;
    const std::int32_t tick = Game::Instance().GetEpoch() + 1;
    const bool own = command.player == ownPlayer_;
    samples.push_back(own ? tick - (-command.parameter - 1) : -1);
    if (own) {
      const auto promised = promisedTicks.find(command.y);
      if (promised == promisedTicks.end() || promised->second != tick) ++brokenPromises;
    }
    samples.push_back(static_cast<std::int32_t>((nowMs - command.y) * 1000.0f));
    GameNetHooks::ExecuteCommand(command);
  }

  std::vector<std::int32_t> samples;
  // Own orders by issue time: the tick the session said they would run at.
  std::map<float, std::int32_t> promisedTicks;
  int brokenPromises = 0;

 private:
  Clock::time_point epoch_;
  int ownPlayer_;
};

std::uint32_t Digest(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t hash = 2166136261u;
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
  return hash;
}

int RunMissionPeer(const PeerSettings& settings) {
  NetInterface& peer = NetInterface::Instance();
  peer.Options.link = settings.link;
  GeneratedMission mission(UnitsPerSide);
  network::NetGame& session = network::NetGame::Instance();
  try {
    session.Start();
    peer.SetPeerInfo(L"Peer " + std::to_wstring(settings.index));
    if (settings.index == 0) {
      peer.Port = 0;
      peer.Host(settings.players);
      std::ofstream(settings.folder / "port.part") << peer.Port;
      std::filesystem::rename(settings.folder / "port.part", settings.folder / "port");
    } else {
      if (!WaitForFile(settings.folder / "port", 30s)) return 2;
      std::ifstream(settings.folder / "port") >> peer.Port;
      peer.EnumHosts();
      peer.Join(network::NetGame::SessionName, {}, 30s);
    }
  } catch (const common::exception& error) {
    std::fprintf(stderr, "peer %d: %s\n", settings.index, error.what());
    return 3;
  }
  const auto everybody = Clock::now() + 60s;
  while (session.GetPlayers().size() != static_cast<std::size_t>(settings.players)) {
    if (Clock::now() > everybody) return 4;
    std::this_thread::sleep_for(1ms);
  }
  auto owned = std::make_unique<TimingHooks>(settings.epoch, session.GetOwnPlayerId());
  TimingHooks& hooks = *owned;
  session.SetHooks(std::move(owned));
  const std::vector<objects::GameObjectPtr>& units = settings.index == 0 ? mission.own : mission.enemy;

  Game& game = Game::Instance();
  mission.Start();
  int orders = 0;
  auto nextOrder = Clock::now();
  const auto started = Clock::now();
  while (game.GetEpoch() < settings.ticks - 1) {
    if (Clock::now() >= nextOrder) {
      NetCommand command;
      command.id = NetCommand::MoveTo;
      command.objectId = units[static_cast<std::size_t>(orders * 7 + settings.index) % units.size()]->GetId();
      command.parameter = -(game.GetEpoch() + 2);
      command.x = float(orders % 64) - 32.0f;
      command.z = float((orders * 13) % 64) - 32.0f;
      command.y = static_cast<float>(Microseconds(settings.epoch)) / 1000.0f;
      hooks.promisedTicks[command.y] = session.GetCommandTick();
      GameNetHooks::IssueOrder(command);
      ++orders;
      nextOrder += settings.orderInterval + std::chrono::milliseconds(3 * settings.index);
    }
    mission.Frame(game.IsWaiting() || game.GetEpoch() < 0 ? 0.0 : 0.1);
    if (game.IsWaiting()) std::this_thread::sleep_for(50us);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

  // The issuer's tick latency goes with every peer's millisecond latency: ticks are only known where
  // an order was given, and are the same everywhere.
  std::vector<std::int32_t> samples;
  for (std::size_t i = 0; i + 1 < hooks.samples.size(); i += 2) {
    samples.push_back(hooks.samples[i] < 0 ? 0 : hooks.samples[i]);
    samples.push_back(hooks.samples[i + 1]);
  }
  std::ofstream(FileOf(settings, "samples", settings.index), std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(std::int32_t)));
  std::ofstream(FileOf(settings, "result", settings.index))
      << game.GetEpoch() + 1 << ' ' << seconds << ' ' << session.GetMismatchCount() << ' ' << session.GetRefusedPacketCount() << ' '
      << orders << ' ' << Digest(mission.Check()) << ' ' << hooks.brokenPromises << '\n';
  // Own-tick latency, kept apart: the issuer's samples only.
  {
    std::ofstream own(FileOf(settings, "ticks", settings.index), std::ios::binary);
    for (std::size_t i = 0; i + 1 < hooks.samples.size(); i += 2) {
      if (hooks.samples[i] >= 0) own.write(reinterpret_cast<const char*>(&hooks.samples[i]), sizeof(std::int32_t));
    }
  }
  std::ofstream(FileOf(settings, "done", settings.index));
  int status = 0;
  for (int other = 0; other < settings.players; ++other) {
    if (!WaitForFile(FileOf(settings, "done", other), 120s)) status = 5;
  }
  session.Reset();
  return status;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// args: players, ticks, delay ms, jitter ms, loss in per mille.
void BM_LockstepMissionOnLoopback(benchmark::State& state) {
  PeerSettings settings;
  settings.players = static_cast<int>(state.range(0));
  settings.ticks = static_cast<int>(state.range(1));
  settings.link.delay = std::chrono::milliseconds(state.range(2));
  settings.link.jitter = std::chrono::milliseconds(state.range(3));
  settings.link.loss = static_cast<double>(state.range(4)) / 1000.0;
  settings.folder = std::filesystem::temp_directory_path() / ("game_lockstep_bench_" + std::to_string(::getpid()));
  for (auto _ : state) {
    if (!RunGame(settings, {}, std::chrono::seconds(900))) {
      state.SkipWithError("a peer failed");
      break;
    }
    double slowest = 0.0;
    double mismatches = 0.0;
    double refused = 0.0;
    double orders = 0.0;
    bool sameEnd = true;
    double brokenPromises = 0.0;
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
      for (const auto& sample : result.latency) ms.push_back(sample.second / 1000.0);
      {
        std::ifstream line(FileOf(settings, "result", i));
        std::string skip;
        for (int field = 0; field < 6; ++field) line >> skip;
        double broken = 0.0;
        line >> broken;
        brokenPromises += broken;
      }
      std::ifstream own(FileOf(settings, "ticks", i), std::ios::binary);
      std::int32_t t = 0;
      while (own.read(reinterpret_cast<char*>(&t), sizeof t)) ticks.push_back(t);
    }
    std::filesystem::remove_all(settings.folder);
    state.SetIterationTime(slowest);
    double sumTicks = 0.0;
    double sumMs = 0.0;
    for (double t : ticks) sumTicks += t;
    for (double m : ms) sumMs += m;
    state.counters["ticks_per_s"] = settings.ticks / slowest;
    state.counters["mismatches"] = mismatches;
    state.counters["refused"] = refused;
    state.counters["same_end"] = sameEnd ? 1 : 0;
    // Own orders that did not run at the tick the session named when they were given (target 0).
    state.counters["off_command_tick"] = brokenPromises;
    state.counters["orders"] = orders;
    state.counters["executions"] = static_cast<double>(ms.size());
    state.counters["lat_ticks_mean"] = sumTicks / std::max<double>(1.0, static_cast<double>(ticks.size()));
    state.counters["lat_ticks_max"] = ticks.empty() ? 0 : *std::max_element(ticks.begin(), ticks.end());
    state.counters["lat_ms_mean"] = sumMs / std::max<double>(1.0, static_cast<double>(ms.size()));
    state.counters["lat_ms_p50"] = Percentile(ms, 0.5);
    state.counters["lat_ms_p99"] = Percentile(ms, 0.99);
    state.counters["lat_ms_max"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  }
}

BENCHMARK(BM_LockstepMissionOnLoopback)
    ->Args({8, 10000, 0, 0, 0})
    ->Args({8, 10000, 5, 2, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  PeerSettings peer;
  if (PeerSettings::FromEnvironment(peer)) return RunMissionPeer(peer);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
