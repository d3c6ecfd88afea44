// Peers of one network game as separate processes on loopback, through the link shim's delay, jitter
// and loss: each runs the same small mission for a number of ticks as fast as the lockstep allows, every
// peer giving orders all the time. Measured: ticks per second, the latency of orders from queueing to
// execution on every peer (the issuer included) in ticks and milliseconds, and check-value mismatches,
// which must stay 0.
//
// The benchmark starts copies of this program as the peers (NET_BENCH_ROLE in their environment) and
// reads what each wrote to its result files.
//
//   build/Common/Network/bench/network_bench
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Network/NetGame.h"
#include "Network/NetInterface.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

// The mission every peer runs: units that walk towards their orders' targets. The order of the
// commands within a tick changes the outcome, so peers that execute them differently part ways.
struct Mission {
  static constexpr int Units = 64;
  std::array<std::int32_t, Units> position{};
  std::array<std::int32_t, Units> target{};

  void Apply(const NetCommand& command) {
    const auto unit = static_cast<std::size_t>(command.objectId & (Units - 1));
    target[unit] = target[unit] / 2 + command.player * 1000 + command.objectId % 997;
  }
  void Step() {
    for (int unit = 0; unit < Units; ++unit) {
      const std::int32_t gap = target[unit] - position[unit];
      position[unit] += gap / 8 + (gap > 0 ? 1 : gap < 0 ? -1 : 0);
    }
  }
  std::uint32_t Hash() const {
    std::uint32_t hash = 2166136261u;
    for (std::int32_t value : position) hash = (hash ^ static_cast<std::uint32_t>(value)) * 16777619u;
    return hash;
  }
};

// Received orders wait for the tick's end of execution; the check value mixes the game's generator
// with the mission's state, so a mission that parted ways shows as a mismatch.
class MissionHooks : public NetGameHooks {
 public:
  explicit MissionHooks(const Mission& mission) : mission_(mission) {}

  void ExecuteCommand(const NetCommand& command) override { received.push_back(command); }
  int DrawCheckValue() override {
    seed_ = seed_ * 214013u + 2531011u;
    return static_cast<int>((((seed_ >> 16) & 0x7fff) ^ (mission_.Hash() & 0x7fff)) % 32767);
  }

  std::vector<NetCommand> received;

 private:
  const Mission& mission_;
  std::uint32_t seed_ = 1;
};

std::int32_t Microseconds(Clock::time_point epoch) {
  return static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count());
}

bool WaitForFile(const std::filesystem::path& path, std::chrono::seconds timeout) {
  const auto giveUp = Clock::now() + timeout;
  while (!std::filesystem::exists(path)) {
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// One peer: hosts or joins, runs the mission, writes "ticks seconds mismatches refused orders" and its
// latency samples (ticks, microseconds) to its result files.
int RunPeer() {
  const int index = std::stoi(Env("NET_BENCH_ROLE"));
  const int players = std::stoi(Env("NET_BENCH_PLAYERS", "8"));
  const int ticks = std::stoi(Env("NET_BENCH_TICKS", "10000"));
  const std::filesystem::path folder = Env("NET_BENCH_FOLDER");
  const Clock::time_point epoch{std::chrono::nanoseconds(std::stoll(Env("NET_BENCH_EPOCH")))};

  NetInterface peer;
  peer.Options.link.delay = std::chrono::milliseconds(std::stoi(Env("NET_BENCH_DELAY", "0")));
  peer.Options.link.jitter = std::chrono::milliseconds(std::stoi(Env("NET_BENCH_JITTER", "0")));
  peer.Options.link.loss = std::stod(Env("NET_BENCH_LOSS", "0"));
  peer.Options.link.resend = 20ms;
  peer.Options.link.seed = static_cast<std::uint32_t>(index + 1);
  Mission mission;
  int result = 0;
  {
    network::NetGame session(peer);
    auto hooks = std::make_unique<MissionHooks>(mission);
    MissionHooks& received = *hooks;
    session.SetHooks(std::move(hooks));
    try {
      session.Start();
      peer.SetPeerInfo(L"Peer " + std::to_wstring(index));
      if (index == 0) {
        peer.Port = 0;
        peer.Host(players);
        std::ofstream(folder / "port.part") << peer.Port;
        std::filesystem::rename(folder / "port.part", folder / "port");
      } else {
        if (!WaitForFile(folder / "port", 30s)) return 2;
        std::ifstream(folder / "port") >> peer.Port;
        peer.EnumHosts();
        peer.Join(network::NetGame::SessionName, {}, 30s);
      }
    } catch (const common::exception& error) {
      std::fprintf(stderr, "peer %d: %ls\n", index, error.message().c_str());
      return 3;
    }
    const auto everybody = Clock::now() + 60s;
    while (session.GetPlayers().size() != static_cast<std::size_t>(players)) {
      if (Clock::now() > everybody) return 4;
      std::this_thread::sleep_for(1ms);
    }

    // Own orders by the tick they travel with; the game would queue them for that tick itself.
    std::map<int, std::vector<NetCommand>> own;
    std::vector<std::int32_t> samples;
    int orders = 0;
    auto nextOrder = Clock::now();
    const auto started = Clock::now();
    while (session.GetTick() < ticks) {
      if (Clock::now() >= nextOrder) {
        NetCommand command;
        command.id = NetCommand::MoveTo;
        command.objectId = index * 1000003 + orders++;
        command.parameter = Microseconds(epoch);
        command.x = static_cast<float>(session.GetTick());
        command.player = session.GetOwnPlayerId();
        own[session.GetCommandTick()].push_back(command);
        session.QueueCommand(command);
        nextOrder += std::chrono::milliseconds(10 + 3 * index);
      }
      const int tick = session.GetTick();
      if (!session.Tick(tick)) {
        std::this_thread::sleep_for(50us);
        continue;
      }
      std::vector<NetCommand> list = std::move(received.received);
      received.received.clear();
      list.insert(list.end(), own[tick].begin(), own[tick].end());
      own.erase(tick);
      std::stable_sort(list.begin(), list.end(), [](const NetCommand& a, const NetCommand& b) { return a.player < b.player; });
      const std::int32_t now = Microseconds(epoch);
      for (const NetCommand& command : list) {
        mission.Apply(command);
        samples.push_back(tick - static_cast<std::int32_t>(command.x));
        samples.push_back(now - command.parameter);
      }
      mission.Step();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    std::ofstream(folder / ("samples-" + std::to_string(index)), std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(std::int32_t)));
    std::ofstream(folder / ("result-" + std::to_string(index)))
        << session.GetTick() << ' ' << seconds << ' ' << session.GetMismatchCount() << ' ' << session.GetRefusedPacketCount() << ' '
        << orders << ' ' << mission.Hash() << '\n';
    std::ofstream(folder / ("done-" + std::to_string(index)));
    // Stay until everybody ran the last tick, so that nobody's last packets are cut off.
    for (int other = 0; other < players; ++other) {
      if (!WaitForFile(folder / ("done-" + std::to_string(other)), 120s)) result = 5;
    }
  }
  return result;
}

pid_t Spawn(const std::map<std::string, std::string>& variables) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "NET_BENCH_", 10) != 0) environment.emplace_back(*entry);
  }
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string argument = program;
  char* argv[] = {argument.data(), nullptr};
  pid_t pid = 0;
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : 0;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// args: players, ticks, delay ms, jitter ms, loss in per mille.
void BM_LockstepPeersOnLoopback(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const int ticks = static_cast<int>(state.range(1));
  for (auto _ : state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("network_bench_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::map<std::string, std::string> variables = {
        {"NET_BENCH_PLAYERS", std::to_string(players)},
        {"NET_BENCH_TICKS", std::to_string(ticks)},
        {"NET_BENCH_FOLDER", folder.string()},
        {"NET_BENCH_EPOCH", std::to_string(Clock::now().time_since_epoch().count())},
        {"NET_BENCH_DELAY", std::to_string(state.range(2))},
        {"NET_BENCH_JITTER", std::to_string(state.range(3))},
        {"NET_BENCH_LOSS", std::to_string(static_cast<double>(state.range(4)) / 1000.0)},
    };
    std::vector<pid_t> pids;
    for (int i = 0; i < players; ++i) {
      variables["NET_BENCH_ROLE"] = std::to_string(i);
      pids.push_back(Spawn(variables));
    }
    bool failed = false;
    for (pid_t pid : pids) {
      int status = 0;
      if (pid == 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    }
    if (failed) {
      state.SkipWithError("a peer failed");
      break;
    }

    double slowest = 0.0;
    double mismatches = 0.0;
    double refused = 0.0;
    double orders = 0.0;
    std::vector<double> latencyTicks;
    std::vector<double> latencyMs;
    std::string firstHash;
    bool sameEnd = true;
    for (int i = 0; i < players; ++i) {
      int ran = 0;
      double seconds = 0.0;
      int mismatch = 0;
      int refusal = 0;
      int given = 0;
      std::string hash;
      std::ifstream(folder / ("result-" + std::to_string(i))) >> ran >> seconds >> mismatch >> refusal >> given >> hash;
      slowest = std::max(slowest, seconds);
      mismatches += mismatch;
      refused += refusal;
      orders += given;
      if (i == 0) firstHash = hash;
      sameEnd = sameEnd && hash == firstHash && ran == ticks;
      std::ifstream samples(folder / ("samples-" + std::to_string(i)), std::ios::binary);
      std::int32_t pair[2];
      while (samples.read(reinterpret_cast<char*>(pair), sizeof pair)) {
        latencyTicks.push_back(pair[0]);
        latencyMs.push_back(pair[1] / 1000.0);
      }
    }
    std::filesystem::remove_all(folder);
    state.SetIterationTime(slowest);
    state.counters["ticks_per_s"] = ticks / slowest;
    state.counters["mismatches"] = mismatches;
    state.counters["refused"] = refused;
    state.counters["same_end"] = sameEnd ? 1 : 0;
    state.counters["orders"] = orders;
    state.counters["executions"] = static_cast<double>(latencyTicks.size());
    double sumTicks = 0.0;
    double sumMs = 0.0;
    for (double t : latencyTicks) sumTicks += t;
    for (double m : latencyMs) sumMs += m;
    const double count = std::max<double>(1.0, static_cast<double>(latencyTicks.size()));
    state.counters["lat_ticks_mean"] = sumTicks / count;
    state.counters["lat_ticks_max"] = latencyTicks.empty() ? 0 : *std::max_element(latencyTicks.begin(), latencyTicks.end());
    state.counters["lat_ms_mean"] = sumMs / count;
    state.counters["lat_ms_p50"] = Percentile(latencyMs, 0.5);
    state.counters["lat_ms_p99"] = Percentile(latencyMs, 0.99);
    state.counters["lat_ms_max"] = latencyMs.empty() ? 0 : *std::max_element(latencyMs.begin(), latencyMs.end());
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
  if (!Env("NET_BENCH_ROLE").empty()) return RunPeer();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
