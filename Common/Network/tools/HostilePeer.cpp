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
//   hostilepeer PORT refusehost
//       the same host, but its session's port ends each stream at once: it answers the search and
//       never takes a joiner; every tenth stream it says how many it ended ("hostile: N streams ended").
//   hostilepeer PORT wait
//       asks for the seat and waits for it as long as the host says so; given the seat, it goes without
//       taking it ("hostile: given the seat, it left").
//   hostilepeer PORT cycle COUNT [--bad]
//       takes the seat and leaves, COUNT times, as fast as the host lets it: each time a stream of its
//       own, its Hello with the host's game, the host's Welcome (after as long as the host keeps it
//       waiting for the seat its last stream left), its Ready (with --bad, then a packet too short to be
//       one), and it closes the stream and reads it to its end (the host's close). It says how far it
//       came every 500 cycles and at the end ("hostile: N cycles"), and how many times the host turned
//       it away, which it counts as no cycle ("hostile: turned away N times").
//   hostilepeer PORT play [--unit ID]... [--stale TICK COUNT] [--hide TICK] [--ahead TICK] [--mute TICK]
//                         [--flood replace|append|foreign|debug|camera|kinds COUNT] [--orders FILE]
//                         [--copies FROM TO COUNT]... [--beyond TICK COUNT]
//       joins and keeps the lockstep: it sends its packet for a tick once the host's packet for that
//       tick is here, with the host's check value for it, so that the host sees it in step. Then, at
//       the ticks:
//       --stale: COUNT packets for five ticks earlier, before the tick's own;
//       --hide: the packets for TICK, TICK + 1 and TICK + 2 go out at once, each with an order for the
//       (first) unit ID (of its own side), as TICK + 2, TICK, TICK + 1; then it leaves;
//       --ahead: the same packets in tick order, then it leaves;
//       --mute: from TICK on it sends nothing, its stream kept open, until the host closes it.
//       --flood: every packet carries COUNT orders, each valid as a player gives it: moves for the
//       units ID in turn, replacing the unit's orders (replace) or after them (append), or for the
//       ids 1 to COUNT, which are mostly not its own (foreign); debug orders for the units ID in turn
//       (debug: its own, or the host's); camera orders, which an honest program keeps at home, moving
//       the camera and turning it to the map's far corner (camera); or every kind of order a player
//       gives (ids 7 to 29) for the units ID, a kind a tick in turn (kinds).
//       --orders FILE: the orders of the file go in the packets of their ticks, beside the flood's, a line
//       "TICK ID OBJECT PARAMETER X Z [COUNT]" an order (COUNT times; # starts a comment).
//       --copies FROM TO COUNT: at each tick from FROM up to TO (not included), COUNT copies of the tick's
//       packet follow it, each with one or two moves of the first unit ID (their sizes alternate): the
//       host takes them and drops them once the tick has passed, as the tick's own packet came first.
//       Given more than once, each range is sent. It says when a range is over ("sent N copies", all
//       ranges' so far), and when the host closed its stream while it sent them.
//       --beyond TICK COUNT: at the tick, before its packet, COUNT packets for three ticks ahead, beyond
//       what the lockstep lets a player run ahead (each also with a move of the first unit ID).
//       Otherwise it plays until the host closes its stream.
//
// A joiner brings the game (the mission) the host plays: it learns it first from the host, which turns
// away a stream that brings none and tells it its own ("hostile: learnt the host's game").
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
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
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
    if (!TrySend(bytes)) Fail("a stream broke while sending");
  }
  // False when the stream broke.
  bool TrySend(const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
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

// The game this tool brings to the host: none at first; the host's, once a host told it. A host of a
// game turns away a joiner of another, telling it its own: the tool, which breaks the rules of the
// game and not of the join, then brings the host's.
Bytes broughtGame;

// Hello and the game behind it, on the stream.
void Introduce(Stream& stream, const wire::Hello& hello) {
  stream.SendFrame(wire::Kind::Hello, wire::Encode(hello));
  stream.SendFrame(wire::Kind::JoinerGame, broughtGame);
}

// The Hello of a joiner of the host that answered the search.
wire::Hello HelloTo(const wire::EnumResponse& found, const net::Guid& application, const wchar_t* name) {
  wire::Hello hello;
  hello.application = application;
  hello.instance = found.desc.instance;
  hello.name = name;
  return hello;
}

// Learns the game of the host on this machine's port (found answered the search): a stream that brings
// none is turned away, told the host's game (after as long as the host waits for its own mission).
void LearnHostGame(const wire::EnumResponse& found, const net::Guid& application) {
  if (!broughtGame.empty()) return;
  const std::unique_ptr<Stream> probe = ConnectTo(INADDR_LOOPBACK, found.port);
  Introduce(*probe, HelloTo(found, application, L"Probe"));
  for (;;) {
    // Each Wait comes well within the time Next waits.
    const auto [kind, payload] = probe->Next();
    if (kind == static_cast<std::uint8_t>(wire::Kind::Wait)) continue;
    if (kind == static_cast<std::uint8_t>(wire::Kind::HostGame)) {
      broughtGame = payload;
      Say("learnt the host's game");
      return;
    }
    // A host that takes a joiner of no game: it brings none.
    Say("the host asks for no game");
    return;
  }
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

// Takes the seat and leaves, `count` times: a player in the host's session each time, a new one.
int Cycle(std::uint16_t port, int count, bool bad) {
  net::Guid application;
  net::Guid::Parse(Application, application);
  const wire::EnumResponse found = Discover(application, port);
  LearnHostGame(found, application);
  const wire::Hello hello = HelloTo(found, application, L"Cycler");
  int turnedAway = 0;
  for (int cycle = 1; cycle <= count;) {
    const std::unique_ptr<Stream> stream = ConnectTo(INADDR_LOOPBACK, found.port);
    Introduce(*stream, hello);
    // The seat its last stream left may not be free yet: the host keeps it waiting meanwhile.
    auto [kind, payload] = stream->Next();
    while (kind == static_cast<std::uint8_t>(wire::Kind::Wait) || kind == static_cast<std::uint8_t>(wire::Kind::HostGame)) {
      std::tie(kind, payload) = stream->Next();
    }
    if (kind == static_cast<std::uint8_t>(wire::Kind::Reject)) {
      ++turnedAway;
      stream->Leave();
      continue;
    }
    if (kind != static_cast<std::uint8_t>(wire::Kind::Welcome)) Fail("no welcome");
    stream->SendFrame(wire::Kind::Ready, {});
    if (bad) stream->SendFrame(wire::Kind::Data, Bytes(HeaderSize - 1, 0));
    stream->Leave();
    if (cycle % 500 == 0 || cycle == count) Say(std::to_string(cycle) + " cycles");
    ++cycle;
  }
  Say("turned away " + std::to_string(turnedAway) + " times");
  return 0;
}

// The crowd: streams that keep the host's queue full and take its seat without a word.
int Crowd(std::uint16_t port, int count, const std::vector<std::string>& addresses) {
  net::Guid application;
  net::Guid::Parse(Application, application);
  const wire::EnumResponse found = Discover(application, port);
  LearnHostGame(found, application);
  const wire::Hello hello = HelloTo(found, application, L"Crowd");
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
        Introduce(*member.stream, hello);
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

// A host that answers discovery (saying that it speaks `version` of the network protocol) and takes
// streams, and says nothing to them (mute); or that ends each stream at once, saying every tenth time
// how many it ended (refusing): its session's port refuses whoever answers its search.
int MuteHost(std::uint16_t port, std::uint16_t version, bool refusing) {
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
  int ended = 0;
  Say("answers on port " + std::to_string(port));
  for (;;) {
    pollfd polled[2] = {{datagrams, POLLIN, 0}, {listener, POLLIN, 0}};
    if (::poll(polled, 2, 100) < 0) Fail("poll failed");
    if ((polled[1].revents & POLLIN) != 0) {
      const int stream = ::accept(listener, nullptr, nullptr);
      if (stream >= 0 && !refusing) taken.push_back(stream);
      if (stream >= 0 && refusing) {
        ::close(stream);
        if (++ended % 10 == 0) Say(std::to_string(ended) + " streams ended");
      }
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

// One order record of a tick packet.
struct Order {
  std::int32_t id = MoveTo;
  std::int32_t object = 0;
  std::int32_t parameter = 0;
  float x = 0.0f;
  float z = 0.0f;
};

// An order of --orders: the tick whose packet carries it, and how many times.
struct PlannedOrder {
  int tick = 0;
  Order order;
  int count = 1;
};

// A tick packet with orders.
Bytes WriteTickPacket(std::int32_t player, std::int32_t tick, std::int32_t check, const std::vector<Order>& orders) {
  Bytes bytes;
  bytes.reserve(HeaderSize + CommandSize * orders.size());
  PutInt(bytes, player);
  PutInt(bytes, tick);
  PutInt(bytes, check);
  PutInt(bytes, static_cast<std::int32_t>(orders.size()));
  for (const Order& order : orders) {
    PutInt(bytes, order.id);
    PutInt(bytes, order.object);
    PutInt(bytes, order.parameter);
    PutFloat(bytes, order.x);
    PutFloat(bytes, 0.0f);
    PutFloat(bytes, order.z);
    PutInt(bytes, player);
    PutInt(bytes, -1);
  }
  return bytes;
}

enum class Flood { None, Replace, Append, Foreign, Debug, Camera, Kinds };

struct FloodKind {
  const char* name;
  Flood flood;
  // How the tool says what it floods.
  const char* said;
};
constexpr FloodKind FloodKinds[] = {
    {"replace", Flood::Replace, "replacing"}, {"append", Flood::Append, "appended"},    {"foreign", Flood::Foreign, "foreign"},
    {"debug", Flood::Debug, "debug"},         {"camera", Flood::Camera, "camera"},     {"kinds", Flood::Kinds, "every kind of"},
};
// The ids of the orders a player gives (unit orders and the debug order): the kinds flood them in turn.
constexpr std::int32_t FirstUnitOrder = 7;
constexpr std::int32_t LastOrder = 29;
constexpr std::int32_t CameraMove = 1;
constexpr std::int32_t CameraLookAt = 5;
constexpr std::int32_t ScriptDebug = 29;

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
  std::vector<PlannedOrder> orders;
  struct Copies {
    int from;
    int to;
    int count;
  };
  std::vector<Copies> copies;
  int beyondAt = -1;
  int beyondCount = 0;
};

// The orders of a file of --orders.
std::vector<PlannedOrder> ReadOrders(const std::string& file) {
  std::ifstream in(file);
  if (!in) Fail("cannot read " + file);
  std::vector<PlannedOrder> orders;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
    std::istringstream fields(line);
    PlannedOrder planned;
    Order& order = planned.order;
    fields >> planned.tick >> order.id >> order.object >> order.parameter >> order.x >> order.z;
    if (fields.fail()) Fail(file + ", line " + std::to_string(number) + ": not \"TICK ID OBJECT PARAMETER X Z [COUNT]\"");
    if (!(fields >> planned.count)) planned.count = 1;
    if (planned.count < 1 || planned.count > 8000) Fail(file + ", line " + std::to_string(number) + ": a count of 1 to 8000");
    orders.push_back(planned);
  }
  return orders;
}

// The orders of a flooding packet for the tick: each an order a player could give, to a point that
// changes from order to order and tick to tick. Moves (replacing, appended, or for the ids 1 to COUNT),
// debug orders for the units given, camera orders (moves and looks at the map's far corner, which an
// honest program never sends), or every kind of order a player gives, a kind a tick in turn.
std::vector<Order> FloodOrders(const Plan& plan, int tick) {
  std::vector<Order> orders;
  if (plan.flood == Flood::None) return orders;
  const auto unit = [&plan](int i) { return plan.units.empty() ? 0 : plan.units[static_cast<std::size_t>(i) % plan.units.size()]; };
  for (int i = 0; i < plan.floodCount; ++i) {
    Order order;
    order.object = unit(i);
    order.x = 150.0f + static_cast<float>(i % 50);
    order.z = -120.0f + static_cast<float>(tick % 20);
    switch (plan.flood) {
      case Flood::Append: order.parameter = 1; break;
      case Flood::Foreign: order.object = 1 + i; break;
      case Flood::Debug: order.id = ScriptDebug; break;
      case Flood::Camera:
        if (i % 2 == 0) {
          order.id = CameraMove;
          order.object = 4 | 16;
          order.parameter = 1;
        } else {
          order.id = CameraLookAt;
          order.x = 1000.0f;
          order.z = 1000.0f;
        }
        break;
      case Flood::Kinds:
        order.id = FirstUnitOrder + tick % (LastOrder - FirstUnitOrder + 1);
        // Orders with a target name the next unit; the others a small value (a behaviour, no append).
        order.parameter = order.id == MoveTo ? 0 : (order.id == 16 || order.id == 18 || order.id == 20 || order.id == 21 ||
                                                    order.id == 22 || order.id == 27 || order.id == 28)
                                                       ? unit(i + 1)
                                                       : i % 4;
        break;
      default: break;
    }
    orders.push_back(order);
  }
  return orders;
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
      const char* kind = "";
      for (const FloodKind& known : FloodKinds) kind = known.flood == plan.flood ? known.said : kind;
      std::string which = " for the units " + units;
      if (plan.flood == Flood::Foreign) which = " for the ids 1 to " + std::to_string(plan.floodCount);
      if (plan.flood == Flood::Camera) which = "";
      Say("floods " + std::to_string(plan.floodCount) + " " + kind + " orders a tick" + which);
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
    LearnHostGame(found, application_);
    host_ = ConnectTo(INADDR_LOOPBACK, found.port);
    Introduce(*host_, HelloTo(found, application_, L"Hostile"));
    auto [kind, payload] = host_->Next();
    for (bool told = false; kind == static_cast<std::uint8_t>(wire::Kind::Wait) || kind == static_cast<std::uint8_t>(wire::Kind::HostGame);
         std::tie(kind, payload) = host_->Next()) {
      if (!told && kind == static_cast<std::uint8_t>(wire::Kind::Wait)) Say("waits for a seat");
      told = told || kind == static_cast<std::uint8_t>(wire::Kind::Wait);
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
      for (int k = 0; k < 3; ++k) {
        Order move;
        move.object = plan.units[0];
        move.x = 150.0f + 10.0f * static_cast<float>(k);
        move.z = -120.0f;
        packets.push_back(WriteTickPacket(you_, tick_ + k, check, {move}));
      }
      const std::vector<int> order = plan.shuffled ? std::vector<int>{2, 0, 1} : std::vector<int>{0, 1, 2};
      for (int k : order) ToHost(packets[static_cast<std::size_t>(k)]);
      Say("sent ticks " + std::to_string(tick_) + " to " + std::to_string(tick_ + 2) + (plan.shuffled ? ", out of order" : ", in order"));
      host_->Leave();
      Say("left after tick " + std::to_string(tick_ + 2));
      return false;
    }
    std::vector<Order> orders = FloodOrders(plan, tick_);
    for (const PlannedOrder& planned : plan.orders) {
      if (planned.tick == tick_) orders.insert(orders.end(), static_cast<std::size_t>(planned.count), planned.order);
    }
    // Before the tick's own packet, while the host still waits for it at this tick: three ahead is
    // beyond what it takes, however soon the host runs the tick once its packet is here.
    if (tick_ == plan.beyondAt) {
      Order move;
      move.object = plan.units.empty() ? 0 : plan.units[0];
      const Bytes beyond = WriteTickPacket(you_, tick_ + 3, check, {move});
      for (int i = 0; i < plan.beyondCount; ++i) ToHost(beyond);
      Say(std::to_string(plan.beyondCount) + " packets for tick " + std::to_string(tick_ + 3) + " at tick " + std::to_string(tick_));
    }
    ToHost(WriteTickPacket(you_, tick_, check, orders));
    return SendCopies(plan, check);
  }

  // The copies of this tick's packet, after it; false once the host closed the stream.
  bool SendCopies(const Plan& plan, std::int32_t check) {
    for (const Plan::Copies& copies : plan.copies) {
      if (tick_ < copies.from || tick_ >= copies.to) continue;
      Order move;
      move.object = plan.units.empty() ? 0 : plan.units[0];
      move.x = 150.0f;
      move.z = -120.0f;
      const Bytes one = wire::Frame(wire::Kind::Data, WriteTickPacket(you_, tick_, check, {move}));
      const Bytes two = wire::Frame(wire::Kind::Data, WriteTickPacket(you_, tick_, check, {move, move}));
      // Many frames a send: the copies go out as fast as the stream takes them.
      Bytes batch;
      for (int i = 0; i < copies.count; ++i) {
        const Bytes& frame = i % 2 == 0 ? one : two;
        batch.insert(batch.end(), frame.begin(), frame.end());
        if (batch.size() < 65536 && i + 1 < copies.count) continue;
        if (!host_->TrySend(batch)) {
          Say("the host closed the stream while it sent the copies of tick " + std::to_string(tick_));
          return false;
        }
        batch.clear();
      }
      copiesSent_ += copies.count;
      if (tick_ + 1 == copies.to) Say("sent " + std::to_string(copiesSent_) + " copies");
    }
    return true;
  }

  net::Guid application_;
  std::unique_ptr<Stream> host_;
  std::int32_t you_ = 0;
  int tick_ = 0;
  // The host's check value by tick.
  std::map<int, std::int32_t> checks_;
  long long copiesSent_ = 0;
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
                 "usage: hostilepeer PORT silent|wait|play|crowd|cycle|mutehost|refusehost [--again] [--unit ID]... [--stale TICK COUNT] [--hide TICK] [--ahead TICK] "
                 "[--mute TICK] [--flood replace|append|foreign|debug|camera|kinds COUNT] [--orders FILE] [--copies FROM TO COUNT]... "
                 "[--beyond TICK COUNT]\n");
    return 2;
  }
  const int port = Number(argv[1]);
  const std::string mode = argv[2];
  if (mode == "crowd") {
    if (argc < 5) Fail("crowd needs a count and addresses");
    return Crowd(static_cast<std::uint16_t>(port), Number(argv[3]), std::vector<std::string>(argv + 4, argv + argc));
  }
  if (mode == "mutehost") {
    if (argc == 5 && std::string(argv[3]) == "--version") {
      return MuteHost(static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(Number(argv[4])), false);
    }
    if (argc != 3) Fail("mutehost takes --version N alone");
    return MuteHost(static_cast<std::uint16_t>(port), wire::Version, false);
  }
  if (mode == "refusehost") return MuteHost(static_cast<std::uint16_t>(port), wire::Version, true);
  if (mode == "cycle") {
    if (argc < 4 || argc > 5 || (argc == 5 && std::string(argv[4]) != "--bad")) Fail("cycle takes a count and --bad alone");
    const int count = Number(argv[3]);
    if (count < 1) Fail("cycle needs a count of at least one");
    return Cycle(static_cast<std::uint16_t>(port), count, argc == 5);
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
    } else if (option == "--orders") {
      if (i + 1 >= argc) Fail("a file is missing after --orders");
      plan.orders = ReadOrders(argv[++i]);
    } else if (option == "--copies") {
      Plan::Copies copies{};
      copies.from = value();
      copies.to = value();
      copies.count = value();
      if (copies.count < 1) Fail("--copies of at least one copy a tick");
      plan.copies.push_back(copies);
    } else if (option == "--beyond") {
      plan.beyondAt = value();
      plan.beyondCount = value();
    } else if (option == "--flood") {
      if (i + 1 >= argc) Fail("a value is missing after --flood");
      const std::string kind = argv[++i];
      plan.flood = Flood::None;
      for (const FloodKind& known : FloodKinds) plan.flood = kind == known.name ? known.flood : plan.flood;
      if (plan.flood == Flood::None) Fail("no such flood: " + kind);
      plan.floodCount = value();
      // The packet must still be one frame of the host's.
      if (plan.floodCount < 1 || plan.floodCount > 8000) Fail("a flood of 1 to 8000 orders a tick");
    } else {
      Fail("unknown option " + option);
    }
  }
  if (plan.flood != Flood::None && plan.flood != Flood::Foreign && plan.flood != Flood::Camera && plan.units.empty()) {
    Fail("no unit to flood (--unit)");
  }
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
