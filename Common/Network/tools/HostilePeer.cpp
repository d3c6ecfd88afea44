// A player of a network game that does what an honest program never does, for the tests that play
// the program against it: it speaks the peer session's wire format and the lockstep's tick packets by
// hand, on blocking sockets.
//
//   hostilepeer PORT silent [--port-zero] [--again]
//       joins the session on this machine's PORT and sends nothing; ends once the host closes its
//       stream ("hostile: the host closed the stream"). Its greeting names a listener that takes
//       streams and never answers on them, or with --port-zero port 0, where nobody can connect.
//       With --again it joins again each time the host lets it go, and ends once the host turns it
//       away ("hostile: the host refused: ...").
//   hostilepeer PORT play [--stale TICK COUNT] [--forge-link-lost TICK] [--equivocate TICK]
//                         [--hide TICK] [--mute TICK]
//       joins and keeps the lockstep: it sends its packet for a tick once every other player's packet
//       for that tick is here, with the host's check value for it, so the others see it in step. It
//       learns a unit it may order from the first order another joiner sends. Then, at the ticks:
//       --stale: COUNT packets for five ticks earlier to everyone, before the tick's own;
//       --forge-link-lost: tells the host that its stream to the first other joiner broke (it did not);
//       --equivocate: the host's packet carries an order for the unit, the others' do not;
//       --hide: the packets for TICK, TICK + 1 and TICK + 2 go out at once, each with an order for
//       the unit, to the host as TICK + 2, TICK, TICK + 1 and to the others in order; then it leaves;
//       --mute: from TICK on it sends nothing, its streams kept open, until the host closes its stream.
//       Otherwise it plays until the host closes its stream.
//
//   hostilepeer PORT aloof
//       joins and sends nothing, as silent, but takes the streams that come to its listener: it
//       answers the host's probe of its listener as the protocol's first version asked it, and closes
//       every greeting of a joiner unanswered. Ends once the host closes its stream.
//   hostilepeer PORT evict
//       greeted by the host, it opens 33 streams to the first other joiner of its Welcome, each
//       introduced as a player the host never announced, until that joiner closes one (its table of
//       such streams is full); then it tells the host that it cannot reach that joiner, and ends once
//       the host ends its join ("hostile: the host ended this join").
//
// Every step is written to the standard output; a failure ends it with status 1 and says why.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Net/Wire.h"
#include "Platform/Text/CodePage.h"

namespace {

namespace net = platform::net;
namespace wire = platform::net::wire;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr const wchar_t* Application = L"{C75CF9CE-F3B4-4133-9211-7FBC917494F6}";
constexpr std::int32_t MoveTo = 14;
constexpr std::size_t HeaderSize = 16;
constexpr std::size_t CommandSize = 32;

[[noreturn]] void Fail(const std::string& why) {
  std::printf("hostile: %s\n", why.c_str());
  std::fflush(stdout);
  std::exit(1);
}

void Say(const std::string& text) {
  std::printf("hostile: %s\n", text.c_str());
  std::fflush(stdout);
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// One TCP stream of frames.
struct Stream {
  explicit Stream(int socket) : fd(socket), assembler(1 << 20) {}
  ~Stream() {
    if (fd >= 0) ::close(fd);
  }

  void Send(const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) Fail("a stream broke while sending");
      sent += static_cast<std::size_t>(n);
    }
  }
  void SendFrame(wire::Kind kind, const Bytes& payload) { Send(wire::Frame(kind, payload)); }

  // Reads what is there into frames; false once the other side closed.
  bool ReadSome() {
    std::uint8_t buffer[16384];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    const auto status = assembler.Feed(buffer, static_cast<std::size_t>(n), [this](std::uint8_t kind, const std::uint8_t* data, std::size_t size) {
      frames.emplace_back(kind, Bytes(data, data + size));
      return true;
    });
    if (status != wire::FrameAssembler::Status::Ok) Fail("a malformed frame came");
    return true;
  }

  // The next frame, waiting up to ten seconds.
  std::pair<std::uint8_t, Bytes> Next() {
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (frames.empty()) {
      pollfd p{fd, POLLIN, 0};
      if (Clock::now() > giveUp || ::poll(&p, 1, 100) < 0) Fail("no frame came in time");
      if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ReadSome()) Fail("the stream ended before its frame");
    }
    auto frame = std::move(frames.front());
    frames.erase(frames.begin());
    return frame;
  }

  // Shut for sending, read to the other side's end (ten seconds at most), closed.
  void Leave() {
    ::shutdown(fd, SHUT_WR);
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < giveUp) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0 && !ReadSome()) break;
    }
    ::close(fd);
    fd = -1;
  }

  int fd;
  wire::FrameAssembler assembler;
  std::vector<std::pair<std::uint8_t, Bytes>> frames;
  bool open = true;
};

std::unique_ptr<Stream> ConnectTo(std::uint32_t ip, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(port);
  address.sin_addr.s_addr = htonl(ip);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("cannot connect");
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return std::make_unique<Stream>(fd);
}

// The host's answer to a discovery request on this machine's port.
wire::EnumResponse Discover(const net::Guid& application, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) Fail("no datagram socket");
  wire::EnumRequest request;
  request.application = application;
  request.nonce = 0x5eed;
  const Bytes question = wire::Encode(request);
  const sockaddr_in host = Loopback(port);
  const auto giveUp = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < giveUp) {
    ::sendto(fd, question.data(), question.size(), 0, reinterpret_cast<const sockaddr*>(&host), sizeof host);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    std::uint8_t buffer[2048];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    wire::EnumResponse response;
    if (n > 0 && wire::Decode(buffer, static_cast<std::size_t>(n), response) && response.nonce == request.nonce) {
      ::close(fd);
      return response;
    }
  }
  Fail("no host answered");
}

struct TickPacket {
  std::int32_t player = 0;
  std::int32_t tick = 0;
  std::int32_t check = 0;
  std::vector<std::int32_t> orderedUnits;
};

std::int32_t Int(const Bytes& bytes, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(bytes[at + b]) << (8 * b);
  return static_cast<std::int32_t>(bits);
}

void PutInt(Bytes& bytes, std::int32_t value) {
  for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * b)));
}

void PutFloat(Bytes& bytes, float value) {
  std::int32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  PutInt(bytes, bits);
}

bool ReadTickPacket(const Bytes& bytes, TickPacket& packet) {
  if (bytes.size() < HeaderSize) return false;
  packet.player = Int(bytes, 0);
  packet.tick = Int(bytes, 4);
  packet.check = Int(bytes, 8);
  const std::int32_t count = Int(bytes, 12);
  if (count < 0 || bytes.size() != HeaderSize + CommandSize * static_cast<std::size_t>(count)) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::size_t at = HeaderSize + CommandSize * static_cast<std::size_t>(i);
    if (Int(bytes, at) > 6) packet.orderedUnits.push_back(Int(bytes, at + 4));
  }
  return true;
}

// A tick packet with a move order for the unit, or none when unit is 0.
Bytes WriteTickPacket(std::int32_t player, std::int32_t tick, std::int32_t check, std::int32_t unit, float x, float z) {
  Bytes bytes;
  PutInt(bytes, player);
  PutInt(bytes, tick);
  PutInt(bytes, check);
  PutInt(bytes, unit != 0 ? 1 : 0);
  if (unit != 0) {
    PutInt(bytes, MoveTo);
    PutInt(bytes, unit);
    PutInt(bytes, 0);
    PutFloat(bytes, x);
    PutFloat(bytes, 0.0f);
    PutFloat(bytes, z);
    PutInt(bytes, player);
    PutInt(bytes, -1);
  }
  return bytes;
}

struct Plan {
  bool portZero = false;
  bool again = false;
  int staleAt = -1;
  int staleCount = 0;
  int forgeAt = -1;
  int equivocateAt = -1;
  int hideAt = -1;
  int muteAt = -1;
};

class Hostile {
 public:
  // False when the host turned it away (and says so).
  bool Join(std::uint16_t port, bool portZero) {
    const std::optional<wire::Welcome> greeted = Greet(port, portZero);
    if (!greeted) return false;
    const wire::Welcome& welcome = *greeted;
    for (const wire::PeerEntry& entry : welcome.peers) {
      auto stream = ConnectTo(entry.ip, entry.port);
      stream->SendFrame(wire::Kind::PeerHello, wire::Encode(Meeting(welcome.you, welcome.token)));
      auto [answer, body] = stream->Next();
      if (answer != static_cast<std::uint8_t>(wire::Kind::PeerWelcome)) Fail("a player did not take this one");
      peers_[static_cast<std::int32_t>(entry.id)] = std::move(stream);
    }
    host_->SendFrame(wire::Kind::Ready, {});
    Say("joined as player " + std::to_string(you_) + " with " + std::to_string(peers_.size()) + " other joiners");
    return true;
  }

  // Greeted by the host, it fills the first other joiner's table of streams not yet bound to a player
  // (each introduced as a player the host never announced, so that it waits for an announcement) and
  // tells the host that it cannot reach that joiner; it ends when the host ends its join.
  void Evict(std::uint16_t port) {
    const std::optional<wire::Welcome> greeted = Greet(port, false);
    if (!greeted) Fail("the host refused");
    const wire::Welcome& welcome = *greeted;
    if (welcome.peers.empty()) Fail("nobody to evict: the welcome names no other joiner");
    const wire::PeerEntry& member = welcome.peers.front();
    // One more stream than the table holds: the member closes one (the newcomer, or one of the others
    // to make room for it), the sign that it has read the others and holds them.
    constexpr int streams = 33;
    std::vector<std::unique_ptr<Stream>> strangers;
    for (int i = 0; i < streams; ++i) {
      auto stream = ConnectTo(member.ip, member.port);
      stream->SendFrame(wire::Kind::PeerHello, wire::Encode(Meeting(static_cast<net::PlayerId>(1000 + i), 0x5eed0000u + i)));
      strangers.push_back(std::move(stream));
    }
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    int closed = -1;
    while (closed < 0) {
      if (Clock::now() > giveUp) Fail("player " + std::to_string(member.id) + " took every stream and closed none");
      std::vector<pollfd> polled;
      for (const auto& stream : strangers) polled.push_back({stream->fd, POLLIN, 0});
      if (::poll(polled.data(), polled.size(), 100) < 0) Fail("poll failed");
      for (int i = 0; i < streams && closed < 0; ++i) {
        if ((polled[static_cast<std::size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !strangers[static_cast<std::size_t>(i)]->ReadSome()) {
          closed = i;
        }
      }
    }
    Say("player " + std::to_string(member.id) + " holds " + std::to_string(streams - 1) + " streams of players nobody announced (it closed stream " +
        std::to_string(closed + 1) + ")");
    host_->SendFrame(wire::Kind::LinkLost, wire::Encode(wire::PlayerRef{member.id}));
    Say("told the host that player " + std::to_string(member.id) + " cannot be reached");
    while (host_->ReadSome()) {
    }
    Say("the host ended this join");
  }

  void Silent() {
    while (Pump()) {
    }
    Say("the host closed the stream");
  }

  // False when the host turned it away.
  bool JoinAndKeepSilent(std::uint16_t port, bool portZero) {
    if (!Join(port, portZero)) return false;
    Silent();
    return true;
  }

  // Takes the streams that come to its listener: one that greets it as a joiner does (PeerHello) is
  // closed unanswered; one that asks as the host's probe of a listener did in the protocol's first
  // version (kind 11, a nonce at the end) is answered (kind 12, the nonce). It ends once the host
  // closes its stream.
  void Aloof() {
    constexpr std::uint8_t OlderProbe = 11;
    constexpr std::uint8_t OlderProbeAnswer = 12;
    std::vector<std::unique_ptr<Stream>> callers;
    for (;;) {
      std::vector<pollfd> polled{{host_->fd, POLLIN, 0}, {listener_, POLLIN, 0}};
      for (const auto& caller : callers) polled.push_back({caller->fd, POLLIN, 0});
      if (::poll(polled.data(), polled.size(), 100) < 0) Fail("poll failed");
      if ((polled[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !host_->ReadSome()) break;
      host_->frames.clear();
      // A stream taken now was not polled: it is read from the next turn on.
      const std::size_t polledCallers = callers.size();
      if ((polled[1].revents & POLLIN) != 0) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd >= 0) callers.push_back(std::make_unique<Stream>(fd));
      }
      for (std::size_t i = 0; i < polledCallers; ++i) {
        Stream& caller = *callers[i];
        if ((polled[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        bool keep = caller.ReadSome();
        for (const auto& [kind, payload] : caller.frames) {
          if (kind == static_cast<std::uint8_t>(wire::Kind::PeerHello)) {
            Say("closed a greeting as a joiner's, unanswered");
            keep = false;
          } else if (kind == OlderProbe && payload.size() >= 8) {
            caller.SendFrame(static_cast<wire::Kind>(OlderProbeAnswer), Bytes(payload.end() - 8, payload.end()));
            Say("answered a probe");
          }
        }
        caller.frames.clear();
        if (!keep) caller.open = false;
      }
      callers.erase(std::remove_if(callers.begin(), callers.end(), [](const auto& caller) { return !caller->open; }), callers.end());
    }
    Say("the host closed the stream");
  }

  void Play(const Plan& plan) {
    while (Pump()) {
      while (AllHave(tick_)) {
        if (!Step(plan)) return;
        ++tick_;
      }
    }
    Say("the host closed the stream at tick " + std::to_string(tick_));
  }

 private:
  // Finds the host on this machine's port and greets it, naming a listener for later joiners (see
  // Join); the host's Welcome, after as long as the host keeps it waiting for a seat. None when the
  // host turns it away.
  std::optional<wire::Welcome> Greet(std::uint16_t port, bool portZero) {
    net::Guid::Parse(Application, application_);
    const wire::EnumResponse found = Discover(application_, port);
    instance_ = found.desc.instance;
    // A listener only for the address in the greeting: the system takes the streams that come to it,
    // and this player never answers on them.
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = Loopback(0);
    socklen_t length = sizeof any;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&any), &length) != 0) {
      Fail("cannot listen");
    }
    host_ = ConnectTo(INADDR_LOOPBACK, found.port);
    wire::Hello hello;
    hello.application = application_;
    hello.instance = instance_;
    hello.name = L"Hostile";
    hello.listenPort = portZero ? 0 : ntohs(any.sin_port);
    host_->SendFrame(wire::Kind::Hello, wire::Encode(hello));
    auto [kind, payload] = host_->Next();
    for (bool told = false; kind == static_cast<std::uint8_t>(wire::Kind::Wait); std::tie(kind, payload) = host_->Next()) {
      if (!told) Say("waits for a seat");
      told = true;
    }
    wire::Reject reject;
    if (kind == static_cast<std::uint8_t>(wire::Kind::Reject) && wire::Decode(payload.data(), payload.size(), reject)) {
      Say(std::string("the host refused: ") + platform::WideToUtf8Lossy(net::ResultText(reject.reason)));
      return std::nullopt;
    }
    wire::Welcome welcome;
    if (kind != static_cast<std::uint8_t>(wire::Kind::Welcome) || !wire::Decode(payload.data(), payload.size(), welcome)) {
      Fail("no welcome");
    }
    you_ = static_cast<std::int32_t>(welcome.you);
    hostId_ = static_cast<std::int32_t>(welcome.host);
    return welcome;
  }

  // A greeting to a player of the session as the player id with the token.
  wire::PeerHello Meeting(net::PlayerId id, std::uint64_t token) const {
    wire::PeerHello meet;
    meet.application = application_;
    meet.instance = instance_;
    meet.id = id;
    meet.token = token;
    return meet;
  }

  // Reads whatever came on any stream, waiting a little; false once the host's stream ended.
  bool Pump() {
    std::vector<pollfd> polled{{host_->fd, POLLIN, 0}};
    std::vector<std::int32_t> ids{hostId_};
    for (auto& [id, stream] : peers_) {
      if (!stream->open) continue;
      polled.push_back({stream->fd, POLLIN, 0});
      ids.push_back(id);
    }
    if (::poll(polled.data(), polled.size(), 50) < 0) Fail("poll failed");
    bool hostOpen = true;
    for (std::size_t i = 0; i < polled.size(); ++i) {
      Stream& stream = ids[i] == hostId_ ? *host_ : *peers_[ids[i]];
      if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !stream.ReadSome()) {
        if (ids[i] == hostId_) hostOpen = false;
        stream.open = false;
      }
      // Frames that came with the handshake's answers are taken here too.
      for (auto& [kind, payload] : stream.frames) Take(ids[i], kind, payload);
      stream.frames.clear();
    }
    return hostOpen;
  }

  void Take(std::int32_t from, std::uint8_t kind, const Bytes& payload) {
    if (kind != static_cast<std::uint8_t>(wire::Kind::Data)) return;
    TickPacket packet;
    if (!ReadTickPacket(payload, packet)) Fail("a malformed tick packet came");
    checks_[from][packet.tick] = packet.check;
    if (unit_ == 0 && from != hostId_ && !packet.orderedUnits.empty()) {
      unit_ = packet.orderedUnits.front();
      Say("learned unit " + std::to_string(unit_) + " from player " + std::to_string(from));
    }
  }

  bool AllHave(int tick) {
    if (checks_[hostId_].count(tick) == 0) return false;
    for (auto& [id, stream] : peers_) {
      if (stream->open && checks_[id].count(tick) == 0) return false;
    }
    return true;
  }

  void ToHost(const Bytes& packet) { host_->SendFrame(wire::Kind::Data, packet); }
  void ToOthers(const Bytes& packet) {
    for (auto& [id, stream] : peers_) {
      if (stream->open) stream->SendFrame(wire::Kind::Data, packet);
    }
  }

  std::int32_t Unit() const {
    if (unit_ == 0) Fail("no unit learned from the other joiners' orders");
    return unit_;
  }

  // This player's part of the tick; false once it left.
  bool Step(const Plan& plan) {
    if (tick_ == plan.muteAt) {
      Say("falls silent at tick " + std::to_string(tick_));
      while (Pump()) {
      }
      Say("the host closed the stream");
      return false;
    }
    const std::int32_t check = checks_[hostId_][tick_];
    if (tick_ == plan.staleAt) {
      for (int i = 0; i < plan.staleCount; ++i) {
        const Bytes stale = WriteTickPacket(you_, tick_ - 5, check, 0, 0.0f, 0.0f);
        ToHost(stale);
        ToOthers(stale);
      }
      Say(std::to_string(plan.staleCount) + " stale packets at tick " + std::to_string(tick_));
    }
    if (tick_ == plan.forgeAt && !peers_.empty()) {
      host_->SendFrame(wire::Kind::LinkLost, wire::Encode(wire::PlayerRef{static_cast<net::PlayerId>(peers_.begin()->first)}));
      Say("claimed the stream to player " + std::to_string(peers_.begin()->first) + " lost at tick " + std::to_string(tick_));
    }
    if (tick_ == plan.hideAt) {
      std::vector<Bytes> packets;
      for (int k = 0; k < 3; ++k) packets.push_back(WriteTickPacket(you_, tick_ + k, check, Unit(), 150.0f + 10.0f * k, -120.0f));
      for (int k : {2, 0, 1}) ToHost(packets[static_cast<std::size_t>(k)]);
      for (const Bytes& packet : packets) ToOthers(packet);
      Say("sent ticks " + std::to_string(tick_) + " to " + std::to_string(tick_ + 2) + ", the host's out of order");
      host_->Leave();
      for (auto& [id, stream] : peers_) {
        if (stream->open) stream->Leave();
      }
      Say("left after tick " + std::to_string(tick_ + 2));
      return false;
    }
    if (tick_ == plan.equivocateAt) {
      ToHost(WriteTickPacket(you_, tick_, check, Unit(), -150.0f, 100.0f));
      ToOthers(WriteTickPacket(you_, tick_, check, 0, 0.0f, 0.0f));
      Say("sent the host an order the others did not get at tick " + std::to_string(tick_));
      return true;
    }
    const Bytes packet = WriteTickPacket(you_, tick_, check, 0, 0.0f, 0.0f);
    ToHost(packet);
    ToOthers(packet);
    return true;
  }

  net::Guid application_;
  net::Guid instance_;
  int listener_ = -1;
  std::unique_ptr<Stream> host_;
  std::map<std::int32_t, std::unique_ptr<Stream>> peers_;
  std::int32_t you_ = 0;
  std::int32_t hostId_ = 0;
  std::int32_t unit_ = 0;
  int tick_ = 0;
  // Every player's check value by tick.
  std::map<std::int32_t, std::map<int, std::int32_t>> checks_;
};

int Number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0') Fail(std::string("not a number: ") + text);
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: hostilepeer PORT silent|aloof|play|evict [--port-zero] [--again] [--stale TICK COUNT] [--forge-link-lost TICK] [--equivocate TICK] "
                 "[--hide TICK] [--mute TICK]\n");
    return 2;
  }
  const int port = Number(argv[1]);
  const std::string mode = argv[2];
  Plan plan;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    const auto value = [&] {
      if (i + 1 >= argc) Fail("a value is missing after " + option);
      return Number(argv[++i]);
    };
    if (option == "--port-zero") {
      plan.portZero = true;
    } else if (option == "--again") {
      plan.again = true;
    } else if (option == "--stale") {
      plan.staleAt = value();
      plan.staleCount = value();
    } else if (option == "--forge-link-lost") {
      plan.forgeAt = value();
    } else if (option == "--equivocate") {
      plan.equivocateAt = value();
    } else if (option == "--hide") {
      plan.hideAt = value();
    } else if (option == "--mute") {
      plan.muteAt = value();
    } else {
      Fail("unknown option " + option);
    }
  }
  if (mode == "evict") {
    Hostile().Evict(static_cast<std::uint16_t>(port));
    return 0;
  }
  if (mode == "silent" && plan.again) {
    // Each time the host lets it go, it joins again, until the host turns it away.
    while (Hostile().JoinAndKeepSilent(static_cast<std::uint16_t>(port), plan.portZero)) {
    }
    return 0;
  }
  Hostile hostile;
  if (!hostile.Join(static_cast<std::uint16_t>(port), plan.portZero)) Fail("turned away");
  if (mode == "silent") {
    hostile.Silent();
  } else if (mode == "aloof") {
    hostile.Aloof();
  } else if (mode == "play") {
    hostile.Play(plan);
  } else {
    Fail("unknown mode " + mode);
  }
  return 0;
}
