// Two copies of the program itself as the players of one network game on loopback: two `tactics`
// processes, each in a run folder of the sample tree, play the sample mission for 10,000 ticks as
// bounded runs without drawing (TACTICS_TICKS, the null renderer), each giving an order of its own
// (TACTICS_ORDERS), the host first and the joiner once it names its port. Measured, for a clean link
// and through the peer layer's link shim (TACTICS_NET_LINK: 50 ms delay, 20 ms jitter, 1 % loss):
//   mismatches        ticks at which the joiner's state check (TACTICS_CHECK_LOG) differs from the
//                     host's (target 0)
//   value_mismatches  check values of tick packets that differed, on both players (target 0)
//   incomplete        players whose check log or figures were not whole (target 0; the run's
//                     folder is then kept)
//   ticks_per_s       ticks of the game after the first (which waits for both players to load) over
//                     the seconds of its slower player
//   wait_ms_mean/max  how long a tick waited for the other after the player's own packet went out,
//                     on average over both players and at most
//   wait_over_delay   the mean wait less the configured delay (target: at most one tick, 100 ms)
//
//   build/Game/bench/game_program_network_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/bench/SmokeRun.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Game {
  // A network game's: the host and one joiner.
  static constexpr int Players = 2;
  int ticks = 10000;
  int delayMs = 0;
  int jitterMs = 0;
  double loss = 0.0;
  fs::path folder;
};

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A run folder of the sample tree for player `index` (0 hosts).
fs::path MakeFolder(const Game& game, int index, int port) {
  const fs::path tree = SAMPLE_DATA_DIR;
  const fs::path dir = game.folder / ("player-" + std::to_string(index));
  fs::create_directories(dir);
  fs::create_directory_symlink(tree / "Media", dir / "Media");
  fs::copy_file(tree / "Common.ini", dir / "Common.ini");
  fs::copy_file(tree / "Locale.lng", dir / "Locale.lng");
  std::ofstream(dir / "VRK.ini") << "[Game]\nLogFile=game.log\nName=Sample\n[Replay]\nType=0\n[Network]\nName=Player " << index
                                 << "\nHost=Bench\nNet=" << (index == 0 ? 2 : 1) << "\nPort=" << port
                                 << "\nAddress=127.0.0.1\n";
  // The host moves one of "Player"'s units, the joiner one of "Enemy"'s, at ticks of their own.
  std::ofstream(dir / "orders") << 100 + 50 * index << " move " << (index == 0 ? 4 : 0) << ' ' << (index == 0 ? -200 : 200) << ' '
                                << -150 - 5 * index << '\n';
  return dir;
}

pid_t Start(const Game& game, const fs::path& dir) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.push_back("TACTICS_HEADLESS=1");
  environment.push_back("SDL_VIDEODRIVER=offscreen");
  environment.push_back("ALSOFT_DRIVERS=null");
  environment.push_back("TACTICS_TICKS=" + std::to_string(game.ticks));
  environment.push_back("TACTICS_CHECK_LOG=" + (dir / "checks").string());
  environment.push_back("TACTICS_ORDERS=" + (dir / "orders").string());
  if (game.delayMs > 0 || game.jitterMs > 0 || game.loss > 0.0) {
    environment.push_back("TACTICS_NET_LINK=" + std::to_string(game.delayMs) + "," + std::to_string(game.jitterMs) + "," +
                          std::to_string(game.loss));
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = TACTICS_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started ? pid : 0;
}

// The port the host names in its log, within the time; 0 when it does not.
int HostPort(const fs::path& dir, Clock::time_point giveUp) {
  const std::regex hosted("hosted on port ([0-9]+) ");
  while (Clock::now() < giveUp) {
    std::smatch match;
    const std::string log = Text(dir / "game.log");
    if (std::regex_search(log, match, hosted)) return std::stoi(match[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

struct Figures {
  int ticks = 0;
  double seconds = 0.0;
  double waitMean = 0.0;
  double waitMax = 0.0;
  int differed = 0;
  bool found = false;
};

Figures FiguresOf(const fs::path& dir) {
  Figures figures;
  const std::regex line(
      "NetGame: ([0-9]+) ticks after the first in ([0-9.]+) s, waiting ([0-9.]+) ms a tick on average and ([0-9.]+) ms at "
      "most, ([0-9]+) check");
  std::smatch match;
  const std::string log = Text(dir / "game.log");
  if (!std::regex_search(log, match, line)) return figures;
  figures.ticks = std::stoi(match[1]);
  figures.seconds = std::stod(match[2]);
  figures.waitMean = std::stod(match[3]);
  figures.waitMax = std::stod(match[4]);
  figures.differed = std::stoi(match[5]);
  figures.found = true;
  return figures;
}

std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the game; false with the reason when a player failed or did not end in time.
bool Play(const Game& game, std::vector<fs::path>& dirs, std::string& failure) {
  fs::remove_all(game.folder);
  fs::create_directories(game.folder);
  const auto giveUp = Clock::now() + std::chrono::seconds(60 + game.ticks * (game.delayMs + game.jitterMs + 20) / 500);
  std::vector<pid_t> pids;
  dirs.push_back(MakeFolder(game, 0, 0));
  pids.push_back(Start(game, dirs[0]));
  const int port = pids[0] != 0 ? HostPort(dirs[0], giveUp) : 0;
  if (port != 0) {
    for (int i = 1; i < Game::Players; ++i) {
      dirs.push_back(MakeFolder(game, i, port));
      pids.push_back(Start(game, dirs.back()));
    }
  }
  bool ok = port != 0;
  std::vector<bool> ended(pids.size(), false);
  while (Clock::now() < giveUp && std::find(ended.begin(), ended.end(), false) != ended.end()) {
    for (std::size_t i = 0; i < pids.size(); ++i) {
      int status = 0;
      if (ended[i] || pids[i] == 0 || ::waitpid(pids[i], &status, WNOHANG) != pids[i]) {
        ended[i] = ended[i] || pids[i] == 0;
        continue;
      }
      ended[i] = true;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ok = false;
        failure = "player " + std::to_string(i) + ": " + Text(dirs[i] / "out");
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (std::size_t i = 0; i < pids.size(); ++i) {
    if (ended[i] || pids[i] == 0) continue;
    ok = false;
    failure = "player " + std::to_string(i) + " did not end in time";
    ::kill(pids[i], SIGKILL);
    ::waitpid(pids[i], nullptr, 0);
  }
  if (port == 0) failure = "the host named no port: " + Text(dirs[0] / "out");
  return ok;
}

void BM_ProgramsPlayTheSampleOnLoopback(benchmark::State& state) {
  Game game;
  // A smoke run plays a few seconds of the game, before either player gives its order.
  game.ticks = bench::Rounds(static_cast<int>(state.range(0)), 50);
  game.delayMs = static_cast<int>(state.range(1));
  game.jitterMs = static_cast<int>(state.range(2));
  game.loss = static_cast<double>(state.range(3)) / 1000.0;
  game.folder = fs::temp_directory_path() / ("game_program_network_bench_" + std::to_string(::getpid()));
  for (auto _ : state) {
    std::vector<fs::path> dirs;
    std::string failure;
    if (!Play(game, dirs, failure)) {
      fs::remove_all(game.folder);
      state.SkipWithError(failure.c_str());
      break;
    }
    const std::vector<std::string> host = Lines(dirs[0] / "checks");
    double mismatches = 0.0;
    double incomplete = 0.0;
    double differed = 0.0;
    double slowest = 0.0;
    double waitMean = 0.0;
    double waitMax = 0.0;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      const std::vector<std::string> checks = Lines(dirs[i] / "checks");
      if (checks.size() != static_cast<std::size_t>(game.ticks)) {
        ++incomplete;
        std::fprintf(stderr, "player %zu logged %zu checks\n", i, checks.size());
      }
      for (std::size_t tick = 0; tick < host.size() && tick < checks.size(); ++tick) {
        if (checks[tick] == host[tick]) continue;
        if (mismatches == 0.0) std::fprintf(stderr, "player %zu: %s, the host: %s\n", i, checks[tick].c_str(), host[tick].c_str());
        ++mismatches;
      }
      const Figures figures = FiguresOf(dirs[i]);
      if (!figures.found) {
        ++incomplete;
        std::fprintf(stderr, "player %zu logged no figures\n", i);
      }
      differed += figures.differed;
      slowest = std::max(slowest, figures.seconds);
      waitMean += figures.waitMean / static_cast<double>(dirs.size());
      waitMax = std::max(waitMax, figures.waitMax);
    }
    // Kept for a look when anything went wrong.
    if (mismatches + incomplete + differed == 0.0) fs::remove_all(game.folder);
    state.SetIterationTime(slowest);
    state.counters["mismatches"] = mismatches;
    state.counters["value_mismatches"] = differed;
    state.counters["incomplete"] = incomplete;
    state.counters["ticks_per_s"] = slowest > 0.0 ? (game.ticks - 1) / slowest : 0.0;
    state.counters["wait_ms_mean"] = waitMean;
    state.counters["wait_ms_max"] = waitMax;
    state.counters["wait_over_delay"] = waitMean - game.delayMs;
  }
}

// The two players for 10,000 ticks: on a clean link, and through 50 +- 20 ms of delay and 1 % loss.
BENCHMARK(BM_ProgramsPlayTheSampleOnLoopback)
    ->Args({10000, 0, 0, 0})
    ->Args({10000, 50, 20, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
