// The peer over Boost.Asio. One io_context runs on the peer's own thread; every socket, timer and the
// session state below belong to that thread. What other threads may read (the player table, the local
// player) sits under the table lock or in atomics.
//
// The whole machine is here: each stream's phase (Phase), the host's one seat for a joiner (Seat), and
// what every frame kind does in every phase (Rules).
//
// Joining, as the frames go: the joiner sends Hello and the game it plays (JoinerGame). The host's
// handler compares that game with its own first: a joiner of another game is turned away at once, told
// the host's (HostGame, then Reject); one that comes before the host's game is known waits in the queue
// until it is (Wait, as a joiner waits for the seat). While the seat is free the host gives it the seat
// (Welcome: the joiner's id and the host's), the joiner says that it took it (Ready) and both players
// are in the session. A joiner that comes while the seat is taken waits in the host's queue, told so
// now and then (Wait), as long as the handler says the seat may come free. One the handler does not
// keep waiting is turned away (Reject): the session is full.
//
// The queue is where strangers could keep an honest joiner out, and its order says how long: every
// stream given the seat that shows no mission holds it for the handshake and the handler's seat time.
// So the seat goes to the joiners of the address that had it longest ago (never, first), the first of
// them first: a joiner waits behind no address twice, and one address's streams hold it for one turn
// while it waits. A full queue takes a newcomer whose address has two waiters fewer than the address
// with the most, whose newest waiter is turned away for it: streams of a few addresses cannot keep
// others out of the queue. One more than the queue holds from its own address, or in all when no
// address has more than its share, is turned away as the session full.
//
// Leaving: a closing peer shuts its stream for sending after its last frame, and reads (and drops) what
// still comes until its own system has the other side's acknowledgement of every byte: then everything
// it sent is in the other side's hands, and the peer closes whether or not that side ever reads it, so
// a quit beside a hung player is prompt. The other side reads the stream to its end, so everything the
// leaver sent reaches its handler before the leaver is destroyed.
#include "Platform/Net/Peer.h"

#include <boost/asio.hpp>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Debug/Sinks.h"
#include "Platform/Net/Wire.h"
#include "Platform/Text/CodePage.h"

namespace platform::net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;
using SteadyClock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;
using ErrorCode = boost::system::error_code;

namespace {

// What this peer is: nothing yet, the host, a joiner on its way in, or the joiner in the session.
enum class Role { None, Hosting, Joining, Joined };

// A stream's phase. On the host: Introducing, then Waiting (for the seat) or straight to Joining, then
// Playing; or Refused. On a joiner: Greeting, then Playing. On either side Closing once this peer
// closes the session.
enum class Phase {
  Introducing,  // host: accepted; its first frame, the joiner's Hello, not read yet
  Presenting,   // host: its Hello read; the game it plays (JoinerGame) not read yet
  Waiting,      // host: a joiner in the queue: for the seat, or for its game to be judged
  Joining,      // host: the joiner has the seat's Welcome; its Ready not read yet
  Refused,      // host: its Reject goes out, then the stream closes; what comes is read and dropped
  Greeting,     // joiner: its Hello sent; the host's answer not read yet
  Playing,      // the stream between the two players of the session
  Closing,      // this peer closes: what is queued goes out, then what comes is read and dropped
};

// The host's seat for a joiner. Free only while nobody waits for it.
enum class Seat { Free, Joining, Taken };

// What a frame does to its stream: taken (acted on: answered, a seat or a player changed, data
// delivered), ignored (read and let be), or the stream dropped as a bad one.
enum class Outcome { Take, Ignore, Drop };

// The columns: the kinds this version knows.
constexpr wire::Kind RuleKinds[] = {wire::Kind::Hello,  wire::Kind::Ready, wire::Kind::Data,       wire::Kind::Welcome,
                                    wire::Kind::Reject, wire::Kind::Wait,  wire::Kind::JoinerGame, wire::Kind::HostGame};
constexpr std::size_t OtherKinds = std::size(RuleKinds);
constexpr Outcome Taken = Outcome::Take, Ignored = Outcome::Ignore, Dropped = Outcome::Drop;

// Every frame kind in every phase; "other" is every kind this version does not know.
constexpr Outcome Rules[][OtherKinds + 1] = {
    //               Hello    Ready    Data     Welcome  Reject   Wait     JGame    HGame    other
    /*Introducing*/ {Taken,   Dropped, Dropped, Dropped, Dropped, Dropped, Dropped, Dropped, Dropped},
    /*Presenting*/  {Dropped, Dropped, Dropped, Dropped, Dropped, Dropped, Taken,   Dropped, Dropped},
    /*Waiting*/     {Dropped, Dropped, Dropped, Dropped, Dropped, Dropped, Dropped, Dropped, Dropped},
    /*Joining*/     {Dropped, Taken,   Dropped, Dropped, Dropped, Dropped, Dropped, Dropped, Dropped},
    /*Refused*/     {Ignored, Ignored, Ignored, Ignored, Ignored, Ignored, Ignored, Ignored, Ignored},
    /*Greeting*/    {Dropped, Dropped, Dropped, Taken,   Taken,   Taken,   Dropped, Taken,   Dropped},
    /*Playing*/     {Dropped, Dropped, Taken,   Dropped, Dropped, Dropped, Dropped, Dropped, Dropped},
    /*Closing*/     {Ignored, Ignored, Ignored, Ignored, Ignored, Ignored, Ignored, Ignored, Ignored},
};
static_assert(std::size(Rules) == static_cast<std::size_t>(Phase::Closing) + 1, "a row for every phase");

Outcome RuleFor(Phase phase, std::uint8_t kind) {
  std::size_t column = 0;
  while (column < OtherKinds && static_cast<std::uint8_t>(RuleKinds[column]) != kind) ++column;
  return Rules[static_cast<std::size_t>(phase)][column];
}

// Where the table ignores every kind, nothing is framed either: the bytes are read and dropped.
bool Framed(Phase phase) {
  for (const Outcome outcome : Rules[static_cast<std::size_t>(phase)]) {
    if (outcome != Outcome::Ignore) return true;
  }
  return false;
}

// The largest frame a stream that is not a player's may send (a Hello, a Welcome with two names of the
// longest): what the host holds for a stranger stays small.
constexpr std::size_t StrangerFrameLimit = 4096;
// Streams accepted and not yet past their introduction (or refused, their Reject on its way) that the
// host keeps at once; a further one takes the place of the quietest of them.
constexpr std::size_t MaxStrangers = 32;
// The addresses whose turn at the seat the host remembers; beyond them the turn longest ago is
// forgotten (that address counts as one that never had the seat, behind those that came before it).
constexpr std::size_t RememberedSeatAddresses = 64;

SharedBytes Share(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

// Every socket of the session is close-on-exec from the moment it exists, so that no program this one
// starts (its message box's process, say) holds the session's port or a stream open after it: asio's
// own open and accept would make it inheritable.
template <class Socket, class Protocol>
void OpenCloseOnExec(Socket& socket, const Protocol& protocol, ErrorCode& error) {
  const int descriptor = ::socket(protocol.family(), protocol.type() | SOCK_CLOEXEC, protocol.protocol());
  if (descriptor < 0) {
    error = ErrorCode(errno, boost::system::system_category());
    return;
  }
  socket.assign(protocol, descriptor, error);
  if (error) ::close(descriptor);
}

// The next stream the listener holds, taken close-on-exec; would_block when it went before it was taken.
void AcceptCloseOnExec(tcp::acceptor& acceptor, tcp::socket& socket, ErrorCode& error) {
  const int descriptor = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
  if (descriptor < 0) {
    error = ErrorCode(errno, boost::system::system_category());
    return;
  }
  socket.assign(tcp::v4(), descriptor, error);
  if (error) ::close(descriptor);
}

// The nonce of an enumeration's question in the first version's terms.
std::uint32_t FirstVersionNonce(std::uint32_t nonce) { return nonce ^ 1u; }

std::uint32_t RandomNumber() {
  std::random_device device;
  return device();
}

}  // namespace

struct Stream {
  Stream(asio::io_context& io, Phase first, std::uint32_t seed)
      : socket(io), deadline(io), shimTimer(io), assembler(StrangerFrameLimit), phase(first), dice(seed) {}

  tcp::socket socket;
  // When the phase must be over (an introduction, a join's Ready); the stream is dropped then.
  asio::steady_timer deadline;
  // When the link shim lets the next held frame go.
  asio::steady_timer shimTimer;
  wire::FrameAssembler assembler;
  std::array<std::uint8_t, 16384> readBuffer{};
  Phase phase;

  std::deque<SharedBytes> writeQueue;
  // Frames the link shim holds back, with the time each goes out.
  std::deque<std::pair<SteadyClock::time_point, SharedBytes>> delayed;
  SteadyClock::time_point lastDue{};
  std::mt19937 dice;
  std::size_t queuedBytes = 0;
  // A write is under way.
  bool writing = false;
  // A write failed: the other side went. What it sent before is still read; the read's end drops the
  // stream.
  bool writeFailed = false;
  bool closed = false;

  // On the host: the joiner's address, name and (from Joining on) id; on a joiner: the host's.
  std::uint32_t ip = 0;
  std::uint16_t port = 0;
  std::wstring name;
  PlayerId player = 0;
  // On the host: the game the joiner brought, and whether the handler found it the host's.
  std::vector<std::uint8_t> game;
  bool judged = false;
  // When it was accepted or last brought bytes.
  SteadyClock::time_point lastActive{};
};

struct Enumeration {
  explicit Enumeration(asio::io_context& io) : socket(io), timer(io) {}

  udp::socket socket;
  asio::steady_timer timer;
  Handle handle = 0;
  Guid application;
  std::uint32_t nonce = 0;
  std::vector<udp::endpoint> targets;
  std::chrono::milliseconds retry{1000};
  std::array<std::uint8_t, 2048> buffer{};
  udp::endpoint from;
  bool closed = false;
};

struct ConnectOp {
  explicit ConnectOp(asio::io_context& io) : timer(io) {}

  // When the joiner gives up; again from each Wait of the host.
  asio::steady_timer timer;
  Handle handle = 0;
  std::optional<std::promise<Result>> promise;
  std::shared_ptr<Stream> stream;
  // The host's game, when it told it (it turns this joiner away for another game).
  std::vector<std::uint8_t> hostGame;
};

struct Peer::Impl {
  Impl(MessageHandler h, const PeerOptions& o) : handler(std::move(h)), options(o), reminder(io) {}

  // First member: destroyed last, after every socket the members below own.
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  std::thread::id ioThread;
  MessageHandler handler;
  PeerOptions options;

  // Read from any thread.
  mutable std::mutex tableLock;
  std::map<PlayerId, PlayerInfo> table;
  std::wstring localName;
  std::vector<std::uint8_t> localGame;
  std::atomic<PlayerId> localPlayer{0};
  std::atomic<bool> inSession{false};
  std::atomic<Handle> nextHandle{1};

  // The I/O thread's own.
  Role role = Role::None;
  ApplicationDesc desc;
  PlayerId hostPlayer = 0;
  PlayerId nextPlayer = 2;
  std::uint16_t sessionPort = 0;
  std::uint32_t streamSeeds = 0;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<udp::socket> discovery;
  std::array<std::uint8_t, 2048> discoveryBuffer{};
  udp::endpoint discoveryFrom;
  // Every open stream.
  std::set<std::shared_ptr<Stream>> streams;
  // The stream to the session's other player: on the host the seat's joiner (Joining or Playing), on a
  // joiner the host's.
  std::shared_ptr<Stream> other;
  // On the host.
  Seat seat = Seat::Free;
  std::deque<std::shared_ptr<Stream>> queue;
  // The seat's turns: how many had been given when each address last had it (none: never).
  std::map<std::uint32_t, std::uint64_t> seatTurns;
  std::uint64_t turnsGiven = 0;
  // Tells every joiner in the queue to wait, every half of the handshake time while one waits.
  asio::steady_timer reminder;
  bool reminding = false;
  std::map<Handle, std::shared_ptr<Enumeration>> enumerations;
  std::shared_ptr<ConnectOp> connecting;
  // Joiners of another version refused since the last line said so: a line a second at most, however
  // often strangers knock (each may name a version of its own).
  SteadyClock::time_point versionLine{};
  bool versionLined = false;
  std::uint64_t versionsUnlined = 0;

  bool OnIoThread() const { return std::this_thread::get_id() == ioThread; }

  template <class F>
  auto Call(F&& f) -> decltype(f()) {
    using R = decltype(f());
    if (OnIoThread()) return f();
    std::packaged_task<R()> task(std::forward<F>(f));
    std::future<R> result = task.get_future();
    asio::post(io, [&task] { task(); });
    return result.get();
  }

  Result Deliver(MessageId id, void* message) {
    if (!handler) return Result::Ok;
    try {
      return handler(id, message);
    } catch (const std::exception& error) {
      OutputDebugText(L"Peer: the message handler failed: " + Utf8ToWideLossy(error.what()) + L"\n");
    } catch (...) {
      OutputDebugText(L"Peer: the message handler failed\n");
    }
    return Result::Ok;
  }

  // Players.
  void Remember(PlayerId player, const std::wstring& name, bool local, bool host) {
    {
      std::lock_guard<std::mutex> lock(tableLock);
      table[player] = PlayerInfo{name, local, host};
    }
    CreatePlayerMessage message{player};
    Deliver(MessageId::CreatePlayer, &message);
  }

  void Forget(PlayerId player, DestroyReason reason) {
    {
      std::lock_guard<std::mutex> lock(tableLock);
      if (table.erase(player) == 0) return;
    }
    DestroyPlayerMessage message{player, reason};
    Deliver(MessageId::DestroyPlayer, &message);
  }

  // Every player, this peer's own last.
  void ForgetAll(DestroyReason reason) {
    std::vector<PlayerId> players;
    {
      std::lock_guard<std::mutex> lock(tableLock);
      for (const auto& entry : table) {
        if (entry.first != localPlayer) players.push_back(entry.first);
      }
    }
    for (PlayerId player : players) Forget(player, reason);
    Forget(localPlayer, DestroyReason::Left);
    localPlayer = 0;
    hostPlayer = 0;
  }

  // Streams.
  std::shared_ptr<Stream> NewStream(Phase first) {
    auto stream = std::make_shared<Stream>(io, first, options.link.seed + 7919u * streamSeeds++);
    streams.insert(stream);
    return stream;
  }

  // The socket closes; nothing is told. By value: the caller's pointer may be the very entry this
  // erases.
  void CloseStream(std::shared_ptr<Stream> stream) {
    if (stream->closed) return;
    stream->closed = true;
    ErrorCode ignored;
    stream->socket.shutdown(tcp::socket::shutdown_both, ignored);
    stream->socket.close(ignored);
    stream->deadline.cancel();
    stream->shimTimer.cancel();
    streams.erase(stream);
    queue.erase(std::remove(queue.begin(), queue.end(), stream), queue.end());
  }

  // The phase's time: a stream still in it then is dropped.
  void ArmDeadline(const std::shared_ptr<Stream>& stream, std::chrono::milliseconds timeout) {
    stream->deadline.expires_after(timeout);
    stream->deadline.async_wait([this, stream, phase = stream->phase](const ErrorCode& error) {
      if (!error && !stream->closed && stream->phase == phase) Drop(stream, DestroyReason::ConnectionLost);
    });
  }

  void Read(const std::shared_ptr<Stream>& stream) {
    stream->socket.async_read_some(asio::buffer(stream->readBuffer), [this, stream](const ErrorCode& error, std::size_t count) {
      if (stream->closed) return;
      stream->lastActive = SteadyClock::now();
      if (error) {
        // Everything the other side sent before its end was read: only now does the stream go.
        if (Framed(stream->phase)) {
          Drop(stream, DestroyReason::ConnectionLost);
        } else {
          CloseStream(stream);
        }
        return;
      }
      if (!Framed(stream->phase)) {
        Read(stream);
        return;
      }
      const wire::FrameAssembler::Status status =
          stream->assembler.Feed(stream->readBuffer.data(), count, [&](std::uint8_t kind, const std::uint8_t* payload, std::size_t size) {
            OnFrame(stream, kind, payload, size);
            return !stream->closed && Framed(stream->phase);
          });
      if (stream->closed) return;
      if (status != wire::FrameAssembler::Status::Ok && Framed(stream->phase)) {
        Drop(stream, DestroyReason::BadData);
        return;
      }
      Read(stream);
    });
  }

  void Send(const std::shared_ptr<Stream>& stream, const SharedBytes& frame) {
    if (stream->closed || stream->writeFailed) return;
    stream->queuedBytes += frame->size();
    if (stream->queuedBytes > options.maxQueuedBytes) {
      Drop(stream, DestroyReason::Overflow);
      return;
    }
    const LinkConditions& shim = options.link;
    if (!shim.Active()) {
      stream->writeQueue.push_back(frame);
      Write(stream);
      return;
    }
    auto wait = shim.delay;
    if (shim.jitter.count() > 0) {
      std::uniform_int_distribution<long long> jitter(-shim.jitter.count(), shim.jitter.count());
      wait += std::chrono::milliseconds(jitter(stream->dice));
    }
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (int tries = 0; tries < 16 && chance(stream->dice) < shim.loss; ++tries) wait += shim.resend;
    const SteadyClock::time_point due =
        std::max(stream->lastDue, SteadyClock::now() + std::max(wait, std::chrono::milliseconds(0)));
    stream->lastDue = due;
    stream->delayed.emplace_back(due, frame);
    if (stream->delayed.size() == 1) ArmShim(stream);
  }

  void ArmShim(const std::shared_ptr<Stream>& stream) {
    stream->shimTimer.expires_at(stream->delayed.front().first);
    stream->shimTimer.async_wait([this, stream](const ErrorCode& error) {
      if (error || stream->closed) return;
      const SteadyClock::time_point now = SteadyClock::now();
      while (!stream->delayed.empty() && stream->delayed.front().first <= now) {
        stream->writeQueue.push_back(std::move(stream->delayed.front().second));
        stream->delayed.pop_front();
      }
      Write(stream);
      if (!stream->delayed.empty() && !stream->closed) ArmShim(stream);
    });
  }

  bool Drained(const Stream& stream) const { return !stream.writing && stream.writeQueue.empty() && stream.delayed.empty(); }

  void Write(const std::shared_ptr<Stream>& stream) {
    if (stream->writing || stream->closed || stream->writeFailed) return;
    if (stream->writeQueue.empty()) {
      if (!Drained(*stream)) return;
      if (stream->phase == Phase::Refused) CloseStream(stream);
      if (stream->phase == Phase::Closing) {
        // After the last byte: the other side reads everything before it sees the end.
        ErrorCode ignored;
        stream->socket.shutdown(tcp::socket::shutdown_send, ignored);
      }
      return;
    }
    stream->writing = true;
    const SharedBytes frame = stream->writeQueue.front();
    asio::async_write(stream->socket, asio::buffer(*frame), [this, stream, frame](const ErrorCode& error, std::size_t) {
      stream->writing = false;
      if (stream->closed) return;
      if (error && !Framed(stream->phase)) {
        CloseStream(stream);
        return;
      }
      if (error) {
        // The other side went while this one still sent: what it sent before is in this side's
        // system, and is read before its end drops the stream.
        stream->writeFailed = true;
        stream->writeQueue.clear();
        stream->delayed.clear();
        stream->queuedBytes = 0;
        return;
      }
      stream->queuedBytes -= frame->size();
      stream->writeQueue.pop_front();
      Write(stream);
    });
  }

  void SendFrame(const std::shared_ptr<Stream>& stream, wire::Kind kind, const Bytes& payload) {
    Send(stream, Share(wire::Frame(kind, payload)));
  }

  // The joiner is turned away: its Reject goes out, then its stream closes.
  void Refuse(const std::shared_ptr<Stream>& stream, Result reason) {
    queue.erase(std::remove(queue.begin(), queue.end(), stream), queue.end());
    stream->phase = Phase::Refused;
    stream->deadline.cancel();
    SendFrame(stream, wire::Kind::Reject, wire::Encode(wire::Reject{reason}));
  }

  // A stream ends for a fault or its other side's end, with what that means for the session.
  // By value, as CloseStream.
  void Drop(std::shared_ptr<Stream> stream, DestroyReason reason) {
    if (stream->closed) return;
    CloseStream(stream);
    switch (stream->phase) {
      case Phase::Introducing:
      case Phase::Presenting:
      case Phase::Waiting:
      case Phase::Refused:
      case Phase::Closing:
        break;
      case Phase::Joining:
        // Its join ended: nobody was told of it, and the seat is the next joiner's.
        FreeSeat();
        break;
      case Phase::Greeting:
        FailConnect(Result::ConnectionLost);
        break;
      case Phase::Playing:
        if (role == Role::Hosting) {
          Forget(stream->player, reason);
          FreeSeat();
        } else if (role == Role::Joined) {
          LoseSession(reason);
        }
        break;
    }
  }

  // DropOther, on the host.
  void RemovePlayer(PlayerId player) {
    if (role == Role::Hosting && other && other->player == player && other->phase == Phase::Playing) {
      Drop(other, DestroyReason::Removed);
    }
  }

  // The host is gone, and everything it sent was read: both players go, and then the session.
  void LoseSession(DestroyReason reason) {
    role = Role::None;
    inSession = false;
    other.reset();
    ForgetAll(reason);
    TerminateSessionMessage message{Result::ConnectionLost};
    Deliver(MessageId::TerminateSession, &message);
  }

  // The host's side.
  void Accept() {
    if (!acceptor) return;
    acceptor->async_wait(tcp::acceptor::wait_read, [this](const ErrorCode& waited) {
      if (waited == asio::error::operation_aborted || !acceptor || !acceptor->is_open()) return;
      tcp::socket socket(io);
      ErrorCode error = waited;
      if (!error) AcceptCloseOnExec(*acceptor, socket, error);
      if (error == asio::error::would_block || error == asio::error::try_again || error == asio::error::connection_aborted ||
          error == asio::error::interrupted) {
        // The stream went before it was taken: wait for the next.
        Accept();
        return;
      }
      if (error) {
        // Out of descriptors and the like: try again a little later rather than spin.
        auto pause = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(50));
        pause->async_wait([this, pause](const ErrorCode&) { Accept(); });
        return;
      }
      // Strangers must not keep a joiner out: a newcomer takes the place of the quietest of them.
      if (const std::shared_ptr<Stream> quietest = QuietestStranger()) CloseStream(quietest);
      const std::shared_ptr<Stream> stream = NewStream(Phase::Introducing);
      stream->socket = std::move(socket);
      ErrorCode ignored;
      stream->socket.set_option(tcp::no_delay(true), ignored);
      const tcp::endpoint remote = stream->socket.remote_endpoint(ignored);
      if (!ignored && remote.address().is_v4()) {
        stream->ip = remote.address().to_v4().to_uint();
        stream->port = remote.port();
      }
      stream->lastActive = SteadyClock::now();
      ArmDeadline(stream, options.introductionTimeout);
      Read(stream);
      Accept();
    });
  }

  // When the host holds as many streams not yet past their introduction (or refused) as it keeps: the
  // one quiet longest.
  std::shared_ptr<Stream> QuietestStranger() const {
    std::size_t count = 0;
    std::shared_ptr<Stream> quietest;
    for (const std::shared_ptr<Stream>& stream : streams) {
      if (stream->phase != Phase::Introducing && stream->phase != Phase::Presenting && stream->phase != Phase::Refused) continue;
      ++count;
      if (!quietest || stream->lastActive < quietest->lastActive) quietest = stream;
    }
    return count >= MaxStrangers ? quietest : nullptr;
  }

  bool OpenListener(std::uint16_t port, ErrorCode& error) {
    acceptor = std::make_unique<tcp::acceptor>(io);
    OpenCloseOnExec(*acceptor, tcp::v4(), error);
    // Taken by hand once it is readable: it must not block when a stream went in between.
    if (!error) acceptor->non_blocking(true, error);
    if (!error) acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor->bind(tcp::endpoint(asio::ip::address_v4::any(), port), error);
    if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (error) {
      ErrorCode ignored;
      acceptor->close(ignored);
      acceptor.reset();
      return false;
    }
    return true;
  }

  // Frames.
  void OnFrame(const std::shared_ptr<Stream>& stream, std::uint8_t kind, const std::uint8_t* payload, std::size_t size) {
    const Outcome outcome = RuleFor(stream->phase, kind);
    if (outcome == Outcome::Ignore) return;
    if (outcome == Outcome::Take && Take(stream, static_cast<wire::Kind>(kind), payload, size)) return;
    if (!stream->closed) Drop(stream, DestroyReason::BadData);
  }

  // A frame the rules take in the stream's phase; false when it is malformed.
  bool Take(const std::shared_ptr<Stream>& stream, wire::Kind kind, const std::uint8_t* payload, std::size_t size) {
    switch (kind) {
      case wire::Kind::Hello:
        return OnHello(stream, payload, size);
      case wire::Kind::Ready:
        return size == 0 && OnReady(stream);
      case wire::Kind::Data: {
        ReceiveMessage message{stream->player, payload, size};
        Deliver(MessageId::Receive, &message);
        return true;
      }
      case wire::Kind::Welcome:
        return OnWelcome(stream, payload, size);
      case wire::Kind::Reject:
        return OnReject(payload, size);
      case wire::Kind::Wait: {
        // The host keeps this joiner waiting for the seat: its connect does not time out meanwhile.
        if (size != 0) return false;
        ArmConnectTimer(connecting);
        KeptWaitingMessage message{connecting->handle};
        Deliver(MessageId::KeptWaiting, &message);
        return true;
      }
      case wire::Kind::JoinerGame:
        return OnJoinerGame(stream, payload, size);
      case wire::Kind::HostGame:
        // What the host plays, ahead of its Reject.
        if (size > MaxGameDataBytes) return false;
        if (connecting) connecting->hostGame.assign(payload, payload + size);
        return true;
    }
    return false;
  }

  bool OnHello(const std::shared_ptr<Stream>& stream, const std::uint8_t* payload, std::size_t size) {
    wire::Hello hello;
    if (!wire::Decode(payload, size, hello) || hello.magic != wire::Magic) return false;
    if (hello.version != wire::Version) {
      const SteadyClock::time_point now = SteadyClock::now();
      if (versionLined && now - versionLine < std::chrono::seconds(1)) {
        ++versionsUnlined;
      } else {
        const std::wstring more =
            versionsUnlined == 0 ? std::wstring() : L" (and " + std::to_wstring(versionsUnlined) + L" more since the last line)";
        OutputDebugText(L"Peer: a joiner of version " + std::to_wstring(hello.version) + L" of the network protocol is refused: this host speaks version " +
                        std::to_wstring(wire::Version) + more + L"\n");
        versionLine = now;
        versionLined = true;
        versionsUnlined = 0;
      }
      Refuse(stream, Result::InvalidVersion);
    } else if (hello.application != desc.application) {
      Refuse(stream, Result::InvalidApplication);
    } else if (hello.instance != desc.instance) {
      Refuse(stream, Result::InvalidInstance);
    } else {
      // The game it plays comes next, within the time of an introduction.
      stream->name = hello.name;
      stream->phase = Phase::Presenting;
      ArmDeadline(stream, options.introductionTimeout);
    }
    return true;
  }

  // The joiner's game, judged before anything else of its join: on towards the seat, into the queue
  // until the host's game is known, or turned away.
  bool OnJoinerGame(const std::shared_ptr<Stream>& stream, const std::uint8_t* payload, std::size_t size) {
    if (size > MaxGameDataBytes) return false;
    stream->game.assign(payload, payload + size);
    const Result judged = Judge(stream);
    if (stream->closed || role != Role::Hosting) return true;
    std::shared_ptr<Stream> displaced;
    switch (judged) {
      case Result::Ok:
        Seek(stream);
        break;
      case Result::Pending:
        if (!FindRoom(*stream, displaced)) {
          Refuse(stream, Result::SessionFull);
        } else {
          Enqueue(stream, displaced);
        }
        break;
      default:
        break;
    }
    return true;
  }

  // The handler compares the joiner's game with the host's: Ok (it is judged the host's), Pending (the
  // host's game is not known yet), or anything else: the joiner is turned away for another game, told
  // the host's first.
  Result Judge(const std::shared_ptr<Stream>& stream) {
    CheckJoinerMessage check{stream->name, Address{asio::ip::address_v4(stream->ip).to_string(), stream->port}, stream->game, {}};
    const Result answer = Deliver(MessageId::CheckJoiner, &check);
    if (stream->closed || role != Role::Hosting) return answer;
    if (answer == Result::Ok) {
      stream->judged = true;
    } else if (answer != Result::Pending) {
      if (check.reply.size() > MaxGameDataBytes) check.reply.clear();
      SendFrame(stream, wire::Kind::HostGame, check.reply);
      Refuse(stream, Result::OtherGame);
    }
    return answer;
  }

  // A joiner of this session wants the seat: it takes it if it is free, else waits for it in the
  // queue while there is room there and the handler says the seat may come free.
  void Seek(const std::shared_ptr<Stream>& stream) {
    std::shared_ptr<Stream> displaced;
    if (desc.maxPlayers < 2) {
      Refuse(stream, Result::SessionFull);
    } else if (seat == Seat::Free) {
      Admit(stream);
    } else if (!FindRoom(*stream, displaced)) {
      Refuse(stream, Result::SessionFull);
    } else if (seat == Seat::Joining || KeptWaiting(stream)) {
      Enqueue(stream, displaced);
    }
  }

  // Into the queue, told to wait. The handler may have changed the queue meanwhile: the displaced
  // waiter's place is taken only if it is still wanted.
  void Enqueue(const std::shared_ptr<Stream>& stream, const std::shared_ptr<Stream>& displaced) {
    if (displaced && !displaced->closed && displaced->phase == Phase::Waiting && queue.size() >= options.maxWaitingJoiners) {
      Refuse(displaced, Result::SessionFull);
    }
    stream->phase = Phase::Waiting;
    stream->deadline.cancel();
    queue.push_back(stream);
    SendFrame(stream, wire::Kind::Wait, Bytes());
    RemindWaiters();
  }

  std::size_t WaitingFrom(std::uint32_t ip) const {
    return static_cast<std::size_t>(std::count_if(queue.begin(), queue.end(), [ip](const auto& waiting) { return waiting->ip == ip; }));
  }

  // Whether the newcomer finds a place in the queue: one that is free, or, when the queue is full, the
  // place of the newest waiter of the address with the most waiters, when that address has at least
  // two more than the newcomer's (displaced). Never more than its share from one address.
  bool FindRoom(const Stream& newcomer, std::shared_ptr<Stream>& displaced) const {
    displaced.reset();
    const std::size_t own = WaitingFrom(newcomer.ip);
    if (own >= options.maxWaitingPerAddress) return false;
    if (queue.size() < options.maxWaitingJoiners) return true;
    std::size_t most = 0;
    for (const std::shared_ptr<Stream>& waiting : queue) {
      const std::size_t count = WaitingFrom(waiting->ip);
      // The later of two as crowded wins the tie: the newest waiter of all such addresses goes.
      if (count >= most) {
        most = count;
        displaced = waiting;
      }
    }
    if (most >= own + 2) {
      for (const std::shared_ptr<Stream>& waiting : queue) {
        if (waiting->ip == displaced->ip) displaced = waiting;
      }
      return true;
    }
    displaced.reset();
    return false;
  }

  // When the joiner's address last had the seat, in turns given; 0: never (or forgotten).
  std::uint64_t TurnOf(std::uint32_t ip) const {
    const auto turn = seatTurns.find(ip);
    return turn != seatTurns.end() ? turn->second : 0;
  }

  void CountTurn(std::uint32_t ip) {
    seatTurns[ip] = ++turnsGiven;
    if (seatTurns.size() <= RememberedSeatAddresses) return;
    auto oldest = seatTurns.begin();
    for (auto it = seatTurns.begin(); it != seatTurns.end(); ++it) {
      if (it->second < oldest->second) oldest = it;
    }
    seatTurns.erase(oldest);
  }

  // The seat is a player's: the handler says whether the joiner waits for it; if not, it is turned
  // away for the reason the handler gives.
  bool KeptWaiting(const std::shared_ptr<Stream>& stream) {
    SeatWantedMessage wanted{stream->name};
    const Result answer = Deliver(MessageId::SeatWanted, &wanted);
    if (stream->closed || role != Role::Hosting) return false;
    if (answer == Result::Pending) return true;
    Refuse(stream, answer == Result::HostRejectedConnection ? answer : Result::SessionFull);
    return false;
  }

  // Every joiner in the queue is asked about again (the seat became a player's, the host's game became
  // known, or the handler wants it): those whose game was not judged yet are judged (turned away for
  // another game); then a free seat goes to the next, and while the seat is a player's those no longer
  // kept waiting for it are turned away.
  void AskWaiters() {
    if (role != Role::Hosting) return;
    for (const std::shared_ptr<Stream>& stream : std::deque<std::shared_ptr<Stream>>(queue)) {
      if (!stream->closed && stream->phase == Phase::Waiting && !stream->judged) Judge(stream);
    }
    if (seat == Seat::Free) AdmitWaiting();
    if (role != Role::Hosting || seat != Seat::Taken) return;
    for (const std::shared_ptr<Stream>& stream : std::deque<std::shared_ptr<Stream>>(queue)) {
      if (!stream->closed && stream->phase == Phase::Waiting && stream->judged) KeptWaiting(stream);
    }
  }

  // Now and then, while one waits: long before a joiner would give up its connect.
  void RemindWaiters() {
    if (reminding || queue.empty()) return;
    reminding = true;
    reminder.expires_after(options.waitReminder);
    reminder.async_wait([this](const ErrorCode& error) {
      reminding = false;
      if (error || role != Role::Hosting) return;
      for (const std::shared_ptr<Stream>& stream : std::deque<std::shared_ptr<Stream>>(queue)) {
        SendFrame(stream, wire::Kind::Wait, Bytes());
      }
      RemindWaiters();
    });
  }

  // The seat goes to the joiner, unless the handler refuses it.
  void Admit(const std::shared_ptr<Stream>& stream) {
    IndicateConnectMessage indication{stream->name, Address{asio::ip::address_v4(stream->ip).to_string(), stream->port}};
    if (Deliver(MessageId::IndicateConnect, &indication) != Result::Ok) {
      Refuse(stream, Result::HostRejectedConnection);
      return;
    }
    if (stream->closed || role != Role::Hosting) return;
    stream->player = nextPlayer++;
    stream->phase = Phase::Joining;
    seat = Seat::Joining;
    other = stream;
    CountTurn(stream->ip);
    wire::Welcome welcome;
    welcome.application = desc.application;
    welcome.instance = desc.instance;
    welcome.sessionName = desc.sessionName;
    welcome.you = stream->player;
    welcome.host = localPlayer;
    welcome.hostName = localName;
    SendFrame(stream, wire::Kind::Welcome, wire::Encode(welcome));
    ArmDeadline(stream, options.handshakeTimeout);
  }

  // The joiner took the seat: it is a player of the session.
  bool OnReady(const std::shared_ptr<Stream>& stream) {
    stream->phase = Phase::Playing;
    stream->deadline.cancel();
    stream->assembler.SetLimit(options.maxFrameSize);
    seat = Seat::Taken;
    desc.currentPlayers = 2;
    Remember(stream->player, stream->name, false, false);
    AskWaiters();
    return true;
  }

  // The seat's joiner or player went: the next joiner in the queue takes it.
  void FreeSeat() {
    seat = Seat::Free;
    other.reset();
    desc.currentPlayers = 1;
    AdmitWaiting();
  }

  // While the seat is free, it goes to the first joiner in the queue, whose game is judged the host's,
  // of the address that had the seat longest ago.
  void AdmitWaiting() {
    while (role == Role::Hosting && seat == Seat::Free) {
      auto next = queue.end();
      for (auto it = queue.begin(); it != queue.end(); ++it) {
        if ((*it)->judged && (next == queue.end() || TurnOf((*it)->ip) < TurnOf((*next)->ip))) next = it;
      }
      if (next == queue.end()) return;
      const std::shared_ptr<Stream> joiner = *next;
      queue.erase(next);
      Admit(joiner);
    }
  }

  // The joiner's side.
  bool OnWelcome(const std::shared_ptr<Stream>& stream, const std::uint8_t* payload, std::size_t size) {
    wire::Welcome welcome;
    if (!wire::Decode(payload, size, welcome) || welcome.you == 0 || welcome.host == 0 || welcome.you == welcome.host) return false;
    if (welcome.application != desc.application) {
      FailConnect(Result::InvalidApplication);
      return true;
    }
    if (welcome.instance != desc.instance || welcome.sessionName != desc.sessionName) {
      FailConnect(Result::InvalidInstance);
      return true;
    }
    const std::shared_ptr<ConnectOp> op = connecting;
    connecting.reset();
    op->timer.cancel();
    stream->phase = Phase::Playing;
    stream->assembler.SetLimit(options.maxFrameSize);
    stream->player = welcome.host;
    stream->name = welcome.hostName;
    role = Role::Joined;
    inSession = true;
    localPlayer = welcome.you;
    hostPlayer = welcome.host;
    SendFrame(stream, wire::Kind::Ready, Bytes());
    Remember(localPlayer, localName, true, false);
    Remember(hostPlayer, welcome.hostName, false, true);
    Complete(*op, Result::Ok);
    return true;
  }

  bool OnReject(const std::uint8_t* payload, std::size_t size) {
    wire::Reject reject;
    if (!wire::Decode(payload, size, reject)) return false;
    Result reason = reject.reason;
    if (reason != Result::SessionFull && reason != Result::InvalidApplication && reason != Result::InvalidVersion &&
        reason != Result::InvalidInstance && reason != Result::OtherGame) {
      reason = Result::HostRejectedConnection;
    }
    FailConnect(reason, reason == Result::InvalidVersion ? reject.version : 0);
    return true;
  }

  void FailConnect(Result result, std::uint16_t hostVersion = 0) {
    if (!connecting) return;
    const std::shared_ptr<ConnectOp> op = connecting;
    connecting.reset();
    op->timer.cancel();
    role = Role::None;
    other.reset();
    if (op->stream) CloseStream(op->stream);
    // The host's game goes with a refusal for another game alone.
    if (result != Result::OtherGame) op->hostGame.clear();
    Complete(*op, result, hostVersion);
  }

  void Complete(ConnectOp& op, Result result, std::uint16_t hostVersion = 0) {
    if (op.promise) {
      op.promise->set_value(result);
      return;
    }
    AsyncOpCompleteMessage message{op.handle, result, hostVersion, op.hostGame};
    Deliver(MessageId::AsyncOpComplete, &message);
  }

  void ArmConnectTimer(const std::shared_ptr<ConnectOp>& op) {
    op->timer.expires_after(options.connectTimeout);
    op->timer.async_wait([this, op](const ErrorCode& failed) {
      if (!failed && connecting == op) FailConnect(Result::TimedOut);
    });
  }

  Result StartConnect(const ApplicationDesc& wanted, const tcp::endpoint& target, std::shared_ptr<ConnectOp> op) {
    if (role != Role::None || connecting) return Result::AlreadyConnected;
    role = Role::Joining;
    desc = wanted;
    connecting = op;
    op->stream = NewStream(Phase::Greeting);
    other = op->stream;
    ArmConnectTimer(op);
    const std::shared_ptr<Stream> stream = op->stream;
    ErrorCode opened;
    OpenCloseOnExec(stream->socket, tcp::v4(), opened);
    if (opened) {
      asio::post(io, [this, op] {
        if (connecting == op) FailConnect(Result::ConnectionLost);
      });
      return Result::Pending;
    }
    stream->socket.async_connect(target, [this, op, stream](const ErrorCode& failed) {
      if (stream->closed || connecting != op) return;
      if (failed) {
        FailConnect(Result::ConnectionLost);
        return;
      }
      ErrorCode ignored;
      stream->socket.set_option(tcp::no_delay(true), ignored);
      wire::Hello hello;
      hello.application = desc.application;
      hello.instance = desc.instance;
      Bytes game;
      {
        std::lock_guard<std::mutex> lock(tableLock);
        hello.name = localName;
        game = localGame;
      }
      SendFrame(stream, wire::Kind::Hello, wire::Encode(hello));
      SendFrame(stream, wire::Kind::JoinerGame, game);
      Read(stream);
    });
    return Result::Pending;
  }

  // Hosting.
  Result StartHost(const ApplicationDesc& wanted, std::uint16_t port, std::uint16_t& bound) {
    if (role != Role::None || connecting) return Result::AlreadyConnected;
    // UDP first: with port 0 the system picks one, and the session's stream listens on the same.
    for (int attempt = 0; attempt < 20; ++attempt) {
      ErrorCode error;
      discovery = std::make_unique<udp::socket>(io);
      OpenCloseOnExec(*discovery, udp::v4(), error);
      if (!error) discovery->bind(udp::endpoint(asio::ip::address_v4::any(), port), error);
      if (error) {
        discovery.reset();
        return error == asio::error::address_in_use ? Result::PortInUse : Result::AddressError;
      }
      const std::uint16_t chosen = discovery->local_endpoint(error).port();
      if (OpenListener(chosen, error)) {
        bound = chosen;
        break;
      }
      discovery.reset();
      if (error != asio::error::address_in_use) return Result::AddressError;
      if (port != 0) return Result::PortInUse;
    }
    if (!acceptor) return Result::PortInUse;
    desc = wanted;
    desc.instance = Guid::Random();
    desc.sessionName = desc.sessionName.substr(0, MaxNameLength);
    desc.currentPlayers = 1;
    sessionPort = bound;
    role = Role::Hosting;
    inSession = true;
    seat = Seat::Free;
    seatTurns.clear();
    turnsGiven = 0;
    localPlayer = 1;
    hostPlayer = 1;
    nextPlayer = 2;
    AnswerDiscovery();
    Accept();
    Remember(localPlayer, localName, true, true);
    return Result::Ok;
  }

  void AnswerDiscovery() {
    if (!discovery) return;
    discovery->async_receive_from(asio::buffer(discoveryBuffer), discoveryFrom, [this](const ErrorCode& error, std::size_t count) {
      if (!discovery || !discovery->is_open() || error == asio::error::operation_aborted) return;
      wire::EnumRequest request;
      // A joiner of every version is answered, so that one of another version learns why it cannot join.
      if (!error && wire::Decode(discoveryBuffer.data(), count, request) && request.magic == wire::Magic &&
          request.application == desc.application && role == Role::Hosting) {
        wire::EnumResponse response;
        response.nonce = request.nonce;
        response.desc = desc;
        response.port = sessionPort;
        const SharedBytes answer = Share(wire::Encode(response));
        discovery->async_send_to(asio::buffer(*answer), discoveryFrom, [answer](const ErrorCode&, std::size_t) {});
      }
      AnswerDiscovery();
    });
  }

  // No more joiners: the listener, discovery and the queue's reminders stop.
  void StopHosting() {
    ErrorCode ignored;
    if (acceptor) acceptor->close(ignored);
    if (discovery) discovery->close(ignored);
    acceptor.reset();
    discovery.reset();
    reminder.cancel();
    reminding = false;
  }

  // Host enumeration.
  void Ask(const std::shared_ptr<Enumeration>& e) {
    if (e->closed) return;
    wire::EnumRequest request;
    request.application = e->application;
    request.nonce = e->nonce;
    std::vector<SharedBytes> questions{Share(wire::Encode(request))};
    // A host of the first version answers only a question in its terms; the question's own nonce keeps
    // a later host's second answer to it from counting.
    request.version = wire::FirstVersion;
    request.nonce = FirstVersionNonce(e->nonce);
    questions.push_back(Share(wire::Encode(request)));
    for (const udp::endpoint& target : e->targets) {
      for (const SharedBytes& question : questions) {
        // A network without broadcast fails here; the other targets still count.
        e->socket.async_send_to(asio::buffer(*question), target, [question](const ErrorCode&, std::size_t) {});
      }
    }
    e->timer.expires_after(e->retry);
    e->timer.async_wait([this, e](const ErrorCode& error) {
      if (!error) Ask(e);
    });
  }

  void Listen(const std::shared_ptr<Enumeration>& e) {
    e->socket.async_receive_from(asio::buffer(e->buffer), e->from, [this, e](const ErrorCode& error, std::size_t count) {
      if (e->closed || error == asio::error::operation_aborted) return;
      wire::EnumResponse response;
      const auto answers = [&] {
        return response.nonce == e->nonce ||
               (response.nonce == FirstVersionNonce(e->nonce) && response.version == wire::FirstVersion);
      };
      if (!error && e->from.address().is_v4() && wire::Decode(e->buffer.data(), count, response) &&
          response.magic == wire::Magic && answers() && response.desc.application == e->application && response.port != 0) {
        EnumHostsResponseMessage message;
        message.application = response.desc;
        message.version = response.version;
        message.host = Address{e->from.address().to_string(), response.port};
        message.enumeration = e->handle;
        Deliver(MessageId::EnumHostsResponse, &message);
        if (e->closed) return;
      }
      Listen(e);
    });
  }

  // By value: the caller's pointer may be the very entry this erases.
  void EndEnumeration(std::shared_ptr<Enumeration> e, Result result) {
    if (e->closed) return;
    e->closed = true;
    ErrorCode ignored;
    e->socket.close(ignored);
    e->timer.cancel();
    enumerations.erase(e->handle);
    AsyncOpCompleteMessage message{e->handle, result, 0, {}};
    Deliver(MessageId::AsyncOpComplete, &message);
  }

  // Close, first step: nobody else is taken in, and the stream between the players is shut for
  // sending after what is queued on it.
  void BeginClose() {
    inSession = false;
    FailConnect(Result::UserCancel);
    StopHosting();
    for (const std::shared_ptr<Stream>& stream : std::set<std::shared_ptr<Stream>>(streams)) {
      if (stream->phase != Phase::Playing) {
        if (stream->phase != Phase::Closing) CloseStream(stream);
        continue;
      }
      stream->phase = Phase::Closing;
      stream->deadline.cancel();
      Write(stream);
    }
  }

  // Everything this peer sent, and the end of its stream, is in the other player's hands: its own
  // system holds no byte that the other side has not acknowledged (or that side closed already).
  // Whether it reads it is its own affair: a hung player does not hold this one's quit.
  bool AllDelivered() const {
    for (const std::shared_ptr<Stream>& stream : streams) {
      if (stream->phase != Phase::Closing || stream->writeFailed) continue;
      if (!Drained(*stream)) return false;
      int unacknowledged = 0;
      if (::ioctl(stream->socket.native_handle(), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) return false;
    }
    return true;
  }

  void Shutdown() {
    FailConnect(Result::UserCancel);
    for (const auto& entry : std::map<Handle, std::shared_ptr<Enumeration>>(enumerations)) {
      EndEnumeration(entry.second, Result::UserCancel);
    }
    role = Role::None;
    inSession = false;
    StopHosting();
    for (const std::shared_ptr<Stream>& stream : std::set<std::shared_ptr<Stream>>(streams)) CloseStream(stream);
    other.reset();
    seat = Seat::Free;
    ForgetAll(DestroyReason::Left);
  }

  PeerLoad Load() const {
    PeerLoad load;
    load.streams = streams.size();
    load.waitingJoiners = queue.size();
    for (const std::shared_ptr<Stream>& stream : streams) {
      load.bytes += stream->readBuffer.size() + stream->assembler.Buffered() + stream->queuedBytes;
    }
    return load;
  }
};

Peer::Peer() = default;

Peer::~Peer() { Close(); }

Result Peer::Initialize(MessageHandler handler, const PeerOptions& options) {
  if (impl_) return Result::AlreadyInitialized;
  impl_ = std::make_unique<Impl>(std::move(handler), options);
  Impl& impl = *impl_;
  impl.work.emplace(impl.io.get_executor());
  impl.thread = std::thread([&impl] {
    pthread_setname_np(pthread_self(), "net");
    impl.io.run();
  });
  impl.ioThread = impl.thread.get_id();
  return Result::Ok;
}

bool Peer::IsInitialized() const { return impl_ != nullptr; }

Result Peer::SetPeerInfo(const std::wstring& name) {
  if (!impl_) return Result::NotInitialized;
  std::lock_guard<std::mutex> lock(impl_->tableLock);
  impl_->localName = name.substr(0, MaxNameLength);
  auto it = impl_->table.find(impl_->localPlayer);
  if (it != impl_->table.end()) it->second.name = impl_->localName;
  return Result::Ok;
}

Result Peer::SetGameData(const std::vector<std::uint8_t>& game) {
  if (!impl_) return Result::NotInitialized;
  if (game.size() > MaxGameDataBytes) return Result::InvalidParam;
  std::lock_guard<std::mutex> lock(impl_->tableLock);
  impl_->localGame = game;
  return Result::Ok;
}

Result Peer::GetPeerInfo(PlayerId player, PlayerInfo& info) const {
  if (!impl_) return Result::NotInitialized;
  std::lock_guard<std::mutex> lock(impl_->tableLock);
  auto it = impl_->table.find(player);
  if (it == impl_->table.end()) return Result::InvalidPlayer;
  info = it->second;
  return Result::Ok;
}

std::uint16_t Peer::ProtocolVersion() { return wire::Version; }

PlayerId Peer::GetLocalPlayer() const { return impl_ ? impl_->localPlayer.load() : 0; }

Result Peer::Host(const ApplicationDesc& desc, std::uint16_t port, std::uint16_t* boundPort) {
  if (!impl_) return Result::NotInitialized;
  if (desc.maxPlayers < 1 || desc.maxPlayers > 2 || impl_->OnIoThread()) return Result::InvalidParam;
  std::uint16_t bound = 0;
  const Result result = impl_->Call([&] { return impl_->StartHost(desc, port, bound); });
  if (result == Result::Ok && boundPort != nullptr) *boundPort = bound;
  return result;
}

Result Peer::EnumHosts(const Guid& application, const Address& host, std::chrono::milliseconds retryInterval, Handle& handle) {
  if (!impl_) return Result::NotInitialized;
  if (host.port == 0 || retryInterval.count() <= 0) return Result::InvalidParam;
  std::vector<udp::endpoint> targets;
  if (host.host.empty()) {
    targets.emplace_back(asio::ip::address_v4::broadcast(), host.port);
    targets.emplace_back(asio::ip::address_v4::loopback(), host.port);
  } else {
    ErrorCode error;
    const asio::ip::address_v4 address =
        host.host == "localhost" ? asio::ip::address_v4::loopback() : asio::ip::make_address_v4(host.host, error);
    if (error) return Result::InvalidParam;
    targets.emplace_back(address, host.port);
  }
  Impl& impl = *impl_;
  return impl.Call([&] {
    auto e = std::make_shared<Enumeration>(impl.io);
    ErrorCode error;
    OpenCloseOnExec(e->socket, udp::v4(), error);
    if (!error) e->socket.set_option(asio::socket_base::broadcast(true), error);
    if (!error) e->socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), error);
    if (error) return Result::AddressError;
    e->handle = impl.nextHandle++;
    e->application = application;
    e->nonce = RandomNumber();
    e->targets = targets;
    e->retry = retryInterval;
    impl.enumerations[e->handle] = e;
    handle = e->handle;
    impl.Ask(e);
    impl.Listen(e);
    return Result::Ok;
  });
}

Result Peer::Connect(const ApplicationDesc& desc, const Address& host, Handle* handle) {
  if (!impl_) return Result::NotInitialized;
  Impl& impl = *impl_;
  if (handle == nullptr && impl.OnIoThread()) return Result::InvalidParam;
  ErrorCode error;
  const asio::ip::address_v4 address =
      host.host == "localhost" ? asio::ip::address_v4::loopback() : asio::ip::make_address_v4(host.host, error);
  if (error || host.port == 0) return Result::InvalidParam;
  auto op = std::make_shared<ConnectOp>(impl.io);
  std::future<Result> result;
  if (handle == nullptr) {
    op->promise.emplace();
    result = op->promise->get_future();
  } else {
    op->handle = impl.nextHandle++;
  }
  const Result started = impl.Call([&] {
    const Result begun = impl.StartConnect(desc, tcp::endpoint(address, host.port), op);
    // Written on the I/O thread before the result can come, so the caller knows it in time.
    if (begun == Result::Pending && handle != nullptr) *handle = op->handle;
    return begun;
  });
  if (started != Result::Pending || handle != nullptr) return started;
  return result.get();
}

Result Peer::CancelAsyncOperation(Handle handle) {
  if (!impl_) return Result::NotInitialized;
  Impl& impl = *impl_;
  return impl.Call([&] {
    auto it = impl.enumerations.find(handle);
    if (it != impl.enumerations.end()) {
      impl.EndEnumeration(it->second, Result::UserCancel);
      return Result::Ok;
    }
    if (impl.connecting && handle != 0 && impl.connecting->handle == handle) {
      impl.FailConnect(Result::UserCancel);
      return Result::Ok;
    }
    return Result::InvalidHandle;
  });
}

Result Peer::DropOther(PlayerId player) {
  if (!impl_) return Result::NotInitialized;
  Impl& impl = *impl_;
  PlayerInfo local;
  if (player == 0 || player == impl.localPlayer || GetPeerInfo(impl.localPlayer, local) != Result::Ok || !local.host) {
    return Result::InvalidPlayer;
  }
  asio::post(impl.io, [&impl, player] { impl.RemovePlayer(player); });
  return Result::Ok;
}

Result Peer::ReviewSeatWaiters() {
  if (!impl_) return Result::NotInitialized;
  Impl& impl = *impl_;
  asio::post(impl.io, [&impl] { impl.AskWaiters(); });
  return Result::Ok;
}

PeerLoad Peer::GetLoad() const {
  if (!impl_) return PeerLoad();
  Impl& impl = *impl_;
  return impl.Call([&impl] { return impl.Load(); });
}

Result Peer::SendToOther(const void* data, std::size_t size) {
  if (!impl_) return Result::NotInitialized;
  Impl& impl = *impl_;
  if (size + 1 > impl.options.maxFrameSize || (data == nullptr && size != 0)) return Result::InvalidParam;
  if (!impl.inSession) return Result::NoConnection;
  const SharedBytes frame = Share(wire::Frame(wire::Kind::Data, data, size));
  asio::post(impl.io, [&impl, frame] {
    const std::shared_ptr<Stream> other = impl.other;
    if (other && other->phase == Phase::Playing) impl.Send(other, frame);
  });
  return Result::Ok;
}

void Peer::Close() {
  if (!impl_) return;
  Impl& impl = *impl_;
  if (impl.OnIoThread()) {
    // From the handler: the thread cannot wait for itself. It ends the session now and stops; the
    // next Close or the destructor from another thread joins it.
    impl.Shutdown();
    impl.work.reset();
    return;
  }
  if (impl.work) {
    // What was sent before the call goes out, and reaches the other player, before it learns that
    // this one left; for a while at most.
    impl.Call([&impl] { impl.BeginClose(); });
    const auto giveUp = SteadyClock::now() + impl.options.closeTimeout;
    while (!impl.Call([&impl] { return impl.AllDelivered(); }) && SteadyClock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    impl.Call([&impl] { impl.Shutdown(); });
    impl.work.reset();
  }
  impl.io.stop();
  if (impl.thread.joinable()) impl.thread.join();
  impl_.reset();
}

}  // namespace platform::net
