// Peers on loopback in one process, each with its own I/O thread, against each other and against a
// hand-driven client that breaks the protocol.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "NetTestSupport.h"
#include "Platform/Debug/Sinks.h"

namespace {

using namespace nettest;
using net::MessageId;
using net::Result;

std::vector<std::uint8_t> Numbered(net::PlayerId from, int number, std::size_t size = 8) {
  std::vector<std::uint8_t> data(std::max<std::size_t>(size, 8), 0);
  std::memcpy(data.data(), &from, 4);
  std::memcpy(data.data() + 4, &number, 4);
  return data;
}

int NumberOf(const std::vector<std::uint8_t>& data) {
  int number = -1;
  if (data.size() >= 8) std::memcpy(&number, data.data() + 4, 4);
  return number;
}

auto PlayerCount(std::size_t count) {
  return [count](const std::vector<Event>& events) { return PlayersOf(events).size() == count; };
}

auto Received(net::PlayerId from, std::size_t count) {
  return [from, count](const std::vector<Event>& events) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const Event& e) {
             return e.id == MessageId::Receive && e.player == from;
           })) >= count;
  };
}

auto Destroyed(net::PlayerId player) {
  return [player](const std::vector<Event>& events) {
    return std::any_of(events.begin(), events.end(), [&](const Event& e) { return e.id == MessageId::DestroyPlayer && e.player == player; });
  };
}

auto AnswersTo(net::Handle handle, std::size_t count) {
  return [handle, count](const std::vector<Event>& events) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const Event& e) {
             return e.id == MessageId::EnumHostsResponse && e.handle == handle;
           })) >= count;
  };
}

// The sign that whatever the host was doing has been done: the seeker asks the host again and again
// (every 20 ms) until three answers came, the host's thread answering each query after what it was
// busy with; then it stops asking.
void AnswerThrice(TestPeer& seeker, const TestPeer& host) {
  net::Handle handle = 0;
  ASSERT_EQ(seeker.peer.EnumHosts(TestApplication(), net::Address{"127.0.0.1", host.port}, 20ms, handle), Result::Ok);
  EXPECT_TRUE(seeker.recorder.WaitFor(AnswersTo(handle, 3)));
  EXPECT_EQ(seeker.peer.CancelAsyncOperation(handle), Result::Ok);
}

// A host for up to four players and two joiners, each of whom knows all three.
struct ThreePlayers {
  ThreePlayers() {
    EXPECT_EQ(host.Host(4), Result::Ok);
    EXPECT_EQ(first.Join(host), Result::Ok);
    EXPECT_EQ(second.Join(host), Result::Ok);
    for (TestPeer* p : {&host, &first, &second}) EXPECT_TRUE(p->recorder.WaitFor(PlayerCount(3)));
  }

  TestPeer host{L"Host"};
  TestPeer first{L"First"};
  TestPeer second{L"Second"};
};

TEST(NetPeer, EveryPlayerLearnsOfEveryPlayerBeforeItsDataAndDataKeepsItsOrder) {
  ThreePlayers game;
  TestPeer& host = game.host;
  TestPeer& first = game.first;
  TestPeer& second = game.second;
  TestPeer* peers[] = {&host, &first, &second};

  // Small ids from the host, in the order of joining; the local player is marked, on joiners first.
  EXPECT_EQ(host.peer.GetLocalPlayer(), 1u);
  EXPECT_EQ(first.peer.GetLocalPlayer(), 2u);
  EXPECT_EQ(second.peer.GetLocalPlayer(), 3u);
  const std::wstring names[] = {L"", L"Host", L"First", L"Second"};
  for (TestPeer* p : peers) {
    const std::vector<Event> created = p->recorder.Of(MessageId::CreatePlayer);
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(created.front().player, p->peer.GetLocalPlayer());
    for (const Event& e : created) {
      EXPECT_EQ(e.info.name, names[e.player]);
      EXPECT_EQ(e.info.local, e.player == p->peer.GetLocalPlayer());
      EXPECT_EQ(e.info.host, e.player == 1u);
    }
  }

  constexpr int count = 200;
  for (int i = 0; i < count; ++i) {
    for (TestPeer* p : peers) {
      const std::vector<std::uint8_t> data = Numbered(p->peer.GetLocalPlayer(), i, i % 7 == 0 ? 3000 : 8);
      ASSERT_EQ(p->peer.SendTo(net::AllPlayers, data.data(), data.size()), Result::Ok);
    }
  }
  for (TestPeer* p : peers) {
    for (net::PlayerId from = 1; from <= 3; ++from) {
      if (from == p->peer.GetLocalPlayer()) continue;
      ASSERT_TRUE(p->recorder.WaitFor(Received(from, count)));
    }
  }
  for (TestPeer* p : peers) {
    const std::vector<Event> events = p->recorder.Events();
    std::map<net::PlayerId, int> next;
    std::set<net::PlayerId> created;
    for (const Event& e : events) {
      if (e.id == MessageId::CreatePlayer) created.insert(e.player);
      if (e.id != MessageId::Receive) continue;
      EXPECT_NE(e.player, p->peer.GetLocalPlayer()) << "nothing comes back to its sender";
      EXPECT_EQ(created.count(e.player), 1u) << "data before its player";
      EXPECT_EQ(NumberOf(e.data), next[e.player]++) << "from " << e.player;
    }
  }
}

TEST(NetPeer, EnumerationFindsTheHostOfItsApplicationAndEndsWhenCancelled) {
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(2), Result::Ok);
  TestPeer seeker(L"Seeker");
  net::Handle handle = 0;
  ASSERT_EQ(seeker.peer.EnumHosts(TestApplication(), net::Address{"", host.port}, 100ms, handle), Result::Ok);
  EXPECT_NE(handle, 0u);
  TestPeer stranger(L"Stranger");
  net::Handle other = 0;
  ASSERT_EQ(stranger.peer.EnumHosts(OtherApplication(), net::Address{"127.0.0.1", host.port}, 100ms, other), Result::Ok);

  // It keeps asking, and every answer tells the session.
  ASSERT_TRUE(seeker.recorder.WaitFor([](const std::vector<Event>& events) {
    return std::count_if(events.begin(), events.end(), [](const Event& e) { return e.id == MessageId::EnumHostsResponse; }) >= 3;
  }));
  const Event answer = seeker.recorder.Of(MessageId::EnumHostsResponse).front();
  EXPECT_EQ(answer.handle, handle);
  EXPECT_EQ(answer.desc.sessionName, L"Session");
  EXPECT_EQ(answer.desc.application, TestApplication());
  EXPECT_EQ(answer.desc.instance, host.desc.instance);
  EXPECT_EQ(answer.desc.maxPlayers, 2u);
  EXPECT_EQ(answer.desc.currentPlayers, 1u);
  EXPECT_EQ(answer.host.port, host.port);

  ASSERT_EQ(seeker.peer.CancelAsyncOperation(handle), Result::Ok);
  const std::vector<Event> done = seeker.recorder.Of(MessageId::AsyncOpComplete);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].handle, handle);
  EXPECT_EQ(done[0].result, Result::UserCancel);
  const std::size_t answers = seeker.recorder.Count(MessageId::EnumHostsResponse);
  // Three answers to another enumeration of the same seeker and interval: the cancelled one would
  // have asked again by then, on the same thread.
  net::Handle later = 0;
  ASSERT_EQ(seeker.peer.EnumHosts(TestApplication(), net::Address{"", host.port}, 100ms, later), Result::Ok);
  ASSERT_TRUE(seeker.recorder.WaitFor(AnswersTo(later, 3)));
  ASSERT_EQ(seeker.peer.CancelAsyncOperation(later), Result::Ok);
  EXPECT_FALSE(AnswersTo(handle, answers + 1)(seeker.recorder.Events()));
  EXPECT_EQ(seeker.peer.CancelAsyncOperation(handle), Result::InvalidHandle);
  EXPECT_EQ(stranger.recorder.Count(MessageId::EnumHostsResponse), 0u) << "another application's host does not answer";
}

TEST(NetPeer, TheHostAdmitsOnlyJoinersOfItsSessionAndNoMoreThanItHosts) {
  struct Case {
    const char* what;
    std::uint32_t maxPlayers;
    Result indicate;
    std::function<void(net::ApplicationDesc&)> change;
    Result expected;
    std::size_t indications;
  };
  const Case cases[] = {
      {"full", 1, Result::Ok, [](net::ApplicationDesc&) {}, Result::SessionFull, 0},
      {"refused by the game", 2, Result::HostRejectedConnection, [](net::ApplicationDesc&) {}, Result::HostRejectedConnection, 1},
      {"another application", 2, Result::Ok, [](net::ApplicationDesc& d) { d.application = OtherApplication(); }, Result::InvalidApplication, 0},
      {"another session", 2, Result::Ok, [](net::ApplicationDesc& d) { d.instance = net::Guid::Random(); }, Result::InvalidInstance, 0},
      {"another session name", 2, Result::Ok, [](net::ApplicationDesc& d) { d.sessionName = L"Other"; }, Result::InvalidInstance, 1},
      {"admitted", 2, Result::Ok, [](net::ApplicationDesc&) {}, Result::Ok, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPeer host(L"Host");
    host.recorder.indicateResult = c.indicate;
    ASSERT_EQ(host.Host(c.maxPlayers), Result::Ok);
    TestPeer joiner(L"Joiner");
    net::ApplicationDesc desc = host.desc;
    c.change(desc);
    EXPECT_EQ(joiner.peer.Connect(desc, net::Address{"127.0.0.1", host.port}), c.expected);
    const bool admitted = c.expected == Result::Ok;
    EXPECT_EQ(joiner.recorder.Players().size(), admitted ? 2u : 0u);
    if (admitted) {
      ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(2)));
    }
    // Nothing more of the joiner comes to the game by the time the host answered three queries.
    TestPeer seeker(L"Seeker");
    AnswerThrice(seeker, host);
    EXPECT_EQ(host.recorder.Players().size(), admitted ? 2u : 1u);
    // The game is asked only about joiners of its own session while there is room.
    EXPECT_EQ(host.recorder.Count(MessageId::IndicateConnect), c.indications);
  }
}

TEST(NetPeer, HostingOnAPortInUseFails) {
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(2), Result::Ok);
  TestPeer second(L"Second");
  net::ApplicationDesc desc = host.desc;
  EXPECT_EQ(second.peer.Host(desc, host.port), Result::PortInUse);
  // Still free to host elsewhere.
  EXPECT_EQ(second.Host(2), Result::Ok);
}

// A host with a real joiner and a hand-driven one that joined after it.
struct MixedSession {
  explicit MixedSession(const net::PeerOptions& options = net::PeerOptions()) : host(L"Host", options), joiner(L"Joiner") {
    EXPECT_EQ(host.Host(3), Result::Ok);
    EXPECT_EQ(joiner.Join(host), Result::Ok);
    EXPECT_TRUE(raw.Connect(host.port));
    EXPECT_TRUE(raw.JoinAlone(host.desc, L"Raw", welcome));
    EXPECT_TRUE(host.recorder.WaitFor(PlayerCount(3)));
  }

  TestPeer host;
  TestPeer joiner;
  RawClient raw;
  net::wire::Welcome welcome;
};

TEST(NetPeer, ABadFrameClosesOnlyItsOwnConnection) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"oversized", {0x01, 0x00, 0x10, 0x00, 8}},
      {"empty", {0, 0, 0, 0}},
      {"unknown kind", net::wire::Frame(static_cast<net::wire::Kind>(200), std::vector<std::uint8_t>{1, 2})},
      {"a second hello", net::wire::Frame(net::wire::Kind::Hello, net::wire::Encode(net::wire::Hello()))},
      {"a malformed link report", net::wire::Frame(net::wire::Kind::LinkLost, std::vector<std::uint8_t>{1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixedSession session;
    const net::PlayerId raw = session.welcome.you;
    ASSERT_EQ(raw, 3u);
    // Data of the raw player arrives as any player's.
    session.raw.SendFrame(net::wire::Kind::Data, Numbered(raw, 0));
    ASSERT_TRUE(session.host.recorder.WaitFor(Received(raw, 1)));

    session.raw.SendBytes(c.bytes);
    ASSERT_TRUE(session.host.recorder.WaitFor(Destroyed(raw)));
    const Event gone = session.host.recorder.Of(MessageId::DestroyPlayer).front();
    EXPECT_EQ(gone.reason, net::DestroyReason::BadData);
    EXPECT_TRUE(session.raw.WaitClosed());
    // The other player goes on, and was told.
    for (int i = 0; i < 20; ++i) {
      const std::vector<std::uint8_t> data = Numbered(2, i);
      session.joiner.peer.SendTo(net::AllPlayers, data.data(), data.size());
    }
    ASSERT_TRUE(session.host.recorder.WaitFor(Received(2, 20)));
    EXPECT_EQ(session.host.recorder.Players(), (std::vector<net::PlayerId>{1, 2}));
  }
}

TEST(NetPeer, AStreamThatDoesNotIntroduceItselfIsClosed) {
  // A stream whose first frame is not a hello is closed on that frame: with no time to introduce
  // itself that could run out, nothing else closes it.
  net::PeerOptions patient;
  patient.introductionTimeout = std::chrono::hours(1);
  TestPeer host(L"Host", patient);
  ASSERT_EQ(host.Host(4), Result::Ok);
  RawClient data;
  ASSERT_TRUE(data.Connect(host.port));
  data.SendFrame(net::wire::Kind::Data, {1, 2, 3});
  RawClient stranger;
  ASSERT_TRUE(stranger.Connect(host.port));
  net::wire::Hello hello;
  hello.magic = 0x12345678;
  stranger.SendFrame(net::wire::Kind::Hello, net::wire::Encode(hello));
  EXPECT_TRUE(data.WaitClosed());
  EXPECT_TRUE(stranger.WaitClosed());
  EXPECT_EQ(host.recorder.Players().size(), 1u);
  EXPECT_EQ(host.recorder.Count(MessageId::Receive), 0u);
  EXPECT_EQ(host.recorder.Count(MessageId::IndicateConnect), 0u);

  // A stream that says nothing is closed once its time to introduce itself is over.
  net::PeerOptions hasty;
  hasty.introductionTimeout = 200ms;
  TestPeer other(L"Other", hasty);
  ASSERT_EQ(other.Host(4), Result::Ok);
  RawClient silent;
  ASSERT_TRUE(silent.Connect(other.port));
  EXPECT_TRUE(silent.WaitClosed());
  EXPECT_EQ(other.recorder.Players().size(), 1u);
  EXPECT_EQ(other.recorder.Count(MessageId::IndicateConnect), 0u);
}

TEST(NetPeer, StreamsThatSayNothingNeverKeepAJoinerOut) {
  // None of them would time out before the test's end: a stream closed was closed to make room.
  net::PeerOptions patient;
  patient.introductionTimeout = std::chrono::hours(1);
  TestPeer host(L"Host", patient);
  ASSERT_EQ(host.Host(4), Result::Ok);
  // The host's whole table of streams that have not introduced themselves, and more.
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 40; ++i) {
    silent.push_back(std::make_unique<RawClient>());
    ASSERT_TRUE(silent.back()->Connect(host.port));
  }
  // The quietest made room for the later ones: the first streams are closed.
  EXPECT_TRUE(silent.front()->WaitClosed());
  TestPeer joiner(L"Joiner");
  EXPECT_EQ(joiner.Join(host), Result::Ok);
  ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(2)));
  // A stream that introduced itself and waits for its turn is not taken for a silent one.
  EXPECT_EQ(host.recorder.Players(), (std::vector<net::PlayerId>{1, 2}));
}

TEST(NetPeer, APlayerDroppedByTheHostLeavesTheSessionForEveryoneAndNobodyElseCanDrop) {
  ThreePlayers game;
  TestPeer& host = game.host;
  TestPeer& second = game.first;
  TestPeer& third = game.second;
  // Another player can remove nobody, not even the host.
  for (net::PlayerId player : {1u, 2u, 3u}) EXPECT_EQ(second.peer.DropPlayer(player), Result::InvalidPlayer) << player;
  EXPECT_EQ(host.peer.DropPlayer(host.peer.GetLocalPlayer()), Result::InvalidPlayer);
  EXPECT_EQ(host.peer.DropPlayer(3), Result::Ok);
  for (TestPeer* peer : {&host, &second}) {
    ASSERT_TRUE(peer->recorder.WaitFor(PlayerCount(2)));
    std::vector<net::PlayerId> players = peer->recorder.Players();
    std::sort(players.begin(), players.end());
    EXPECT_EQ(players, (std::vector<net::PlayerId>{1, 2}));
  }
  // The dropped player's session ends.
  EXPECT_TRUE(third.recorder.WaitFor([](const std::vector<Event>& events) {
    return std::any_of(events.begin(), events.end(), [](const Event& e) { return e.id == MessageId::TerminateSession; });
  }));
}

// A joiner of another version of the protocol is refused with the reason and the host's version, and
// the host says both versions.
TEST(NetPeer, AnotherVersionIsRefusedWithItsReasonAndBothVersions) {
  std::mutex lock;
  std::wstring said;
  const platform::DebugOutputSink before = platform::SetDebugOutputSink([&](const std::wstring& text) {
    std::lock_guard<std::mutex> guard(lock);
    said += text;
  });
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(4), Result::Ok);
  RawClient old;
  ASSERT_TRUE(old.Connect(host.port));
  net::wire::Hello hello;
  hello.version = net::wire::Version + 1;
  hello.application = host.desc.application;
  hello.instance = host.desc.instance;
  old.SendFrame(net::wire::Kind::Hello, net::wire::Encode(hello));
  std::uint8_t kind = 0;
  std::vector<std::uint8_t> payload;
  ASSERT_TRUE(old.ReadFrame(kind, payload));
  EXPECT_EQ(kind, static_cast<std::uint8_t>(net::wire::Kind::Reject));
  net::wire::Reject reject;
  ASSERT_TRUE(net::wire::Decode(payload.data(), payload.size(), reject));
  EXPECT_EQ(reject.reason, Result::InvalidVersion);
  EXPECT_EQ(reject.version, net::wire::Version);
  EXPECT_TRUE(old.WaitClosed());
  platform::SetDebugOutputSink(before);
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_NE(said.find(L"Peer: a joiner of version " + std::to_wstring(net::wire::Version + 1) +
                      L" of the network protocol is refused: this host speaks version " + std::to_wstring(net::wire::Version)),
            std::wstring::npos)
      << std::string(said.begin(), said.end());
}

// A listener that accepts and never says a word.
struct MuteHost {
  MuteHost() : acceptor(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)), socket(io) {
    acceptor.async_accept(socket, [](const boost::system::error_code&) {});
    thread = std::thread([this] { io.run_for(5s); });
  }
  ~MuteHost() {
    io.stop();
    thread.join();
  }
  std::uint16_t Port() const { return acceptor.local_endpoint().port(); }

  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor;
  boost::asio::ip::tcp::socket socket;
  std::thread thread;
};

TEST(NetPeer, ConnectTimesOutOrIsCancelledAndThePeerCanJoinAfterwards) {
  MuteHost mute;
  net::PeerOptions options;
  options.connectTimeout = 300ms;
  TestPeer joiner(L"Joiner", options);
  net::ApplicationDesc desc;
  desc.application = TestApplication();
  EXPECT_EQ(joiner.peer.Connect(desc, net::Address{"127.0.0.1", mute.Port()}), Result::TimedOut);

  net::Handle handle = 0;
  EXPECT_EQ(joiner.peer.Connect(desc, net::Address{"127.0.0.1", mute.Port()}, &handle), Result::Pending);
  EXPECT_EQ(joiner.peer.Connect(desc, net::Address{"127.0.0.1", mute.Port()}, &handle), Result::AlreadyConnected);
  EXPECT_EQ(joiner.peer.CancelAsyncOperation(handle), Result::Ok);
  const std::vector<Event> done = joiner.recorder.Of(MessageId::AsyncOpComplete);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].result, Result::UserCancel);

  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(2), Result::Ok);
  EXPECT_EQ(joiner.Join(host), Result::Ok);
  EXPECT_EQ(joiner.recorder.Players().size(), 2u);
  EXPECT_EQ(joiner.peer.Connect(host.desc, net::Address{"127.0.0.1", host.port}), Result::AlreadyConnected);
  EXPECT_EQ(joiner.peer.Host(host.desc, 0), Result::AlreadyConnected);
}

TEST(NetPeer, AnAsynchronousConnectReportsItsResultAfterThePlayers) {
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(2), Result::Ok);
  TestPeer joiner(L"Joiner");
  net::Handle handle = 0;
  ASSERT_EQ(joiner.peer.Connect(host.desc, net::Address{"127.0.0.1", host.port}, &handle), Result::Pending);
  ASSERT_TRUE(joiner.recorder.WaitFor([](const std::vector<Event>& events) {
    return std::any_of(events.begin(), events.end(), [](const Event& e) { return e.id == MessageId::AsyncOpComplete; });
  }));
  const std::vector<Event> events = joiner.recorder.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, MessageId::CreatePlayer);
  EXPECT_EQ(events[1].id, MessageId::CreatePlayer);
  EXPECT_EQ(events[2].handle, handle);
  EXPECT_EQ(events[2].result, Result::Ok);
}

TEST(NetPeer, CloseTellsEveryoneAndTheHostsCloseEndsTheSession) {
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(3), Result::Ok);
  TestPeer first(L"First");
  ASSERT_EQ(first.Join(host), Result::Ok);
  auto second = std::make_unique<TestPeer>(L"Second");
  ASSERT_EQ(second->Join(host), Result::Ok);
  ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(3)));
  ASSERT_TRUE(first.recorder.WaitFor(PlayerCount(3)));

  // Data sent just before Close still arrives.
  const std::vector<std::uint8_t> last = Numbered(3, 0, 100000);
  second->peer.SendTo(net::AllPlayers, last.data(), last.size());
  second->peer.Close();
  const std::vector<Event> own = second->recorder.Of(MessageId::DestroyPlayer);
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own.back().player, 3u) << "the local player last";
  EXPECT_EQ(second->recorder.Count(MessageId::TerminateSession), 0u);
  for (TestPeer* p : {&host, &first}) {
    ASSERT_TRUE(p->recorder.WaitFor(Destroyed(3)));
    EXPECT_EQ(p->recorder.From(3).size(), 1u);
  }
  EXPECT_EQ(second->peer.SendTo(net::AllPlayers, last.data(), 8), Result::NotInitialized);
  second.reset();

  host.peer.Close();
  ASSERT_TRUE(first.recorder.WaitFor([](const std::vector<Event>& events) {
    return std::any_of(events.begin(), events.end(), [](const Event& e) { return e.id == MessageId::TerminateSession; });
  }));
  EXPECT_TRUE(first.recorder.Players().empty());
  const std::vector<Event> gone = first.recorder.Of(MessageId::DestroyPlayer);
  ASSERT_EQ(gone.size(), 3u);
  EXPECT_EQ(gone[1].player, 1u) << "the host first";
  EXPECT_EQ(gone[2].player, 2u) << "then the local player";
  EXPECT_EQ(first.peer.GetLocalPlayer(), 0u);
  EXPECT_EQ(first.peer.SendTo(net::AllPlayers, last.data(), 8), Result::NoConnection);
}

// The host goes while its players' data to each other is still on the way (one of them sends it late,
// held back by the link shim): each of them reads all the other sent before it learned of the host's
// going, then the other goes, then the session ends.
TEST(NetPeer, WhenTheHostGoesWhatThePlayersSentEachOtherIsStillRead) {
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(4), Result::Ok);
  TestPeer first(L"First");
  ASSERT_EQ(first.Join(host), Result::Ok);
  net::PeerOptions shim;
  shim.link.delay = 300ms;
  TestPeer second(L"Second", shim);
  ASSERT_EQ(second.Join(host), Result::Ok);
  for (TestPeer* p : {&host, &first, &second}) ASSERT_TRUE(p->recorder.WaitFor(PlayerCount(3)));
  constexpr int parts = 10;
  for (TestPeer* p : {&first, &second}) {
    for (int part = 0; part < parts; ++part) {
      const std::vector<std::uint8_t> data = Numbered(p->peer.GetLocalPlayer(), part, 4096);
      ASSERT_EQ(p->peer.SendTo(net::AllPlayers, data.data(), data.size()), Result::Ok);
    }
  }
  host.peer.Close();
  const auto ended = [](const std::vector<Event>& events) {
    return std::any_of(events.begin(), events.end(), [](const Event& e) { return e.id == MessageId::TerminateSession; });
  };
  for (TestPeer* p : {&first, &second}) {
    ASSERT_TRUE(p->recorder.WaitFor(ended));
    const net::PlayerId other = p == &first ? 3u : 2u;
    int read = 0;
    bool otherGone = false;
    for (const Event& e : p->recorder.Events()) {
      if (e.id == MessageId::Receive && e.player == other) {
        EXPECT_FALSE(otherGone) << "data after the player went";
        EXPECT_EQ(NumberOf(e.data), read++);
      }
      if (e.id == MessageId::DestroyPlayer && e.player == other) otherGone = true;
    }
    EXPECT_EQ(read, parts) << "from player " << other;
    EXPECT_TRUE(otherGone);
    EXPECT_EQ(p->recorder.Events().back().id, MessageId::TerminateSession);
    EXPECT_TRUE(p->recorder.Players().empty());
  }
}

// A player leaves right after sending: its last data is still queued (held back by the link shim)
// when it closes, and the others are slow to read it (their handlers pause on every message, as a
// busy machine's threads do). Every time, each of them reads all of it before the player goes.
TEST(NetPeer, EverythingAPlayerSentBeforeItLeftIsReadEverywhereBeforeItGoes) {
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(3), Result::Ok);
  TestPeer stays(L"Stays");
  ASSERT_EQ(stays.Join(host), Result::Ok);
  for (TestPeer* p : {&host, &stays}) p->recorder.receivePauseMicroseconds = 200;
  net::PeerOptions shim;
  shim.link.delay = 2ms;
  shim.link.jitter = 2ms;
  constexpr int parts = 25;
  constexpr std::size_t partSize = 4096;
  for (int round = 0; round < 200; ++round) {
    for (TestPeer* p : {&host, &stays}) p->recorder.Clear();
    TestPeer leaver(L"Leaver", shim);
    ASSERT_EQ(leaver.peer.Connect(host.desc, net::Address{"127.0.0.1", host.port}), Result::Ok) << "round " << round;
    const net::PlayerId id = leaver.peer.GetLocalPlayer();
    ASSERT_TRUE(stays.recorder.WaitFor([id](const std::vector<Event>& events) {
      return std::any_of(events.begin(), events.end(), [id](const Event& e) { return e.id == MessageId::CreatePlayer && e.player == id; });
    })) << "round " << round;
    for (int part = 0; part < parts; ++part) {
      const std::vector<std::uint8_t> data = Numbered(id, part, partSize);
      ASSERT_EQ(leaver.peer.SendTo(net::AllPlayers, data.data(), data.size()), Result::Ok);
    }
    // The others go on sending to it, as players of a game do, while it closes.
    for (TestPeer* p : {&host, &stays}) {
      const std::vector<std::uint8_t> data = Numbered(p->peer.GetLocalPlayer(), round, partSize);
      for (int part = 0; part < 4; ++part) p->peer.SendTo(net::AllPlayers, data.data(), data.size());
    }
    leaver.peer.Close();
    for (TestPeer* p : {&host, &stays}) {
      ASSERT_TRUE(p->recorder.WaitFor(Destroyed(id))) << "round " << round;
      int read = 0;
      for (const Event& e : p->recorder.Events()) {
        if (e.id == MessageId::DestroyPlayer && e.player == id) break;
        if (e.id == MessageId::Receive && e.player == id) {
          EXPECT_EQ(NumberOf(e.data), read++);
        }
      }
      ASSERT_EQ(read, parts) << "round " << round << ", player " << p->peer.GetLocalPlayer();
    }
  }
}

TEST(NetPeer, APlayerThatDoesNotReadLosesItsConnectionWhenTooMuchWaitsForIt) {
  net::PeerOptions options;
  options.maxQueuedBytes = 256 * 1024;
  MixedSession session(options);
  const std::vector<std::uint8_t> block(60000, 1);
  bool dropped = false;
  for (int i = 0; i < 2000 && !dropped; ++i) {
    session.host.peer.SendTo(session.welcome.you, block.data(), block.size());
    if (i % 50 == 49) dropped = session.host.recorder.WaitFor(Destroyed(session.welcome.you), 20ms);
  }
  ASSERT_TRUE(session.host.recorder.WaitFor(Destroyed(session.welcome.you)));
  EXPECT_EQ(session.host.recorder.Of(MessageId::DestroyPlayer).front().reason, net::DestroyReason::Overflow);
  // The reading player still gets the host's data.
  session.host.peer.SendTo(2, block.data(), 100);
  EXPECT_TRUE(session.joiner.recorder.WaitFor(Received(1, 1)));
}

// A host for three players with a member, and a joiner by hand that has the host's Welcome.
struct GreetedJoiner {
  GreetedJoiner() {
    EXPECT_EQ(host.Host(3), Result::Ok);
    EXPECT_EQ(member.Join(host), Result::Ok);
    EXPECT_TRUE(toHost.Connect(host.port));
    EXPECT_TRUE(toHost.Greet(host.desc, L"Raw", welcome));
  }

  // The joiner by hand greets the member on a stream of its own with the token.
  bool GreetMember(RawClient& toMember, std::uint64_t token) {
    if (welcome.peers.empty() || !toMember.Connect(welcome.peers[0].port)) return false;
    net::wire::PeerHello meet;
    meet.application = host.desc.application;
    meet.instance = host.desc.instance;
    meet.id = welcome.you;
    meet.token = token;
    toMember.SendFrame(net::wire::Kind::PeerHello, net::wire::Encode(meet));
    return true;
  }

  // GreetMember with the host's token; true when the member welcomes the joiner.
  bool MeetMember(RawClient& toMember) {
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> payload;
    return GreetMember(toMember, welcome.token) && toMember.ReadFrame(kind, payload) &&
           kind == static_cast<std::uint8_t>(net::wire::Kind::PeerWelcome);
  }

  TestPeer host{L"Host"};
  TestPeer member{L"Member"};
  RawClient toHost;
  net::wire::Welcome welcome;
};

TEST(NetPeer, APlayersWordAboutAnotherRemovesNobody) {
  GreetedJoiner session;
  TestPeer& host = session.host;
  TestPeer& member = session.member;
  RawClient& toHost = session.toHost;
  const net::wire::Welcome& welcome = session.welcome;

  // The joiner by hand meets the member with the host's token, then breaks that stream.
  ASSERT_EQ(welcome.peers.size(), 1u);
  EXPECT_EQ(welcome.peers[0].id, 2u);
  EXPECT_EQ(welcome.peers[0].name, L"Member");

  // A forged token is refused.
  RawClient forger;
  ASSERT_TRUE(session.GreetMember(forger, welcome.token + 1));
  EXPECT_TRUE(forger.WaitClosed());

  RawClient toMember;
  ASSERT_TRUE(session.MeetMember(toMember));
  toHost.SendFrame(net::wire::Kind::Ready, {});
  ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(3)));
  ASSERT_TRUE(member.recorder.WaitFor(PlayerCount(3)));

  // The raw player breaks its stream to the member and claims that the member's broke: neither
  // removes anybody while the raw player keeps its stream to the host. (Data behind each step tells
  // when it was taken in.)
  toMember.SendFrame(net::wire::Kind::Data, Numbered(welcome.you, 0));
  toMember.Close();
  toHost.SendFrame(net::wire::Kind::LinkLost, net::wire::Encode(net::wire::PlayerRef{2}));
  toHost.SendFrame(net::wire::Kind::Data, Numbered(welcome.you, 1));
  ASSERT_TRUE(member.recorder.WaitFor(Received(welcome.you, 1)));
  ASSERT_TRUE(host.recorder.WaitFor(Received(welcome.you, 1)));
  const std::vector<std::uint8_t> data = Numbered(2, 7);
  member.peer.SendTo(1, data.data(), data.size());
  ASSERT_TRUE(host.recorder.WaitFor(Received(2, 1)));
  EXPECT_EQ(host.recorder.Count(MessageId::DestroyPlayer), 0u);
  EXPECT_EQ(member.recorder.Count(MessageId::DestroyPlayer), 0u);
  EXPECT_EQ(member.recorder.Players().size(), 3u);
  // Once the raw player's stream to the host ends, the host removes it, and so does the member.
  toHost.Close();
  ASSERT_TRUE(host.recorder.WaitFor(Destroyed(welcome.you)));
  ASSERT_TRUE(member.recorder.WaitFor(Destroyed(welcome.you)));
  EXPECT_EQ(host.recorder.Players(), (std::vector<net::PlayerId>{1, 2}));
  EXPECT_EQ(member.recorder.Players(), (std::vector<net::PlayerId>{2, 1}));
}

// A joiner whose join ends after it met a player, before the host had its Ready, was never in the
// session: the player it met hears nothing of it.
TEST(NetPeer, AJoinThatEndsHalfWayLeavesNoTraceOnThePlayersItMet) {
  GreetedJoiner session;
  const net::wire::Welcome& welcome = session.welcome;
  ASSERT_EQ(welcome.peers.size(), 1u);
  RawClient toMember;
  ASSERT_TRUE(session.MeetMember(toMember));
  // What it sends before its join is done waits; its join then ends.
  toMember.SendFrame(net::wire::Kind::Data, Numbered(welcome.you, 0));
  session.toHost.Close();
  EXPECT_TRUE(toMember.WaitClosed());
  // A joiner after it is taken in by both, and is the member's only newcomer.
  TestPeer joiner(L"Joiner");
  ASSERT_EQ(joiner.Join(session.host), Result::Ok);
  ASSERT_TRUE(session.member.recorder.WaitFor(PlayerCount(3)));
  for (const Event& event : session.member.recorder.Events()) {
    EXPECT_NE(event.player, welcome.you) << "the member heard of the joiner whose join ended (message " << static_cast<int>(event.id) << ")";
  }
}

auto SeatsWanted(std::size_t count) {
  return [count](const std::vector<Event>& events) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const Event& e) {
             return e.id == MessageId::SeatWanted;
           })) >= count;
  };
}

// A joiner whose turn comes while the session is full waits when the handler says that a seat may come
// free: the host tells it so now and then, so that it outlasts its own connect time, and it takes the
// seat once one comes free. One that the handler, asked again, no longer keeps waiting is turned away.
TEST(NetPeer, AJoinerWaitsForASeatThatMayComeFree) {
  // The host says "wait" every half of it, more often than the joiner below would give up.
  net::PeerOptions hostOptions;
  hostOptions.handshakeTimeout = 400ms;
  TestPeer host(L"Host", hostOptions);
  host.recorder.seatResult = Result::Pending;
  ASSERT_EQ(host.Host(2), Result::Ok);
  TestPeer seated(L"Seated");
  ASSERT_EQ(seated.Join(host), Result::Ok);
  net::PeerOptions hasty;
  hasty.connectTimeout = 300ms;
  TestPeer waiting(L"Waiting", hasty);
  auto joined = std::async(std::launch::async, [&] { return waiting.Join(host); });
  ASSERT_TRUE(host.recorder.WaitFor(SeatsWanted(1)));
  EXPECT_EQ(host.recorder.Of(MessageId::SeatWanted).front().connectName, L"Waiting");
  // A joiner behind it waits its turn, which does not come within the host's handshake time: the sign
  // that more than the waiting joiner's connect time went by.
  RawClient behind;
  ASSERT_TRUE(behind.Connect(host.port));
  net::wire::Hello hello;
  hello.application = host.desc.application;
  hello.instance = host.desc.instance;
  behind.SendFrame(net::wire::Kind::Hello, net::wire::Encode(hello));
  EXPECT_TRUE(behind.WaitClosed());
  EXPECT_EQ(joined.wait_for(0ms), std::future_status::timeout) << "the waiting joiner gave up";
  ASSERT_EQ(host.peer.DropPlayer(seated.peer.GetLocalPlayer()), Result::Ok);
  EXPECT_EQ(joined.get(), Result::Ok);
  ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(2)));

  RawClient late;
  ASSERT_TRUE(late.Connect(host.port));
  late.SendFrame(net::wire::Kind::Hello, net::wire::Encode(hello));
  std::uint8_t kind = 0;
  std::vector<std::uint8_t> payload;
  ASSERT_TRUE(late.ReadFrame(kind, payload));
  EXPECT_EQ(kind, static_cast<std::uint8_t>(net::wire::Kind::Wait));
  host.recorder.seatResult = Result::SessionFull;
  ASSERT_EQ(host.peer.ReviewSeatWaiters(), Result::Ok);
  do {
    ASSERT_TRUE(late.ReadFrame(kind, payload));
  } while (kind == static_cast<std::uint8_t>(net::wire::Kind::Wait));
  EXPECT_EQ(kind, static_cast<std::uint8_t>(net::wire::Kind::Reject));
  net::wire::Reject reject;
  ASSERT_TRUE(net::wire::Decode(payload.data(), payload.size(), reject));
  EXPECT_EQ(reject.reason, Result::SessionFull);
  EXPECT_TRUE(late.WaitClosed());
}

// A listener that takes streams (the system completes their opening) and never reads a word.
struct MuteListener {
  MuteListener() : acceptor(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {}
  std::uint16_t Port() const { return acceptor.local_endpoint().port(); }

  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor;
};

// A listener that takes streams and closes each one unanswered once its first bytes came, as a player
// would that answers the host but takes no joiner.
struct ClosingListener {
  ClosingListener() : acceptor(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {
    serving = std::thread([this] {
      for (;;) {
        boost::asio::ip::tcp::socket socket(io);
        boost::system::error_code error;
        acceptor.accept(socket, error);
        if (error || stop) return;
        std::array<std::uint8_t, 64> bytes{};
        socket.read_some(boost::asio::buffer(bytes), error);
      }
    });
  }
  ~ClosingListener() {
    stop = true;
    boost::asio::ip::tcp::socket wake(io);
    boost::system::error_code ignored;
    wake.connect(acceptor.local_endpoint(), ignored);
    serving.join();
  }
  std::uint16_t Port() const { return acceptor.local_endpoint().port(); }

  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor;
  std::atomic<bool> stop{false};
  std::thread serving;
};

// A host with the options for that many players, and a joiner by hand that joined it alone, saying that
// later joiners reach it at listenPort.
struct RawJoined {
  RawJoined(std::uint32_t maxPlayers, const net::PeerOptions& options, std::uint16_t listenPort = 0) : host(L"Host", options) {
    EXPECT_EQ(host.Host(maxPlayers), Result::Ok);
    EXPECT_TRUE(raw.Connect(host.port));
    EXPECT_TRUE(raw.JoinAlone(host.desc, L"Raw", welcome, listenPort));
    EXPECT_TRUE(host.recorder.WaitFor(PlayerCount(2)));
  }

  TestPeer host;
  RawClient raw;
  net::wire::Welcome welcome;
};

// A player whose listener later joiners cannot use (nothing listens there, nothing answers, or every
// joiner's greeting is closed unanswered) would keep every one of them out of a session that is not
// full, and the session would wait for ever. The joiner that meets it reports it; the host, which cannot
// join it either when it greets it as a joiner would, removes it; the joiner's next try gets in.
TEST(NetPeer, APlayerNobodyCanReachHoldsNoSeat) {
  MuteListener mute;
  ClosingListener closing;
  struct Case {
    const char* what;
    std::uint16_t listenPort;
  };
  for (const Case& c : {Case{"a port nobody listens on", 0}, Case{"a listener that never answers", mute.Port()},
                        Case{"a listener that closes every greeting", closing.Port()}}) {
    SCOPED_TRACE(c.what);
    net::PeerOptions hostOptions;
    hostOptions.handshakeTimeout = 1s;
    RawJoined session(3, hostOptions, c.listenPort);
    TestPeer& host = session.host;
    const net::wire::Welcome& welcome = session.welcome;

    net::PeerOptions joinerOptions;
    joinerOptions.handshakeTimeout = 1s;
    TestPeer joiner(L"Joiner", joinerOptions);
    // This try meets the raw player, and ends; the host then tries the raw player itself.
    EXPECT_NE(joiner.Join(host), Result::Ok);
    ASSERT_TRUE(host.recorder.WaitFor(Destroyed(welcome.you)));
    EXPECT_EQ(host.recorder.Of(MessageId::DestroyPlayer).front().reason, net::DestroyReason::Unreachable);
    EXPECT_TRUE(session.raw.WaitClosed());
    ASSERT_EQ(joiner.Join(host), Result::Ok);
    ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(2)));
    EXPECT_EQ(host.recorder.Players(), (std::vector<net::PlayerId>{1, joiner.peer.GetLocalPlayer()}));
  }
}

TEST(NetPeer, AJoinersReportAboutAPlayerThatAnswersRemovesNobody) {
  GreetedJoiner session;
  TestPeer& host = session.host;
  TestPeer& member = session.member;
  RawClient& liar = session.toHost;
  // The joiner by hand says it cannot reach the member: the host asks the member's listener, which
  // answers; the host ends the join and keeps the member.
  liar.SendFrame(net::wire::Kind::LinkLost, net::wire::Encode(net::wire::PlayerRef{2}));
  EXPECT_TRUE(liar.WaitClosed());
  TestPeer joiner(L"Joiner");
  ASSERT_EQ(joiner.Join(host), Result::Ok);
  for (TestPeer* peer : {&host, &member, &joiner}) ASSERT_TRUE(peer->recorder.WaitFor(PlayerCount(3)));
  EXPECT_EQ(host.recorder.Count(MessageId::DestroyPlayer), 0u);
  EXPECT_EQ(member.recorder.Count(MessageId::DestroyPlayer), 0u);
}

// A joiner that fills a member's table of streams not yet bound to a player (each introduced as a player
// nobody announced, so that it waits) and then says the member cannot be reached removes nobody: the
// host's check of the member takes the place of one of those streams and is answered.
TEST(NetPeer, StreamsOfPlayersNobodyAnnouncedNeverKeepTheHostFromAMember) {
  net::PeerOptions patient;
  patient.handshakeTimeout = std::chrono::hours(1);
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(3), Result::Ok);
  TestPeer member(L"Member", patient);
  ASSERT_EQ(member.Join(host), Result::Ok);
  RawClient toHost;
  ASSERT_TRUE(toHost.Connect(host.port));
  net::wire::Welcome welcome;
  ASSERT_TRUE(toHost.Greet(host.desc, L"Raw", welcome));
  ASSERT_EQ(welcome.peers.size(), 1u);
  // One more than the table holds: once one is closed, the member holds the others.
  std::vector<std::unique_ptr<RawClient>> strangers;
  for (net::PlayerId id = 1000; id < 1033; ++id) {
    strangers.push_back(std::make_unique<RawClient>());
    ASSERT_TRUE(strangers.back()->Connect(welcome.peers[0].port));
    net::wire::PeerHello meet;
    meet.application = host.desc.application;
    meet.instance = host.desc.instance;
    meet.id = id;
    meet.token = id;
    strangers.back()->SendFrame(net::wire::Kind::PeerHello, net::wire::Encode(meet));
  }
  const auto oneClosed = [&] {
    const auto giveUp = std::chrono::steady_clock::now() + SignBound;
    while (std::chrono::steady_clock::now() < giveUp) {
      for (auto& stranger : strangers) {
        if (stranger->WaitClosed(10ms)) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(oneClosed());
  toHost.SendFrame(net::wire::Kind::LinkLost, net::wire::Encode(net::wire::PlayerRef{welcome.peers[0].id}));
  EXPECT_TRUE(toHost.WaitClosed());
  TestPeer joiner(L"Joiner");
  ASSERT_EQ(joiner.Join(host), Result::Ok);
  for (TestPeer* peer : {&host, &member, &joiner}) ASSERT_TRUE(peer->recorder.WaitFor(PlayerCount(3)));
  EXPECT_EQ(host.recorder.Count(MessageId::DestroyPlayer), 0u);
  EXPECT_EQ(member.recorder.Count(MessageId::DestroyPlayer), 0u);
}

// A player hangs: its system takes what is sent to it, but it reads nothing and never closes its
// side. Another player's quit does not wait for it, and what was sent before the quit is all there
// when the hung player reads again.
TEST(NetPeer, AQuitBesideAPlayerThatHangsIsPromptAndLosesNothing) {
  net::PeerOptions options;
  // Longer than the test waits for the quit: only waiting for the hung player reaches it.
  options.closeTimeout = 2min;
  RawJoined session(2, options);
  TestPeer& host = session.host;
  RawClient& hung = session.raw;
  constexpr int count = 50;
  for (int i = 0; i < count; ++i) {
    const std::vector<std::uint8_t> data = Numbered(1, i, 1000);
    ASSERT_EQ(host.peer.SendTo(net::AllPlayers, data.data(), data.size()), Result::Ok);
  }
  std::future<void> quit = std::async(std::launch::async, [&host] { host.peer.Close(); });
  ASSERT_EQ(quit.wait_for(SignBound), std::future_status::ready);
  quit.get();
  EXPECT_EQ(host.recorder.Players().size(), 0u);
  for (int i = 0; i < count; ++i) {
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(hung.ReadFrame(kind, payload)) << i;
    EXPECT_EQ(kind, static_cast<std::uint8_t>(net::wire::Kind::Data));
    EXPECT_EQ(NumberOf(payload), i);
  }
  EXPECT_TRUE(hung.WaitClosed());
}

TEST(NetPeer, TheLinkShimDelaysLosesAndResendsWithoutReordering) {
  net::PeerOptions options;
  options.link.delay = 20ms;
  options.link.jitter = 15ms;
  options.link.loss = 0.3;
  options.link.resend = 25ms;
  TestPeer host(L"Host", options);
  ASSERT_EQ(host.Host(2), Result::Ok);
  TestPeer joiner(L"Joiner", options);
  ASSERT_EQ(joiner.Join(host), Result::Ok);
  ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(2)));

  constexpr int count = 100;
  for (int i = 0; i < count; ++i) {
    const std::vector<std::uint8_t> data = Numbered(2, i);
    joiner.peer.SendTo(1, data.data(), data.size());
  }
  ASSERT_TRUE(host.recorder.WaitFor(Received(2, count)));
  const std::vector<std::vector<std::uint8_t>> got = host.recorder.From(2);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) EXPECT_EQ(NumberOf(got[i]), i);
}

TEST(NetPeer, TheLinkShimHoldsAFrameForItsDelay) {
  // A host whose frames wait an hour: its welcome to a joiner is written once the game admitted the
  // joiner, and without the delay it would be read before the host's answers to queries made later.
  net::PeerOptions options;
  options.link.delay = std::chrono::hours(1);
  options.handshakeTimeout = std::chrono::hours(1);
  options.closeTimeout = 0ms;
  TestPeer host(L"Host", options);
  ASSERT_EQ(host.Host(2), Result::Ok);
  TestPeer joiner(L"Joiner");
  net::Handle connecting = 0;
  ASSERT_EQ(joiner.peer.Connect(host.desc, net::Address{"127.0.0.1", host.port}, &connecting), Result::Pending);
  ASSERT_TRUE(host.recorder.WaitFor([](const std::vector<Event>& events) {
    return std::any_of(events.begin(), events.end(), [](const Event& e) { return e.id == MessageId::IndicateConnect; });
  }));
  AnswerThrice(joiner, host);
  EXPECT_EQ(joiner.recorder.Count(MessageId::CreatePlayer), 0u) << "the welcome came before its time";
  EXPECT_EQ(joiner.peer.CancelAsyncOperation(connecting), Result::Ok);
}

TEST(NetPeer, SendToRefusesWhatCannotBeDelivered) {
  net::Peer idle;
  const std::uint8_t byte = 1;
  EXPECT_EQ(idle.SendTo(net::AllPlayers, &byte, 1), Result::NotInitialized);
  TestPeer alone(L"Alone");
  EXPECT_EQ(alone.peer.SendTo(net::AllPlayers, &byte, 1), Result::NoConnection);
  ASSERT_EQ(alone.Host(2), Result::Ok);
  EXPECT_EQ(alone.peer.SendTo(net::AllPlayers, &byte, 1), Result::Ok) << "nobody else: nothing to do";
  EXPECT_EQ(alone.peer.SendTo(1, &byte, 1), Result::InvalidPlayer) << "not to itself";
  EXPECT_EQ(alone.peer.SendTo(9, &byte, 1), Result::InvalidPlayer);
  const std::vector<std::uint8_t> huge(net::PeerOptions().maxFrameSize, 0);
  EXPECT_EQ(alone.peer.SendTo(net::AllPlayers, huge.data(), huge.size()), Result::InvalidParam);
  EXPECT_EQ(alone.peer.Initialize(nullptr), Result::AlreadyInitialized);
}

// The socket descriptors this process holds.
std::set<int> SocketDescriptors() {
  std::set<int> sockets;
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc/self/fd"), &::closedir);
  if (!folder) return sockets;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    char target[64] = {};
    const std::string path = "/proc/self/fd/" + name;
    if (::readlink(path.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("socket:", 0) == 0) {
      sockets.insert(std::stoi(name));
    }
  }
  return sockets;
}

// Every socket of a session (listeners, discovery, the streams a peer opens and the ones it takes, a
// host enumeration) is closed on exec: a program the game starts, its message box's process, holds no
// port and no stream of the session, which would outlive the game if it were killed.
TEST(NetPeer, EverySocketOfASessionIsClosedOnExec) {
  const std::set<int> before = SocketDescriptors();
  ThreePlayers game;
  net::Handle handle = 0;
  ASSERT_EQ(game.first.peer.EnumHosts(TestApplication(), net::Address{"127.0.0.1", game.host.port}, 20ms, handle), Result::Ok);
  ASSERT_TRUE(game.first.recorder.WaitFor(AnswersTo(handle, 1)));
  std::size_t checked = 0;
  for (const int descriptor : SocketDescriptors()) {
    if (before.count(descriptor) != 0) continue;
    ++checked;
    EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << "socket " << descriptor << " is inherited by a program started";
  }
  // The host's listener, discovery and two streams; each joiner's listener, its stream to the host and
  // the one between the two; the enumeration.
  EXPECT_GE(checked, 11u);
  EXPECT_EQ(game.first.peer.CancelAsyncOperation(handle), Result::Ok);
}

}  // namespace
