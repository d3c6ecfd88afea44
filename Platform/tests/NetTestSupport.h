#pragma once
// What the peer tests share: a handler that records every message for the test thread to wait on, and
// a hand-driven peer on plain sockets that speaks the wire format frame by frame, so tests can break
// the protocol where a real peer never would.
#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Net/Peer.h"
#include "Platform/Net/Wire.h"

namespace nettest {

using namespace std::chrono_literals;
namespace net = platform::net;

// The bound of every wait for what peers on loopback do: only a lost sign reaches it, while a busy
// machine (a sanitizer build beside other builds) may take seconds over a step.
constexpr std::chrono::milliseconds SignBound = 60s;

struct Event {
  net::MessageId id{};
  net::PlayerId player = 0;
  net::DestroyReason reason = net::DestroyReason::Left;
  // Receive: the bytes; CheckJoiner: the joiner's game; AsyncOpComplete: the host's game it told.
  std::vector<std::uint8_t> data;
  net::Result result = net::Result::Ok;
  net::Handle handle = 0;
  net::ApplicationDesc desc;
  net::Address host;
  // CreatePlayer: what GetPeerInfo said inside the handler.
  net::PlayerInfo info;
  std::wstring connectName;
};

// The players created and not destroyed, in the order they were created.
std::vector<net::PlayerId> PlayersOf(const std::vector<Event>& events);

class Recorder {
 public:
  // The handler for the peer; CreatePlayer asks the peer for the player's info, as the game does.
  net::MessageHandler Handler(net::Peer& peer);

  // Waits until the events satisfy the test, or the time is up.
  bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done, std::chrono::milliseconds timeout = SignBound);
  std::vector<Event> Events() const;
  std::vector<Event> Of(net::MessageId id) const;
  // The players created and not destroyed, in the order they were created.
  std::vector<net::PlayerId> Players() const;
  // The data received from the sender, one entry per message.
  std::vector<std::vector<std::uint8_t>> From(net::PlayerId sender) const;
  std::size_t Count(net::MessageId id) const { return Of(id).size(); }
  // Forgets what was recorded so far.
  void Clear();

  // The answer to IndicateConnect.
  net::Result indicateResult = net::Result::Ok;
  // The answer to SeatWanted (Ok turns the joiner away as the session full).
  std::atomic<net::Result> seatResult{net::Result::Ok};
  // How long the handler takes over each Receive: a peer whose thread is slow to read, as on a busy
  // machine.
  std::atomic<int> receivePauseMicroseconds{0};
  // The answer to CheckJoiner (the joiner's game judged), and the host's game told to a joiner turned
  // away for another (set it with SetCheckReply).
  std::atomic<net::Result> checkResult{net::Result::Ok};
  void SetCheckReply(const std::vector<std::uint8_t>& reply) {
    std::lock_guard<std::mutex> lock(lock_);
    checkReply = reply;
  }
  // Judges each joiner by its game instead of checkResult.
  void SetCheckJudge(std::function<net::Result(const std::vector<std::uint8_t>&)> judge) {
    std::lock_guard<std::mutex> lock(lock_);
    checkJudge = std::move(judge);
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<std::uint8_t> checkReply;
  std::function<net::Result(const std::vector<std::uint8_t>&)> checkJudge;
};

// The first test application and a second one.
net::Guid TestApplication();
net::Guid OtherApplication();

// Asks for hosts of the application on this machine's port; the first answer.
bool Discover(const net::Guid& application, std::uint16_t port, Event& answer);

// A peer with a recorder, for the common cases.
struct TestPeer {
  explicit TestPeer(const std::wstring& name, const net::PeerOptions& options = net::PeerOptions());
  ~TestPeer();

  // Hosts "Session" for the test application on a free port.
  net::Result Host(std::uint32_t maxPlayers);
  // Joins the host's session directly (no enumeration).
  net::Result Join(const TestPeer& host);

  net::Peer peer;
  Recorder recorder;
  std::uint16_t port = 0;
  net::ApplicationDesc desc;
};

// A blocking TCP stream that speaks frames by hand: a client of a host, or a host's side of a joiner's
// stream (Adopt).
class RawClient {
 public:
  enum class Read { Frame, Closed, Nothing };

  RawClient();
  ~RawClient();

  // From the loopback address given (any of 127.0.0.0/8), so that a host sees streams of several
  // addresses; with a receive buffer of that many bytes when it is not 0, so that what the other side
  // sends waits in its own system until this side reads.
  bool Connect(std::uint16_t port, const char* from = "127.0.0.1", int receiveBuffer = 0);
  // Takes the next stream the listener holds, waiting for it.
  bool Adopt(boost::asio::ip::tcp::acceptor& listener);
  void SendBytes(const std::vector<std::uint8_t>& bytes);
  void SendFrame(net::wire::Kind kind, const std::vector<std::uint8_t>& payload);
  // The next frame, or false when the stream ended or nothing came within the time.
  bool ReadFrame(std::uint8_t& kind, std::vector<std::uint8_t>& payload, std::chrono::milliseconds timeout = SignBound);
  // The next frame, the stream's end, or nothing within the time.
  Read Next(std::uint8_t& kind, std::vector<std::uint8_t>& payload, std::chrono::milliseconds timeout);
  // True when the other side closed the stream within the time.
  bool WaitClosed(std::chrono::milliseconds timeout = SignBound);
  void Close();

  // Hello for the session, under the name, and the game the joiner plays right behind it.
  void SendHello(const net::ApplicationDesc& desc, const std::wstring& name, const std::vector<std::uint8_t>& game = {});
  // Hello, and the host's Welcome read.
  bool Greet(const net::ApplicationDesc& desc, const std::wstring& name, net::wire::Welcome& welcome);
  // Greet, then Ready: the raw client takes the seat.
  bool JoinAlone(const net::ApplicationDesc& desc, const std::wstring& name, net::wire::Welcome& welcome);

 private:
  enum class ReadOutcome { Data, Closed, TimedOut };
  // Reads what the stream has into pending_, waiting until the end at the most.
  ReadOutcome ReadSome(std::chrono::steady_clock::time_point end);
  bool TakeFrame(std::uint8_t& kind, std::vector<std::uint8_t>& payload);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::vector<std::uint8_t> pending_;
};

// Every stream of this process to or from the port, and its listener: the state of each and the bytes
// waiting in it either way (for a listener, the streams not yet accepted). What a test prints when a
// stream's sign never came, to tell whether the bytes reached the other side's system or its program.
std::string DescribeStreams(std::uint16_t port);

// A listener on loopback for streams that tests answer by hand: a host as a joiner meets it.
struct RawListener {
  RawListener() : acceptor(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {}
  std::uint16_t Port() const { return acceptor.local_endpoint().port(); }

  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor;
};

}  // namespace nettest
