// The peer interface: hosting, finding and joining sessions, its failures and the names it logs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Foundation/common/Exception.h"
#include "Platform/Net/Wire.h"
#include "SessionSupport.h"

namespace {

using namespace nettest;
namespace net = platform::net;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The message of the failure the call raises without its "file(line): ", or "" when it raises none.
std::wstring FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const common::exception& error) {
    const std::wstring message = error.message();
    const std::size_t at = message.find(L"): ");
    return at == std::wstring::npos ? message : message.substr(at + 3);
  }
  return L"";
}

bool StartsWith(const std::wstring& text, const std::wstring& start) { return text.compare(0, start.size(), start) == 0; }

TEST(NetInterface, AJoinerFindsTheHostByItsSessionNameAndBothKnowBothPlayers) {
  Player host;
  const int port = HostSession(host, L"Host");
  EXPECT_TRUE(host.peer.IsHosting());
  Player joiner;
  JoinSession(joiner, L"Joiner", port);
  EXPECT_FALSE(joiner.peer.IsHosting());
  // The enumeration ends with the join.
  EXPECT_FALSE(joiner.peer.IsEnumerating());
  const std::vector<NetInterface::FoundHost> found = joiner.peer.GetFoundHosts();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].sessionName, network::NetGame::SessionName);
  ASSERT_TRUE(WaitForPlayers(host.session, 2));
  ASSERT_TRUE(WaitForPlayers(joiner.session, 2));
  for (Player* player : {&host, &joiner}) {
    for (const network::NetPlayer& p : player->session.GetPlayers()) {
      const NetInterface::PeerInfo info = player->peer.GetPeerInfo(p.id);
      EXPECT_EQ(info.local, p.id == player->session.GetOwnPlayerId());
      EXPECT_EQ(info.name, p.id == host.session.GetOwnPlayerId() ? L"Host" : L"Joiner");
      EXPECT_EQ(p.name, info.name);
    }
  }
}

TEST(NetInterface, AHostAnsweringWithAnotherNameKeepsOneEntry) {
  NetInterface peer;
  net::EnumHostsResponseMessage response;
  response.application.instance = net::Guid::Random();
  response.application.sessionName = L"First";
  response.host = net::Address{"127.0.0.1", 1315};
  peer.OnMessage(net::MessageId::EnumHostsResponse, &response);
  response.application.sessionName = L"Second";
  peer.OnMessage(net::MessageId::EnumHostsResponse, &response);
  ASSERT_EQ(peer.GetFoundHosts().size(), 1u);
  EXPECT_EQ(peer.GetFoundHosts()[0].sessionName, L"Second");
  // Another instance is another host.
  response.application.instance = net::Guid::Random();
  peer.OnMessage(net::MessageId::EnumHostsResponse, &response);
  EXPECT_EQ(peer.GetFoundHosts().size(), 2u);
  // Without a found host of that name there is nothing to join.
  EXPECT_FALSE(peer.ConnectTo(L"Third"));
}

TEST(NetInterface, JoiningGivesUpWhenTimeRunsOutOrThePumpSaysSo) {
  Player host;
  const int port = HostSession(host, L"Host");
  struct Case {
    const char* what;
    std::wstring session;
    int pumpCallsAllowed;
    const wchar_t* failure;
  };
  const Case cases[] = {
      {"no session of that name", L"Another", -1, L"NetInterface: Join timed out"},
      {"cancelled", L"Another", 20, L"NetInterface: Join cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player joiner;
    // The join's own clock, a millisecond further at every look: its time runs out after so many
    // rounds, however slow the machine.
    std::atomic<int> looks{0};
    const auto start = std::chrono::steady_clock::time_point();
    joiner.peer.Clock = [&] { return start + std::chrono::milliseconds(looks++); };
    joiner.session.Start();
    joiner.peer.Port = port;
    joiner.peer.EnumHosts();
    int pumped = 0;
    const std::wstring failure = FailureOf([&] {
      joiner.peer.Join(c.session, [&] { return c.pumpCallsAllowed < 0 || ++pumped <= c.pumpCallsAllowed; }, 500ms);
    });
    EXPECT_TRUE(StartsWith(failure, c.failure)) << Narrow(failure);
    if (c.pumpCallsAllowed >= 0) {
      EXPECT_EQ(pumped, c.pumpCallsAllowed + 1);
      EXPECT_LT(looks.load(), 500) << "given up before its time ran out";
    } else {
      EXPECT_GE(looks.load(), 500);
    }
    EXPECT_TRUE(joiner.session.GetPlayers().empty());
  }
}

TEST(NetInterface, TheHostTakesNoMorePlayersThanItHostsNorAnyWhileItRefuses) {
  Player host;
  const int port = HostSession(host, L"Host");
  Player first;
  JoinSession(first, L"First", port);
  // Once every seat is taken by a player that has shown its loaded mission, no seat can come free.
  const std::uint64_t before = host.session.GetArrivals();
  first.session.OfferFirstPacket();
  ASSERT_TRUE(WaitForArrivals(host.session, before + 1));
  // Turned away, the joiner is told why at once: the host will not take it later either.
  Player second;
  const std::wstring full = FailureOf([&] { JoinSession(second, L"Second", port); });
  EXPECT_EQ(Narrow(full), "NetInterface: Join refused (the session is full)");
  EXPECT_EQ(host.session.GetPlayers().size(), 2u);
  EXPECT_EQ(first.peer.GetSessionPlayers(), 2);

  Player lonely;
  const int lonelyPort = HostSession(lonely, L"Lonely");
  lonely.session.SetAcceptConnections(false);
  Player refused;
  const std::wstring rejected = FailureOf([&] { JoinSession(refused, L"Refused", lonelyPort); });
  EXPECT_EQ(Narrow(rejected), "NetInterface: Join refused (the host's game has begun)");
  EXPECT_EQ(lonely.session.GetPlayers().size(), 1u);
  lonely.session.SetAcceptConnections(true);
  JoinSession(refused, L"Refused", lonelyPort);
  EXPECT_TRUE(WaitForPlayers(lonely.session, 2));
}

// A host that announces more players than a game has does not keep its joiner waiting for them: the
// game begins with the two.
TEST(NetInterface, AJoinerExpectsTwoPlayersWhateverItsHostAnnounces) {
  Player host;
  const int port = HostSession(host, L"Host");
  Player seeker;
  StartAimedAt(seeker, port);
  seeker.peer.EnumHosts();
  ASSERT_TRUE(WaitForFoundHost(seeker.peer));
  net::EnumHostsResponseMessage announced;
  announced.application = seeker.peer.GetFoundHosts()[0].desc;
  announced.application.maxPlayers = 16;
  announced.host = seeker.peer.GetFoundHosts()[0].address;
  announced.version = seeker.peer.GetFoundHosts()[0].version;
  Player joiner;
  joiner.session.Start();
  joiner.peer.OnMessage(net::MessageId::EnumHostsResponse, &announced);
  joiner.peer.Join(network::NetGame::SessionName, {}, SignBound);
  EXPECT_EQ(joiner.peer.GetSessionPlayers(), 16);
  EXPECT_EQ(joiner.session.GetExpectedPlayers(), 2);
  ASSERT_TRUE(WaitForPlayers(host.session, 2));
  ASSERT_TRUE(WaitForPlayers(joiner.session, 2));
  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  while ((host.session.GetTick() < 3 || joiner.session.GetTick() < 3) && std::chrono::steady_clock::now() < giveUp) {
    for (Player* p : {&host, &joiner}) {
      if (p->session.GetTick() < 3) p->session.Tick(p->session.GetTick());
    }
    host.session.WaitForData(1ms);
  }
  EXPECT_TRUE(joiner.session.HasBegun());
  EXPECT_EQ(joiner.session.GetTick(), 3);
}

TEST(NetInterface, ASecondStartClosesTheEarlierPeer) {
  Player host;
  const int port = HostSession(host, L"Host");
  Player joiner;
  JoinSession(joiner, L"Joiner", port);
  ASSERT_TRUE(WaitForPlayers(host.session, 2));
  joiner.session.Start();
  EXPECT_TRUE(joiner.session.GetPlayers().empty());
  EXPECT_EQ(joiner.peer.GetLocalPlayer(), 0);
  EXPECT_TRUE(joiner.peer.GetFoundHosts().empty());
  EXPECT_TRUE(joiner.session.IsNetworked());
  // The host learns that the player left.
  EXPECT_TRUE(WaitForPlayers(host.session, 1));
}

TEST(NetInterface, CallsWithoutAUsablePeerFailWithTheirName) {
  struct Case {
    const char* what;
    std::function<void(NetInterface&)> call;
    const wchar_t* failure;
  };
  const Case cases[] = {
      {"bad application", [](NetInterface& p) { p.Initialize(L"not a guid", {}); }, L"NetInterface: Initialize Failed"},
      {"provider", [](NetInterface& p) { p.SelectServiceProvider(); }, L"NetInterface: EnumServiceProviders failed!"},
      {"name", [](NetInterface& p) { p.SetPeerInfo(L"x"); }, L"NetInterface: SetPeerInfo failed"},
      {"host", [](NetInterface& p) { p.Host(2); }, L"NetInterface: SetSP failed"},
      {"enumerate", [](NetInterface& p) { p.EnumHosts(); }, L"NetInterface: SetSP failed"},
      {"player", [](NetInterface& p) { p.GetPeerInfo(1); }, L"NetInterface: GetPeerInfo failed!"},
      {"join", [](NetInterface& p) { p.Join(L"Session", {}, 10ms); }, L"NetInterface: Connect failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetInterface peer;
    EXPECT_EQ(Narrow(FailureOf([&] { c.call(peer); })), Narrow(c.failure));
  }
  NetInterface peer;
  EXPECT_EQ(peer.SendToOther("x", 1), net::Result::NotInitialized);
  peer.Initialize(network::NetGame::ApplicationGuid, [](net::MessageId, void*) { return net::Result::Ok; });
  EXPECT_EQ(Narrow(FailureOf([&] { peer.Initialize(network::NetGame::ApplicationGuid, {}); })), "NetInterface: Initialize Failed");
  peer.SelectServiceProvider();
  peer.Port = 70000;
  EXPECT_EQ(Narrow(FailureOf([&] { peer.Host(2); })), "NetInterface: AddComponent failed");
  EXPECT_EQ(Narrow(FailureOf([&] { peer.GetPeerInfo(5); })), "NetInterface: GetPeerInfo failed!");
}

TEST(NetInterface, HostingOnAPortInUseIsAPortConflict) {
  Player first;
  const int port = HostSession(first, L"First");
  Player second;
  StartAimedAt(second, port);
  EXPECT_EQ(Narrow(FailureOf([&] { second.peer.Host(2); })), "NetInterface: Host port conflict");
  // A session is for two players at most.
  second.peer.Port = 0;
  EXPECT_EQ(Narrow(FailureOf([&] { second.peer.Host(3); })), "NetInterface: Host failed");
}

// A host of another version of the network protocol, as far as discovery goes: it answers the requests
// of one version, saying that it speaks its own, on a port of this machine.
class OtherVersionHost {
 public:
  OtherVersionHost(std::uint16_t answers, std::uint16_t speaks) : answers_(answers), speaks_(speaks) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    serving_ = std::thread([this] { Serve(); });
  }
  ~OtherVersionHost() {
    stop_ = true;
    serving_.join();
    ::close(socket_);
  }
  int Port() const { return port_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{socket_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      std::uint8_t buffer[2048];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      net::wire::EnumRequest request;
      if (n <= 0 || !net::wire::Decode(buffer, static_cast<std::size_t>(n), request) || request.version != answers_) continue;
      net::wire::EnumResponse response;
      response.version = speaks_;
      response.nonce = request.nonce;
      response.desc.application = request.application;
      response.desc.instance = net::Guid::Random();
      response.desc.maxPlayers = 2;
      response.desc.sessionName = network::NetGame::SessionName;
      response.port = static_cast<std::uint16_t>(port_);
      const std::vector<std::uint8_t> answer = net::wire::Encode(response);
      ::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  std::uint16_t answers_;
  std::uint16_t speaks_;
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

// A joiner that finds the session's host speaking another version of the network protocol is refused
// at once, with both versions named: a host of the first version (which answers only a request in its
// own terms) and one of a later version.
TEST(NetInterface, AHostOfAnotherProtocolVersionIsRefusedNamingBothVersions) {
  const int ours = net::wire::Version;
  for (const int theirs : {static_cast<int>(net::wire::FirstVersion), ours + 1}) {
    SCOPED_TRACE(theirs);
    OtherVersionHost host(static_cast<std::uint16_t>(theirs == ours + 1 ? ours : theirs), static_cast<std::uint16_t>(theirs));
    Player joiner;
    EXPECT_EQ(Narrow(FailureOf([&] { JoinSession(joiner, L"Joiner", host.Port()); })),
              "NetInterface: Join refused (the host speaks version " + std::to_string(theirs) +
                  " of the network protocol, this program version " + std::to_string(ours) + ")");
  }
}

TEST(NetInterface, NamesAreCutAndEscapedBeforeTheyReachTheLog) {
  struct Case {
    std::wstring name;
    std::wstring logged;
  };
  const Case cases[] = {
      {L"Plain Name", L"Plain Name"},
      {L"Line\nBreak\r", L"Line\\x0ABreak\\x0D"},
      {L"Back\\slash", L"Back\\\\slash"},
      {L"Esc\x1b[31m", L"Esc\\x1B[31m"},
      {L"Del\x7f", L"Del\\x7F"},
      {L"Sep\x2028", L"Sep\\x2028"},
      {L"\x00e9t\x00e9", L"\x00e9t\x00e9"},
      {std::wstring(300, L'a'), std::wstring(NetInterface::MaxNameLength, L'a')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(network::NameForLog(c.name), c.logged) << Narrow(c.logged);
  }
}

TEST(NetInterface, LongNamesAreCutForTheSession) {
  LogCapture log;
  Player host;
  const std::wstring longName(400, L'n');
  HostSession(host, longName + L"\n");
  ASSERT_TRUE(WaitForPlayers(host.session, 1));
  EXPECT_EQ(host.session.GetPlayers()[0].name, std::wstring(NetInterface::MaxNameLength, L'n'));
  EXPECT_TRUE(log.Contains("Player " + std::string(NetInterface::MaxNameLength, 'n') + " connected"));
}

}  // namespace
