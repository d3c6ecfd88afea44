// Peers as separate processes on loopback: the test starts copies of this test binary, each running
// the child test below as one peer, and waits for all of them to succeed.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "NetTestSupport.h"

// POSIX leaves the declaration of this variable to the program. Spawn walks it to build the
// environment of a child.
extern char** environ;

namespace {

using namespace nettest;
using net::MessageId;
using net::Result;

// Must stay outside 0 to count - 1, the numbers of the stream, and differ from the -2 that
// ProcessNumberOf gives for a short message.
constexpr int DoneMark = -1;

// The fallback stands in only for an unset variable; one that is set but empty gives the empty
// string.
std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

// Bytes 0 to 3 hold the sender, 4 to 7 the number in the machine's own byte order, and the filler
// repeats the number's low byte. Number 73 gives 8 + 23 = 31 bytes, number 100 just 8, so the
// sizes run from 8 to 57.
std::vector<std::uint8_t> NumberedMessage(net::PlayerId from, int number) {
  // The done mark is negative: its message is the bare 8 bytes.
  std::vector<std::uint8_t> data(8 + (number > 0 ? number % 50 : 0), static_cast<std::uint8_t>(number));
  std::memcpy(data.data(), &from, 4);
  std::memcpy(data.data() + 4, &number, 4);
  return data;
}

// A message too short to hold a number gives -2, which equals neither a stream number nor
// DoneMark.
int ProcessNumberOf(const std::vector<std::uint8_t>& data) {
  int number = -2;
  if (data.size() >= 8) std::memcpy(&number, data.data() + 4, 4);
  return number;
}

// One peer of the session: hosts or joins, sends its numbered messages to the other, checks that the
// other's arrive complete and in order, then says it is done and waits for the other's word.
TEST(NetPeerProcess, Child) {
  const std::string role = Env("NET_PEER_ROLE");
  // In an ordinary run of the whole binary no role is set, so the test stops here before any peer
  // exists.
  if (role.empty()) GTEST_SKIP() << "one peer of NetPeerProcess.SeparateProcessesExchangeCompleteOrderedStreams";
  const std::size_t players = std::stoul(Env("NET_PEER_PLAYERS", "2"));
  const int count = std::stoi(Env("NET_PEER_COUNT", "100"));
  const std::filesystem::path portFile = Env("NET_PEER_PORT_FILE");
  net::PeerOptions options;
  options.link.delay = std::chrono::milliseconds(std::stoi(Env("NET_PEER_DELAY", "0")));
  options.link.jitter = std::chrono::milliseconds(std::stoi(Env("NET_PEER_JITTER", "0")));
  options.link.loss = std::stod(Env("NET_PEER_LOSS", "0"));
  options.link.seed = static_cast<std::uint32_t>(::getpid());

  TestPeer self(std::wstring(role.begin(), role.end()), options);
  if (role == "host") {
    ASSERT_EQ(self.Host(static_cast<std::uint32_t>(players)), Result::Ok);
    // Joiners poll for the file's existence and read it at once, so it must appear with its
    // content complete. The temporary stream is flushed and closed at the end of its statement,
    // and the rename within one folder then shows the file in a single step.
    const std::filesystem::path written = portFile.string() + ".part";
    std::ofstream(written) << self.port;
    std::filesystem::rename(written, portFile);
  } else {
    // If the host never writes the file, the loop runs out, the read leaves port at 0 and the
    // assertion below ends this peer.
    const auto giveUp = std::chrono::steady_clock::now() + SignBound;
    while (!std::filesystem::exists(portFile) && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(10ms);
    int port = 0;
    std::ifstream(portFile) >> port;
    ASSERT_NE(port, 0);
    Event answer;
    ASSERT_TRUE(Discover(TestApplication(), static_cast<std::uint16_t>(port), answer));
    ASSERT_EQ(self.peer.Connect(answer.desc, answer.host), Result::Ok);
  }
  // The local player counts too: with two players this waits until both are in the list. Numbering
  // starts only once everybody is there, because each receiver expects a stream that begins at 0.
  ASSERT_TRUE(self.recorder.WaitFor([&](const std::vector<Event>& events) { return PlayersOf(events).size() == players; }, SignBound));
  const net::PlayerId me = self.peer.GetLocalPlayer();
  const std::vector<net::PlayerId> everybody = self.recorder.Players();

  for (int i = 0; i < count; ++i) {
    const std::vector<std::uint8_t> data = NumberedMessage(me, i);
    ASSERT_EQ(self.peer.SendToOther(data.data(), data.size()), Result::Ok);
  }
  for (net::PlayerId other : everybody) {
    if (other == me) continue;
    // At least count, not exactly: the other may already have sent its done mark, which is a
    // Receive event as well. The check below looks only at the first count messages.
    ASSERT_TRUE(self.recorder.WaitFor([&](const std::vector<Event>& events) {
      return std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.id == MessageId::Receive && e.player == other; }) >= count;
    }, SignBound)) << "from " << other;
    const std::vector<std::vector<std::uint8_t>> got = self.recorder.From(other);
    for (int i = 0; i < count; ++i) ASSERT_EQ(ProcessNumberOf(got[i]), i) << "from " << other;
  }

  // A peer leaves normally only after it has this peer's done mark, which is not sent yet, so a
  // departure seen here is a lost connection.
  EXPECT_EQ(self.recorder.Count(MessageId::DestroyPlayer), 0u);

  // Peers that are done may leave: their leaving comes after their last word.
  const std::vector<std::uint8_t> done = NumberedMessage(me, DoneMark);
  self.peer.SendToOther(done.data(), 8);
  for (net::PlayerId other : everybody) {
    if (other == me) continue;
    EXPECT_TRUE(self.recorder.WaitFor([&](const std::vector<Event>& events) {
      return std::any_of(events.begin(), events.end(), [&](const Event& e) {
        return e.id == MessageId::Receive && e.player == other && ProcessNumberOf(e.data) == DoneMark;
      });
    }, SignBound)) << "done from " << other;
  }
  // The session ends with its host: it leaves last.
  if (role == "host") {
    // One player left means only the host itself.
    EXPECT_TRUE(self.recorder.WaitFor([&](const std::vector<Event>& events) { return PlayersOf(events).size() == 1; }, SignBound));
  }
}

// Starts this same binary with only the child test selected and returns its process id, or 0 if it
// could not be started. The child must later be collected with WaitAll.
pid_t Spawn(const std::map<std::string, std::string>& variables) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=NetPeerProcess.Child";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The peer variables come from the map alone. Inherited GTEST_ settings could change the
    // child's run: sharding, for example, might leave out its only test.
    if (std::strncmp(*entry, "NET_PEER_", 9) != 0 && std::strncmp(*entry, "GTEST_", 6) != 0) environment.emplace_back(*entry);
  }
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only after the last string is added: growing the vector moves the strings,
  // and a short string keeps its characters inside itself.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string programCopy = program;
  char* argv[] = {programCopy.data(), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return 0;
  return pid;
}

// The exit status of each process, -1 for one that did not end in time (it is then killed).
std::vector<int> WaitAll(const std::vector<pid_t>& pids, std::chrono::minutes timeout) {
  // The -1 stays for a process that misses the deadline, even though it is collected after the
  // kill.
  std::vector<int> status(pids.size(), -1);
  std::vector<bool> ended(pids.size(), false);
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  while (std::count(ended.begin(), ended.end(), false) > 0 && std::chrono::steady_clock::now() < giveUp) {
    for (std::size_t i = 0; i < pids.size(); ++i) {
      int raw = 0;
      // With WNOHANG waitpid returns 0 while the process still runs. One that has been collected
      // is not asked for again, since its id may then belong to another process.
      if (!ended[i] && ::waitpid(pids[i], &raw, WNOHANG) == pids[i]) {
        ended[i] = true;
        // Death by a signal is kept apart from an ordinary failure: an abort, signal 6, gives 134.
        status[i] = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  for (std::size_t i = 0; i < pids.size(); ++i) {
    // The blocking wait after the kill collects the process, so no zombie stays behind.
    if (ended[i]) continue;
    ::kill(pids[i], SIGKILL);
    ::waitpid(pids[i], nullptr, 0);
  }
  return status;
}

TEST(NetPeerProcess, SeparateProcessesExchangeCompleteOrderedStreams) {
  // An empty shim leaves the child on its defaults of no delay, jitter or loss.
  struct Case {
    const char* what;
    int players;
    std::map<std::string, std::string> shim;
  };
  const Case cases[] = {
      {"two peers", 2, {}},
      {"two peers through delay, jitter and loss", 2, {{"NET_PEER_DELAY", "5"}, {"NET_PEER_JITTER", "4"}, {"NET_PEER_LOSS", "0.1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("net_peer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path portFile = folder / "port";
    // A file left over from an earlier run would send the joiner to a port where its host does not
    // listen.
    std::filesystem::remove(portFile);
    std::map<std::string, std::string> variables = c.shim;
    variables["NET_PEER_PLAYERS"] = std::to_string(c.players);
    variables["NET_PEER_PORT_FILE"] = portFile.string();
    variables["NET_PEER_COUNT"] = "300";
    std::vector<pid_t> pids;
    for (int i = 0; i < c.players; ++i) {
      // The joiner may be running before the host has written its port; it polls for the file, so
      // the start order does not matter.
      variables["NET_PEER_ROLE"] = i == 0 ? "host" : "joiner" + std::to_string(i);
      const pid_t pid = Spawn(variables);
      ASSERT_NE(pid, 0);
      pids.push_back(pid);
    }
    // Every wait of a peer has its own bound: a peer still running past all of them is hung.
    const std::vector<int> status = WaitAll(pids, 5min);
    for (std::size_t i = 0; i < status.size(); ++i) EXPECT_EQ(status[i], 0) << "peer " << i;
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
