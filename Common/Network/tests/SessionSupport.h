#pragma once
// What the session tests share: peers of one network game in one process, each with its own peer,
// session, hooks and check-value generator, driven tick by tick from the test thread; and a capture of
// the log.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Network/NetGame.h"
#include "Network/NetInterface.h"

namespace nettest {

using namespace std::chrono_literals;

// The bound of every wait for what sessions on loopback do: only a lost sign reaches it, while a busy
// machine (a sanitizer build beside other builds) may take seconds over a step.
constexpr std::chrono::milliseconds SignBound = 60s;

// One executed command and the session tick it ran before.
struct Executed {
  int tick = -1;
  NetCommand command;
};

// Records what the session executes and draws check values from a generator of its own, the same
// sequence on every peer unless disturbed.
class RecordingHooks : public NetGameHooks {
 public:
  explicit RecordingHooks(const network::NetGame& session) : session_(session) {}

  void ExecuteCommand(const NetCommand& command) override { executed.push_back(Executed{session_.GetTick(), command}); }
  void EndReplay() override { ++endedReplays; }
  void EndSession() override { ++endedSessions; }
  int DrawCheckValue() override;
  std::uint64_t StateDigest() override { return splitAt >= 0 && session_.GetTick() >= splitAt ? 0x9e3779b97f4a7c15ull : 0; }
  // A scripts' digest as a game's is: another at every tick, and another for every program that makes it
  // another way (scriptsMadeBy).
  std::uint64_t ScriptDigest() override {
    const auto tick = static_cast<std::uint64_t>(session_.GetTick());
    const std::uint64_t made = 0x9e3779b97f4a7c15ull * (tick + 1) + 0x632be59bd9b4e019ull * scriptsMadeBy;
    return made ^ (scriptSplitAt >= 0 && session_.GetTick() >= scriptSplitAt ? 0xc4ceb9fe1a85ec53ull : 0);
  }
  // What a mission start does to the game's generator.
  void Seed(std::uint32_t seed) { seed_ = seed; }
  // A camera that names the tick it was taken at in every value.
  network::NetReplayer::CameraRecord GetCamera() override;
  void SetCamera(const network::NetReplayer::CameraRecord& camera) override { cameras.push_back({session_.GetTick(), camera}); }

  // The replayed camera records with the session tick they came at.
  std::vector<std::pair<int, network::NetReplayer::CameraRecord>> cameras;

  std::vector<Executed> executed;
  int endedReplays = 0;
  int endedSessions = 0;
  // The draw for this tick is made wrong (-1: never).
  int disturbAt = -1;
  // From this tick on the game's state is another one, with the generator in step (-1: never).
  int splitAt = -1;
  // From this tick on the scripts' state is another one, every object and the generator in step.
  int scriptSplitAt = -1;
  // The program whose script engine and host made the scripts' digest: an earlier one makes another of
  // the same game.
  std::uint64_t scriptsMadeBy = 0;

 private:
  const network::NetGame& session_;
  std::uint32_t seed_ = 12345;
};

// The mission every Player plays, loaded from the start (a test may set another).
network::MissionId TestMission();

struct Player {
  Player();

  // The session's clock, which moves only when the test moves it.
  void Advance(std::chrono::milliseconds step) { clockMs += step.count(); }

  std::atomic<long long> clockMs{0};
  NetInterface peer;
  network::NetGame session{peer};
  RecordingHooks* hooks = nullptr;
};

// A network game of its two players: the first hosts "Session" on a free port, the second finds it and
// joins. Both sessions know both players when the constructor returns.
class Lockstep {
 public:
  explicit Lockstep(const platform::net::PeerOptions& options = platform::net::PeerOptions());

  Player& operator[](std::size_t index) { return *players_[index]; }
  std::size_t Size() const { return players_.size(); }

  // Steps both sessions until each has reached the given number of ticks past the furthest one. beforeTick runs on a player
  // before each of its calls that may start a new tick (its orders for that tick). False when the time
  // ran out.
  bool Run(int ticks, const std::function<void(std::size_t player, Player&)>& beforeTick = {},
           std::chrono::milliseconds timeout = SignBound);

 private:
  std::vector<std::unique_ptr<Player>> players_;
};

// A port of this machine kept from every other program until a host of the test comes to it: a test
// that needs a port before its host (a joiner started first) must not give it back meanwhile, for on a
// busy machine another program's stream or socket may take it then. A silent datagram socket holds it
// (a joiner's questions go unanswered, as with nobody there), and a stream socket bound to it without
// listening, which a host's listener may share (both reuse the address) and no other program's stream
// may take.
class PortHold {
 public:
  PortHold();
  ~PortHold();
  PortHold(const PortHold&) = delete;
  PortHold& operator=(const PortHold&) = delete;

  int Port() const { return port_; }
  // The datagram socket goes, for a host's own to take its place right after; the stream socket stays
  // with the hold.
  void LetTheHostIn();

 private:
  int datagram_ = -1;
  int stream_ = -1;
  int port_ = 0;
};

// Starts a session as host of "Session" for two players on the port (0: a free one); returns the port.
int HostSession(Player& player, const std::wstring& name, int port = 0);
// A join's pump that lets it go on until the bound is over (only a lost sign reaches it), and then
// leaves.
std::function<bool(const NetInterface::JoinStatus&)> Within(std::chrono::milliseconds bound = SignBound);
// Starts a session and joins the host on that port; a join not done within the bound raises a failure.
void JoinSession(Player& player, const std::wstring& name, int port, std::chrono::milliseconds timeout = SignBound);
// Starts a session and asks the host on that port for the seat until the host turns this player away:
// why it did (SessionFull, or HostRejectedConnection: the game has begun). A failure when the host
// took the player in, or said nothing within the bound.
platform::net::Result RefusalOf(Player& player, const std::wstring& name, int port);
// Starts a session aimed at this machine's port, without hosting or joining yet.
void StartAimedAt(Player& player, int port);
// Starts a session under the name that looks for the host on this machine's port (the enumeration
// runs), without joining yet.
void StartSeeking(Player& player, const std::wstring& name, int port);
// The player takes the seat of the host on that port (joined, its mission not shown); false when the
// host does not know it within the bound.
bool TakeTheSeat(Player& player, const Player& host, int port);
// Waits until the interface's running enumeration found a host.
bool WaitForFoundHost(const NetInterface& peer, std::chrono::milliseconds timeout = SignBound);
// Waits until the session knows that many players.
bool WaitForPlayers(const network::NetGame& session, std::size_t count, std::chrono::milliseconds timeout = SignBound);
// Waits until that many arrivals were counted in all (NetGame::GetArrivals).
bool WaitForArrivals(const network::NetGame& session, std::uint64_t count, std::chrono::milliseconds timeout = SignBound);

NetCommand Order(std::int32_t id, std::int32_t objectId, std::int32_t parameter = 0, float x = 0.0f);

// Sends the log to a file of its own for the life of the object.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const;
  bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }

 private:
  std::filesystem::path path_;
};

}  // namespace nettest
