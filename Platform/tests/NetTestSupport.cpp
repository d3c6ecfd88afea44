/*
 * Lets tests drive peers and see what comes out of them, through the peer interface or as bare
 * frames over TCP. Recorder's handler turns the messages a peer hands it into events in a list
 * under lock_, and tests wait on that list until a condition holds. TestPeer joins a peer to such
 * a recorder; its hosting and joining go through Discover, which asks a port for its session with
 * a short-lived peer. RawClient speaks the frame format itself and gathers bytes in pending_ until
 * a whole frame can be cut off. DescribeStreams reports the state of the process's own TCP sockets
 * on a port.
 */
#include "NetTestSupport.h"

#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

namespace nettest {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The handler keeps references to this recorder and to the peer, so both must outlive its last
// call. It copies what it needs into the event before it returns, and answers Ok except for the
// kinds whose answer a test can set.
net::MessageHandler Recorder::Handler(net::Peer& peer) {
  return [this, &peer](net::MessageId id, void* message) {
    Event event;
    event.id = id;
    net::Result answer = net::Result::Ok;
    switch (id) {
      case net::MessageId::CreatePlayer:
        event.player = static_cast<net::CreatePlayerMessage*>(message)->player;
        peer.GetPeerInfo(event.player, event.info);
        break;
      case net::MessageId::DestroyPlayer:
        event.player = static_cast<net::DestroyPlayerMessage*>(message)->player;
        event.reason = static_cast<net::DestroyPlayerMessage*>(message)->reason;
        break;
      case net::MessageId::IndicateConnect:
        event.connectName = static_cast<net::IndicateConnectMessage*>(message)->playerName;
        answer = indicateResult;
        break;
      case net::MessageId::Receive: {
        const auto* receive = static_cast<net::ReceiveMessage*>(message);
        event.player = receive->sender;
        event.data.assign(receive->data, receive->data + receive->size);
        // Sleeps before the event is recorded and without lock_, so the delivering thread is held
        // up while tests can still read the list.
        if (receivePauseMicroseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(receivePauseMicroseconds));
        break;
      }
      case net::MessageId::TerminateSession:
        event.result = static_cast<net::TerminateSessionMessage*>(message)->reason;
        break;
      case net::MessageId::EnumHostsResponse: {
        const auto* response = static_cast<net::EnumHostsResponseMessage*>(message);
        event.desc = response->application;
        event.host = response->host;
        event.handle = response->enumeration;
        break;
      }
      case net::MessageId::SeatWanted:
        event.connectName = static_cast<net::SeatWantedMessage*>(message)->playerName;
        answer = seatResult;
        break;
      case net::MessageId::AsyncOpComplete:
        event.handle = static_cast<net::AsyncOpCompleteMessage*>(message)->handle;
        event.result = static_cast<net::AsyncOpCompleteMessage*>(message)->result;
        event.data = static_cast<net::AsyncOpCompleteMessage*>(message)->hostGame;
        break;
      case net::MessageId::KeptWaiting:
        event.handle = static_cast<net::KeptWaitingMessage*>(message)->connect;
        break;
      case net::MessageId::CheckJoiner: {
        auto* check = static_cast<net::CheckJoinerMessage*>(message);
        event.connectName = check->playerName;
        event.data = check->game;
        answer = checkResult;
        // checkJudge, when set, overrides checkResult. It runs under lock_ and must not call the
        // recorder's own methods, which would deadlock on the same mutex. The lock ends with this
        // case, before the one below is taken.
        std::lock_guard<std::mutex> lock(lock_);
        if (checkJudge) answer = checkJudge(check->game);
        check->reply = checkReply;
        break;
      }
    }
    {
      // The inner block releases the lock before the notify, so a woken waiter can take it at
      // once.
      std::lock_guard<std::mutex> lock(lock_);
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
    return answer;
  };
}

// The condition is tried first on what is already recorded, then whenever an event wakes the
// waiter, and a last time at the time-out. It runs under lock_, so it must use the list it is
// given: calling Events or Players from it would deadlock.
bool Recorder::WaitFor(const std::function<bool(const std::vector<Event>&)>& done, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

// Joins are forgotten too: Players then knows only those who arrive after the call.
void Recorder::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  events_.clear();
}

// Hands out a copy made under the lock, so the caller can go through it while further messages
// come in.
std::vector<Event> Recorder::Events() const {
  std::lock_guard<std::mutex> lock(lock_);
  return events_;
}

std::vector<Event> Recorder::Of(net::MessageId id) const {
  std::vector<Event> found;
  for (const Event& event : Events()) {
    if (event.id == id) found.push_back(event);
  }
  return found;
}

std::vector<net::PlayerId> Recorder::Players() const { return PlayersOf(Events()); }

// Replays joins and leaves in order: joins of 1, 2 and 3 followed by the leave of 2 give 1, 3. It
// takes a plain list and no lock, so it can be used inside a WaitFor condition.
std::vector<net::PlayerId> PlayersOf(const std::vector<Event>& events) {
  std::vector<net::PlayerId> players;
  for (const Event& event : events) {
    if (event.id == net::MessageId::CreatePlayer) players.push_back(event.player);
    if (event.id == net::MessageId::DestroyPlayer) players.erase(std::remove(players.begin(), players.end(), event.player), players.end());
  }
  return players;
}

// Payloads keep their order of arrival, which is what tests of ordered delivery compare.
std::vector<std::vector<std::uint8_t>> Recorder::From(net::PlayerId sender) const {
  std::vector<std::vector<std::uint8_t>> data;
  for (const Event& event : Of(net::MessageId::Receive)) {
    if (event.player == sender) data.push_back(event.data);
  }
  return data;
}

net::Guid TestApplication() {
  net::Guid guid;
  net::Guid::Parse(L"{C75CF9CE-F3B4-4133-9211-7FBC917494F6}", guid);
  return guid;
}

// Differs from TestApplication, the one that TestPeer hosts.
net::Guid OtherApplication() {
  net::Guid guid;
  net::Guid::Parse(L"{00000000-1111-2222-3333-444444444444}", guid);
  return guid;
}

// The handler refers to both members, so the object must stay at its address once it is built.
TestPeer::TestPeer(const std::wstring& name, const net::PeerOptions& options) {
  peer.Initialize(recorder.Handler(peer), options);
  peer.SetPeerInfo(name);
}

// Runs before either member is destroyed, so the peer closes while its recorder still exists.
TestPeer::~TestPeer() { peer.Close(); }

net::Result TestPeer::Host(std::uint32_t maxPlayers) {
  desc.application = TestApplication();
  desc.maxPlayers = maxPlayers;
  desc.sessionName = L"Session";
  // Passes 0 as the port and gets the one in use back in port, which Discover needs below. A
  // TimedOut from that step leaves the peer hosting.
  const net::Result result = peer.Host(desc, 0, &port);
  if (result != net::Result::Ok) return result;
  // The instance is made by the host: learn it as a joiner would, from the host's answer.
  Event answer;
  if (!Discover(desc.application, port, answer)) return net::Result::TimedOut;
  desc = answer.desc;
  return result;
}

// Asks the host afresh instead of copying its desc. The answer is stored before connecting, so
// desc is set even if Connect fails.
net::Result TestPeer::Join(const TestPeer& host) {
  Event answer;
  if (!Discover(host.desc.application, host.port, answer)) return net::Result::TimedOut;
  desc = answer.desc;
  return peer.Connect(answer.desc, answer.host);
}

// Uses a peer and recorder of its own, so the search leaves no events with the caller. The first
// response wins; without one within SignBound, answer stays untouched.
bool Discover(const net::Guid& application, std::uint16_t port, Event& answer) {
  Recorder finder;
  net::Peer seeker;
  seeker.Initialize(finder.Handler(seeker));
  net::Handle handle = 0;
  seeker.EnumHosts(application, net::Address{"127.0.0.1", port}, 200ms, handle);
  const bool found = finder.WaitFor([](const std::vector<Event>& events) {
    return std::any_of(events.begin(), events.end(), [](const Event& e) { return e.id == net::MessageId::EnumHostsResponse; });
  }, SignBound);
  seeker.Close();
  if (found) answer = finder.Of(net::MessageId::EnumHostsResponse).front();
  return found;
}

RawClient::RawClient() : socket_(io_) {}

RawClient::~RawClient() { Close(); }

// Each step runs only if the ones before it succeeded. The receive buffer is set before
// connecting, because TCP settles its window scaling in the handshake. Binding to from with port 0
// fixes the source address and lets the system choose the port.
bool RawClient::Connect(std::uint16_t port, const char* from, int receiveBuffer) {
  boost::system::error_code error;
  socket_.open(tcp::v4(), error);
  if (!error && receiveBuffer > 0) socket_.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), error);
  if (!error) socket_.bind(tcp::endpoint(asio::ip::make_address_v4(from), 0), error);
  if (!error) socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
  return !error;
}

// Accepts on the listener's raw descriptor and hands the new one to socket_, which then owns it.
// Its reads thus run on io_, the context that ReadSome drives.
bool RawClient::Adopt(tcp::acceptor& listener) {
  const int descriptor = ::accept(listener.native_handle(), nullptr, nullptr);
  if (descriptor < 0) return false;
  boost::system::error_code error;
  socket_.assign(tcp::v4(), descriptor, error);
  return !error;
}

// Returns once the system has taken all bytes or the write has failed; the caller is not told
// which.
void RawClient::SendBytes(const std::vector<std::uint8_t>& bytes) {
  boost::system::error_code error;
  asio::write(socket_, asio::buffer(bytes), error);
}

void RawClient::SendFrame(net::wire::Kind kind, const std::vector<std::uint8_t>& payload) {
  SendBytes(net::wire::Frame(kind, payload));
}

// The length in the header counts the kind byte and the payload: a length of 5 means one kind byte
// and 4 payload bytes. An incomplete frame, or a length of 0 with no room for a kind, gives false
// and leaves pending_ as it was.
bool RawClient::TakeFrame(std::uint8_t& kind, std::vector<std::uint8_t>& payload) {
  if (pending_.size() < net::wire::FrameHeaderSize) return false;
  net::wire::Reader header(pending_.data(), net::wire::FrameHeaderSize);
  const std::size_t length = header.U32();
  if (length == 0 || pending_.size() < net::wire::FrameHeaderSize + length) return false;
  kind = pending_[net::wire::FrameHeaderSize];
  payload.assign(pending_.begin() + net::wire::FrameHeaderSize + 1, pending_.begin() + net::wire::FrameHeaderSize + length);
  // One read can bring several frames, so the bytes after this one stay for the next call.
  pending_.erase(pending_.begin(), pending_.begin() + net::wire::FrameHeaderSize + length);
  return true;
}

// Frames already gathered are handed out before the socket is read again, so those that came
// before a close are still delivered. The deadline is fixed once: bytes that trickle in do not
// extend it.
RawClient::Read RawClient::Next(std::uint8_t& kind, std::vector<std::uint8_t>& payload, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (TakeFrame(kind, payload)) return Read::Frame;
    switch (ReadSome(end)) {
      case ReadOutcome::Data:
        break;
      case ReadOutcome::Closed:
        return Read::Closed;
      case ReadOutcome::TimedOut:
        return Read::Nothing;
    }
  }
}

bool RawClient::ReadFrame(std::uint8_t& kind, std::vector<std::uint8_t>& payload, std::chrono::milliseconds timeout) {
  return Next(kind, payload, timeout) == Read::Frame;
}

// Makes a read with a deadline out of an asynchronous one. The callback writes to locals of this
// call, so it must have run before the method returns. The restart is needed because a context
// that ran out of work would return from its next run at once.
RawClient::ReadOutcome RawClient::ReadSome(std::chrono::steady_clock::time_point end) {
  std::array<std::uint8_t, 4096> buffer;
  bool done = false;
  boost::system::error_code failure;
  std::size_t got = 0;
  socket_.async_read_some(asio::buffer(buffer), [&](const boost::system::error_code& error, std::size_t count) {
    done = true;
    failure = error;
    got = count;
  });
  io_.restart();
  io_.run_until(end);
  if (!done) {
    // The cancel ends the pending read with operation_aborted, and the second run delivers that to
    // the callback while buffer still exists.
    socket_.cancel();
    io_.restart();
    io_.run();
    // The read may have ended between the time-out and the cancel: what it brought (bytes, or the
    // stream's end) is kept, not thrown away as a time-out.
    if (!done || failure == asio::error::operation_aborted) return ReadOutcome::TimedOut;
  }
  // The stream's end and a reset both count as closed.
  if (failure) return ReadOutcome::Closed;
  pending_.insert(pending_.end(), buffer.begin(), buffer.begin() + got);
  return ReadOutcome::Data;
}

// Data arriving before the close is read past but stays in pending_, so Next can still return its
// frames. A time-out gives false.
bool RawClient::WaitClosed(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const ReadOutcome outcome = ReadSome(end);
    if (outcome != ReadOutcome::Data) return outcome == ReadOutcome::Closed;
  }
}

// May be called again, as the destructor does after an explicit close; the error code overload
// keeps it from throwing.
void RawClient::Close() {
  boost::system::error_code ignored;
  socket_.close(ignored);
}

// The JoinerGame frame follows even when game is empty.
void RawClient::SendHello(const net::ApplicationDesc& desc, const std::wstring& name, const std::vector<std::uint8_t>& game) {
  net::wire::Hello hello;
  hello.application = desc.application;
  hello.instance = desc.instance;
  hello.name = name;
  SendFrame(net::wire::Kind::Hello, net::wire::Encode(hello));
  SendFrame(net::wire::Kind::JoinerGame, game);
}

// The first frame back must be the Welcome: another kind, a close or a time-out gives false. Ready
// is not sent, so the join is left unfinished.
bool RawClient::Greet(const net::ApplicationDesc& desc, const std::wstring& name, net::wire::Welcome& welcome) {
  SendHello(desc, name);
  std::uint8_t kind = 0;
  std::vector<std::uint8_t> payload;
  if (!ReadFrame(kind, payload) || kind != static_cast<std::uint8_t>(net::wire::Kind::Welcome)) return false;
  return net::wire::Decode(payload.data(), payload.size(), welcome);
}

bool RawClient::JoinAlone(const net::ApplicationDesc& desc, const std::wstring& name, net::wire::Welcome& welcome) {
  if (!Greet(desc, name, welcome)) return false;
  // The empty payload still makes a valid frame, since the kind byte gives it a length of 1.
  SendFrame(net::wire::Kind::Ready, {});
  return true;
}

std::string DescribeStreams(std::uint16_t port) {
  // Indexed by the kernel's TCP state number, which starts at 1 for established; hence the filler
  // at 0.
  static const char* const states[] = {"?",          "established", "syn-sent", "syn-received", "fin-wait-1", "fin-wait-2", "time-wait",
                                       "closed",     "close-wait",  "last-ack", "listening",    "closing"};
  std::string text;
  DIR* descriptors = ::opendir("/proc/self/fd");
  if (descriptors == nullptr) return "(no /proc/self/fd)";
  while (const dirent* entry = ::readdir(descriptors)) {
    const int descriptor = std::atoi(entry->d_name);
    // The entries "." and ".." become 0 in atoi and drop out together with the standard streams.
    // The descriptor of the directory being read is skipped as well.
    if (descriptor <= 2 || descriptor == ::dirfd(descriptors)) continue;
    sockaddr_in local{}, remote{};
    socklen_t size = sizeof local;
    // getsockname fails on anything that is not a socket, which sorts out files and pipes; of the
    // sockets only IPv4 ones go on.
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET) continue;
    size = sizeof remote;
    const bool connected = ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&remote), &size) == 0;
    const std::uint16_t localPort = ntohs(local.sin_port), remotePort = connected ? ntohs(remote.sin_port) : 0;
    // Either end may match, so a loopback connection with both ends in this process gives two
    // lines.
    if (localPort != port && remotePort != port) continue;
    tcp_info info{};
    socklen_t infoSize = sizeof info;
    if (::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &infoSize) != 0) continue;
    int in = 0, out = 0;
    const bool listening = info.tcpi_state == 10;
    // The queue sizes are not available on a listening socket, state 10 in the table above.
    if (!listening) {
      ::ioctl(descriptor, SIOCINQ, &in);
      ::ioctl(descriptor, SIOCOUTQ, &out);
    }
    text += "\n  fd " + std::to_string(descriptor) + " port " + std::to_string(localPort) + " -> " + std::to_string(remotePort) + ": " +
            (info.tcpi_state < std::size(states) ? states[info.tcpi_state] : "?");
    if (listening) {
      // For a listening socket Linux reports in this field the connections waiting to be accepted.
      text += ", " + std::to_string(info.tcpi_unacked) + " not accepted";
    } else {
      text += ", " + std::to_string(in) + " bytes unread, " + std::to_string(out) + " unsent or unacknowledged, " +
              std::to_string(info.tcpi_total_retrans) + " retransmitted";
    }
  }
  ::closedir(descriptors);
  return text.empty() ? "(none)" : text;
}

}  // namespace nettest
