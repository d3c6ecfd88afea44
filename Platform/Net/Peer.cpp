// The peer over Boost.Asio. One io_context runs on the peer's own thread; every socket, timer and the
// session state below belong to that thread. What other threads may read (the player table, the local
// player) sits under the table lock or in atomics.
//
// Joining, as the frames go: the joiner sends Hello to the host; the host announces the joiner (id,
// name, a random token) to every player already in the session and sends the joiner Welcome with its
// id, the token and where the others listen; the joiner opens a stream to each of them with PeerHello
// (id and token), each answers PeerWelcome once the host's announcement matches; then the joiner sends
// Ready to the host. The host admits one joiner at a time, so two joiners always learn of each other.
// Once the host has the joiner's Ready, it tells the others that the joiner is in (Joined): only then
// does a player take it into its session, so a join that ends half way leaves no trace on anybody.
//
// A joiner that cannot reach a player of its Welcome (the stream does not open, or the player does
// not answer in time) tells the host (LinkLost); the host ends that join, and the joiner tries again.
// The host then tries that player itself, as a joiner would: it announces a joiner to it and greets
// it at its listener with that joiner's PeerHello, which the player cannot tell from a joiner's. A
// player that does not take it within the handshake time holds no seat (it would keep every later
// joiner out): the host removes it, as long as the session is not full (a game cannot have begun).
// What one player says of another removes nobody by itself, and a player's report about a stream
// that broke after it joined is not sent at all: it would change nothing.
//
// A joiner whose turn comes while the session is full is turned away (Reject), unless the handler
// says that a seat may still come free (a player has not shown that it is ready to play): then it
// waits at the head of the queue, the host telling it so now and then (Wait), and takes the first
// seat that comes free, before any joiner that came after it.
//
// Leaving: a closing peer shuts each stream for sending after its last frame, and reads (and drops)
// what still comes until its own system has the other side's acknowledgement of every byte: then
// everything it sent is in the other side's hands, and the peer closes whether or not that side
// ever reads it, so a quit beside a hung player is prompt. The host acts on the end of its own stream
// with the player: the player is destroyed and every other player told (PlayerLeft), and each of them
// reads the player's stream to its end before it destroys the player in turn. A stream between two
// other players that ends without the host's word leaves the player in place until that word comes
// (the stream still takes what this peer sends: the other may only have stopped sending).
//
// The host's going ends the session for every player: each shuts its streams to the others for
// sending after what is queued on them and reads them to their end before it destroys their players
// and is told that the session ended, so what the players sent each other before they learned of it
// is read everywhere.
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

enum class Role { None, Hosting, Joining, Member };

enum class LinkKind {
  Incoming,  // accepted, not yet introduced
  Joiner,    // on the host: a joiner, then a player of the session
  ToHost,    // a joiner's or player's stream to the host
  MeshOut,   // a joiner's stream to a player already in the session
  MeshIn,    // a player's stream from a later joiner
  Trial,     // on the host: a stream to a player's listener, greeting it as a joiner would
};

// Streams not yet bound to a player that a peer keeps at once; a further one takes the place of a
// stranger among them (StrangerToLetGo).
constexpr std::size_t MaxUnboundLinks = 32;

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

std::uint64_t RandomToken() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

struct Link {
  Link(asio::io_context& io, std::size_t maxFrameSize, std::uint32_t seed)
      : socket(io), deadline(io), shimTimer(io), assembler(maxFrameSize), dice(seed) {}

  tcp::socket socket;
  asio::steady_timer deadline;
  asio::steady_timer shimTimer;
  wire::FrameAssembler assembler;
  std::array<std::uint8_t, 16384> readBuffer{};

  std::deque<SharedBytes> writeQueue;
  // Frames the link shim holds back, with the time each goes out.
  std::deque<std::pair<SteadyClock::time_point, SharedBytes>> delayed;
  SteadyClock::time_point lastDue{};
  // When the stream was accepted or last brought bytes.
  SteadyClock::time_point lastActive{};
  std::mt19937 dice;
  std::size_t queuedBytes = 0;
  bool writing = false;
  bool closeWhenSent = false;
  bool closed = false;
  // The host said the player left; its stream is read to the end before the player goes.
  bool leaving = false;
  // This peer closes: the stream is shut for sending once everything queued went out, and what still
  // comes is read and dropped until the other side closes too (ended).
  bool finishing = false;
  // The session ended under this peer: the stream is shut for sending once everything queued went
  // out, and what still comes is read as ever (leaving) until the other side's end.
  bool endSend = false;
  bool finSent = false;
  // Another player's stream ended without the host's word: that player sends no more, and may still
  // read (it shut its stream for sending because its session ended). The stream stays open for what
  // this peer sends it until the host's word, or this peer's session, ends it.
  bool readEnded = false;
  bool ended = false;
  // A write failed: the other side went. What it sent before is still read; the read's end drops the
  // stream.
  bool writeBroken = false;

  LinkKind kind = LinkKind::Incoming;
  PlayerId player = 0;
  // The handler was told of the player.
  bool created = false;
  std::wstring name;
  std::uint32_t ip = 0;
  std::uint16_t listenPort = 0;
  std::uint64_t token = 0;
  // A PeerHello that came before the host's announcement.
  bool waitingForAnnounce = false;
  // On the host: a joiner that found the session full and waits for a seat.
  bool waitingForSeat = false;
  // Data of a player the handler does not know yet.
  std::vector<Bytes> held;
  std::size_t heldBytes = 0;
};

// On the host: its own try to join a player as a joiner would, after a joiner could not. It holds the
// join slot, so the player sees it as one more join.
struct Trial {
  explicit Trial(asio::io_context& io) : deadline(io), pause(io) {}

  asio::steady_timer deadline;
  asio::steady_timer pause;
  // The player tried, and the joiner it is greeted as (an id of its own, the reporter's name).
  PlayerId member = 0;
  PlayerId id = 0;
  std::wstring name;
  std::uint64_t token = 0;
  std::shared_ptr<Link> stream;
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

  asio::steady_timer timer;
  Handle handle = 0;
  std::optional<std::promise<Result>> promise;
  std::shared_ptr<Link> hostLink;
  std::set<PlayerId> waiting;
  std::uint64_t token = 0;
};

struct Peer::Impl {
  Impl(MessageHandler h, const PeerOptions& o) : handler(std::move(h)), options(o) {}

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
  std::atomic<PlayerId> localPlayer{0};
  std::atomic<bool> inSession{false};
  std::atomic<Handle> nextHandle{1};

  // The I/O thread's own.
  Role role = Role::None;
  ApplicationDesc desc;
  PlayerId hostPlayer = 0;
  PlayerId nextPlayer = 2;
  PlayerId joiningNow = 0;
  std::uint16_t sessionPort = 0;
  std::uint32_t linkSeeds = 0;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<udp::socket> discovery;
  std::array<std::uint8_t, 2048> discoveryBuffer{};
  udp::endpoint discoveryFrom;
  std::set<std::shared_ptr<Link>> unbound;
  std::map<PlayerId, std::shared_ptr<Link>> links;
  std::deque<std::pair<std::shared_ptr<Link>, wire::Hello>> waitingJoins;
  std::map<PlayerId, wire::Announce> announced;
  // Players whose stream to this one ended without the host's word: they are still players, until the
  // host says they left (or the session ends).
  std::set<PlayerId> lost;
  // The host went: the other players' streams are read to their end before the session's end is told.
  bool losingSession = false;
  // On the host: its try to join a player that a joiner could not reach, while it runs.
  std::unique_ptr<Trial> trial;
  std::map<Handle, std::shared_ptr<Enumeration>> enumerations;
  std::shared_ptr<ConnectOp> connecting;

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
    std::lock_guard<std::mutex> lock(tableLock);
    table[player] = PlayerInfo{name, local, host};
  }

  void Create(PlayerId player) {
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

  std::size_t SessionPlayers() const {
    std::size_t count = 1;
    for (const auto& entry : links) {
      if (entry.second->created) ++count;
    }
    return count;
  }

  // Streams.
  std::shared_ptr<Link> NewLink(LinkKind kind) {
    auto link = std::make_shared<Link>(io, options.maxFrameSize, options.link.seed + 7919u * linkSeeds++);
    link->kind = kind;
    return link;
  }

  // By value: the caller's pointer may be the very entry this erases.
  void CloseLink(std::shared_ptr<Link> link) {
    if (link->closed) return;
    link->closed = true;
    ErrorCode ignored;
    link->socket.shutdown(tcp::socket::shutdown_both, ignored);
    link->socket.close(ignored);
    link->deadline.cancel();
    link->shimTimer.cancel();
    unbound.erase(link);
    auto it = links.find(link->player);
    if (it != links.end() && it->second == link) links.erase(it);
  }

  void ArmDeadline(const std::shared_ptr<Link>& link, std::chrono::milliseconds timeout) {
    link->deadline.expires_after(timeout);
    link->deadline.async_wait([this, link](const ErrorCode& error) {
      if (error || link->closed || link->created) return;
      Drop(link, DestroyReason::ConnectionLost);
    });
  }

  void Read(const std::shared_ptr<Link>& link) {
    link->socket.async_read_some(asio::buffer(link->readBuffer), [this, link](const ErrorCode& error, std::size_t count) {
      if (link->closed) return;
      link->lastActive = SteadyClock::now();
      if (link->finishing) {
        if (error) {
          // The other side read everything and closed: nothing more to wait for.
          link->ended = true;
          ErrorCode ignored;
          link->socket.close(ignored);
        } else {
          Read(link);
        }
        return;
      }
      if (error) {
        if (link->leaving && link->endSend && error == asio::error::eof) {
          // Its end is read; the player goes once this peer's own data is out (Write).
          link->readEnded = true;
          Write(link);
        } else if (link->leaving) {
          Drop(link, DestroyReason::Removed);
        } else if (error == asio::error::eof && role == Role::Member && link->created &&
                   (link->kind == LinkKind::MeshIn || link->kind == LinkKind::MeshOut)) {
          link->readEnded = true;
          lost.insert(link->player);
        } else {
          Drop(link, DestroyReason::ConnectionLost);
        }
        return;
      }
      const wire::FrameAssembler::Status status =
          link->assembler.Feed(link->readBuffer.data(), count, [&](std::uint8_t kind, const std::uint8_t* payload, std::size_t size) {
            OnFrame(link, kind, payload, size);
            return !link->closed;
          });
      if (link->closed) return;
      if (status != wire::FrameAssembler::Status::Ok) {
        Drop(link, DestroyReason::BadData);
        return;
      }
      Read(link);
    });
  }

  void Send(const std::shared_ptr<Link>& link, const SharedBytes& frame) {
    if (link->closed || link->writeBroken || link->endSend) return;
    link->queuedBytes += frame->size();
    if (link->queuedBytes > options.maxQueuedBytes) {
      Drop(link, DestroyReason::Overflow);
      return;
    }
    const LinkConditions& shim = options.link;
    if (!shim.Active()) {
      link->writeQueue.push_back(frame);
      Write(link);
      return;
    }
    auto wait = shim.delay;
    if (shim.jitter.count() > 0) {
      std::uniform_int_distribution<long long> jitter(-shim.jitter.count(), shim.jitter.count());
      wait += std::chrono::milliseconds(jitter(link->dice));
    }
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (int tries = 0; tries < 16 && chance(link->dice) < shim.loss; ++tries) wait += shim.resend;
    const SteadyClock::time_point due = std::max(link->lastDue, SteadyClock::now() + std::max(wait, std::chrono::milliseconds(0)));
    link->lastDue = due;
    link->delayed.emplace_back(due, frame);
    if (link->delayed.size() == 1) ArmShim(link);
  }

  void ArmShim(const std::shared_ptr<Link>& link) {
    link->shimTimer.expires_at(link->delayed.front().first);
    link->shimTimer.async_wait([this, link](const ErrorCode& error) {
      if (error || link->closed) return;
      const SteadyClock::time_point now = SteadyClock::now();
      while (!link->delayed.empty() && link->delayed.front().first <= now) {
        link->writeQueue.push_back(std::move(link->delayed.front().second));
        link->delayed.pop_front();
      }
      Write(link);
      if (!link->delayed.empty() && !link->closed) ArmShim(link);
    });
  }

  void Write(const std::shared_ptr<Link>& link) {
    if (link->writing || link->closed) return;
    if (link->endSend && link->readEnded && (link->writeBroken || (link->writeQueue.empty() && link->delayed.empty()))) {
      // Both sides are done: what this peer sent is in its system, ahead of the stream's end.
      Drop(link, DestroyReason::Removed);
      return;
    }
    if (link->writeBroken) return;
    if (link->writeQueue.empty()) {
      if (link->closeWhenSent && link->delayed.empty()) CloseLink(link);
      if ((link->finishing || link->endSend) && link->delayed.empty() && !link->finSent) {
        // After the last byte: the other side reads everything before it sees the end.
        link->finSent = true;
        ErrorCode ignored;
        link->socket.shutdown(tcp::socket::shutdown_send, ignored);
      }
      return;
    }
    link->writing = true;
    const SharedBytes frame = link->writeQueue.front();
    asio::async_write(link->socket, asio::buffer(*frame), [this, link, frame](const ErrorCode& error, std::size_t) {
      link->writing = false;
      if (link->closed) return;
      if (error && !link->finishing) {
        // A player that leaves may close its stream while this side still sends to it: everything it
        // sent before is in this side's system, and is read before its end drops the stream.
        link->writeBroken = true;
        link->writeQueue.clear();
        link->delayed.clear();
        link->queuedBytes = 0;
        Write(link);
        return;
      }
      if (error) {
        Drop(link, DestroyReason::ConnectionLost);
        return;
      }
      link->queuedBytes -= frame->size();
      link->writeQueue.pop_front();
      Write(link);
    });
  }

  void SendFrame(const std::shared_ptr<Link>& link, wire::Kind kind, const Bytes& payload) {
    Send(link, Share(wire::Frame(kind, payload)));
  }

  void Refuse(const std::shared_ptr<Link>& link, Result reason) {
    SendFrame(link, wire::Kind::Reject, wire::Encode(wire::Reject{reason}));
    link->closeWhenSent = true;
    Write(link);
  }

  // A stream ends, with what that means for the session.
  // By value, as CloseLink.
  void Drop(std::shared_ptr<Link> link, DestroyReason reason) {
    if (link->closed) return;
    CloseLink(link);
    const PlayerId player = link->player;
    switch (link->kind) {
      case LinkKind::Incoming:
        break;
      case LinkKind::Joiner:
        // A joiner still waiting for its turn has no id yet and nobody knows of it.
        if (role != Role::Hosting || player == 0) break;
        if (link->created) {
          Forget(player, reason);
          desc.currentPlayers = static_cast<std::uint32_t>(SessionPlayers());
        }
        for (const auto& entry : std::map<PlayerId, std::shared_ptr<Link>>(links)) {
          if (entry.second->created) SendFrame(entry.second, wire::Kind::PlayerLeft, wire::Encode(wire::PlayerRef{player}));
        }
        // Its turn is over, or its seat came free: the next joiner's turn.
        if (player == joiningNow) joiningNow = 0;
        NextJoin();
        break;
      case LinkKind::ToHost:
        if (role == Role::Joining) FailConnect(Result::ConnectionLost);
        if (role == Role::Member) LoseSession(reason);
        break;
      case LinkKind::MeshOut:
      case LinkKind::MeshIn:
        if (role == Role::Joining && link->kind == LinkKind::MeshOut) {
          // A player of the Welcome this joiner cannot reach: the host checks it and ends this join.
          if (connecting && connecting->hostLink && !connecting->hostLink->closed) {
            SendFrame(connecting->hostLink, wire::Kind::LinkLost, wire::Encode(wire::PlayerRef{player}));
          }
          break;
        }
        if (!link->created) break;
        if (role == Role::Member && !link->leaving) {
          // Only the host's word makes a player leave, so that every peer sees it go at the same point
          // of that player's data: until then it stays.
          lost.insert(player);
          break;
        }
        Forget(player, reason);
        break;
      case LinkKind::Trial:
        TrialStreamEnded(link);
        break;
    }
    if (losingSession) EndLostSession();
  }

  // DropPlayer, on the host: the player leaves the session for everyone.
  void RemovePlayer(PlayerId player) {
    auto it = links.find(player);
    if (role != Role::Hosting || it == links.end() || !it->second->created) return;
    Drop(it->second, DestroyReason::BadData);
  }

  // The host is gone: every other player goes with it. What another player sent before it learned
  // of it is still read, as when the host says a player left: so the players behind in a game run
  // the ticks the ones ahead ran, whose data they all had. Each stream is shut for sending after
  // what is queued on it (the other side, which lost the host too, sees its end at once) and read to
  // its end, for the handshake timeout at most; once the last has gone, the session's end is told.
  void LoseSession(DestroyReason reason) {
    role = Role::None;
    inSession = false;
    losingSession = true;
    Forget(hostPlayer, reason);
    // Players whose streams ended already: all they sent was read.
    ForgetLost(reason);
    EndSession();
    for (const auto& entry : std::map<PlayerId, std::shared_ptr<Link>>(links)) {
      const std::shared_ptr<Link>& link = entry.second;
      const bool mesh = link->kind == LinkKind::MeshIn || link->kind == LinkKind::MeshOut;
      if (!mesh || !link->created || link->closed) {
        CloseLink(link);
        if (link->created) Forget(entry.first, reason);
        continue;
      }
      link->endSend = true;
      AwaitLeave(link);
      Write(link);
    }
    EndLostSession();
  }

  void EndLostSession() {
    if (!losingSession || !links.empty()) return;
    losingSession = false;
    Forget(localPlayer, DestroyReason::Left);
    localPlayer = 0;
    TerminateSessionMessage message{Result::ConnectionLost};
    Deliver(MessageId::TerminateSession, &message);
  }

  void EndSession() {
    for (const auto& link : std::set<std::shared_ptr<Link>>(unbound)) CloseLink(link);
    ErrorCode ignored;
    if (acceptor) acceptor->close(ignored);
    if (discovery) discovery->close(ignored);
    acceptor.reset();
    discovery.reset();
    waitingJoins.clear();
    announced.clear();
    if (trial) {
      trial->deadline.cancel();
      trial->pause.cancel();
      if (trial->stream) CloseLink(trial->stream);
      trial.reset();
    }
    joiningNow = 0;
  }

  void Accept() {
    if (!acceptor) return;
    acceptor->async_wait(tcp::acceptor::wait_read, [this](const ErrorCode& waited) {
      if (waited == asio::error::operation_aborted || !acceptor || !acceptor->is_open()) return;
      auto link = NewLink(LinkKind::Incoming);
      ErrorCode error = waited;
      if (!error) AcceptCloseOnExec(*acceptor, link->socket, error);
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
      // Strangers must not keep a real joiner out, nor the host's check of this player: a newcomer
      // takes the place of one of them. Only when every stream waiting here is a joiner waiting for
      // its turn (or this peer's own) is the newcomer turned away.
      if (unbound.size() >= MaxUnboundLinks) {
        const std::shared_ptr<Link> stranger = StrangerToLetGo();
        if (!stranger) {
          CloseLink(link);
          Accept();
          return;
        }
        CloseLink(stranger);
      }
      ErrorCode ignored;
      link->socket.set_option(tcp::no_delay(true), ignored);
      const tcp::endpoint remote = link->socket.remote_endpoint(ignored);
      if (!ignored && remote.address().is_v4()) link->ip = remote.address().to_v4().to_uint();
      link->lastActive = SteadyClock::now();
      unbound.insert(link);
      ArmDeadline(link, options.introductionTimeout);
      Read(link);
      Accept();
    });
  }

  // The unbound stream that makes room for a newcomer: a stranger that has said nothing, the one quiet
  // longest; else one that introduced itself as a player nobody has announced, the one that has waited
  // longest (whoever opens such streams must not shut the door on the host, which comes to check this
  // player as a joiner would); none when every one is a joiner waiting for its turn or this peer's own.
  std::shared_ptr<Link> StrangerToLetGo() const {
    std::shared_ptr<Link> silent;
    std::shared_ptr<Link> waiting;
    for (const std::shared_ptr<Link>& link : unbound) {
      if (link->kind != LinkKind::Incoming) continue;
      std::shared_ptr<Link>& oldest = link->waitingForAnnounce ? waiting : silent;
      if (!oldest || link->lastActive < oldest->lastActive) oldest = link;
    }
    return silent ? silent : waiting;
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
  void OnFrame(const std::shared_ptr<Link>& link, std::uint8_t kindByte, const std::uint8_t* payload, std::size_t size) {
    const auto kind = static_cast<wire::Kind>(kindByte);
    bool handled = false;
    switch (link->kind) {
      case LinkKind::Incoming:
        if (kind == wire::Kind::Hello && role == Role::Hosting) handled = OnHello(link, payload, size);
        if (kind == wire::Kind::PeerHello && role == Role::Member && !link->waitingForAnnounce) handled = OnPeerHello(link, payload, size);
        break;
      case LinkKind::Joiner:
        if (kind == wire::Kind::Ready && !link->created && size == 0) handled = OnReady(link);
        if (kind == wire::Kind::Data && link->created) handled = OnData(link, payload, size);
        if (kind == wire::Kind::LinkLost) handled = link->created ? OnLinkLost(payload, size) : OnUnreachable(link, payload, size);
        break;
      case LinkKind::ToHost:
        if (kind == wire::Kind::Welcome && role == Role::Joining && link->player == 0) handled = OnWelcome(link, payload, size);
        if (kind == wire::Kind::Reject && role == Role::Joining && link->player == 0) handled = OnReject(payload, size);
        if (kind == wire::Kind::Wait && role == Role::Joining && link->player == 0 && size == 0) {
          // The host keeps this joiner waiting for a seat: its connect does not time out meanwhile.
          ArmConnectTimer(connecting);
          handled = true;
        }
        if (kind == wire::Kind::Announce && role == Role::Member) handled = OnAnnounce(payload, size);
        if (kind == wire::Kind::PlayerLeft && role == Role::Member) handled = OnPlayerLeft(payload, size);
        if (kind == wire::Kind::Joined && role == Role::Member) handled = OnJoined(payload, size);
        if (kind == wire::Kind::Data && link->player != 0) handled = OnData(link, payload, size);
        break;
      case LinkKind::MeshOut:
        if (kind == wire::Kind::PeerWelcome && role == Role::Joining) handled = OnPeerWelcome(link, payload, size);
        if (kind == wire::Kind::Data) handled = OnData(link, payload, size);
        break;
      case LinkKind::MeshIn:
        if (kind == wire::Kind::Data) handled = OnData(link, payload, size);
        break;
      case LinkKind::Trial:
        if (kind == wire::Kind::PeerWelcome) handled = OnTrialWelcome(link, payload, size);
        break;
    }
    if (!handled && !link->closed) Drop(link, DestroyReason::BadData);
  }

  bool OnData(const std::shared_ptr<Link>& link, const std::uint8_t* payload, std::size_t size) {
    if (link->created) {
      ReceiveMessage message{link->player, payload, size};
      Deliver(MessageId::Receive, &message);
      return true;
    }
    link->heldBytes += size;
    if (link->heldBytes > options.maxQueuedBytes) {
      Drop(link, DestroyReason::Overflow);
      return true;
    }
    link->held.emplace_back(payload, payload + size);
    return true;
  }

  // What a player sent before the handler knew of it, now that it does.
  void DeliverHeld(const std::shared_ptr<Link>& link) {
    std::vector<Bytes> held = std::move(link->held);
    link->held.clear();
    link->heldBytes = 0;
    for (const Bytes& data : held) {
      if (link->closed) break;
      ReceiveMessage message{link->player, data.data(), data.size()};
      Deliver(MessageId::Receive, &message);
    }
  }

  // The host's side.
  bool OnHello(const std::shared_ptr<Link>& link, const std::uint8_t* payload, std::size_t size) {
    wire::Hello hello;
    if (!wire::Decode(payload, size, hello) || hello.magic != wire::Magic) return false;
    if (hello.version != wire::Version) {
      OutputDebugText(L"Peer: a joiner of version " + std::to_wstring(hello.version) +
                      L" of the network protocol is refused: this host speaks version " + std::to_wstring(wire::Version) + L"\n");
      Refuse(link, Result::InvalidVersion);
    } else if (hello.application != desc.application) {
      Refuse(link, Result::InvalidApplication);
    } else if (hello.instance != desc.instance) {
      Refuse(link, Result::InvalidInstance);
    } else {
      // Hello is the only frame of an unbound stream on the host: it now waits for its turn, which
      // may take as long as admitting the joiners before it.
      link->kind = LinkKind::Joiner;
      ArmDeadline(link, options.handshakeTimeout);
      waitingJoins.emplace_back(link, std::move(hello));
      NextJoin();
    }
    return true;
  }

  void NextJoin() {
    while (joiningNow == 0 && !waitingJoins.empty()) {
      const auto& [head, greeting] = waitingJoins.front();
      if (!head->closed && SessionPlayers() + 1 > desc.maxPlayers && WaitsForSeat(head, greeting)) return;
      auto [link, hello] = std::move(waitingJoins.front());
      waitingJoins.pop_front();
      if (!link->closed && !link->closeWhenSent) Admit(link, hello);
    }
  }

  // The session is full as the joiner's turn comes: the handler says whether a seat may still come
  // free for it (asked once, and again by ReviewSeatWaiters); if not, it is turned away for the reason
  // the handler gives.
  bool WaitsForSeat(const std::shared_ptr<Link>& link, const wire::Hello& hello) {
    if (link->waitingForSeat) return true;
    SeatWantedMessage wanted{hello.name};
    const Result answer = Deliver(MessageId::SeatWanted, &wanted);
    if (link->closed || role != Role::Hosting) return false;
    if (answer != Result::Pending) {
      link->kind = LinkKind::Incoming;
      Refuse(link, answer == Result::HostRejectedConnection ? answer : Result::SessionFull);
      return false;
    }
    link->waitingForSeat = true;
    TellToWait(link);
    return true;
  }

  // Now and then, while it waits for a seat: long before the joiner would give up its connect.
  void TellToWait(const std::shared_ptr<Link>& link) {
    SendFrame(link, wire::Kind::Wait, Bytes());
    link->deadline.expires_after(options.handshakeTimeout / 2);
    link->deadline.async_wait([this, link](const ErrorCode& error) {
      if (!error && !link->closed && link->waitingForSeat) TellToWait(link);
    });
  }

  // The handler asked again about every joiner waiting for a seat (its game began, say): those it no
  // longer keeps waiting are turned away.
  void ReviewSeatWaiters() {
    if (role != Role::Hosting) return;
    for (auto& [link, hello] : waitingJoins) {
      if (!link->waitingForSeat || link->closed) continue;
      link->waitingForSeat = false;
      link->deadline.cancel();
      if (!WaitsForSeat(link, hello)) continue;
    }
    NextJoin();
  }

  void Admit(const std::shared_ptr<Link>& link, const wire::Hello& hello) {
    link->waitingForSeat = false;
    IndicateConnectMessage indication{hello.name, Address{asio::ip::address_v4(link->ip).to_string(), hello.listenPort}};
    if (Deliver(MessageId::IndicateConnect, &indication) != Result::Ok) {
      link->kind = LinkKind::Incoming;
      Refuse(link, Result::HostRejectedConnection);
      return;
    }
    if (link->closed || role != Role::Hosting) return;
    const PlayerId player = nextPlayer++;
    link->player = player;
    link->name = hello.name;
    link->listenPort = hello.listenPort;
    link->token = RandomToken();
    unbound.erase(link);
    joiningNow = player;

    wire::Welcome welcome;
    welcome.application = desc.application;
    welcome.instance = desc.instance;
    welcome.sessionName = desc.sessionName;
    welcome.you = player;
    welcome.host = localPlayer;
    welcome.hostName = localName;
    welcome.token = link->token;
    const Bytes announce = wire::Encode(wire::Announce{player, hello.name, link->token});
    for (const auto& entry : std::map<PlayerId, std::shared_ptr<Link>>(links)) {
      const std::shared_ptr<Link>& member = entry.second;
      if (!member->created) continue;
      SendFrame(member, wire::Kind::Announce, announce);
      welcome.peers.push_back(wire::PeerEntry{member->player, member->name, member->ip, member->listenPort});
    }
    links[player] = link;
    SendFrame(link, wire::Kind::Welcome, wire::Encode(welcome));
    ArmDeadline(link, options.handshakeTimeout);
  }

  bool OnReady(const std::shared_ptr<Link>& link) {
    if (link->player == 0 || link->player != joiningNow) return false;
    link->created = true;
    link->deadline.cancel();
    joiningNow = 0;
    Remember(link->player, link->name, false, false);
    desc.currentPlayers = static_cast<std::uint32_t>(SessionPlayers());
    Create(link->player);
    // The others met it already; now they take it in.
    const Bytes joined = wire::Encode(wire::PlayerRef{link->player});
    for (const auto& entry : std::map<PlayerId, std::shared_ptr<Link>>(links)) {
      if (entry.second->created && entry.first != link->player) SendFrame(entry.second, wire::Kind::Joined, joined);
    }
    NextJoin();
    return true;
  }

  bool OnLinkLost(const std::uint8_t* payload, std::size_t size) {
    // A player's word about another once both are in the session (no honest player sends it): not
    // enough to remove anybody, as the claim may be false and the host cannot tell which of the two
    // broke their stream. A player whose own stream to the host breaks is removed for that; otherwise
    // the two keep waiting for each other, as for a silent player.
    wire::PlayerRef claim;
    return wire::Decode(payload, size, claim);
  }

  // The joiner being admitted cannot reach a player of its Welcome. The claim alone removes nobody: the
  // join ends (the joiner tries again), and the host tries to join that player itself.
  bool OnUnreachable(const std::shared_ptr<Link>& link, const std::uint8_t* payload, std::size_t size) {
    wire::PlayerRef claim;
    if (!wire::Decode(payload, size, claim) || link->player == 0 || link->player != joiningNow) return false;
    const auto member = links.find(claim.id);
    if (member == links.end() || !member->second->created || member->second->kind != LinkKind::Joiner) {
      // Gone since the Welcome: the joiner's next try will not meet it.
      Drop(link, DestroyReason::ConnectionLost);
      return true;
    }
    OutputDebugText(L"Peer: joiner " + std::to_wstring(link->player) + L" could not reach player " + std::to_wstring(claim.id) +
                    L": its join ends, and it tries again; this host tries to join player " + std::to_wstring(claim.id) +
                    L" as a joiner would\n");
    // The trial takes the join slot before the join ends, so that no other join comes between.
    trial = std::make_unique<Trial>(io);
    trial->member = claim.id;
    trial->id = nextPlayer++;
    trial->name = link->name;
    trial->token = RandomToken();
    joiningNow = trial->id;
    // The player forgets the joiner (PlayerLeft) before it hears of the trial's.
    Drop(link, DestroyReason::ConnectionLost);
    if (!trial || role != Role::Hosting) return true;
    const std::shared_ptr<Link> tried = links.at(claim.id);
    SendFrame(tried, wire::Kind::Announce, wire::Encode(wire::Announce{trial->id, trial->name, trial->token}));
    trial->deadline.expires_after(options.handshakeTimeout);
    trial->deadline.async_wait([this, current = trial.get()](const ErrorCode& error) {
      if (!error && trial.get() == current) EndTrial(false);
    });
    OpenTrial();
    return true;
  }

  // Greets the tried player at its listener, where joiners meet it, with the trial's PeerHello.
  void OpenTrial() {
    const auto member = links.find(trial->member);
    if (member == links.end()) {
      EndTrial(false);
      return;
    }
    trial->stream = NewLink(LinkKind::Trial);
    trial->stream->player = trial->member;
    wire::PeerHello hello;
    hello.application = desc.application;
    hello.instance = desc.instance;
    hello.id = trial->id;
    hello.token = trial->token;
    Open(trial->stream, tcp::endpoint(asio::ip::address_v4(member->second->ip), member->second->listenPort), wire::Kind::PeerHello,
         wire::Encode(hello));
  }

  // The trial's stream did not open, or ended unanswered: the player may only be busy (a stranger's
  // streams filling its table, say), so the host greets it again, a little later, while its time lasts.
  void TrialStreamEnded(const std::shared_ptr<Link>& stream) {
    if (!trial || trial->stream != stream) return;
    trial->stream.reset();
    trial->pause.expires_after(std::min<std::chrono::milliseconds>(std::chrono::milliseconds(100), options.handshakeTimeout / 4));
    trial->pause.async_wait([this, current = trial.get()](const ErrorCode& error) {
      if (!error && trial.get() == current) OpenTrial();
    });
  }

  bool OnTrialWelcome(const std::shared_ptr<Link>& stream, const std::uint8_t* payload, std::size_t size) {
    wire::PeerWelcome welcome;
    if (!trial || trial->stream != stream || !wire::Decode(payload, size, welcome) || welcome.id != trial->member) return false;
    EndTrial(true);
    return true;
  }

  // What the trial found. The tried player forgets the trial's joiner as any joiner whose join ended;
  // one that did not take it gives its seat back, unless the session is full (its game may have begun,
  // and then nobody is removed but by their own stream's end). Then the next join.
  void EndTrial(bool joined) {
    const std::unique_ptr<Trial> ended = std::move(trial);
    ended->deadline.cancel();
    ended->pause.cancel();
    if (ended->stream) CloseLink(ended->stream);
    const auto member = links.find(ended->member);
    if (role == Role::Hosting && member != links.end() && member->second->created) {
      const std::shared_ptr<Link> tried = member->second;
      SendFrame(tried, wire::Kind::PlayerLeft, wire::Encode(wire::PlayerRef{ended->id}));
      const std::wstring who = L"Peer: player " + std::to_wstring(ended->member);
      if (joined) {
        OutputDebugText(who + L" took this host's try to join it: it keeps its seat\n");
      } else if (SessionPlayers() < desc.maxPlayers) {
        OutputDebugText(who + L" took no joiner, nor this host's try to join it within " +
                        std::to_wstring(std::chrono::duration_cast<std::chrono::milliseconds>(options.handshakeTimeout).count()) +
                        L" ms: it leaves the session\n");
        Drop(tried, DestroyReason::Unreachable);
      }
    }
    if (joiningNow == ended->id) joiningNow = 0;
    NextJoin();
  }

  // Opens the link's stream; once it is open, the frame goes out and the link reads. A stream that
  // does not open is dropped.
  void Open(const std::shared_ptr<Link>& link, const tcp::endpoint& target, wire::Kind kind, Bytes payload) {
    ErrorCode opened;
    OpenCloseOnExec(link->socket, tcp::v4(), opened);
    if (opened) {
      // Not from within the caller's step: the stream fails as one that did not open.
      asio::post(io, [this, link] { Drop(link, DestroyReason::ConnectionLost); });
      return;
    }
    link->socket.async_connect(target, [this, link, kind, payload = std::move(payload)](const ErrorCode& error) {
      if (link->closed) return;
      if (error) {
        Drop(link, DestroyReason::ConnectionLost);
        return;
      }
      ErrorCode ignored;
      link->socket.set_option(tcp::no_delay(true), ignored);
      SendFrame(link, kind, payload);
      Read(link);
    });
  }

  // A player's side.
  bool OnAnnounce(const std::uint8_t* payload, std::size_t size) {
    wire::Announce announce;
    if (!wire::Decode(payload, size, announce) || announce.id == 0 || announce.id == localPlayer) return false;
    announced[announce.id] = announce;
    for (const auto& link : std::set<std::shared_ptr<Link>>(unbound)) {
      if (link->waitingForAnnounce && link->player == announce.id) AcceptPeer(link);
    }
    return true;
  }

  bool OnPeerHello(const std::shared_ptr<Link>& link, const std::uint8_t* payload, std::size_t size) {
    wire::PeerHello hello;
    if (!wire::Decode(payload, size, hello) || hello.magic != wire::Magic || hello.version != wire::Version ||
        hello.application != desc.application || hello.instance != desc.instance || hello.id == 0 ||
        hello.id == localPlayer || links.count(hello.id) != 0) {
      return false;
    }
    link->player = hello.id;
    link->token = hello.token;
    link->waitingForAnnounce = true;
    ArmDeadline(link, options.handshakeTimeout);
    if (announced.count(hello.id) != 0) AcceptPeer(link);
    return true;
  }

  void AcceptPeer(const std::shared_ptr<Link>& link) {
    auto it = announced.find(link->player);
    if (it == announced.end() || it->second.token != link->token || links.count(link->player) != 0) {
      Drop(link, DestroyReason::BadData);
      return;
    }
    link->name = it->second.name;
    announced.erase(it);
    link->kind = LinkKind::MeshIn;
    link->waitingForAnnounce = false;
    link->deadline.cancel();
    unbound.erase(link);
    // The joiner's stream; the joiner itself is taken in when the host says that its join is done
    // (Joined), and what it sends before is held until then. The host's word that it left ends it.
    links[link->player] = link;
    SendFrame(link, wire::Kind::PeerWelcome, wire::Encode(wire::PeerWelcome{localPlayer}));
  }

  bool OnJoined(const std::uint8_t* payload, std::size_t size) {
    wire::PlayerRef joined;
    if (!wire::Decode(payload, size, joined)) return false;
    const auto it = links.find(joined.id);
    // A joiner whose stream to this player is gone again is not taken in: it could never send here,
    // and the host's seats let go of whichever of the two then shows no loaded mission.
    if (it == links.end() || it->second->created || it->second->kind != LinkKind::MeshIn) return true;
    const std::shared_ptr<Link> link = it->second;
    link->created = true;
    Remember(link->player, link->name, false, false);
    Create(link->player);
    DeliverHeld(link);
    return true;
  }

  bool OnPlayerLeft(const std::uint8_t* payload, std::size_t size) {
    wire::PlayerRef left;
    if (!wire::Decode(payload, size, left)) return false;
    announced.erase(left.id);
    for (const auto& link : std::set<std::shared_ptr<Link>>(unbound)) {
      if (link->player == left.id) CloseLink(link);
    }
    if (left.id == hostPlayer) return true;
    if (lost.erase(left.id) != 0) {
      // Its stream was read to its end already.
      const auto it = links.find(left.id);
      if (it != links.end()) CloseLink(it->second);
      Forget(left.id, DestroyReason::Removed);
      return true;
    }
    auto it = links.find(left.id);
    if (it == links.end()) return true;
    if (!it->second->created) {
      // Its join ended before it was taken in: nothing of it reached this player's handler.
      CloseLink(it->second);
      return true;
    }
    AwaitLeave(it->second);
    return true;
  }

  // What the player sent just before it left may still be on its own stream, behind the host's word:
  // the stream is read to its end, for the handshake timeout at most, before the player goes.
  void AwaitLeave(const std::shared_ptr<Link>& link) {
    if (link->closed || link->leaving) return;
    link->leaving = true;
    link->deadline.expires_after(options.handshakeTimeout);
    link->deadline.async_wait([this, link](const ErrorCode& error) {
      if (error || link->closed) return;
      Drop(link, DestroyReason::Removed);
    });
  }

  // The joiner's side.
  bool OnWelcome(const std::shared_ptr<Link>& link, const std::uint8_t* payload, std::size_t size) {
    wire::Welcome welcome;
    if (!wire::Decode(payload, size, welcome)) return false;
    if (welcome.application != desc.application) {
      FailConnect(Result::InvalidApplication);
      return true;
    }
    if (welcome.instance != desc.instance || welcome.sessionName != desc.sessionName) {
      FailConnect(Result::InvalidInstance);
      return true;
    }
    std::set<PlayerId> ids{0, welcome.you, welcome.host};
    if (ids.size() != 3) return false;
    for (const wire::PeerEntry& peer : welcome.peers) {
      if (!ids.insert(peer.id).second) return false;
    }
    localPlayer = welcome.you;
    hostPlayer = welcome.host;
    link->player = welcome.host;
    link->name = welcome.hostName;
    links[welcome.host] = link;
    connecting->token = welcome.token;
    for (const wire::PeerEntry& peer : welcome.peers) {
      auto mesh = NewLink(LinkKind::MeshOut);
      mesh->player = peer.id;
      mesh->name = peer.name;
      mesh->ip = peer.ip;
      mesh->listenPort = peer.port;
      links[peer.id] = mesh;
      connecting->waiting.insert(peer.id);
      // A player that does not answer in time is reported to the host before its deadline for this
      // join, so that the host can check the player and end the join.
      ArmDeadline(mesh, options.handshakeTimeout / 2);
      wire::PeerHello hello;
      hello.application = desc.application;
      hello.instance = desc.instance;
      hello.id = welcome.you;
      hello.token = welcome.token;
      Open(mesh, tcp::endpoint(asio::ip::address_v4(peer.ip), peer.port), wire::Kind::PeerHello, wire::Encode(hello));
    }
    if (connecting->waiting.empty()) FinishConnect();
    return true;
  }

  bool OnReject(const std::uint8_t* payload, std::size_t size) {
    wire::Reject reject;
    if (!wire::Decode(payload, size, reject)) return false;
    Result reason = reject.reason;
    if (reason != Result::SessionFull && reason != Result::InvalidApplication && reason != Result::InvalidVersion &&
        reason != Result::InvalidInstance) {
      reason = Result::HostRejectedConnection;
    }
    FailConnect(reason, reason == Result::InvalidVersion ? reject.version : 0);
    return true;
  }

  bool OnPeerWelcome(const std::shared_ptr<Link>& link, const std::uint8_t* payload, std::size_t size) {
    wire::PeerWelcome welcome;
    if (!wire::Decode(payload, size, welcome) || welcome.id != link->player || connecting->waiting.erase(link->player) == 0) {
      return false;
    }
    link->deadline.cancel();
    if (connecting->waiting.empty()) FinishConnect();
    return true;
  }

  void FinishConnect() {
    const std::shared_ptr<ConnectOp> op = connecting;
    connecting.reset();
    op->timer.cancel();
    role = Role::Member;
    inSession = true;
    SendFrame(op->hostLink, wire::Kind::Ready, Bytes());
    Remember(localPlayer, localName, true, false);
    Create(localPlayer);
    const std::map<PlayerId, std::shared_ptr<Link>> members = links;
    for (const auto& entry : members) {
      if (entry.second->closed) continue;
      entry.second->created = true;
      Remember(entry.first, entry.second->name, false, entry.first == hostPlayer);
      Create(entry.first);
    }
    for (const auto& entry : members) DeliverHeld(entry.second);
    Complete(*op, Result::Ok);
  }

  void FailConnect(Result result, std::uint16_t hostVersion = 0) {
    if (!connecting) return;
    const std::shared_ptr<ConnectOp> op = connecting;
    connecting.reset();
    op->timer.cancel();
    role = Role::None;
    for (const auto& entry : std::map<PlayerId, std::shared_ptr<Link>>(links)) CloseLink(entry.second);
    if (op->hostLink) CloseLink(op->hostLink);
    EndSession();
    localPlayer = 0;
    hostPlayer = 0;
    Complete(*op, result, hostVersion);
  }

  void Complete(ConnectOp& op, Result result, std::uint16_t hostVersion = 0) {
    if (op.promise) {
      op.promise->set_value(result);
      return;
    }
    AsyncOpCompleteMessage message{op.handle, result, hostVersion};
    Deliver(MessageId::AsyncOpComplete, &message);
  }

  void ArmConnectTimer(const std::shared_ptr<ConnectOp>& op) {
    op->timer.expires_after(options.connectTimeout);
    op->timer.async_wait([this, op](const ErrorCode& failed) {
      if (!failed && connecting == op) FailConnect(Result::TimedOut);
    });
  }

  Result StartConnect(const ApplicationDesc& wanted, const tcp::endpoint& target, std::shared_ptr<ConnectOp> op) {
    if (role != Role::None || connecting || losingSession) return Result::AlreadyConnected;
    ErrorCode error;
    if (!OpenListener(0, error)) return Result::AddressError;
    const std::uint16_t listenPort = acceptor->local_endpoint(error).port();
    Accept();
    role = Role::Joining;
    desc = wanted;
    connecting = op;
    op->hostLink = NewLink(LinkKind::ToHost);
    ArmConnectTimer(op);
    const std::shared_ptr<Link> link = op->hostLink;
    ErrorCode opened;
    OpenCloseOnExec(link->socket, tcp::v4(), opened);
    if (opened) {
      asio::post(io, [this, op] {
        if (connecting == op) FailConnect(Result::ConnectionLost);
      });
      return Result::Pending;
    }
    link->socket.async_connect(target, [this, op, link, listenPort](const ErrorCode& failed) {
      if (link->closed || connecting != op) return;
      if (failed) {
        FailConnect(Result::ConnectionLost);
        return;
      }
      ErrorCode ignored;
      link->socket.set_option(tcp::no_delay(true), ignored);
      wire::Hello hello;
      hello.application = desc.application;
      hello.instance = desc.instance;
      hello.name = localName;
      hello.listenPort = listenPort;
      SendFrame(link, wire::Kind::Hello, wire::Encode(hello));
      Read(link);
    });
    return Result::Pending;
  }

  // Hosting.
  Result StartHost(const ApplicationDesc& wanted, std::uint16_t port, std::uint16_t& bound) {
    if (role != Role::None || connecting || losingSession) return Result::AlreadyConnected;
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
    localPlayer = 1;
    hostPlayer = 1;
    nextPlayer = 2;
    Remember(localPlayer, localName, true, true);
    AnswerDiscovery();
    Accept();
    Create(localPlayer);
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
    AsyncOpCompleteMessage message{e->handle, result};
    Deliver(MessageId::AsyncOpComplete, &message);
  }

  // Close, first step: every player's stream is shut for sending after what is queued for it, and no
  // one else is taken in.
  void BeginClose() {
    // A session that was ending under this peer ends with the close: the handler hears of no end.
    losingSession = false;
    inSession = false;
    EndSession();
    for (const auto& entry : std::map<PlayerId, std::shared_ptr<Link>>(links)) {
      const std::shared_ptr<Link>& link = entry.second;
      if (!link->created || link->closed) continue;
      link->finishing = true;
      Write(link);
    }
  }

  // Everything this peer sent, and the end of its streams, is in the other players' hands: its own
  // system holds no byte of a stream that the other side has not acknowledged (or that side closed
  // already). Whether they read it is theirs: a hung player does not hold this one's quit.
  bool AllDelivered() const {
    for (const auto& entry : links) {
      Link& link = *entry.second;
      if (!link.finishing || link.ended || link.closed) continue;
      if (!link.finSent) return false;
      int unacknowledged = 0;
      if (::ioctl(link.socket.native_handle(), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) return false;
    }
    return true;
  }

  void ForgetLost(DestroyReason reason) {
    const std::set<PlayerId> players = std::move(lost);
    lost.clear();
    for (PlayerId player : players) Forget(player, reason);
  }

  void Shutdown() {
    losingSession = false;
    FailConnect(Result::UserCancel);
    for (const auto& entry : std::map<Handle, std::shared_ptr<Enumeration>>(enumerations)) {
      EndEnumeration(entry.second, Result::UserCancel);
    }
    role = Role::None;
    inSession = false;
    for (const auto& entry : std::map<PlayerId, std::shared_ptr<Link>>(links)) {
      CloseLink(entry.second);
      if (entry.second->created) Forget(entry.first, DestroyReason::Left);
    }
    ForgetLost(DestroyReason::Left);
    EndSession();
    Forget(localPlayer, DestroyReason::Left);
    localPlayer = 0;
    hostPlayer = 0;
  }
};

Peer::Peer() = default;

Peer::~Peer() { Close(); }

Result Peer::Initialize(MessageHandler handler, const PeerOptions& options) {
  if (impl_) return Result::AlreadyInitialized;
  impl_ = std::make_unique<Impl>(std::move(handler), options);
  Impl& impl = *impl_;
  impl.work.emplace(impl.io.get_executor());
  impl.thread = std::thread([&impl] { impl.io.run(); });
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
  if (desc.maxPlayers == 0 || impl_->OnIoThread()) return Result::InvalidParam;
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
    e->nonce = static_cast<std::uint32_t>(RandomToken());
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

Result Peer::DropPlayer(PlayerId player) {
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
  asio::post(impl.io, [&impl] { impl.ReviewSeatWaiters(); });
  return Result::Ok;
}

Result Peer::SendTo(PlayerId to, const void* data, std::size_t size) {
  if (!impl_) return Result::NotInitialized;
  Impl& impl = *impl_;
  if (size + 1 > impl.options.maxFrameSize || (data == nullptr && size != 0)) return Result::InvalidParam;
  if (!impl.inSession) return Result::NoConnection;
  if (to != AllPlayers) {
    PlayerInfo info;
    if (GetPeerInfo(to, info) != Result::Ok || info.local) return Result::InvalidPlayer;
  }
  const SharedBytes frame = Share(wire::Frame(wire::Kind::Data, data, size));
  asio::post(impl.io, [&impl, to, frame] {
    for (const auto& entry : std::map<PlayerId, std::shared_ptr<Link>>(impl.links)) {
      if (entry.second->created && (to == AllPlayers || to == entry.first)) impl.Send(entry.second, frame);
    }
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
    // What was sent before the call goes out, and reaches the others, before they learn that this
    // player left; for a while at most.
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
