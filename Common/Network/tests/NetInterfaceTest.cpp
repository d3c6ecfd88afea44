// The peer interface: hosting, finding and joining sessions, its failures and the names it logs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>

#include <atomic>
#include <future>
#include <thread>

#include "Foundation/common/Exception.h"
#include "Platform/Net/Wire.h"
#include "SessionSupport.h"

namespace {

using namespace nettest;
namespace net = platform::net;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The whole message of the failure the call raises, or "" when it raises none.
std::wstring MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const common::exception& error) {
    return error.message();
  }
  return L"";
}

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

// A host as far as discovery goes, on a port of this machine: it answers the requests of one version of
// the network protocol, saying that it speaks its own (another, or this program's), and names as its
// stream port a listener that takes streams and never says a word: a join that finds it, of this
// version, asks for the seat and gets no answer.
class AnsweringHost {
 public:
  AnsweringHost(std::uint16_t answers, std::uint16_t speaks)
      : answers_(answers), speaks_(speaks), listener_(io_, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {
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
  ~AnsweringHost() {
    stop_ = true;
    serving_.join();
    ::close(socket_);
  }
  int Port() const { return port_; }

 private:
  void Serve() {
    std::vector<boost::asio::ip::tcp::socket> taken;
    listener_.non_blocking(true);
    while (!stop_) {
      boost::system::error_code error;
      boost::asio::ip::tcp::socket stream(io_);
      listener_.accept(stream, error);
      if (!error) taken.push_back(std::move(stream));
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
      response.desc.instance = instance_;
      response.desc.maxPlayers = 2;
      response.desc.sessionName = network::NetGame::SessionName;
      response.port = listener_.local_endpoint().port();
      const std::vector<std::uint8_t> answer = net::wire::Encode(response);
      ::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  std::uint16_t answers_;
  std::uint16_t speaks_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor listener_;
  net::Guid instance_ = net::Guid::Random();
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

// A join never ends by itself but for another protocol version: looking for a host that is not there,
// asking one that never answers, waiting for a seat, or turned away by a full session, it goes on
// until its pump says that the player leaves; it then ends at once (Join is false) and leaves nothing
// behind: the host holds no stream of it, and the same program joins later.
TEST(NetInterface, AJoinGoesOnInEveryPhaseUntilThePlayerLeaves) {
  using Phase = NetInterface::JoinStatus::Phase;
  Player host;
  const int port = HostSession(host, L"Host");
  AnsweringHost silent(net::wire::Version, net::wire::Version);
  struct Case {
    const char* what;
    Phase phase;
    // The host's session is full: its seated player has shown its loaded mission.
    bool shown;
  };
  const Case cases[] = {
      {"looking for a host that is not there", Phase::Looking, false},
      {"asking a host that never answers", Phase::Asking, false},
      {"waiting for a seat that may come free", Phase::Waiting, false},
      {"turned away by a full session", Phase::Full, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player seated;
    if (c.phase == Phase::Waiting || c.phase == Phase::Full) {
      ASSERT_TRUE(TakeTheSeat(seated, host, port));
      if (c.shown) {
        const std::uint64_t before = host.session.GetArrivals();
        seated.session.OfferFirstPacket();
        ASSERT_TRUE(WaitForArrivals(host.session, before + 1));
      }
    }
    Player joiner;
    StartSeeking(joiner, L"Joiner", c.phase == Phase::Asking ? silent.Port() : port);
    // In the phase for a hundred looks at it, far longer than any pause of the join.
    int looks = 0;
    const auto within = Within();
    const std::wstring name = c.phase == Phase::Looking ? L"Another" : network::NetGame::SessionName;
    const bool joined = joiner.peer.Join(name, [&](const NetInterface::JoinStatus& status) {
      if (status.phase == c.phase) ++looks;
      return looks < 100 && within(status);
    });
    EXPECT_FALSE(joined);
    EXPECT_EQ(looks, 100);
    EXPECT_TRUE(joiner.session.GetPlayers().empty());
    seated.session.Reset();
    joiner.session.Reset();
    ASSERT_TRUE(WaitForPlayers(host.session, 1));
  }
  // Nothing of them stays with the host, and it takes the next joiner.
  Player next;
  JoinSession(next, L"Next", port);
  EXPECT_TRUE(WaitForPlayers(host.session, 2));
}

// A joiner started long before its host looks for it until it comes, and joins it then.
TEST(NetInterface, AJoinerStartedBeforeItsHostJoinsItOnceItComes) {
  // The port the host comes to, held for it until then.
  PortHold hold;
  const int port = hold.Port();
  Player joiner;
  StartSeeking(joiner, L"Early", port);
  std::atomic<int> looked{0};
  const auto within = Within();
  auto joined = std::async(std::launch::async, [&] {
    return joiner.peer.Join(network::NetGame::SessionName, [&](const NetInterface::JoinStatus& status) {
      if (status.phase == NetInterface::JoinStatus::Phase::Looking) ++looked;
      return within(status);
    });
  });
  while (looked < 200 && joined.wait_for(1ms) == std::future_status::timeout) {
  }
  ASSERT_GE(looked.load(), 200);
  Player host;
  hold.LetTheHostIn();
  HostSession(host, L"Host", port);
  EXPECT_TRUE(joined.get());
  EXPECT_TRUE(WaitForPlayers(host.session, 2));
  EXPECT_TRUE(WaitForPlayers(joiner.session, 2));
}

// A joiner waiting for the seat of a host that quits finds the host that starts again under the name on
// the same port: the one that went is forgotten, and the new one answers for another session.
TEST(NetInterface, AHostThatStartsAgainUnderItsNameIsFound) {
  using Phase = NetInterface::JoinStatus::Phase;
  Player first;
  const int port = HostSession(first, L"First");
  Player seated;
  ASSERT_TRUE(TakeTheSeat(seated, first, port));
  Player joiner;
  StartSeeking(joiner, L"Joiner", port);
  std::atomic<bool> waited{false};
  std::atomic<bool> lookedAgain{false};
  const auto within = Within();
  auto joined = std::async(std::launch::async, [&] {
    return joiner.peer.Join(network::NetGame::SessionName, [&](const NetInterface::JoinStatus& status) {
      if (status.phase == Phase::Waiting) waited = true;
      if (waited && status.phase != Phase::Waiting) lookedAgain = true;
      return within(status);
    });
  });
  while (!waited && joined.wait_for(1ms) == std::future_status::timeout) {
  }
  ASSERT_TRUE(waited.load());
  first.session.Reset();
  seated.session.Reset();
  Player again;
  HostSession(again, L"Again", port);
  EXPECT_TRUE(joined.get());
  EXPECT_TRUE(lookedAgain.load());
  EXPECT_TRUE(WaitForPlayers(again.session, 2));
  ASSERT_TRUE(WaitForPlayers(joiner.session, 2));
  bool hostIsAgain = false;
  for (const network::NetPlayer& player : joiner.session.GetPlayers()) hostIsAgain = hostIsAgain || player.name == L"Again";
  EXPECT_TRUE(hostIsAgain);
}

// Of the hosts that answered for the session, the join asks the one that answered last; one silent for
// longer than HostSilence is no longer asked, and the hosts kept stay bounded whatever answers.
TEST(NetInterface, TheJoinAsksTheHostThatAnsweredLastAndForgetsSilentOnes) {
  using Phase = NetInterface::JoinStatus::Phase;
  Player joiner;
  joiner.session.Start();
  std::atomic<long long> nowMs{0};
  joiner.peer.Clock = [&] { return std::chrono::steady_clock::time_point() + std::chrono::milliseconds(nowMs.load()); };
  const auto answer = [&](std::uint16_t port) {
    net::EnumHostsResponseMessage response;
    response.application.instance = net::Guid::Random();
    response.application.sessionName = network::NetGame::SessionName;
    response.application.maxPlayers = 2;
    response.version = net::wire::Version;
    // Nothing listens there: asked, it cannot be reached, and is forgotten.
    response.host = net::Address{"127.0.0.1", port};
    joiner.peer.OnMessage(net::MessageId::EnumHostsResponse, &response);
  };
  answer(9);
  nowMs = 1000;
  answer(7);
  net::Address asked;
  EXPECT_FALSE(joiner.peer.Join(network::NetGame::SessionName, [&](const NetInterface::JoinStatus& status) {
    if (status.phase == Phase::Asking) asked = status.host;
    return status.phase != Phase::Asking;
  }));
  EXPECT_EQ(asked.port, 7);
  answer(8);
  nowMs = 1000 + NetInterface::HostSilence.count() + 1;
  bool askedAgain = false;
  int looks = 0;
  EXPECT_FALSE(joiner.peer.Join(network::NetGame::SessionName, [&](const NetInterface::JoinStatus& status) {
    askedAgain = askedAgain || status.phase != Phase::Looking;
    return ++looks < 100;
  }));
  EXPECT_FALSE(askedAgain) << "a silent host was asked";
  for (int i = 0; i < 200; ++i) answer(static_cast<std::uint16_t>(10 + i));
  EXPECT_EQ(joiner.peer.GetFoundHosts().size(), NetInterface::MaxFoundHosts);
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
  // Turned away, the joiner is told why at once.
  Player second;
  EXPECT_EQ(RefusalOf(second, L"Second", port), net::Result::SessionFull);
  EXPECT_EQ(host.session.GetPlayers().size(), 2u);
  EXPECT_EQ(first.peer.GetSessionPlayers(), 2);

  Player lonely;
  const int lonelyPort = HostSession(lonely, L"Lonely");
  lonely.session.SetAcceptConnections(false);
  Player refused;
  EXPECT_EQ(RefusalOf(refused, L"Refused", lonelyPort), net::Result::HostRejectedConnection);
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
  ASSERT_TRUE(joiner.peer.Join(network::NetGame::SessionName, Within()));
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
      {"join", [](NetInterface& p) { p.Join(L"Session", {}); }, L"NetInterface: Connect failed"},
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

// A joiner that finds the session's host speaking another version of the network protocol is refused
// at once, with both versions named: a host of the first version (which answers only a request in its
// own terms) and one of a later version. The player reads the message in a box: it is whole, with no
// place in the source before it.
TEST(NetInterface, AHostOfAnotherProtocolVersionIsRefusedNamingBothVersions) {
  const int ours = net::wire::Version;
  for (const int theirs : {static_cast<int>(net::wire::FirstVersion), ours + 1}) {
    SCOPED_TRACE(theirs);
    AnsweringHost host(static_cast<std::uint16_t>(theirs == ours + 1 ? ours : theirs), static_cast<std::uint16_t>(theirs));
    Player joiner;
    std::wstring message;
    try {
      JoinSession(joiner, L"Joiner", host.Port());
    } catch (const common::exception& error) {
      message = error.message();
    }
    EXPECT_EQ(Narrow(message),
              "NetInterface: Join refused (the host speaks version " + std::to_string(theirs) +
                  " of the network protocol, this program version " + std::to_string(ours) + ")");
  }
}

// Only the same mission over the same data joins: a joiner of another mission, or of the host's over
// other data, is refused at once, whatever its host's seat; the joiner's failure names both missions and
// says that the join cannot succeed, and so does the host's log. The host's seat stays free for a
// joiner of its mission.
TEST(NetInterface, AJoinerOfAnotherMissionIsRefusedAtOnceEachSideNamingTheOthers) {
  Player host;
  const int port = HostSession(host, L"Host");
  struct Case {
    const char* what;
    network::MissionId joiner;
    const char* joinerText;
  };
  const Case cases[] = {
      {"another mission", {L"Lake", 0x5eed}, "the mission \"Lake\" (its data's digest 0000000000005eed)"},
      {"the host's over other data", {L"Test", 0x1234}, "the mission \"Test\" (its data's digest 0000000000001234)"},
      {"no mission", {}, "the mission \"\" (its data's digest 0000000000000000)"},
  };
  const std::string hostText = "the mission \"Test\" (its data's digest 0000000000005eed)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    Player joiner;
    joiner.session.SetMission(c.joiner);
    EXPECT_EQ(Narrow(MessageOf([&] { JoinSession(joiner, L"Other", port); })),
              "NetInterface: Join refused (the host of session Session plays " + hostText + ", this program " + c.joinerText +
                  ": the join cannot succeed)");
    EXPECT_TRUE(log.Contains("NetGame: joiner Other refused: it plays " + std::string(c.joinerText) + ", this machine " + hostText +
                             ": the join cannot succeed"))
        << log.Text();
    EXPECT_EQ(host.session.GetPlayers().size(), 1u);
  }
  Player same;
  JoinSession(same, L"Same", port);
  EXPECT_TRUE(WaitForPlayers(host.session, 2));
}

// A joiner that comes while the host's mission is still loading waits for it, as for a seat, and is
// judged once the host's mission is known: taken in for the same, refused for another.
TEST(NetInterface, AJoinerWaitsForTheHostsMissionAndIsJudgedOnceItIsLoaded) {
  using Phase = NetInterface::JoinStatus::Phase;
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "the same mission" : "another mission");
    Player host;
    host.session.SetMission(network::MissionId());
    const int port = HostSession(host, L"Host");
    Player joiner;
    StartSeeking(joiner, L"Early", port);
    std::atomic<bool> waited{false};
    const auto within = Within();
    auto joined = std::async(std::launch::async, [&] {
      return joiner.peer.Join(network::NetGame::SessionName, [&](const NetInterface::JoinStatus& status) {
        if (status.phase == Phase::Waiting) waited = true;
        return within(status);
      });
    });
    while (!waited && joined.wait_for(1ms) == std::future_status::timeout) {
    }
    ASSERT_TRUE(waited);
    EXPECT_EQ(host.session.GetPlayers().size(), 1u);
    host.session.SetMission(same ? TestMission() : network::MissionId{L"Lake", 1});
    if (same) {
      EXPECT_TRUE(joined.get());
      EXPECT_TRUE(WaitForPlayers(host.session, 2));
    } else {
      EXPECT_NE(Narrow(MessageOf([&] { joined.get(); })).find("plays the mission \"Lake\""), std::string::npos);
      EXPECT_EQ(host.session.GetPlayers().size(), 1u);
    }
  }
}

TEST(NetInterface, NamesAreShortenedAndEscapedBeforeTheyReachTheLog) {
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
      {std::wstring(NetInterface::MaxNameLength, L'a'), std::wstring(NetInterface::MaxNameLength, L'a')},
      {std::wstring(150, L'a') + std::wstring(150, L'b'), std::wstring(128, L'a') + L"..." + std::wstring(128, L'b')},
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
