// The two peers of one network game as separate processes on loopback, each running the same
// generated mission (walking test units of both sides) through the game session, its network hooks and
// its command executor, for 10,000 ticks as fast as the lockstep allows, with and without the link
// shim's delay, jitter and loss. Both give orders all the time: the host for "Player"'s units, the
// joiner for "Enemy"'s. Measured: ticks per second of the slower peer, the latency of orders from
// queueing to execution (ticks at the issuer, where both peers execute them at the same tick;
// milliseconds on both, the issuer included), check-value mismatches (target 0) and whether both
// missions ended in the same state ("same_end" 1).
//
//   build/Game/bench/game_lockstep_bench
#include <benchmark/benchmark.h>

#include <map>

#include "Foundation/common/Fnv1a.h"
#include "Game/Session/GameNetHooks.h"
#include "Game/Session/LocalOrders.h"
#include "GeneratedMission.h"
#include "LockstepReport.h"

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
  return static_cast<std::uint32_t>(common::Fnv1aOf(bytes.data(), bytes.size()));
}

int RunMissionPeer(const PeerSettings& settings) {
  NetInterface& peer = NetInterface::Instance();
  peer.Options.link = settings.link;
  GeneratedMission mission(UnitsPerSide);
  network::NetGame& session = network::NetGame::Instance();
  if (const int joined = JoinGame(peer, session, settings); joined != 0) return joined;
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
      IssueOrder(command);
      ++orders;
      nextOrder += settings.orderInterval + std::chrono::milliseconds(3 * settings.index);
    }
    mission.Frame(game.IsWaiting() || game.GetEpoch() < 0 ? 0.0 : 0.1);
    if (game.IsWaiting()) std::this_thread::sleep_for(50us);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

  // Ticks are known only where an order was given (-1 elsewhere), and are the same on every peer.
  std::ofstream(FileOf(settings, "samples", settings.index), std::ios::binary)
      .write(reinterpret_cast<const char*>(hooks.samples.data()),
             static_cast<std::streamsize>(hooks.samples.size() * sizeof(std::int32_t)));
  std::ofstream(FileOf(settings, "result", settings.index))
      << game.GetEpoch() + 1 << ' ' << seconds << ' ' << session.GetMismatchCount() << ' ' << session.GetRefusedPacketCount() << ' '
      << orders << ' ' << Digest(mission.Check()) << ' ' << hooks.brokenPromises << '\n';
  std::ofstream(FileOf(settings, "done", settings.index));
  int status = 0;
  for (int other = 0; other < PeerSettings::Players; ++other) {
    if (!WaitForFile(FileOf(settings, "done", other), 120s)) status = 5;
  }
  session.Reset();
  return status;
}

void BM_LockstepMissionOnLoopback(benchmark::State& state) {
  const PeerSettings settings = SettingsOf(state, "game_lockstep_bench_");
  for (auto _ : state) {
    if (!RunGame(settings, {}, std::chrono::seconds(900))) {
      state.SkipWithError("a peer failed");
      break;
    }
    const GameSummary summary = Summarise(settings);
    // Own orders that did not run at the tick the session named when they were given (target 0).
    double offCommandTick = 0.0;
    for (int i = 0; i < PeerSettings::Players; ++i) {
      std::ifstream line(FileOf(settings, "result", i));
      std::string skip;
      for (int field = 0; field < 6; ++field) line >> skip;
      double broken = 0.0;
      line >> broken;
      offCommandTick += broken;
    }
    std::filesystem::remove_all(settings.folder);
    ReportGame(state, settings, summary);
    state.counters["off_command_tick"] = offCommandTick;
  }
}

BENCHMARK(BM_LockstepMissionOnLoopback)->Apply(LockstepGames);

}  // namespace

int main(int argc, char** argv) { return LockstepBenchMain(argc, argv, RunMissionPeer); }
