// Peers on loopback in one process, each with its own I/O thread, against each other and against
// hand-driven streams that break the protocol.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "NetTestSupport.h"
#include "Platform/Debug/Sinks.h"

namespace {

using namespace nettest;
using net::MessageId;
using net::Result;
using Kind = net::wire::Kind;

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

auto Happened(MessageId id) {
  return [id](const std::vector<Event>& events) {
    return std::any_of(events.begin(), events.end(), [id](const Event& e) { return e.id == id; });
  };
}

auto AnswersTo(net::Handle handle, std::size_t count) {
  return [handle, count](const std::vector<Event>& events) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const Event& e) {
             return e.id == MessageId::EnumHostsResponse && e.handle == handle;
           })) >= count;
  };
}

auto SeatsWanted(std::size_t count) {
  return [count](const std::vector<Event>& events) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const Event& e) {
             return e.id == MessageId::SeatWanted;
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

// Polls the peer's load until it satisfies the test, or the time is up.
bool LoadBecomes(const net::Peer& peer, const std::function<bool(const net::PeerLoad&)>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  while (!done(peer.GetLoad())) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A host and its joiner, each of whom knows both.
struct TwoPlayers {
  explicit TwoPlayers(const net::PeerOptions& hostOptions = net::PeerOptions()) : host(L"Host", hostOptions) {
    EXPECT_EQ(host.Host(2), Result::Ok);
    EXPECT_EQ(joiner.Join(host), Result::Ok);
    for (TestPeer* p : {&host, &joiner}) EXPECT_TRUE(p->recorder.WaitFor(PlayerCount(2)));
  }

  TestPeer host;
  TestPeer joiner{L"Joiner"};
};

// A host whose seat a joiner by hand has taken.
struct RawJoined {
  explicit RawJoined(const net::PeerOptions& options = net::PeerOptions()) : host(L"Host", options) {
    EXPECT_EQ(host.Host(2), Result::Ok);
    EXPECT_TRUE(raw.Connect(host.port));
    EXPECT_TRUE(raw.JoinAlone(host.desc, L"Raw", welcome));
    EXPECT_TRUE(host.recorder.WaitFor(PlayerCount(2)));
  }

  TestPeer host;
  RawClient raw;
  net::wire::Welcome welcome;
};

TEST(NetPeer, BothPlayersLearnOfEachOtherBeforeTheirDataAndDataKeepsItsOrder) {
  TwoPlayers game;
  TestPeer& host = game.host;
  TestPeer& joiner = game.joiner;
  TestPeer* peers[] = {&host, &joiner};

  // Small ids from the host; the local player is marked and told first.
  EXPECT_EQ(host.peer.GetLocalPlayer(), 1u);
  EXPECT_EQ(joiner.peer.GetLocalPlayer(), 2u);
  const std::wstring names[] = {L"", L"Host", L"Joiner"};
  for (TestPeer* p : peers) {
    const std::vector<Event> created = p->recorder.Of(MessageId::CreatePlayer);
    ASSERT_EQ(created.size(), 2u);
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
      ASSERT_EQ(p->peer.SendToOther(data.data(), data.size()), Result::Ok);
    }
  }
  ASSERT_TRUE(host.recorder.WaitFor(Received(2, count)));
  ASSERT_TRUE(joiner.recorder.WaitFor(Received(1, count)));
  for (TestPeer* p : peers) {
    std::set<net::PlayerId> created;
    int next = 0;
    for (const Event& e : p->recorder.Events()) {
      if (e.id == MessageId::CreatePlayer) created.insert(e.player);
      if (e.id != MessageId::Receive) continue;
      EXPECT_NE(e.player, p->peer.GetLocalPlayer()) << "nothing comes back to its sender";
      EXPECT_EQ(created.count(e.player), 1u) << "data before its player";
      EXPECT_EQ(NumberOf(e.data), next++);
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

TEST(NetPeer, TheHostAdmitsOnlyJoinersOfItsSessionAndOneAtMost) {
  struct Case {
    const char* what;
    std::uint32_t maxPlayers;
    Result indicate;
    std::function<void(net::ApplicationDesc&)> change;
    Result expected;
    std::size_t indications;
  };
  const Case cases[] = {
      {"a host alone", 1, Result::Ok, [](net::ApplicationDesc&) {}, Result::SessionFull, 0},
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
    // The game is asked only about joiners of its own session while the seat is free.
    EXPECT_EQ(host.recorder.Count(MessageId::IndicateConnect), c.indications);
  }
  // A session is for the host alone or for two.
  for (std::uint32_t players : {0u, 3u, 16u}) {
    TestPeer host(L"Host");
    net::ApplicationDesc desc;
    desc.application = TestApplication();
    desc.maxPlayers = players;
    EXPECT_EQ(host.peer.Host(desc, 0), Result::InvalidParam) << players;
  }
}

// Once the seat is a player's, a third program is never admitted: turned away as the session full at
// once when the handler says no seat can come free, or after its wait when it says so later.
TEST(NetPeer, AThirdProgramIsNeverAdmitted) {
  TwoPlayers game;
  game.host.recorder.seatResult = Result::SessionFull;
  TestPeer third(L"Third");
  EXPECT_EQ(third.Join(game.host), Result::SessionFull);
  EXPECT_TRUE(third.recorder.Players().empty());

  game.host.recorder.seatResult = Result::Pending;
  TestPeer waiting(L"Waiting");
  auto joined = std::async(std::launch::async, [&] { return waiting.Join(game.host); });
  ASSERT_TRUE(game.host.recorder.WaitFor(SeatsWanted(2)));
  game.host.recorder.seatResult = Result::HostRejectedConnection;
  ASSERT_EQ(game.host.peer.ReviewSeatWaiters(), Result::Ok);
  EXPECT_EQ(joined.get(), Result::HostRejectedConnection);
  EXPECT_EQ(game.host.recorder.Players(), (std::vector<net::PlayerId>{1, 2}));
  EXPECT_EQ(game.host.recorder.Count(MessageId::IndicateConnect), 1u);
  EXPECT_TRUE(LoadBecomes(game.host.peer, [](const net::PeerLoad& load) { return load.streams == 1; }));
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

// What a frame did to its stream, as the test sees it.
enum class FrameOutcome { Taken, Ignored, Dropped };

const char* OutcomeName(FrameOutcome outcome) {
  switch (outcome) {
    case FrameOutcome::Taken:
      return "taken";
    case FrameOutcome::Ignored:
      return "ignored";
    case FrameOutcome::Dropped:
      return "dropped";
  }
  return "?";
}

// One well-formed frame of a kind: this version's, an earlier version's, or none's.
struct Frame {
  const char* name;
  std::uint8_t kind;
  std::vector<std::uint8_t> payload;
};

// A frame of every kind, well-formed for the session: each kind this version knows, each number an
// earlier version used (now unknown) and two that no version used.
std::vector<Frame> EveryKind(const net::ApplicationDesc& desc) {
  net::wire::Hello hello;
  hello.application = desc.application;
  hello.instance = desc.instance;
  hello.name = L"Again";
  net::wire::Welcome welcome;
  welcome.application = desc.application;
  welcome.instance = desc.instance;
  welcome.sessionName = desc.sessionName;
  welcome.you = 2;
  welcome.host = 1;
  welcome.hostName = L"Host";
  const std::vector<std::uint8_t> id{2, 0, 0, 0};
  const auto kind = [](Kind k) { return static_cast<std::uint8_t>(k); };
  return {
      {"Hello", kind(Kind::Hello), net::wire::Encode(hello)},
      {"Welcome", kind(Kind::Welcome), net::wire::Encode(welcome)},
      {"Reject", kind(Kind::Reject), net::wire::Encode(net::wire::Reject{Result::SessionFull})},
      {"Ready", kind(Kind::Ready), {}},
      {"Data", kind(Kind::Data), Numbered(2, 0)},
      {"Wait", kind(Kind::Wait), {}},
      {"JoinerGame", kind(Kind::JoinerGame), {1, 2, 3}},
      {"HostGame", kind(Kind::HostGame), {4, 5}},
      {"an announcement of a third player (4)", 4, {2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"a greeting between players (5)", 5, std::vector<std::uint8_t>(50, 1)},
      {"its answer (6)", 6, id},
      {"a player that left (9)", 9, id},
      {"a lost link (10)", 10, id},
      {"a probe (11)", 11, std::vector<std::uint8_t>(8, 1)},
      {"its answer (12)", 12, std::vector<std::uint8_t>(8, 1)},
      {"a joined player (13)", 13, id},
      {"none (0)", 0, {1}},
      {"none (200)", 200, {1, 2}},
  };
}

// A stream of a peer in one phase, the frame's sender at its other end.
class Situation {
 public:
  virtual ~Situation() = default;
  virtual void Send(const Frame& frame) { raw.SendFrame(static_cast<Kind>(frame.kind), frame.payload); }
  // Waits for what the frame did.
  virtual FrameOutcome Observe(const Frame& frame) = 0;

  RawClient raw;
};

// The host's side: a frame it answers or acts on is taken; a stream it ends is dropped.
class HostSide : public Situation {
 public:
  HostSide() { EXPECT_EQ(host.Host(2), Result::Ok); }

  void Send(const Frame& frame) override {
    before = host.recorder.Events().size();
    Situation::Send(frame);
    // A joiner of this version brings its game right behind its Hello.
    if (frame.kind == static_cast<std::uint8_t>(Kind::Hello) && presentsGame) raw.SendFrame(Kind::JoinerGame, {});
  }
  FrameOutcome Observe(const Frame&) override {
    const auto giveUp = std::chrono::steady_clock::now() + SignBound;
    while (std::chrono::steady_clock::now() < giveUp) {
      std::uint8_t kind = 0;
      std::vector<std::uint8_t> payload;
      switch (raw.Next(kind, payload, 2ms)) {
        case RawClient::Read::Frame:
          // A waiting joiner's reminder is no answer.
          if (kind != static_cast<std::uint8_t>(Kind::Wait) || !waiting) return FrameOutcome::Taken;
          break;
        case RawClient::Read::Closed:
          return FrameOutcome::Dropped;
        case RawClient::Read::Nothing:
          break;
      }
      const std::vector<Event> events = host.recorder.Events();
      for (std::size_t i = before; i < events.size(); ++i) {
        const Event& e = events[i];
        if ((e.id == MessageId::CreatePlayer || e.id == MessageId::Receive) && e.player == rawPlayer) return FrameOutcome::Taken;
      }
    }
    std::cerr << "No sign of the frame within the bound; the host's streams:" << DescribeStreams(host.port) << "\n";
    return FrameOutcome::Ignored;
  }

  // Patient: what a frame does in each phase is the point, not how long a phase may last. A stream
  // whose sender a loaded machine holds back between its connect and its frames (seconds, now and
  // then) would otherwise be dropped for being late, and read as dropped for its frame.
  static net::PeerOptions Patient() {
    net::PeerOptions options;
    options.introductionTimeout = std::chrono::hours(1);
    options.handshakeTimeout = std::chrono::hours(1);
    return options;
  }
  TestPeer host{L"Host", Patient()};
  // The raw stream's player, once it has the seat.
  net::PlayerId rawPlayer = 0;
  // The raw stream waits for the seat.
  bool waiting = false;
  // A Hello sent goes with the game behind it.
  bool presentsGame = true;
  // What the host's game had heard when the frame went.
  std::size_t before = 0;
};

TEST(NetPeer, EveryFrameKindInEveryPhaseHasItsOutcome) {
  // Rows: the stream's phase (and the host's seat), each with the frame kinds it takes or ignores; every
  // other kind drops the stream.
  struct Row {
    const char* phase;
    std::function<std::unique_ptr<Situation>()> setUp;
    std::set<std::string> taken;
    FrameOutcome otherwise = FrameOutcome::Dropped;
  };

  // Host side situations. Each holds what it needs for its life.
  struct HostWith : HostSide {
    std::vector<std::unique_ptr<RawClient>> others;
    std::unique_ptr<TestPeer> seated;
  };
  const auto introducing = [](const std::string& seat) {
    return [seat]() -> std::unique_ptr<Situation> {
      auto s = std::make_unique<HostWith>();
      s->host.recorder.seatResult = Result::Pending;
      if (seat == "joining") {
        s->others.push_back(std::make_unique<RawClient>());
        net::wire::Welcome welcome;
        EXPECT_TRUE(s->others.back()->Connect(s->host.port));
        EXPECT_TRUE(s->others.back()->Greet(s->host.desc, L"First", welcome));
      } else if (seat == "taken") {
        s->seated = std::make_unique<TestPeer>(L"Seated");
        EXPECT_EQ(s->seated->Join(s->host), Result::Ok);
        EXPECT_TRUE(s->host.recorder.WaitFor(PlayerCount(2)));
      }
      EXPECT_TRUE(s->raw.Connect(s->host.port));
      return s;
    };
  };
  const auto waiting = [introducing](const std::string& seat) {
    return [introducing, seat]() -> std::unique_ptr<Situation> {
      auto s = introducing(seat)();
      auto& host = static_cast<HostWith&>(*s);
      host.waiting = true;
      host.raw.SendHello(host.host.desc, L"Waiting");
      std::uint8_t kind = 0;
      std::vector<std::uint8_t> payload;
      EXPECT_TRUE(host.raw.ReadFrame(kind, payload));
      EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::Wait));
      return s;
    };
  };
  // Its Hello read, its game not yet: the frame sent is the one behind the Hello.
  const auto presenting = []() -> std::unique_ptr<Situation> {
    auto s = std::make_unique<HostWith>();
    EXPECT_TRUE(s->raw.Connect(s->host.port));
    net::wire::Hello hello;
    hello.application = s->host.desc.application;
    hello.instance = s->host.desc.instance;
    hello.name = L"Presenting";
    s->raw.SendFrame(Kind::Hello, net::wire::Encode(hello));
    s->presentsGame = false;
    return s;
  };
  const auto joining = []() -> std::unique_ptr<Situation> {
    auto s = std::make_unique<HostWith>();
    EXPECT_TRUE(s->raw.Connect(s->host.port));
    net::wire::Welcome welcome;
    EXPECT_TRUE(s->raw.Greet(s->host.desc, L"Raw", welcome));
    s->rawPlayer = welcome.you;
    return s;
  };
  const auto playing = [joining]() -> std::unique_ptr<Situation> {
    auto s = joining();
    auto& host = static_cast<HostWith&>(*s);
    host.raw.SendFrame(Kind::Ready, {});
    EXPECT_TRUE(host.host.recorder.WaitFor(PlayerCount(2)));
    return s;
  };

  // Refused: a Hello of another version, and the frame right behind it. The Reject comes whatever
  // follows, then the end of the stream; the game hears of nothing.
  class Refused : public HostWith {
   public:
    void Send(const Frame& frame) override {
      net::wire::Hello hello;
      hello.version = net::wire::Version + 1;
      std::vector<std::uint8_t> bytes = net::wire::Frame(Kind::Hello, net::wire::Encode(hello));
      const std::vector<std::uint8_t> behind = net::wire::Frame(static_cast<Kind>(frame.kind), frame.payload);
      bytes.insert(bytes.end(), behind.begin(), behind.end());
      raw.SendBytes(bytes);
    }
    FrameOutcome Observe(const Frame&) override {
      std::uint8_t kind = 0;
      std::vector<std::uint8_t> payload;
      if (!raw.ReadFrame(kind, payload) || kind != static_cast<std::uint8_t>(Kind::Reject)) return FrameOutcome::Dropped;
      EXPECT_TRUE(raw.WaitClosed());
      for (const Event& e : host.recorder.Events()) {
        if (e.id != MessageId::CreatePlayer || e.player != 1) return FrameOutcome::Taken;
      }
      return FrameOutcome::Ignored;
    }
  };
  const auto refused = []() -> std::unique_ptr<Situation> {
    auto s = std::make_unique<Refused>();
    EXPECT_TRUE(s->raw.Connect(s->host.port));
    return s;
  };

  // Closing: the host closes beside a joiner by hand that reads nothing, so that the host waits (its
  // last data unacknowledged) while the frame comes; then the joiner reads, and the host's close ends.
  class Closing : public Situation {
   public:
    Closing() {
      options.closeTimeout = std::chrono::minutes(2);
      host = std::make_unique<TestPeer>(L"Host", options);
      EXPECT_EQ(host->Host(2), Result::Ok);
      // A window so small that the host's data waits, unacknowledged, until this side reads it.
      EXPECT_TRUE(raw.Connect(host->port, "127.0.0.1", 4096));
      EXPECT_TRUE(raw.JoinAlone(host->desc, L"Raw", welcome));
      EXPECT_TRUE(host->recorder.WaitFor(PlayerCount(2)));
      const std::vector<std::uint8_t> block(100000, 7);
      for (int i = 0; i < 10; ++i) host->peer.SendToOther(block.data(), block.size());
      closing = std::async(std::launch::async, [this] { host->peer.Close(); });
      // The sign that the host closes: its port takes no stream any more.
      const auto giveUp = std::chrono::steady_clock::now() + SignBound;
      for (bool open = true; open && std::chrono::steady_clock::now() < giveUp;) {
        RawClient probe;
        open = probe.Connect(host->port);
      }
    }
    FrameOutcome Observe(const Frame&) override {
      // Everything the host sent, then its end.
      EXPECT_TRUE(raw.WaitClosed());
      EXPECT_EQ(closing.wait_for(SignBound), std::future_status::ready);
      for (const Event& e : host->recorder.Events()) {
        if (e.id == MessageId::Receive) return FrameOutcome::Taken;
        if (e.id == MessageId::DestroyPlayer && e.reason == net::DestroyReason::BadData) return FrameOutcome::Dropped;
      }
      return FrameOutcome::Ignored;
    }

    net::PeerOptions options;
    std::unique_ptr<TestPeer> host;
    net::wire::Welcome welcome;
    std::future<void> closing;
  };
  const auto closing = []() -> std::unique_ptr<Situation> { return std::make_unique<Closing>(); };

  // A joiner's side, against a host by hand: greeting (its Hello read) or playing (its Ready read).
  class JoinerSide : public Situation {
   public:
    explicit JoinerSide(bool play) {
      desc.application = TestApplication();
      desc.instance = net::Guid::Random();
      desc.sessionName = L"Session";
      EXPECT_EQ(joiner.peer.Connect(desc, net::Address{"127.0.0.1", listener.Port()}, &handle), Result::Pending);
      EXPECT_TRUE(raw.Adopt(listener.acceptor));
      std::uint8_t kind = 0;
      std::vector<std::uint8_t> payload;
      EXPECT_TRUE(raw.ReadFrame(kind, payload));
      EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::Hello));
      EXPECT_TRUE(raw.ReadFrame(kind, payload));
      EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::JoinerGame));
      if (!play) return;
      playing = true;
      raw.SendFrame(Kind::Welcome, EveryKind(desc)[1].payload);
      EXPECT_TRUE(raw.ReadFrame(kind, payload));
      EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::Ready));
      EXPECT_TRUE(joiner.recorder.WaitFor(PlayerCount(2)));
    }
    void Send(const Frame& frame) override {
      Situation::Send(frame);
      // Behind a Wait or the host's game, the Welcome: a joiner that took either is still greeting and
      // takes it.
      if (!playing && (frame.kind == static_cast<std::uint8_t>(Kind::Wait) || frame.kind == static_cast<std::uint8_t>(Kind::HostGame))) {
        raw.SendFrame(Kind::Welcome, EveryKind(desc)[1].payload);
      }
    }
    FrameOutcome Observe(const Frame&) override {
      if (!playing) {
        EXPECT_TRUE(joiner.recorder.WaitFor(Happened(MessageId::AsyncOpComplete)));
        const Result result = joiner.recorder.Of(MessageId::AsyncOpComplete).front().result;
        return result == Result::Ok || result == Result::SessionFull ? FrameOutcome::Taken : FrameOutcome::Dropped;
      }
      EXPECT_TRUE(joiner.recorder.WaitFor([](const std::vector<Event>& events) {
        return Happened(MessageId::Receive)(events) || Happened(MessageId::TerminateSession)(events);
      }));
      if (joiner.recorder.Count(MessageId::Receive) > 0) return FrameOutcome::Taken;
      EXPECT_EQ(joiner.recorder.Of(MessageId::DestroyPlayer).front().reason, net::DestroyReason::BadData);
      return FrameOutcome::Dropped;
    }

    RawListener listener;
    TestPeer joiner{L"Joiner"};
    net::ApplicationDesc desc;
    net::Handle handle = 0;
    bool playing = false;
  };

  const Row rows[] = {
      {"introducing, the seat free", introducing("free"), {"Hello"}},
      {"introducing, the seat being taken", introducing("joining"), {"Hello"}},
      {"introducing, the seat a player's", introducing("taken"), {"Hello"}},
      {"presenting", presenting, {"JoinerGame"}},
      {"waiting, the seat being taken", waiting("joining"), {}},
      {"waiting, the seat a player's", waiting("taken"), {}},
      {"joining", joining, {"Ready"}},
      {"playing, on the host", playing, {"Data"}},
      {"refused", refused, {}, FrameOutcome::Ignored},
      {"closing", closing, {}, FrameOutcome::Ignored},
      {"greeting", [] { return std::unique_ptr<Situation>(std::make_unique<JoinerSide>(false)); },
       {"Welcome", "Reject", "Wait", "HostGame"}},
      {"playing, on a joiner", [] { return std::unique_ptr<Situation>(std::make_unique<JoinerSide>(true)); }, {"Data"}},
  };
  for (const Row& row : rows) {
    for (const Frame& frame : EveryKind(net::ApplicationDesc())) {
      SCOPED_TRACE(std::string(row.phase) + ": " + frame.name);
      const std::unique_ptr<Situation> situation = row.setUp();
      // Frames that depend on the session are made for the situation's.
      Frame sent = frame;
      if (auto* host = dynamic_cast<HostSide*>(situation.get())) {
        for (const Frame& own : EveryKind(host->host.desc)) {
          if (own.kind == frame.kind) sent = own;
        }
      } else if (auto* joiner = dynamic_cast<JoinerSide*>(situation.get())) {
        for (const Frame& own : EveryKind(joiner->desc)) {
          if (own.kind == frame.kind) sent = own;
        }
      }
      situation->Send(sent);
      const FrameOutcome expected = row.taken.count(frame.name) != 0 ? FrameOutcome::Taken : row.otherwise;
      EXPECT_STREQ(OutcomeName(situation->Observe(sent)), OutcomeName(expected));
    }
  }
}

// A malformed frame of a kind the phase takes drops its stream as any other bad frame: the player's
// stream goes, the seat is free, and the next joiner gets in.
TEST(NetPeer, ABadFrameOfThePlayerFreesTheSeat) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"oversized", {0x01, 0x00, 0x10, 0x00, 8}},
      {"empty", {0, 0, 0, 0}},
      {"a Ready with a payload", net::wire::Frame(Kind::Ready, std::vector<std::uint8_t>{1})},
      {"a second hello", net::wire::Frame(Kind::Hello, net::wire::Encode(net::wire::Hello()))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawJoined session;
    const net::PlayerId raw = session.welcome.you;
    ASSERT_EQ(raw, 2u);
    // Data of the raw player arrives as any player's.
    session.raw.SendFrame(Kind::Data, Numbered(raw, 0));
    ASSERT_TRUE(session.host.recorder.WaitFor(Received(raw, 1)));

    session.raw.SendBytes(c.bytes);
    ASSERT_TRUE(session.host.recorder.WaitFor(Destroyed(raw)));
    EXPECT_EQ(session.host.recorder.Of(MessageId::DestroyPlayer).front().reason, net::DestroyReason::BadData);
    EXPECT_TRUE(session.raw.WaitClosed());
    TestPeer next(L"Next");
    ASSERT_EQ(next.Join(session.host), Result::Ok);
    ASSERT_TRUE(session.host.recorder.WaitFor(PlayerCount(2)));
    EXPECT_EQ(session.host.recorder.Players(), (std::vector<net::PlayerId>{1, 3}));
  }
}

TEST(NetPeer, AStreamThatDoesNotIntroduceItselfIsClosed) {
  // A stream whose first frame is not a hello is closed on that frame: with no time to introduce
  // itself that could run out, nothing else closes it.
  net::PeerOptions patient;
  patient.introductionTimeout = std::chrono::hours(1);
  TestPeer host(L"Host", patient);
  ASSERT_EQ(host.Host(2), Result::Ok);
  RawClient data;
  ASSERT_TRUE(data.Connect(host.port));
  data.SendFrame(Kind::Data, {1, 2, 3});
  RawClient stranger;
  ASSERT_TRUE(stranger.Connect(host.port));
  net::wire::Hello hello;
  hello.magic = 0x12345678;
  stranger.SendFrame(Kind::Hello, net::wire::Encode(hello));
  EXPECT_TRUE(data.WaitClosed());
  EXPECT_TRUE(stranger.WaitClosed());
  EXPECT_EQ(host.recorder.Players().size(), 1u);
  EXPECT_EQ(host.recorder.Count(MessageId::Receive), 0u);
  EXPECT_EQ(host.recorder.Count(MessageId::IndicateConnect), 0u);

  // A stream that says nothing is closed once its time to introduce itself is over.
  net::PeerOptions hasty;
  hasty.introductionTimeout = 200ms;
  TestPeer other(L"Other", hasty);
  ASSERT_EQ(other.Host(2), Result::Ok);
  RawClient silent;
  ASSERT_TRUE(silent.Connect(other.port));
  EXPECT_TRUE(silent.WaitClosed());

  // So is a joiner given the seat that does not take it in its time, and the seat is free again: the
  // next joiner is welcomed to it. (Only the seat's time is short: the joiners greet in theirs.)
  net::PeerOptions seatBound = patient;
  seatBound.handshakeTimeout = 200ms;
  TestPeer third(L"Third", seatBound);
  ASSERT_EQ(third.Host(2), Result::Ok);
  RawClient slow;
  ASSERT_TRUE(slow.Connect(third.port));
  net::wire::Welcome welcome;
  ASSERT_TRUE(slow.Greet(third.desc, L"Slow", welcome));
  EXPECT_TRUE(slow.WaitClosed());
  EXPECT_EQ(third.recorder.Players().size(), 1u);
  RawClient next;
  ASSERT_TRUE(next.Connect(third.port));
  EXPECT_TRUE(next.Greet(third.desc, L"Next", welcome));
}

TEST(NetPeer, StreamsThatSayNothingNeverKeepAJoinerOut) {
  // None of them would time out before the test's end: a stream closed was closed to make room.
  net::PeerOptions patient;
  patient.introductionTimeout = std::chrono::hours(1);
  TestPeer host(L"Host", patient);
  ASSERT_EQ(host.Host(2), Result::Ok);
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
  EXPECT_EQ(host.recorder.Players(), (std::vector<net::PlayerId>{1, 2}));
}

// A joiner that comes while the seat is taken waits for it: the host tells every joiner in the queue
// so, not only the first, often enough that none gives up its connect; the first takes the seat once
// it comes free, and one that goes leaves its place to the next.
TEST(NetPeer, EveryJoinerWaitingForTheSeatIsToldToWaitAndKeepsItsPlace) {
  // The host says "wait" far more often than the joiners below would give up.
  net::PeerOptions hostOptions;
  hostOptions.waitReminder = 50ms;
  TestPeer host(L"Host", hostOptions);
  host.recorder.seatResult = Result::Pending;
  ASSERT_EQ(host.Host(2), Result::Ok);
  TestPeer seated(L"Seated");
  ASSERT_EQ(seated.Join(host), Result::Ok);
  // A hostile first in the queue, an honest joiner behind it, and a joiner by hand last.
  RawClient first;
  ASSERT_TRUE(first.Connect(host.port));
  first.SendHello(host.desc, L"First");
  ASSERT_TRUE(host.recorder.WaitFor(SeatsWanted(1)));
  net::PeerOptions hasty;
  hasty.connectTimeout = 1500ms;
  TestPeer honest(L"Honest", hasty);
  auto joined = std::async(std::launch::async, [&] { return honest.Join(host); });
  ASSERT_TRUE(host.recorder.WaitFor(SeatsWanted(2)));
  RawClient last;
  ASSERT_TRUE(last.Connect(host.port));
  last.SendHello(host.desc, L"Last");
  // Forty reminders to the last: more than the honest joiner's connect time went by.
  for (int i = 0; i < 41; ++i) {
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(last.ReadFrame(kind, payload));
    EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::Wait));
  }
  EXPECT_EQ(joined.wait_for(0ms), std::future_status::timeout) << "the honest joiner gave up";
  EXPECT_GE(honest.recorder.Count(MessageId::KeptWaiting), 2u) << "its handler told of the wait, and of the reminders";
  EXPECT_EQ(host.peer.GetLoad().waitingJoiners, 3u);
  const std::vector<Event> asked = host.recorder.Of(MessageId::SeatWanted);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].connectName, L"First");
  EXPECT_EQ(asked[1].connectName, L"Honest");
  EXPECT_EQ(asked[2].connectName, L"Last");

  // The seat comes free: the first takes it, and goes without taking it up; the honest one is next.
  ASSERT_EQ(host.peer.DropOther(seated.peer.GetLocalPlayer()), Result::Ok);
  std::uint8_t kind = 0;
  std::vector<std::uint8_t> payload;
  do {
    ASSERT_TRUE(first.ReadFrame(kind, payload));
  } while (kind == static_cast<std::uint8_t>(Kind::Wait));
  EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::Welcome));
  first.Close();
  EXPECT_EQ(joined.get(), Result::Ok);
  ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(2)));
  EXPECT_EQ(host.recorder.Players().back(), honest.peer.GetLocalPlayer());

  // The last is asked again now that the seat is a player's; the game has begun, say.
  host.recorder.seatResult = Result::SessionFull;
  ASSERT_EQ(host.peer.ReviewSeatWaiters(), Result::Ok);
  do {
    ASSERT_TRUE(last.ReadFrame(kind, payload));
  } while (kind == static_cast<std::uint8_t>(Kind::Wait));
  EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::Reject));
  net::wire::Reject reject;
  ASSERT_TRUE(net::wire::Decode(payload.data(), payload.size(), reject));
  EXPECT_EQ(reject.reason, Result::SessionFull);
  EXPECT_TRUE(last.WaitClosed());
  EXPECT_EQ(host.peer.GetLoad().waitingJoiners, 0u);
}

// Strangers cannot fill the queue for the seat: it holds so many joiners in all and so many from one
// address. A full queue takes a newcomer of an address with two waiters fewer than the most crowded
// address, whose newest waiter is turned away for it; otherwise one more is turned away as the session
// full. One that goes leaves its place at once.
TEST(NetPeer, TheQueueForTheSeatIsBoundedInAllAndFromEachAddressAndSharedByTheAddresses) {
  net::PeerOptions options;
  options.maxWaitingJoiners = 5;
  options.maxWaitingPerAddress = 3;
  TestPeer host(L"Host", options);
  host.recorder.seatResult = Result::Pending;
  ASSERT_EQ(host.Host(2), Result::Ok);
  TestPeer seated(L"Seated");
  ASSERT_EQ(seated.Join(host), Result::Ok);
  struct Case {
    const char* from;
    Kind answer;
    // The earlier case whose joiner is turned away for this one; -1: none.
    int displaced;
    const char* why;
  };
  const Case cases[] = {
      {"127.0.0.1", Kind::Wait, -1, "room"},
      {"127.0.0.1", Kind::Wait, -1, "room"},
      {"127.0.0.1", Kind::Wait, -1, "room"},
      {"127.0.0.1", Kind::Reject, -1, "a fourth from one address"},
      {"127.0.0.2", Kind::Wait, -1, "room"},
      {"127.0.0.2", Kind::Wait, -1, "the queue is full now"},
      {"127.0.0.3", Kind::Wait, 2, "the address with three gives its newest up"},
      {"127.0.0.4", Kind::Wait, 5, "of two as crowded, the later gives its newest up"},
      {"127.0.0.5", Kind::Wait, 1, "one address still has two"},
      {"127.0.0.6", Kind::Reject, -1, "no address has two more than a newcomer"},
      {"127.0.0.2", Kind::Reject, -1, "nor than an address that has one"},
  };
  std::array<RawClient, std::size(cases)> raws;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ASSERT_TRUE(raws[i].Connect(host.port, c.from));
    raws[i].SendHello(host.desc, L"Waiting");
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(raws[i].ReadFrame(kind, payload)) << i;
    EXPECT_EQ(static_cast<Kind>(kind), c.answer) << i << ": " << c.why;
    if (c.displaced >= 0) {
      do {
        ASSERT_TRUE(raws[c.displaced].ReadFrame(kind, payload)) << i;
      } while (kind == static_cast<std::uint8_t>(Kind::Wait));
      EXPECT_EQ(static_cast<Kind>(kind), Kind::Reject) << i << ": " << c.why;
      EXPECT_TRUE(raws[c.displaced].WaitClosed()) << i;
    }
    EXPECT_LE(host.peer.GetLoad().waitingJoiners, options.maxWaitingJoiners) << i;
  }
  EXPECT_EQ(host.peer.GetLoad().waitingJoiners, 5u);
  raws[0].Close();
  ASSERT_TRUE(LoadBecomes(host.peer, [](const net::PeerLoad& load) { return load.waitingJoiners == 4; }));
  RawClient last;
  ASSERT_TRUE(last.Connect(host.port, "127.0.0.6"));
  last.SendHello(host.desc, L"Waiting");
  std::uint8_t kind = 0;
  std::vector<std::uint8_t> payload;
  ASSERT_TRUE(last.ReadFrame(kind, payload));
  EXPECT_EQ(static_cast<Kind>(kind), Kind::Wait) << "the place left free";
}

// Whose turn it is when the seat comes free: the first joiner of the address that had the seat longest
// ago, or never. So each other address's streams hold the seat once at most while a joiner waits, in
// whatever order they came.
TEST(NetPeer, TheSeatGoesToTheAddressThatHadItLongestAgo) {
  // Given to another than the one due, the seat would stay with it: the one due is never welcomed.
  net::PeerOptions patient;
  patient.handshakeTimeout = std::chrono::hours(1);
  TestPeer host(L"Host", patient);
  host.recorder.seatResult = Result::Pending;
  ASSERT_EQ(host.Host(2), Result::Ok);
  // A first stream of 127.0.0.2 has the seat and goes, then one of 127.0.0.1.
  for (const char* from : {"127.0.0.2", "127.0.0.1"}) {
    RawClient early;
    ASSERT_TRUE(early.Connect(host.port, from));
    net::wire::Welcome welcome;
    ASSERT_TRUE(early.JoinAlone(host.desc, L"Early", welcome));
    ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(2)));
    early.Close();
    ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(1)));
  }
  TestPeer seated(L"Seated");
  ASSERT_EQ(seated.Join(host), Result::Ok);
  ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(2)));
  // Waiting, in the order they come: which address each is of, and the order they get the seat in.
  struct Waiter {
    const char* from;
    int turn;
  };
  const Waiter waiters[] = {
      {"127.0.0.2", 3},  // its address had the seat before 127.0.0.1, which the seated player has
      {"127.0.0.1", 4},  // before the second of 127.0.0.3, whose address had it later
      {"127.0.0.3", 0},  // never had it
      {"127.0.0.3", 5},  // behind the first of its address, which had it just now
      {"127.0.0.4", 1},  // never had it
      {"127.0.0.2", 6},  // its address had it just now
      {"127.0.0.5", 2},  // never had it
  };
  std::array<RawClient, std::size(waiters)> raws;
  for (std::size_t i = 0; i < std::size(waiters); ++i) {
    ASSERT_TRUE(raws[i].Connect(host.port, waiters[i].from));
    raws[i].SendHello(host.desc, L"Waiting");
    ASSERT_TRUE(host.recorder.WaitFor(SeatsWanted(i + 1)));
  }
  ASSERT_EQ(host.peer.DropOther(seated.peer.GetLocalPlayer()), Result::Ok);
  for (int turn = 0; turn < static_cast<int>(std::size(waiters)); ++turn) {
    const auto next = std::find_if(std::begin(waiters), std::end(waiters), [turn](const Waiter& w) { return w.turn == turn; });
    RawClient& raw = raws[static_cast<std::size_t>(next - std::begin(waiters))];
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> payload;
    do {
      ASSERT_TRUE(raw.ReadFrame(kind, payload)) << "turn " << turn;
    } while (kind == static_cast<std::uint8_t>(Kind::Wait));
    ASSERT_EQ(static_cast<Kind>(kind), Kind::Welcome) << "turn " << turn << ": " << next->from;
    // Given the seat, it goes without taking it; the next one's turn comes.
    raw.Close();
  }
  ASSERT_TRUE(LoadBecomes(host.peer, [](const net::PeerLoad& load) { return load.waitingJoiners == 0 && load.streams == 0; }));
}

// Thousands of streams say Hello while the seat is held and go: none of them stays in the queue, and
// what the host holds never grows past the streams it keeps at once, each with a small buffer. Once
// they are gone, the host holds what it held before them.
TEST(NetPeer, JoinersThatGreetAndGoLeaveTheHostAsItWas) {
  TestPeer host(L"Host");
  host.recorder.seatResult = Result::Pending;
  ASSERT_EQ(host.Host(2), Result::Ok);
  TestPeer seated(L"Seated");
  ASSERT_EQ(seated.Join(host), Result::Ok);
  ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(2)));
  const net::PeerLoad before = host.peer.GetLoad();
  EXPECT_EQ(before.streams, 1u);
  EXPECT_EQ(before.waitingJoiners, 0u);
  const net::PeerOptions defaults;
  // Every stream the host may hold at once (strangers, the queue, the player), with its read buffer
  // and a frame of a stranger's largest.
  const std::size_t mostStreams = 1 + 32 + defaults.maxWaitingJoiners;
  const std::size_t mostBytes = before.bytes + mostStreams * (16384 + 4096 + 64);
  net::PeerLoad most;
  constexpr int rounds = 40;
  constexpr int streams = 50;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::unique_ptr<RawClient>> greeters;
    for (int i = 0; i < streams; ++i) {
      greeters.push_back(std::make_unique<RawClient>());
      // From several addresses, so that the queue fills in all, not only from one address.
      const std::string from = "127.0.1." + std::to_string(1 + i % 8);
      ASSERT_TRUE(greeters.back()->Connect(host.port, from.c_str()));
      greeters.back()->SendHello(host.desc, L"Greeter");
    }
    // Each is answered (it waits, or is turned away when the queue is full), or let go to make room
    // for a later one before its Hello was read.
    for (auto& greeter : greeters) {
      std::uint8_t kind = 0;
      std::vector<std::uint8_t> payload;
      ASSERT_NE(greeter->Next(kind, payload, SignBound), RawClient::Read::Nothing) << "round " << round;
    }
    const net::PeerLoad load = host.peer.GetLoad();
    EXPECT_LE(load.waitingJoiners, defaults.maxWaitingJoiners);
    EXPECT_LE(load.streams, mostStreams);
    EXPECT_LE(load.bytes, mostBytes);
    most.waitingJoiners = std::max(most.waitingJoiners, load.waitingJoiners);
    most.bytes = std::max(most.bytes, load.bytes);
    greeters.clear();
    ASSERT_TRUE(LoadBecomes(host.peer, [](const net::PeerLoad& now) { return now.waitingJoiners == 0 && now.streams == 1; }))
        << "round " << round;
  }
  EXPECT_EQ(most.waitingJoiners, defaults.maxWaitingJoiners);
  const net::PeerLoad after = host.peer.GetLoad();
  EXPECT_EQ(after.streams, before.streams);
  EXPECT_EQ(after.bytes, before.bytes);
  // The seat's player is still there, and the host took no one else.
  EXPECT_EQ(host.recorder.Players(), (std::vector<net::PlayerId>{1, 2}));
  EXPECT_EQ(host.recorder.Count(MessageId::IndicateConnect), 1u);
}

TEST(NetPeer, AnotherVersionIsRefusedWithItsReasonAndBothVersions) {
  std::mutex lock;
  std::wstring said;
  const platform::DebugOutputSink before = platform::SetDebugOutputSink([&](const std::wstring& text) {
    std::lock_guard<std::mutex> guard(lock);
    said += text;
  });
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(2), Result::Ok);
  RawClient old;
  ASSERT_TRUE(old.Connect(host.port));
  net::wire::Hello hello;
  hello.version = net::wire::Version + 1;
  hello.application = host.desc.application;
  hello.instance = host.desc.instance;
  old.SendFrame(Kind::Hello, net::wire::Encode(hello));
  std::uint8_t kind = 0;
  std::vector<std::uint8_t> payload;
  ASSERT_TRUE(old.ReadFrame(kind, payload));
  EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::Reject));
  net::wire::Reject reject;
  ASSERT_TRUE(net::wire::Decode(payload.data(), payload.size(), reject));
  EXPECT_EQ(reject.reason, Result::InvalidVersion);
  EXPECT_EQ(reject.version, net::wire::Version);
  EXPECT_TRUE(old.WaitClosed());
  // Strangers of other versions again and again, each of its own: a line a second at most says so.
  const auto start = std::chrono::steady_clock::now();
  constexpr int Strangers = 40;
  for (int i = 0; i < Strangers; ++i) {
    RawClient stranger;
    ASSERT_TRUE(stranger.Connect(host.port));
    hello.version = net::wire::Version + 2 + static_cast<std::uint32_t>(i);
    stranger.SendFrame(Kind::Hello, net::wire::Encode(hello));
    ASSERT_TRUE(stranger.ReadFrame(kind, payload));
    EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::Reject));
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  platform::SetDebugOutputSink(before);
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_NE(said.find(L"Peer: a joiner of version " + std::to_wstring(net::wire::Version + 1) +
                      L" of the network protocol is refused: this host speaks version " + std::to_wstring(net::wire::Version)),
            std::wstring::npos)
      << std::string(said.begin(), said.end());
  std::size_t lines = 0;
  for (std::size_t at = said.find(L"Peer: a joiner of version"); at != std::wstring::npos;
       at = said.find(L"Peer: a joiner of version", at + 1)) {
    ++lines;
  }
  // However slow the machine, no more than one a second the knocking took (and the first).
  EXPECT_LE(lines, static_cast<std::size_t>(seconds) + 2) << std::string(said.begin(), said.end());
}

// The host's handler compares the joiner's game with its own before anything else of the join: a
// joiner of another game is turned away at once, told the host's game, whether the seat is free or a
// player's, and nothing of it stays with the host; one of the host's game takes the seat.
TEST(NetPeer, AJoinerOfAnotherGameIsTurnedAwayAtOnceAndToldTheHostsGame) {
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(2), Result::Ok);
  const std::vector<std::uint8_t> hostGame{9, 8, 7};
  host.recorder.SetCheckReply(hostGame);
  for (const bool seatTaken : {false, true}) {
    SCOPED_TRACE(seatTaken ? "the seat a player's" : "the seat free");
    host.recorder.Clear();
    std::unique_ptr<TestPeer> seated;
    if (seatTaken) {
      host.recorder.checkResult = Result::Ok;
      seated = std::make_unique<TestPeer>(L"Seated");
      seated->peer.SetGameData(hostGame);
      ASSERT_EQ(seated->Join(host), Result::Ok);
      ASSERT_TRUE(host.recorder.WaitFor(Happened(MessageId::CreatePlayer)));
    }
    host.recorder.checkResult = Result::OtherGame;
    TestPeer other(L"Other");
    EXPECT_EQ(other.peer.SetGameData({1, 2}), Result::Ok);
    Event found;
    ASSERT_TRUE(Discover(host.desc.application, host.port, found));
    net::Handle handle = 0;
    ASSERT_EQ(other.peer.Connect(found.desc, found.host, &handle), Result::Pending);
    ASSERT_TRUE(other.recorder.WaitFor(Happened(MessageId::AsyncOpComplete)));
    const Event done = other.recorder.Of(MessageId::AsyncOpComplete).front();
    EXPECT_EQ(done.result, Result::OtherGame);
    EXPECT_EQ(done.data, hostGame);
    EXPECT_TRUE(other.recorder.Players().empty());
    // The host judged the game the joiner brought, and asked nothing else of it.
    const std::vector<Event> checks = host.recorder.Of(MessageId::CheckJoiner);
    ASSERT_EQ(checks.size(), seatTaken ? 2u : 1u);
    EXPECT_EQ(checks.back().data, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(checks.back().connectName, L"Other");
    EXPECT_EQ(host.recorder.Count(MessageId::SeatWanted), 0u);
    EXPECT_EQ(host.recorder.Count(MessageId::IndicateConnect), seatTaken ? 1u : 0u);
    EXPECT_TRUE(LoadBecomes(host.peer, [seatTaken](const net::PeerLoad& now) { return now.streams == (seatTaken ? 1u : 0u); }));
  }
  // A game too large to be one is no game: the stream goes.
  RawClient raw;
  ASSERT_TRUE(raw.Connect(host.port));
  raw.SendHello(host.desc, L"Large", std::vector<std::uint8_t>(net::MaxGameDataBytes + 1, 1));
  EXPECT_TRUE(raw.WaitClosed());
  EXPECT_EQ(TestPeer(L"Large").peer.SetGameData(std::vector<std::uint8_t>(net::MaxGameDataBytes + 1, 1)), Result::InvalidParam);
}

// A joiner that comes before the host's own game is known (its mission still loading) waits in the
// queue, told so as a joiner waiting for the seat is; once the host asks again, one of its game takes
// the free seat and one of another is turned away, told the host's game.
TEST(NetPeer, AJoinerWhoseGameCannotBeJudgedYetWaitsUntilItIs) {
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(2), Result::Ok);
  host.recorder.SetCheckJudge([](const std::vector<std::uint8_t>&) { return Result::Pending; });
  RawClient same;
  RawClient other;
  std::uint8_t kind = 0;
  std::vector<std::uint8_t> payload;
  for (RawClient* raw : {&same, &other}) {
    ASSERT_TRUE(raw->Connect(host.port));
    raw->SendHello(host.desc, raw == &same ? L"Same" : L"Other", {raw == &same ? std::uint8_t{1} : std::uint8_t{2}});
    ASSERT_TRUE(raw->ReadFrame(kind, payload));
    EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::Wait));
  }
  EXPECT_EQ(host.peer.GetLoad().waitingJoiners, 2u);
  EXPECT_EQ(host.recorder.Count(MessageId::IndicateConnect), 0u);
  // The host's game is known now: the one is its, the other not.
  host.recorder.SetCheckReply({1});
  host.recorder.SetCheckJudge([](const std::vector<std::uint8_t>& game) {
    return game == std::vector<std::uint8_t>{1} ? Result::Ok : Result::OtherGame;
  });
  host.peer.ReviewSeatWaiters();
  ASSERT_TRUE(other.ReadFrame(kind, payload));
  EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::HostGame));
  EXPECT_EQ(payload, (std::vector<std::uint8_t>{1}));
  ASSERT_TRUE(other.ReadFrame(kind, payload));
  ASSERT_EQ(kind, static_cast<std::uint8_t>(Kind::Reject));
  net::wire::Reject reject;
  ASSERT_TRUE(net::wire::Decode(payload.data(), payload.size(), reject));
  EXPECT_EQ(reject.reason, Result::OtherGame);
  EXPECT_TRUE(other.WaitClosed());
  // Reminders to wait may come before the seat's Welcome.
  do {
    ASSERT_TRUE(same.ReadFrame(kind, payload));
  } while (kind == static_cast<std::uint8_t>(Kind::Wait));
  EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::Welcome));
  same.SendFrame(Kind::Ready, {});
  EXPECT_TRUE(host.recorder.WaitFor(PlayerCount(2)));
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
  ASSERT_TRUE(joiner.recorder.WaitFor(Happened(MessageId::AsyncOpComplete)));
  const std::vector<Event> events = joiner.recorder.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, MessageId::CreatePlayer);
  EXPECT_EQ(events[1].id, MessageId::CreatePlayer);
  EXPECT_EQ(events[2].handle, handle);
  EXPECT_EQ(events[2].result, Result::Ok);
}

// A player that leaves right after sending has all of it read before it is destroyed, whichever of the
// two leaves; the host's going then ends the joiner's session, told last.
TEST(NetPeer, WhatAPlayerSentBeforeItLeftIsReadBeforeItGoes) {
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(2), Result::Ok);
  auto first = std::make_unique<TestPeer>(L"First");
  ASSERT_EQ(first->Join(host), Result::Ok);
  ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(2)));

  // Data sent just before Close still arrives.
  const std::vector<std::uint8_t> last = Numbered(2, 0, 100000);
  first->peer.SendToOther(last.data(), last.size());
  first->peer.Close();
  const std::vector<Event> own = first->recorder.Of(MessageId::DestroyPlayer);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own.back().player, 2u) << "the local player last";
  EXPECT_EQ(first->recorder.Count(MessageId::TerminateSession), 0u);
  ASSERT_TRUE(host.recorder.WaitFor(Destroyed(2)));
  EXPECT_EQ(host.recorder.From(2).size(), 1u);
  EXPECT_EQ(first->peer.SendToOther(last.data(), 8), Result::NotInitialized);
  first.reset();

  // The seat is free for the next; the host leaves right after sending, through a slow link.
  net::PeerOptions shim;
  shim.link.delay = 300ms;
  host.recorder.Clear();
  TestPeer second(L"Second");
  ASSERT_EQ(second.Join(host), Result::Ok);
  ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(1)));
  TestPeer slowHost(L"Slow host", shim);
  ASSERT_EQ(slowHost.Host(2), Result::Ok);
  TestPeer third(L"Third");
  ASSERT_EQ(third.Join(slowHost), Result::Ok);
  ASSERT_TRUE(slowHost.recorder.WaitFor(PlayerCount(2)));
  constexpr int parts = 10;
  for (int part = 0; part < parts; ++part) {
    const std::vector<std::uint8_t> data = Numbered(1, part, 4096);
    ASSERT_EQ(slowHost.peer.SendToOther(data.data(), data.size()), Result::Ok);
  }
  slowHost.peer.Close();
  ASSERT_TRUE(third.recorder.WaitFor(Happened(MessageId::TerminateSession)));
  const std::vector<Event> events = third.recorder.Events();
  int read = 0;
  bool hostGone = false;
  for (const Event& e : events) {
    if (e.id == MessageId::Receive) {
      EXPECT_FALSE(hostGone) << "data after the host went";
      EXPECT_EQ(NumberOf(e.data), read++);
    }
    if (e.id == MessageId::DestroyPlayer && e.player == 1) hostGone = true;
  }
  EXPECT_EQ(read, parts);
  const std::vector<Event> gone = third.recorder.Of(MessageId::DestroyPlayer);
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0].player, 1u) << "the host first";
  EXPECT_EQ(gone[1].player, third.recorder.Of(MessageId::CreatePlayer).front().player) << "then the local player";
  EXPECT_EQ(events.back().id, MessageId::TerminateSession);
  EXPECT_TRUE(third.recorder.Players().empty());
  EXPECT_EQ(third.peer.GetLocalPlayer(), 0u);
  EXPECT_EQ(third.peer.SendToOther(last.data(), 8), Result::NoConnection);
}

// A player leaves right after sending: its last data is still queued (held back by the link shim)
// when it closes, and the host is slow to read it (its handler pauses on every message, as a busy
// machine's threads do). Every time, the host reads all of it before the player goes.
TEST(NetPeer, EverythingALeaverSentIsReadBeforeItGoesRoundAfterRound) {
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(2), Result::Ok);
  host.recorder.receivePauseMicroseconds = 200;
  net::PeerOptions shim;
  shim.link.delay = 2ms;
  shim.link.jitter = 2ms;
  constexpr int parts = 25;
  constexpr std::size_t partSize = 4096;
  for (int round = 0; round < 200; ++round) {
    host.recorder.Clear();
    TestPeer leaver(L"Leaver", shim);
    ASSERT_EQ(leaver.peer.Connect(host.desc, net::Address{"127.0.0.1", host.port}), Result::Ok) << "round " << round;
    const net::PlayerId id = leaver.peer.GetLocalPlayer();
    ASSERT_TRUE(host.recorder.WaitFor([id](const std::vector<Event>& events) {
      return std::any_of(events.begin(), events.end(), [id](const Event& e) { return e.id == MessageId::CreatePlayer && e.player == id; });
    })) << "round " << round;
    for (int part = 0; part < parts; ++part) {
      const std::vector<std::uint8_t> data = Numbered(id, part, partSize);
      ASSERT_EQ(leaver.peer.SendToOther(data.data(), data.size()), Result::Ok);
    }
    // The host goes on sending to it, as a player of a game does, while it closes.
    const std::vector<std::uint8_t> data = Numbered(1, round, partSize);
    for (int part = 0; part < 4; ++part) host.peer.SendToOther(data.data(), data.size());
    leaver.peer.Close();
    ASSERT_TRUE(host.recorder.WaitFor(Destroyed(id))) << "round " << round;
    int read = 0;
    for (const Event& e : host.recorder.Events()) {
      if (e.id == MessageId::DestroyPlayer && e.player == id) break;
      if (e.id == MessageId::Receive && e.player == id) {
        EXPECT_EQ(NumberOf(e.data), read++);
      }
    }
    ASSERT_EQ(read, parts) << "round " << round;
  }
}

// The host lets the other player go only while it is the player named: a decision taken for one joiner
// never reaches the next one in its seat.
TEST(NetPeer, APlayerDroppedByTheHostLosesItsSessionAndNobodyElseCanDrop) {
  TwoPlayers game;
  // The joiner can remove nobody, not even the host; the host not itself.
  for (net::PlayerId player : {1u, 2u}) EXPECT_EQ(game.joiner.peer.DropOther(player), Result::InvalidPlayer) << player;
  EXPECT_EQ(game.host.peer.DropOther(1), Result::InvalidPlayer);
  EXPECT_EQ(game.host.peer.DropOther(2), Result::Ok);
  ASSERT_TRUE(game.host.recorder.WaitFor(PlayerCount(1)));
  EXPECT_EQ(game.host.recorder.Of(MessageId::DestroyPlayer).front().reason, net::DestroyReason::Removed);
  ASSERT_TRUE(game.joiner.recorder.WaitFor(Happened(MessageId::TerminateSession)));
  EXPECT_TRUE(game.joiner.recorder.Players().empty());
  // The seat is free for another, whom the decision about the one before does not touch.
  TestPeer next(L"Next");
  ASSERT_EQ(next.Join(game.host), Result::Ok);
  ASSERT_TRUE(game.host.recorder.WaitFor(PlayerCount(2)));
  EXPECT_EQ(game.host.peer.DropOther(2), Result::Ok);
  const std::vector<std::uint8_t> sign = Numbered(1, 7);
  ASSERT_EQ(game.host.peer.SendToOther(sign.data(), sign.size()), Result::Ok);
  ASSERT_TRUE(next.recorder.WaitFor(Received(1, 1)));
  EXPECT_EQ(game.host.recorder.Players(), (std::vector<net::PlayerId>{1, next.peer.GetLocalPlayer()}));
}

TEST(NetPeer, APlayerThatDoesNotReadLosesItsConnectionWhenTooMuchWaitsForIt) {
  net::PeerOptions options;
  options.maxQueuedBytes = 256 * 1024;
  RawJoined session(options);
  const std::vector<std::uint8_t> block(60000, 1);
  bool dropped = false;
  for (int i = 0; i < 2000 && !dropped; ++i) {
    session.host.peer.SendToOther(block.data(), block.size());
    if (i % 50 == 49) dropped = session.host.recorder.WaitFor(Destroyed(session.welcome.you), 20ms);
  }
  ASSERT_TRUE(session.host.recorder.WaitFor(Destroyed(session.welcome.you)));
  EXPECT_EQ(session.host.recorder.Of(MessageId::DestroyPlayer).front().reason, net::DestroyReason::Overflow);
  // A reading player takes the seat and gets the host's data.
  TestPeer reader(L"Reader");
  ASSERT_EQ(reader.Join(session.host), Result::Ok);
  ASSERT_TRUE(session.host.recorder.WaitFor(PlayerCount(2)));
  session.host.peer.SendToOther(block.data(), 100);
  EXPECT_TRUE(reader.recorder.WaitFor(Received(1, 1)));
}

// A joiner given the seat that goes before it says that it took it was never in the session: the host
// hears nothing of it, and the next joiner takes the seat.
TEST(NetPeer, AJoinThatEndsHalfWayLeavesNoTrace) {
  TestPeer host(L"Host");
  ASSERT_EQ(host.Host(2), Result::Ok);
  RawClient raw;
  ASSERT_TRUE(raw.Connect(host.port));
  net::wire::Welcome welcome;
  ASSERT_TRUE(raw.Greet(host.desc, L"Raw", welcome));
  raw.Close();
  TestPeer joiner(L"Joiner");
  ASSERT_EQ(joiner.Join(host), Result::Ok);
  ASSERT_TRUE(host.recorder.WaitFor(PlayerCount(2)));
  for (const Event& event : host.recorder.Events()) {
    EXPECT_NE(event.player, welcome.you) << "the host heard of the joiner whose join ended (message " << static_cast<int>(event.id) << ")";
  }
}

// A player hangs: its system takes what is sent to it, but it reads nothing and never closes its
// side. The host's quit does not wait for it, and what was sent before the quit is all there when the
// hung player reads again.
TEST(NetPeer, AQuitBesideAPlayerThatHangsIsPromptAndLosesNothing) {
  net::PeerOptions options;
  // Longer than the test waits for the quit: only waiting for the hung player reaches it.
  options.closeTimeout = 2min;
  RawJoined session(options);
  TestPeer& host = session.host;
  RawClient& hung = session.raw;
  constexpr int count = 50;
  for (int i = 0; i < count; ++i) {
    const std::vector<std::uint8_t> data = Numbered(1, i, 1000);
    ASSERT_EQ(host.peer.SendToOther(data.data(), data.size()), Result::Ok);
  }
  std::future<void> quit = std::async(std::launch::async, [&host] { host.peer.Close(); });
  ASSERT_EQ(quit.wait_for(SignBound), std::future_status::ready);
  quit.get();
  EXPECT_EQ(host.recorder.Players().size(), 0u);
  for (int i = 0; i < count; ++i) {
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(hung.ReadFrame(kind, payload)) << i;
    EXPECT_EQ(kind, static_cast<std::uint8_t>(Kind::Data));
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
    joiner.peer.SendToOther(data.data(), data.size());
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
  ASSERT_TRUE(host.recorder.WaitFor(Happened(MessageId::IndicateConnect)));
  AnswerThrice(joiner, host);
  EXPECT_EQ(joiner.recorder.Count(MessageId::CreatePlayer), 0u) << "the welcome came before its time";
  EXPECT_EQ(joiner.peer.CancelAsyncOperation(connecting), Result::Ok);
}

TEST(NetPeer, SendToRefusesWhatCannotBeDelivered) {
  net::Peer idle;
  const std::uint8_t byte = 1;
  EXPECT_EQ(idle.SendToOther(&byte, 1), Result::NotInitialized);
  TestPeer alone(L"Alone");
  EXPECT_EQ(alone.peer.SendToOther(&byte, 1), Result::NoConnection);
  ASSERT_EQ(alone.Host(2), Result::Ok);
  EXPECT_EQ(alone.peer.SendToOther(&byte, 1), Result::Ok) << "nobody in the seat: nothing to do";
  const std::vector<std::uint8_t> huge(net::PeerOptions().maxFrameSize, 0);
  EXPECT_EQ(alone.peer.SendToOther(huge.data(), huge.size()), Result::InvalidParam);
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

// Every socket of a session (the host's listener and discovery, the stream on either side, a joiner
// waiting for the seat, a host enumeration) is closed on exec: a program the game starts, its message
// box's process, holds no port and no stream of the session, which would outlive the game if it were
// killed.
TEST(NetPeer, EverySocketOfASessionIsClosedOnExec) {
  const std::set<int> before = SocketDescriptors();
  TwoPlayers game;
  game.host.recorder.seatResult = Result::Pending;
  TestPeer waiting(L"Waiting");
  net::Handle connecting = 0;
  ASSERT_EQ(waiting.peer.Connect(game.host.desc, net::Address{"127.0.0.1", game.host.port}, &connecting), Result::Pending);
  ASSERT_TRUE(game.host.recorder.WaitFor(SeatsWanted(1)));
  net::Handle handle = 0;
  ASSERT_EQ(game.joiner.peer.EnumHosts(TestApplication(), net::Address{"127.0.0.1", game.host.port}, 20ms, handle), Result::Ok);
  ASSERT_TRUE(game.joiner.recorder.WaitFor(AnswersTo(handle, 1)));
  std::size_t checked = 0;
  for (const int descriptor : SocketDescriptors()) {
    if (before.count(descriptor) != 0) continue;
    ++checked;
    EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << "socket " << descriptor << " is inherited by a program started";
  }
  // The host's listener, discovery and two streams; the joiner's stream, the waiting one's; the
  // enumeration.
  EXPECT_GE(checked, 7u);
  EXPECT_EQ(game.joiner.peer.CancelAsyncOperation(handle), Result::Ok);
  EXPECT_EQ(waiting.peer.CancelAsyncOperation(connecting), Result::Ok);
}

}  // namespace
