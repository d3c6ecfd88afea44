/*
 * Builds the players, ports and waits that the session tests share. A Player joins one session to
 * recording hooks and an adjustable clock; the hosting and joining helpers then start the session,
 * set the peer's port and name, and only after that call Host, EnumHosts or Join. Whatever depends
 * on another peer is awaited by polling up to a deadline, so a lost sign ends in false or an
 * exception and not in a hang. Lockstep puts two players together and drives both from the calling
 * thread.
 */
#include "SessionSupport.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"

namespace nettest {

// Steps a linear congruential generator and returns a value from 0 to 32766. At tick disturbAt the
// result is shifted by one, wrapping 32766 to 0, so it always differs from the undisturbed one
// while seed_ itself stays in step.
int RecordingHooks::DrawCheckValue() {
  seed_ = seed_ * 214013u + 2531011u;
  const int value = static_cast<int>((seed_ >> 16) & 0x7fff) % 32767;
  return session_.GetTick() == disturbAt ? (value + 1) % 32767 : value;
}

// Each element encodes its tick and index, so a playback can be checked by value: at tick 10
// element 3 is 103.
network::NetReplayer::CameraRecord RecordingHooks::GetCamera() {
  network::NetReplayer::CameraRecord camera;
  for (std::size_t i = 0; i < camera.size(); ++i) camera[i] = static_cast<float>(session_.GetTick() * 10 + static_cast<int>(i));
  return camera;
}

Player::Player() {
  auto recording = std::make_unique<RecordingHooks>(session);
  // The raw pointer has to be taken before the move; afterwards the session owns the hooks.
  hooks = recording.get();
  session.SetHooks(std::move(recording));
  // The clock captures this, so a Player must keep its address as long as its session may ask the
  // time. Changing clockMs shifts the session's time without any waiting.
  session.SetClock([this] { return network::SteadyTime() + std::chrono::milliseconds(clockMs.load()); });
  // Every player plays the same mission, loaded from the start.
  session.SetMission(TestMission());
}

network::MissionId TestMission() { return network::MissionId{L"Test", 0x5eed}; }

PortHold::PortHold() {
  // A port the system gives for datagrams may be another program's for streams: then another.
  for (int attempt = 0; attempt < 100 && port_ == 0; ++attempt) {
    datagram_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    stream_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof address;
    const int reuse = 1;
    // The datagram socket binds to port 0, so the system picks a port; getsockname writes that
    // port into address, and the stream socket then binds to the same one. The order matters,
    // since the second bind uses what the first obtained.
    if (datagram_ >= 0 && stream_ >= 0 && ::bind(datagram_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(datagram_, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
        ::setsockopt(stream_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0 &&
        ::bind(stream_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      port_ = ntohs(address.sin_port);
    } else {
      // Both are closed before the next attempt, so failed attempts leave no descriptors behind,
      // nor does the exception below.
      if (datagram_ >= 0) ::close(datagram_);
      if (stream_ >= 0) ::close(stream_);
      datagram_ = stream_ = -1;
    }
  }
  if (port_ == 0) throw common::failure(COMMON_HERE, L"PortHold: no port of this machine was free for both datagrams and streams");
}

PortHold::~PortHold() {
  LetTheHostIn();
  if (stream_ >= 0) ::close(stream_);
}

// Gives up the datagram half only; the stream socket stays bound until destruction. Resetting to
// -1 makes a second call, such as the destructor's, harmless.
void PortHold::LetTheHostIn() {
  if (datagram_ >= 0) ::close(datagram_);
  datagram_ = -1;
}

int HostSession(Player& player, const std::wstring& name, int port) {
  player.session.Start();
  player.peer.Port = port;
  player.peer.SetPeerInfo(name);
  player.peer.Host(2);
  // Read back after Host, so callers aim their joiners at the port the peer holds by then.
  return player.peer.Port;
}

std::function<bool(const NetInterface::JoinStatus&)> Within(std::chrono::milliseconds bound) {
  // The deadline is fixed here, not at the first status, so the result serves one join and should
  // be made just before it.
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  return [giveUp](const NetInterface::JoinStatus&) { return std::chrono::steady_clock::now() < giveUp; };
}

namespace {

void StartJoiner(Player& player, const std::wstring& name, int port) {
  player.session.Start();
  player.peer.Port = port;
  player.peer.SetPeerInfo(name);
  player.peer.EnumHosts();
}

}  // namespace

void JoinSession(Player& player, const std::wstring& name, int port, std::chrono::milliseconds timeout) {
  StartJoiner(player, name, port);
  if (!player.peer.Join(network::NetGame::SessionName, Within(timeout))) {
    throw common::failure(COMMON_HERE, L"%s did not join within the bound") % name;
  }
}

platform::net::Result RefusalOf(Player& player, const std::wstring& name, int port) {
  StartJoiner(player, name, port);
  const auto within = Within(SignBound);
  platform::net::Result refusal = platform::net::Result::Ok;
  const bool joined = player.peer.Join(network::NetGame::SessionName, [&](const NetInterface::JoinStatus& status) {
    // Stored before the phase is tested, so the refusal that comes with Full is kept when this
    // same call ends the join.
    refusal = status.refusal;
    return status.phase != NetInterface::JoinStatus::Phase::Full && within(status);
  });
  if (joined) throw common::failure(COMMON_HERE, L"%s was taken in") % name;
  if (refusal == platform::net::Result::Ok) throw common::failure(COMMON_HERE, L"%s was not turned away within the bound") % name;
  return refusal;
}

namespace {

// Polls until the sign shows or the bound runs out: only a lost sign reaches the bound.
template <typename Sign>
bool WaitUntil(Sign sign, std::chrono::milliseconds timeout) {
  // The sign is tested before the deadline, so one that already shows succeeds even with a zero
  // timeout, and one that appears during the last sleep still counts.
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  while (!sign()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

void StartAimedAt(Player& player, int port) {
  player.session.Start();
  player.peer.Port = port;
  player.peer.HostAddress = "127.0.0.1";
}

void StartSeeking(Player& player, const std::wstring& name, int port) {
  StartAimedAt(player, port);
  player.peer.SetPeerInfo(name);
  player.peer.EnumHosts();
}

bool TakeTheSeat(Player& player, const Player& host, int port) {
  JoinSession(player, L"Seated", port);
  return WaitForPlayers(host.session, 2);
}

bool WaitForFoundHost(const NetInterface& peer, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return !peer.GetFoundHosts().empty(); }, timeout);
}

bool WaitForPlayers(const network::NetGame& session, std::size_t count, std::chrono::milliseconds timeout) {
  // An exact match, so it can also await a player's leaving, whereas WaitForArrivals accepts a
  // count already passed between two polls.
  return WaitUntil([&] { return session.GetPlayers().size() == count; }, timeout);
}

bool WaitForArrivals(const network::NetGame& session, std::uint64_t count, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return session.GetArrivals() >= count; }, timeout);
}

Lockstep::Lockstep(const platform::net::PeerOptions& options) {
  for (int i = 0; i < 2; ++i) {
    players_.push_back(std::make_unique<Player>());
    // Options are set before the peer hosts or joins.
    players_.back()->peer.Options = options;
  }
  const int port = HostSession(*players_[0], L"Player 1");
  JoinSession(*players_[1], L"Player 2", port);
  for (auto& player : players_) WaitForPlayers(player->session, players_.size());
}

bool Lockstep::Run(int ticks, const std::function<void(std::size_t, Player&)>& beforeTick, std::chrono::milliseconds timeout) {
  std::vector<bool> asked(players_.size(), false);
  // With peers at ticks 5 and 6 and ticks = 10, both stop at 16: the first runs eleven ticks, the
  // second ten.
  int furthest = 0;
  for (auto& player : players_) furthest = std::max(furthest, player->session.GetTick());
  // Lockstep peers may stand a tick apart; all of them stop at the same tick.
  const std::vector<int> goal(players_.size(), furthest + ticks);
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    bool done = true;
    bool moved = false;
    for (std::size_t i = 0; i < players_.size(); ++i) {
      network::NetGame& session = players_[i]->session;
      if (session.GetTick() >= goal[i]) continue;
      done = false;
      // A tick that cannot run yet is tried again on later passes; asked keeps beforeTick to one
      // call per tick, so its orders are not given twice.
      if (!asked[i] && beforeTick) beforeTick(i, *players_[i]);
      asked[i] = true;
      if (session.Tick(session.GetTick())) {
        asked[i] = false;
        moved = true;
      }
    }
    if (done) return true;
    if (std::chrono::steady_clock::now() > giveUp) return false;
    // Sleeps only when no player advanced in this pass.
    if (!moved) std::this_thread::sleep_for(100us);
  }
}

// The coordinates all derive from x: 4 gives (4, 8, -4).
NetCommand Order(std::int32_t id, std::int32_t objectId, std::int32_t parameter, float x) {
  NetCommand command;
  command.id = id;
  command.objectId = objectId;
  command.parameter = parameter;
  command.x = x;
  command.y = 2.0f * x;
  command.z = -x;
  return command;
}

// The process id keeps test processes running side by side out of each other's file. Within one
// process the log is a single shared instance, so captures must not overlap.
LogCapture::LogCapture() : path_(std::filesystem::temp_directory_path() / ("network-log-" + std::to_string(::getpid()) + ".txt")) {
  debug::LogFile::Instance().Reset();
  debug::LogFile::Instance().Open(path_.wstring());
}

LogCapture::~LogCapture() {
  // The log lets go of the file before it is removed.
  debug::LogFile::Instance().Reset();
  std::filesystem::remove(path_);
}

std::string LogCapture::Text() const {
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace nettest
