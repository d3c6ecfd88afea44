#pragma once
// Peers of one network game as separate processes on loopback: the routine each peer process runs
// (host or join, then a small mission for a number of ticks as fast as the lockstep allows, every
// peer giving orders all the time), the starting of such processes and the reading of their results.
// Shared by the session's process test and its benchmark.
//
// Each peer writes to the session folder: "result-N" (ticks run, seconds, check-value mismatches,
// refused packets, orders given, the mission's final digest) and "samples-N" (for every executed order,
// the issuer included: its latency in ticks and in microseconds, as int32 pairs).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Fnv1a.h"
#include "Network/NetGame.h"
#include "Network/NetInterface.h"

extern char** environ;

namespace nettest::process {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline std::string Env(const char* name, const char* fallback = "") {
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
    for (std::size_t unit = 0; unit < Units; ++unit) {
      const std::int32_t gap = target[unit] - position[unit];
      position[unit] += gap / 8 + (gap > 0 ? 1 : gap < 0 ? -1 : 0);
    }
  }
  std::uint32_t Digest() const {
    common::Fnv1a hash;
    for (std::int32_t value : position) hash.PutWord(static_cast<std::uint32_t>(value));
    return static_cast<std::uint32_t>(hash.Value());
  }
};

// Received orders wait for the end of the tick's execution; the check value mixes a generator with
// the mission's state, so a mission that parted ways shows as a mismatch.
class MissionHooks : public NetGameHooks {
 public:
  explicit MissionHooks(const Mission& mission) : mission_(mission) {}

  void ExecuteCommand(const NetCommand& command) override { received.push_back(command); }
  int DrawCheckValue() override {
    seed_ = seed_ * 214013u + 2531011u;
    return static_cast<int>((((seed_ >> 16) & 0x7fff) ^ (mission_.Digest() & 0x7fff)) % 32767);
  }

  std::vector<NetCommand> received;

 private:
  const Mission& mission_;
  std::uint32_t seed_ = 1;
};

// What a peer process is told through its environment ("NET_LOCKSTEP_...").
struct PeerSettings {
  // A network game's: the host and one joiner.
  static constexpr int Players = 2;

  int index = 0;  // 0 hosts
  int ticks = 100;
  std::filesystem::path folder;
  Clock::time_point epoch;
  platform::net::LinkConditions link;
  // Between two orders of peer N: this plus N x 3 ms.
  std::chrono::milliseconds orderInterval{10};

  std::map<std::string, std::string> Variables() const {
    return {{"NET_LOCKSTEP_INDEX", std::to_string(index)},
            {"NET_LOCKSTEP_TICKS", std::to_string(ticks)},
            {"NET_LOCKSTEP_FOLDER", folder.string()},
            {"NET_LOCKSTEP_EPOCH", std::to_string(epoch.time_since_epoch().count())},
            {"NET_LOCKSTEP_DELAY", std::to_string(link.delay.count())},
            {"NET_LOCKSTEP_JITTER", std::to_string(link.jitter.count())},
            {"NET_LOCKSTEP_LOSS", std::to_string(link.loss)},
            {"NET_LOCKSTEP_ORDERS", std::to_string(orderInterval.count())}};
  }
  // False when this process is no peer.
  static bool FromEnvironment(PeerSettings& settings) {
    if (Env("NET_LOCKSTEP_INDEX").empty()) return false;
    settings.index = std::stoi(Env("NET_LOCKSTEP_INDEX"));
    settings.ticks = std::stoi(Env("NET_LOCKSTEP_TICKS"));
    settings.folder = Env("NET_LOCKSTEP_FOLDER");
    settings.epoch = Clock::time_point(Clock::duration(std::stoll(Env("NET_LOCKSTEP_EPOCH"))));
    settings.link.delay = std::chrono::milliseconds(std::stoi(Env("NET_LOCKSTEP_DELAY")));
    settings.link.jitter = std::chrono::milliseconds(std::stoi(Env("NET_LOCKSTEP_JITTER")));
    settings.link.loss = std::stod(Env("NET_LOCKSTEP_LOSS"));
    settings.link.resend = 20ms;
    settings.link.seed = static_cast<std::uint32_t>(settings.index + 1);
    settings.orderInterval = std::chrono::milliseconds(std::stoi(Env("NET_LOCKSTEP_ORDERS")));
    return true;
  }
};

inline std::int32_t Microseconds(Clock::time_point epoch) {
  return static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count());
}

inline bool WaitForFile(const std::filesystem::path& path, std::chrono::seconds timeout) {
  const auto giveUp = Clock::now() + timeout;
  while (!std::filesystem::exists(path)) {
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

inline std::filesystem::path FileOf(const PeerSettings& settings, const char* kind, int index) {
  return settings.folder / (std::string(kind) + "-" + std::to_string(index));
}

// Starts the session on the peer, then peer 0 hosts and the others join it; returns once the session
// knows every player: 0, or the status of the step that failed.
inline int JoinGame(NetInterface& peer, network::NetGame& session, const PeerSettings& settings) {
  try {
    session.Start();
    // Every peer plays the same mission.
    session.SetMission(network::MissionId{L"Lockstep", 1});
    peer.SetPeerInfo(L"Peer " + std::to_wstring(settings.index));
    if (settings.index == 0) {
      peer.Port = 0;
      peer.Host(PeerSettings::Players);
      std::ofstream(settings.folder / "port.part") << peer.Port;
      std::filesystem::rename(settings.folder / "port.part", settings.folder / "port");
    } else {
      if (!WaitForFile(settings.folder / "port", 30s)) return 2;
      std::ifstream(settings.folder / "port") >> peer.Port;
      peer.EnumHosts();
      const auto giveUp = Clock::now() + 30s;
      if (!peer.Join(network::NetGame::SessionName, [giveUp](const NetInterface::JoinStatus&) { return Clock::now() < giveUp; })) return 5;
    }
  } catch (const common::exception& error) {
    std::fprintf(stderr, "peer %d: %s\n", settings.index, error.what());
    return 3;
  }
  const auto everybody = Clock::now() + 60s;
  while (session.GetPlayers().size() != static_cast<std::size_t>(PeerSettings::Players)) {
    if (Clock::now() > everybody) return 4;
    std::this_thread::sleep_for(1ms);
  }
  return 0;
}

// One peer process; the result is its exit status (0: ran every tick).
inline int RunPeer(const PeerSettings& settings) {
  NetInterface peer;
  peer.Options.link = settings.link;
  Mission mission;
  int status = 0;
  {
    network::NetGame session(peer);
    auto hooks = std::make_unique<MissionHooks>(mission);
    MissionHooks& received = *hooks;
    session.SetHooks(std::move(hooks));
    if (const int joined = JoinGame(peer, session, settings); joined != 0) return joined;

    // Own orders come back through the hook at the tick they travel with, in their player's place
    // among the tick's orders, as on every other peer.
    std::vector<std::int32_t> samples;
    int orders = 0;
    auto nextOrder = Clock::now();
    const auto started = Clock::now();
    while (session.GetTick() < settings.ticks) {
      if (Clock::now() >= nextOrder) {
        NetCommand command;
        command.id = NetCommand::MoveTo;
        command.objectId = settings.index * 1000003 + orders++;
        // When and at which tick it was given, for the latency.
        command.parameter = Microseconds(settings.epoch);
        command.x = static_cast<float>(session.GetTick());
        session.QueueCommand(command);
        nextOrder += settings.orderInterval + std::chrono::milliseconds(3 * settings.index);
      }
      const int tick = session.GetTick();
      if (!session.Tick(tick)) {
        std::this_thread::sleep_for(50us);
        continue;
      }
      std::vector<NetCommand> list = std::move(received.received);
      received.received.clear();
      const std::int32_t now = Microseconds(settings.epoch);
      for (const NetCommand& command : list) {
        mission.Apply(command);
        samples.push_back(tick - static_cast<std::int32_t>(command.x));
        samples.push_back(now - command.parameter);
      }
      mission.Step();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    std::ofstream(FileOf(settings, "samples", settings.index), std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(std::int32_t)));
    std::ofstream(FileOf(settings, "result", settings.index))
        << session.GetTick() << ' ' << seconds << ' ' << session.GetMismatchCount() << ' ' << session.GetRefusedPacketCount() << ' '
        << orders << ' ' << mission.Digest() << '\n';
    std::ofstream(FileOf(settings, "done", settings.index));
    // Stay until everybody ran the last tick, so that nobody's last packets are cut off.
    for (int other = 0; other < PeerSettings::Players; ++other) {
      if (!WaitForFile(FileOf(settings, "done", other), 120s)) status = 5;
    }
  }
  return status;
}

// A finished game's figures over all peers.
struct GameSummary {
  double slowestSeconds = 0.0;
  double mismatches = 0.0;
  double refused = 0.0;
  double orders = 0.0;
  // Every peer ran every tick and ended in the same state.
  bool sameEnd = true;
  // Latency of the executed orders: in ticks where known (negative samples are not), in milliseconds.
  std::vector<double> ticks;
  std::vector<double> ms;
};

struct PeerResult {
  int ticks = 0;
  double seconds = 0.0;
  int mismatches = 0;
  int refused = 0;
  int orders = 0;
  std::uint32_t digest = 0;
  // Latency of each executed order: ticks, microseconds.
  std::vector<std::pair<std::int32_t, std::int32_t>> latency;
};

inline PeerResult ReadResult(const PeerSettings& settings, int index) {
  PeerResult result;
  std::ifstream(FileOf(settings, "result", index)) >> result.ticks >> result.seconds >> result.mismatches >> result.refused >>
      result.orders >> result.digest;
  std::ifstream samples(FileOf(settings, "samples", index), std::ios::binary);
  std::int32_t pair[2];
  while (samples.read(reinterpret_cast<char*>(pair), sizeof pair)) result.latency.emplace_back(pair[0], pair[1]);
  return result;
}

inline GameSummary Summarise(const PeerSettings& settings) {
  GameSummary summary;
  const std::uint32_t digest = ReadResult(settings, 0).digest;
  for (int i = 0; i < PeerSettings::Players; ++i) {
    const PeerResult result = ReadResult(settings, i);
    summary.slowestSeconds = std::max(summary.slowestSeconds, result.seconds);
    summary.mismatches += result.mismatches;
    summary.refused += result.refused;
    summary.orders += result.orders;
    summary.sameEnd = summary.sameEnd && result.digest == digest && result.ticks == settings.ticks;
    for (const auto& [ticks, us] : result.latency) {
      if (ticks >= 0) summary.ticks.push_back(ticks);
      summary.ms.push_back(us / 1000.0);
    }
  }
  return summary;
}

// Starts this program again with the arguments and the variables added to its environment.
inline pid_t SpawnSelf(std::vector<std::string> arguments, const std::map<std::string, std::string>& variables) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "NET_LOCKSTEP_", 13) != 0 && std::strncmp(*entry, "GTEST_", 6) != 0) environment.emplace_back(*entry);
  }
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : 0;
}

// Runs a whole game: one process per player, started with the arguments; false when a peer failed or
// did not end in time (it is then killed).
inline bool RunGame(PeerSettings settings, const std::vector<std::string>& arguments, std::chrono::seconds timeout) {
  std::filesystem::remove_all(settings.folder);
  std::filesystem::create_directories(settings.folder);
  settings.epoch = Clock::now();
  std::vector<pid_t> pids;
  for (int i = 0; i < PeerSettings::Players; ++i) {
    settings.index = i;
    pids.push_back(SpawnSelf(arguments, settings.Variables()));
  }
  bool ok = std::find(pids.begin(), pids.end(), 0) == pids.end();
  const auto giveUp = Clock::now() + timeout;
  std::vector<bool> ended(pids.size(), false);
  for (std::size_t i = 0; i < pids.size(); ++i) ended[i] = pids[i] == 0;
  while (std::find(ended.begin(), ended.end(), false) != ended.end() && Clock::now() < giveUp) {
    for (std::size_t i = 0; i < pids.size(); ++i) {
      int raw = 0;
      if (ended[i] || ::waitpid(pids[i], &raw, WNOHANG) != pids[i]) continue;
      ended[i] = true;
      ok = ok && WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    }
    std::this_thread::sleep_for(10ms);
  }
  for (std::size_t i = 0; i < pids.size(); ++i) {
    if (ended[i]) continue;
    ok = false;
    ::kill(pids[i], SIGKILL);
    ::waitpid(pids[i], nullptr, 0);
  }
  return ok;
}

}  // namespace nettest::process
