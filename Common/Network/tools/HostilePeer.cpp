// A player of a network game that does what an honest program never does, for the tests that play
// the program against it: it speaks the peer session's wire format and the lockstep's tick packets by
// hand, on blocking sockets. It joins the host on this machine's PORT as the session's second player.
//
//   hostilepeer PORT silent [--again]
//       joins and sends nothing; ends once the host closes its stream ("hostile: the host closed the
//       stream"). With --again it joins again each time the host lets it go, and ends once the host
//       turns it away ("hostile: the host refused: ...").
//   hostilepeer PORT crowd COUNT ADDRESS...
//       COUNT streams, from the loopback addresses given in turn, ask for the seat and wait for it; each
//       given the seat takes it and says nothing until the host lets it go, and each let go or turned
//       away asks again (at once, or 50 ms after a refusal), until it is killed: strangers that keep the
//       host's queue full and its seat unused. It says when all of them were answered once
//       ("hostile: COUNT streams asked"), and each time one takes the seat.
//   hostilepeer PORT mutehost [--version N]
//       a host that answers discovery on PORT for the session "Test", and takes the streams of the
//       joiners that come and never says a word to them, until it is killed. With --version its
//       answers say that it speaks version N of the network protocol.
//   hostilepeer PORT wait
//       asks for the seat and waits for it as long as the host says so; given the seat, it goes without
//       taking it ("hostile: given the seat, it left").
//   hostilepeer PORT play [--unit ID]... [--stale TICK COUNT] [--hide TICK] [--ahead TICK] [--mute TICK]
//                         [--flood replace|append|foreign COUNT]
//       joins and keeps the lockstep: it sends its packet for a tick once the host's packet for that
//       tick is here, with the host's check value for it, so that the host sees it in step. Then, at
//       the ticks:
//       --stale: COUNT packets for five ticks earlier, before the tick's own;
//       --hide: the packets for TICK, TICK + 1 and TICK + 2 go out at once, each with an order for the
//       (first) unit ID (of its own side), as TICK + 2, TICK, TICK + 1; then it leaves;
//       --ahead: the same packets in tick order, then it leaves;
//       --mute: from TICK on it sends nothing, its stream kept open, until the host closes it.
//       --flood: every packet carries COUNT move orders, each valid as a player gives it: for its
//       units ID in turn, replacing the unit's orders (replace) or after them (append), or for the
//       ids 1 to COUNT, which are mostly not its own (foreign).
//       Otherwise it plays until the host closes its stream.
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

// A stream to the host's port from the loopback address given.
std::unique_ptr<Stream> ConnectFrom(const std::string& from, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  sockaddr_in address = Loopback(port);
  if (fd < 0 || ::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Fail("cannot connect from " + from);
  }
  return std::make_unique<Stream>(fd);
}

// The crowd: streams that keep the host's queue full and take its seat without a word.
int Crowd(std::uint16_t port, int count, const std::vector<std::string>& addresses) {
  net::Guid application;
  net::Guid::Parse(Application, application);
  const wire::EnumResponse found = Discover(application, port);
  wire::Hello hello;
  hello.application = application;
  hello.instance = found.desc.instance;
  hello.name = L"Crowd";
  const Bytes greeting = wire::Encode(hello);
  struct Member {
    std::string from;
    std::unique_ptr<Stream> stream;
    bool seated = false;
    bool answered = false;
    Clock::time_point again{};
  };
  std::vector<Member> crowd(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < crowd.size(); ++i) crowd[i].from = addresses[i % addresses.size()];
  bool told = false;
  for (;;) {
    std::vector<pollfd> polled;
    for (Member& member : crowd) {
      if (!member.stream && Clock::now() >= member.again) {
        member.stream = ConnectFrom(member.from, found.port);
        member.stream->SendFrame(wire::Kind::Hello, greeting);
      }
      if (member.stream) polled.push_back(pollfd{member.stream->fd, POLLIN, 0});
    }
    if (::poll(polled.data(), polled.size(), 20) < 0) Fail("poll failed");
    std::size_t at = 0;
    for (std::size_t i = 0; i < crowd.size(); ++i) {
      Member& member = crowd[i];
      if (!member.stream) continue;
      const pollfd& p = polled[at++];
      if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const bool open = member.stream->ReadSome();
      bool refused = false;
      for (const auto& [kind, payload] : member.stream->frames) {
        member.answered = true;
        if (kind == static_cast<std::uint8_t>(wire::Kind::Welcome) && !member.seated) {
          member.stream->SendFrame(wire::Kind::Ready, {});
          member.seated = true;
          Say("stream " + std::to_string(i) + " from " + member.from + " took the seat");
        } else if (kind == static_cast<std::uint8_t>(wire::Kind::Reject)) {
          refused = true;
        }
      }
      member.stream->frames.clear();
      if (!open || refused) {
        member.stream.reset();
        member.seated = false;
        member.again = Clock::now() + (refused ? std::chrono::milliseconds(50) : std::chrono::milliseconds(0));
      }
    }
    if (!told && std::all_of(crowd.begin(), crowd.end(), [](const Member& member) { return member.answered; })) {
      told = true;
      Say(std::to_string(count) + " streams asked");
    }
  }
}

// A host that answers discovery and takes streams, and says nothing to them.
int MuteHost(std::uint16_t port, std::uint16_t version) {
  const int datagrams = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = Loopback(port);
  if (datagrams < 0 || listener < 0 || ::bind(datagrams, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
    Fail("cannot take port " + std::to_string(port));
  }
  const net::Guid instance = net::Guid::Random();
  std::vector<int> taken;
  Say("answers on port " + std::to_string(port));
  for (;;) {
    pollfd polled[2] = {{datagrams, POLLIN, 0}, {listener, POLLIN, 0}};
    if (::poll(polled, 2, 100) < 0) Fail("poll failed");
    if ((polled[1].revents & POLLIN) != 0) {
      const int stream = ::accept(listener, nullptr, nullptr);
      if (stream >= 0) taken.push_back(stream);
    }
    if ((polled[0].revents & POLLIN) == 0) continue;
    std::uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(datagrams, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    wire::EnumRequest request;
    if (n <= 0 || !wire::Decode(buffer, static_cast<std::size_t>(n), request) || request.version != wire::Version) continue;
    wire::EnumResponse response;
    response.nonce = request.nonce;
    response.desc.application = request.application;
    response.desc.instance = instance;
    response.desc.maxPlayers = 2;
    response.desc.sessionName = L"Test";
    response.port = port;
    response.version = version;
    const Bytes answer = wire::Encode(response);
    ::sendto(datagrams, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
  }
}

struct TickPacket {
  std::int32_t player = 0;
  std::int32_t tick = 0;
  std::int32_t check = 0;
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
  return count >= 0 && bytes.size() == HeaderSize + CommandSize * static_cast<std::size_t>(count);
}

struct Move {
  std::int32_t unit = 0;
  float x = 0.0f;
  float z = 0.0f;
  bool append = false;
};

// A tick packet with move orders.
Bytes WriteTickPacket(std::int32_t player, std::int32_t tick, std::int32_t check, const std::vector<Move>& moves) {
  Bytes bytes;
  bytes.reserve(HeaderSize + CommandSize * moves.size());
  PutInt(bytes, player);
  PutInt(bytes, tick);
  PutInt(bytes, check);
  PutInt(bytes, static_cast<std::int32_t>(moves.size()));
  for (const Move& move : moves) {
    PutInt(bytes, MoveTo);
    PutInt(bytes, move.unit);
    PutInt(bytes, move.append ? 1 : 0);
    PutFloat(bytes, move.x);
    PutFloat(bytes, 0.0f);
    PutFloat(bytes, move.z);
    PutInt(bytes, player);
    PutInt(bytes, -1);
  }
  return bytes;
}

enum class Flood { None, Replace, Append, Foreign };

struct Plan {
  bool again = false;
  std::vector<std::int32_t> units;
  int staleAt = -1;
  int staleCount = 0;
  int aheadAt = -1;
  // The packets sent ahead go out of order.
  bool shuffled = false;
  int muteAt = -1;
  Flood flood = Flood::None;
  int floodCount = 0;
};

// The orders of a flooding packet for the tick: each a move a player could give, to a point that
// changes from order to order and tick to tick.
std::vector<Move> FloodOrders(const Plan& plan, int tick) {
  std::vector<Move> moves;
  if (plan.flood == Flood::None) return moves;
  for (int i = 0; i < plan.floodCount; ++i) {
    Move move;
    move.unit = plan.flood == Flood::Foreign ? 1 + i : plan.units[static_cast<std::size_t>(i) % plan.units.size()];
    move.append = plan.flood == Flood::Append;
    move.x = 150.0f + static_cast<float>(i % 50);
    move.z = -120.0f + static_cast<float>(tick % 20);
    moves.push_back(move);
  }
  return moves;
}

class Hostile {
 public:
  // False when the host turned it away (and says so).
  bool Join(std::uint16_t port) {
    if (!Greet(port)) return false;
    host_->SendFrame(wire::Kind::Ready, {});
    Say("joined as player " + std::to_string(you_));
    return true;
  }

  // Given the seat, it goes without taking it.
  void Wait(std::uint16_t port) {
    if (!Greet(port)) Fail("turned away");
    host_->Leave();
    Say("given the seat, it left");
  }

  void Silent() {
    while (Pump()) {
    }
    Say("the host closed the stream");
  }

  // False when the host turned it away.
  bool JoinAndKeepSilent(std::uint16_t port) {
    if (!Join(port)) return false;
    Silent();
    return true;
  }

  void Play(const Plan& plan) {
    if (plan.flood != Flood::None) {
      std::string units;
      for (std::int32_t unit : plan.units) units += (units.empty() ? "" : ",") + std::to_string(unit);
      const char* kind = plan.flood == Flood::Replace ? "replacing" : plan.flood == Flood::Append ? "appended" : "foreign";
      Say("floods " + std::to_string(plan.floodCount) + " " + kind + " orders a tick" +
          (plan.flood == Flood::Foreign ? " for the ids 1 to " + std::to_string(plan.floodCount) : " for the units " + units));
    }
    while (Pump()) {
      while (checks_.count(tick_) != 0) {
        if (!Step(plan)) return;
        ++tick_;
      }
    }
    Say("the host closed the stream at tick " + std::to_string(tick_));
  }

 private:
  // Finds the host on this machine's port and greets it; true once it has the host's Welcome, after as
  // long as the host keeps it waiting for the seat. False when the host turns it away.
  bool Greet(std::uint16_t port) {
    net::Guid::Parse(Application, application_);
    const wire::EnumResponse found = Discover(application_, port);
    host_ = ConnectTo(INADDR_LOOPBACK, found.port);
    wire::Hello hello;
    hello.application = application_;
    hello.instance = found.desc.instance;
    hello.name = L"Hostile";
    host_->SendFrame(wire::Kind::Hello, wire::Encode(hello));
    auto [kind, payload] = host_->Next();
    for (bool told = false; kind == static_cast<std::uint8_t>(wire::Kind::Wait); std::tie(kind, payload) = host_->Next()) {
      if (!told) Say("waits for a seat");
      told = true;
    }
    wire::Reject reject;
    if (kind == static_cast<std::uint8_t>(wire::Kind::Reject) && wire::Decode(payload.data(), payload.size(), reject)) {
      Say(std::string("the host refused: ") + platform::WideToUtf8Lossy(net::ResultText(reject.reason)));
      return false;
    }
    wire::Welcome welcome;
    if (kind != static_cast<std::uint8_t>(wire::Kind::Welcome) || !wire::Decode(payload.data(), payload.size(), welcome)) {
      Fail("no welcome");
    }
    you_ = static_cast<std::int32_t>(welcome.you);
    return true;
  }

  // Reads whatever came, waiting a little; false once the host's stream ended.
  bool Pump() {
    pollfd polled{host_->fd, POLLIN, 0};
    if (::poll(&polled, 1, 50) < 0) Fail("poll failed");
    bool open = true;
    if ((polled.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !host_->ReadSome()) open = false;
    for (auto& [kind, payload] : host_->frames) Take(kind, payload);
    host_->frames.clear();
    return open;
  }

  void Take(std::uint8_t kind, const Bytes& payload) {
    if (kind != static_cast<std::uint8_t>(wire::Kind::Data)) return;
    TickPacket packet;
    if (!ReadTickPacket(payload, packet)) Fail("a malformed tick packet came");
    checks_[packet.tick] = packet.check;
  }

  void ToHost(const Bytes& packet) { host_->SendFrame(wire::Kind::Data, packet); }

  // This player's part of the tick; false once it left.
  bool Step(const Plan& plan) {
    if (tick_ == plan.muteAt) {
      Say("falls silent at tick " + std::to_string(tick_));
      while (Pump()) {
      }
      Say("the host closed the stream");
      return false;
    }
    const std::int32_t check = checks_[tick_];
    if (tick_ == plan.staleAt) {
      for (int i = 0; i < plan.staleCount; ++i) ToHost(WriteTickPacket(you_, tick_ - 5, check, {}));
      Say(std::to_string(plan.staleCount) + " stale packets at tick " + std::to_string(tick_));
    }
    if (tick_ == plan.aheadAt) {
      if (plan.units.empty()) Fail("no unit to order (--unit)");
      std::vector<Bytes> packets;
      for (int k = 0; k < 3; ++k) packets.push_back(WriteTickPacket(you_, tick_ + k, check, {Move{plan.units[0], 150.0f + 10.0f * k, -120.0f}}));
      const std::vector<int> order = plan.shuffled ? std::vector<int>{2, 0, 1} : std::vector<int>{0, 1, 2};
      for (int k : order) ToHost(packets[static_cast<std::size_t>(k)]);
      Say("sent ticks " + std::to_string(tick_) + " to " + std::to_string(tick_ + 2) + (plan.shuffled ? ", out of order" : ", in order"));
      host_->Leave();
      Say("left after tick " + std::to_string(tick_ + 2));
      return false;
    }
    ToHost(WriteTickPacket(you_, tick_, check, FloodOrders(plan, tick_)));
    return true;
  }

  net::Guid application_;
  std::unique_ptr<Stream> host_;
  std::int32_t you_ = 0;
  int tick_ = 0;
  // The host's check value by tick.
  std::map<int, std::int32_t> checks_;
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
                 "usage: hostilepeer PORT silent|wait|play [--again] [--unit ID]... [--stale TICK COUNT] [--hide TICK] [--ahead TICK] "
                 "[--mute TICK] [--flood replace|append|foreign COUNT]\n");
    return 2;
  }
  const int port = Number(argv[1]);
  const std::string mode = argv[2];
  if (mode == "crowd") {
    if (argc < 5) Fail("crowd needs a count and addresses");
    return Crowd(static_cast<std::uint16_t>(port), Number(argv[3]), std::vector<std::string>(argv + 4, argv + argc));
  }
  if (mode == "mutehost") {
    if (argc == 5 && std::string(argv[3]) == "--version") return MuteHost(static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(Number(argv[4])));
    if (argc != 3) Fail("mutehost takes --version N alone");
    return MuteHost(static_cast<std::uint16_t>(port), wire::Version);
  }
  Plan plan;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    const auto value = [&] {
      if (i + 1 >= argc) Fail("a value is missing after " + option);
      return Number(argv[++i]);
    };
    if (option == "--again") {
      plan.again = true;
    } else if (option == "--unit") {
      plan.units.push_back(value());
    } else if (option == "--stale") {
      plan.staleAt = value();
      plan.staleCount = value();
    } else if (option == "--hide" || option == "--ahead") {
      plan.aheadAt = value();
      plan.shuffled = option == "--hide";
    } else if (option == "--mute") {
      plan.muteAt = value();
    } else if (option == "--flood") {
      if (i + 1 >= argc) Fail("a value is missing after --flood");
      const std::string kind = argv[++i];
      plan.flood = kind == "replace" ? Flood::Replace : kind == "append" ? Flood::Append : kind == "foreign" ? Flood::Foreign : Flood::None;
      if (plan.flood == Flood::None) Fail("no such flood: " + kind);
      plan.floodCount = value();
      // The packet must still be one frame of the host's.
      if (plan.floodCount < 1 || plan.floodCount > 8000) Fail("a flood of 1 to 8000 orders a tick");
    } else {
      Fail("unknown option " + option);
    }
  }
  if (plan.flood != Flood::None && plan.flood != Flood::Foreign && plan.units.empty()) Fail("no unit to flood (--unit)");
  const auto at = static_cast<std::uint16_t>(port);
  if (mode == "wait") {
    Hostile().Wait(at);
    return 0;
  }
  if (mode == "silent" && plan.again) {
    // Each time the host lets it go, it joins again, until the host turns it away.
    while (Hostile().JoinAndKeepSilent(at)) {
    }
    return 0;
  }
  Hostile hostile;
  if (!hostile.Join(at)) Fail("turned away");
  if (mode == "silent") {
    hostile.Silent();
  } else if (mode == "play") {
    hostile.Play(plan);
  } else {
    Fail("unknown mode " + mode);
  }
  return 0;
}
