// The lockstep session: peers in one process on loopback, each with its own peer, hooks and generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <thread>

#include "Foundation/common/Exception.h"
#include "Network/NetMission.h"
#include "Network/NetPacket.h"
#include "SessionSupport.h"

namespace {

using namespace nettest;
namespace net = platform::net;

std::vector<std::uint8_t> Packet(std::int32_t player, std::int32_t tick, std::int32_t checkValue, const std::vector<NetCommand>& commands) {
  network::NetPacket packet;
  packet.WriteInt(player);
  packet.WriteInt(tick);
  packet.WriteInt(checkValue);
  network::WriteCommands(commands, packet);
  return {packet.Data(), packet.Data() + packet.Size()};
}

bool SameCommand(const NetCommand& a, const NetCommand& b) { return std::memcmp(&a, &b, sizeof(NetCommand)) == 0; }

TEST(NetGame, WithoutANetworkTheStepCountsTicksAndOnlyPlaybackExecutes) {
  struct Case {
    int mode;
    bool executes;
  };
  const Case cases[] = {{network::NetGame::ModeNone, false}, {network::NetGame::ModeRecord, false}, {network::NetGame::ModePlayback, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Player player;
    player.session.SetMode(c.mode);
    player.session.QueueCommand(Order(NetCommand::MoveTo, 5));
    player.session.QueueCommand(Order(NetCommand::CameraZoom, 0));
    EXPECT_EQ(player.session.GetCommandTick(), 0);
    EXPECT_TRUE(player.session.Tick(0));
    EXPECT_EQ(player.session.GetTick(), 1);
    EXPECT_TRUE(player.session.GetLocalCommands().empty());
    ASSERT_EQ(player.hooks->executed.size(), c.executes ? 2u : 0u);
    for (const Executed& e : player.hooks->executed) {
      EXPECT_EQ(e.tick, 0);
      EXPECT_EQ(e.command.player, 0);
    }
  }
}

TEST(NetGame, ANewMissionStartsCountingAgain) {
  Player player;
  for (int tick = 0; tick < 5; ++tick) ASSERT_TRUE(player.session.Tick(tick));
  EXPECT_EQ(player.session.GetTick(), 5);
  EXPECT_TRUE(player.session.Tick(0));
  EXPECT_EQ(player.session.GetTick(), 1);

  Lockstep game;
  ASSERT_TRUE(game.Run(5));
  // Both peers begin the next mission: tick 0 again, and nothing of the old mission counts for it.
  for (std::size_t i = 0; i < game.Size(); ++i) {
    EXPECT_EQ(game[i].session.GetTick(), 5);
    game[i].session.Tick(0);
    EXPECT_LE(game[i].session.GetTick(), 1);
  }
  ASSERT_TRUE(game.Run(3));
  EXPECT_EQ(game[0].session.GetTick(), game[1].session.GetTick());
  EXPECT_EQ(game[0].session.GetMismatchCount(), 0);
}

TEST(NetGame, APlayerWhoBeginsTheNextMissionFirstIsWaitedForAtTickZero) {
  Lockstep game;
  ASSERT_TRUE(game.Run(5));
  // The first begins the next mission; its packet for tick 0 reaches the second while that one is
  // still asking for tick 5 of the old one, and must wait for the new mission rather than be dropped.
  game[0].hooks->Seed(7);
  const std::uint64_t arrivals = game[1].session.GetArrivals();
  EXPECT_FALSE(game[0].session.Tick(0));
  ASSERT_TRUE(WaitForArrivals(game[1].session, arrivals + 1));
  EXPECT_FALSE(game[1].session.Tick(5));
  EXPECT_FALSE(game[1].session.Tick(5));
  game[1].hooks->Seed(7);
  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  while (!game[1].session.Tick(0) && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(game[1].session.GetTick(), 1);
  ASSERT_TRUE(game.Run(3));
  EXPECT_EQ(game[0].session.GetTick(), game[1].session.GetTick());
  EXPECT_EQ(game[0].session.GetMismatchCount(), 0);
  EXPECT_EQ(game[1].session.GetMismatchCount(), 0);
}

TEST(NetGame, EveryPeerExecutesTheSameOrdersInTheSameOrderAtTheTickTheyTravel) {
  Lockstep game;
  // Expected tick of each order by (issuing player, object id).
  std::map<std::pair<int, int>, int> issuedFor;
  int next = 100;
  const bool ran = game.Run(30, [&](std::size_t index, Player& player) {
    const int tick = player.session.GetTick();
    if ((tick + static_cast<int>(index)) % 3 != 0) return;
    // Two orders and a camera order; the camera order never leaves this machine.
    for (int k = 0; k < 2; ++k) {
      const int object = next++;
      issuedFor[{player.session.GetOwnPlayerId(), object}] = player.session.GetCommandTick();
      player.session.QueueCommand(Order(NetCommand::MoveTo + k, object, k, static_cast<float>(object)));
    }
    player.session.QueueCommand(Order(NetCommand::CameraScroll, -1));
  });
  ASSERT_TRUE(ran);

  // Every peer executes every order at the tick it travelled for, its own included; camera orders
  // only on the machine that gave them.
  std::size_t total = 0;
  for (std::size_t i = 0; i < game.Size(); ++i) {
    for (const Executed& e : game[i].hooks->executed) {
      if (e.command.IsCamera()) {
        EXPECT_EQ(e.command.player, game[i].session.GetOwnPlayerId());
        continue;
      }
      ++total;
      EXPECT_EQ(e.tick, issuedFor.at({e.command.player, e.command.objectId})) << e.command.objectId;
    }
  }
  EXPECT_EQ(total, game.Size() * issuedFor.size());
  // Per tick: every peer's list of unit orders is the same, field for field, in (player, given) order.
  for (int tick = 0; tick < 30; ++tick) {
    std::vector<std::vector<NetCommand>> lists(game.Size());
    for (std::size_t i = 0; i < game.Size(); ++i) {
      for (const Executed& e : game[i].hooks->executed) {
        if (e.tick == tick && !e.command.IsCamera()) lists[i].push_back(e.command);
      }
      EXPECT_TRUE(std::is_sorted(lists[i].begin(), lists[i].end(), [](const NetCommand& a, const NetCommand& b) {
        return a.player != b.player ? a.player < b.player : a.objectId < b.objectId;
      }));
      for (NetCommand& c : lists[i]) c.sequence = 0;
    }
    for (std::size_t i = 1; i < game.Size(); ++i) {
      ASSERT_EQ(lists[i].size(), lists[0].size()) << "tick " << tick;
      for (std::size_t k = 0; k < lists[0].size(); ++k) EXPECT_TRUE(SameCommand(lists[i][k], lists[0][k])) << "tick " << tick;
    }
  }
  for (std::size_t i = 0; i < game.Size(); ++i) EXPECT_EQ(game[i].session.GetMismatchCount(), 0);
}

TEST(NetGame, ThroughDelayJitterAndLossEveryPeerRunsTheSameOrdersInStep) {
  platform::net::PeerOptions options;
  options.link.delay = 3ms;
  options.link.jitter = 2ms;
  options.link.loss = 0.2;
  options.link.resend = 10ms;
  Lockstep game(options);
  int next = 0;
  ASSERT_TRUE(game.Run(40, [&](std::size_t index, Player& player) {
    if ((player.session.GetTick() + static_cast<int>(index)) % 2 == 0) player.session.QueueCommand(Order(NetCommand::Board, next++, 1));
  }));
  // Each peer executes every order, each player's in the order given.
  std::size_t total = 0;
  for (std::size_t i = 0; i < game.Size(); ++i) {
    std::map<int, int> lastOfPlayer;
    for (const Executed& e : game[i].hooks->executed) {
      const auto last = lastOfPlayer.find(e.command.player);
      if (last != lastOfPlayer.end()) {
        EXPECT_GT(e.command.objectId, last->second);
      }
      lastOfPlayer[e.command.player] = e.command.objectId;
    }
    total += game[i].hooks->executed.size();
    EXPECT_EQ(game[i].session.GetMismatchCount(), 0);
    EXPECT_EQ(game[i].session.GetRefusedPacketCount(), 0);
  }
  EXPECT_EQ(total, 2u * static_cast<std::size_t>(next));
}

TEST(NetGame, ATickWaitsForEveryPlayersPacketAndTakesOnePacketOfAPlayerPerCall) {
  Lockstep game;
  network::NetGame& first = game[0].session;
  network::NetGame& second = game[1].session;
  for (int call = 0; call < 20; ++call) {
    EXPECT_FALSE(first.Tick(0));
    std::this_thread::sleep_for(1ms);
  }
  // One packet for the tick, however often the game asks.
  EXPECT_EQ(first.GetLastSentTick(), 0);
  EXPECT_EQ(first.GetTick(), 0);
  // An order given now misses the packet already sent: it travels with the next one.
  EXPECT_EQ(first.GetCommandTick(), 1);

  // The second runs tick 0 and sends its packet for tick 1 as well.
  const std::uint64_t arrivals = first.GetArrivals();
  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  while (!second.Tick(0) && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(second.GetTick(), 1);
  EXPECT_FALSE(second.Tick(1));
  EXPECT_EQ(second.GetLastSentTick(), 1);
  ASSERT_TRUE(WaitForArrivals(first, arrivals + 2));

  // Both of its packets are here; tick 0 reads only the first of them.
  while (!first.Tick(0) && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(first.GetTick(), 1);
  for (const network::NetPlayer& player : first.GetPlayers()) {
    if (player.id == second.GetOwnPlayerId()) {
      EXPECT_EQ(player.tick, 0);
    }
  }
  while (!first.Tick(1) && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(first.GetTick(), 2);
}

TEST(NetGame, ADisturbedGeneratorOrASplitStateOrScriptIsCaughtAtItsTickAndTheGameGoesOn) {
  struct Case {
    const char* what;
    int RecordingHooks::*disturb;
    int ticksApart;
    const char* named;
  };
  const Case cases[] = {
      {"the generator, at one tick", &RecordingHooks::disturbAt, 1, "(the generator differs)"},
      {"the game's state, from a tick on", &RecordingHooks::splitAt, 8, "(the game's state differs)"},
      // The scripts' own state is the game's: every object and the generator in step.
      {"the scripts' state, from a tick on", &RecordingHooks::scriptSplitAt, 8, "(the game's state differs)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    Lockstep game;
    game[1].hooks->*c.disturb = 7;
    ASSERT_TRUE(game.Run(15));
    // The joiner differs from the host from tick 7, and the host from it; nothing else differs.
    EXPECT_EQ(game[0].session.GetMismatchCount(), c.ticksApart);
    EXPECT_EQ(game[1].session.GetMismatchCount(), c.ticksApart);
    for (std::size_t i = 0; i < game.Size(); ++i) {
      const std::string other = std::to_string(game[1 - i].session.GetOwnPlayerId());
      EXPECT_TRUE(log.Contains("Out of sync at tick 7: player " + other + " sent check value")) << log.Text();
    }
    EXPECT_TRUE(log.Contains(c.named)) << log.Text();
    EXPECT_FALSE(log.Contains("Out of sync at tick 6"));
    EXPECT_FALSE(log.Contains("Out of sync at tick " + std::to_string(7 + c.ticksApart)));
    for (std::size_t i = 0; i < game.Size(); ++i) EXPECT_EQ(game[i].session.GetTick(), 15);
  }
}

// Counts the lines of the text that hold the part.
std::size_t LinesWith(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(NetGame, BadPacketsAreRefusedAndLoggedAndTheGameGoesOn) {
  LogCapture log;
  Lockstep game;
  network::NetGame& host = game[0].session;
  NetInterface& hostile = game[1].peer;
  const int other = game[1].session.GetOwnPlayerId();
  std::vector<std::uint8_t> padded = Packet(other, 0, 1, {Order(NetCommand::StopAll, 1)});
  padded.push_back(0);
  std::vector<std::uint8_t> negative = Packet(other, 0, 1, {});
  negative[12] = 0xff;
  const std::vector<std::vector<std::uint8_t>> bad = {
      std::vector<std::uint8_t>(15, 0), padded, negative, Packet(host.GetOwnPlayerId(), 0, 1, {Order(NetCommand::StopAll, 1)})};
  for (const auto& bytes : bad) hostile.SendToOther(bytes.data(), bytes.size());

  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  while (host.GetRefusedPacketCount() < static_cast<int>(bad.size()) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(host.GetRefusedPacketCount(), 4);
  EXPECT_FALSE(host.Tick(0));
  // The first refusal of each reason is written with it; more of a reason in the same second wait
  // to be counted.
  for (const char* reason : {"shorter than its header", "a size other than 16 + 32 x its command count",
                             "a command count that does not fit", "another player's id"}) {
    EXPECT_EQ(LinesWith(log.Text(), "NetGame: packet of player " + std::to_string(other) + " refused: " + reason), 1u) << log.Text();
  }
  // The sender stays in the game, and the game goes on.
  ASSERT_TRUE(game.Run(5));
  EXPECT_EQ(host.GetPlayers().size(), 2u);
  EXPECT_EQ(host.GetMismatchCount(), 0);
}

// Asks for the session's tick until it runs or the time is up.
bool TickWithin(network::NetGame& session, std::chrono::milliseconds timeout = SignBound) {
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  while (!session.Tick(session.GetTick())) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    session.WaitForData(5ms);
  }
  return true;
}

// Steps the players' sessions in turn until each has reached the tick; false when the time ran out.
bool RunTogether(const std::vector<Player*>& players, int tick) {
  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  while (std::any_of(players.begin(), players.end(), [tick](Player* p) { return p->session.GetTick() < tick; })) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    for (Player* p : players) {
      if (p->session.GetTick() < tick) p->session.Tick(p->session.GetTick());
    }
    players.front()->session.WaitForData(1ms);
  }
  return true;
}

TEST(NetGame, ATickOfABegunGameThatWaitsLongNamesWhoItWaitsForEachTimeItsWaitDoubles) {
  LogCapture log;
  Lockstep game;
  ASSERT_TRUE(game.Run(3));
  network::NetGame& first = game[0].session;
  const std::string other = std::to_string(game[1].session.GetOwnPlayerId());
  const std::string line = "NetGame: tick 3 has waited 5 s for: player " + other + " (its last packet for tick 2);";
  EXPECT_FALSE(first.Tick(3));
  game[0].Advance(network::NetGame::LongWait - 1s);
  EXPECT_FALSE(first.Tick(3));
  EXPECT_FALSE(log.Contains("has waited")) << log.Text();
  game[0].Advance(1s);
  EXPECT_FALSE(first.Tick(3));
  EXPECT_FALSE(first.Tick(3));
  EXPECT_TRUE(log.Contains(line)) << log.Text();
  EXPECT_EQ(LinesWith(log.Text(), "has waited"), 1u) << log.Text();
  game[0].Advance(network::NetGame::LongWait - 1s);
  EXPECT_FALSE(first.Tick(3));
  EXPECT_EQ(LinesWith(log.Text(), "has waited"), 1u) << log.Text();
  game[0].Advance(1s);
  EXPECT_FALSE(first.Tick(3));
  EXPECT_FALSE(first.Tick(3));
  EXPECT_TRUE(log.Contains("NetGame: tick 3 has waited 10 s for: player " + other)) << log.Text();
  EXPECT_EQ(LinesWith(log.Text(), "has waited"), 2u) << log.Text();
  // The other comes: both go on.
  EXPECT_TRUE(RunTogether({&game[0], &game[1]}, 5));
}

TEST(NetGame, AFloodOfRefusedPacketsWritesALineASecondAndLosesItsSender) {
  LogCapture log;
  Lockstep game;
  ASSERT_TRUE(game.Run(3));
  network::NetGame& host = game[0].session;
  const std::string other = std::to_string(game[1].session.GetOwnPlayerId());
  // Two megabytes of packets that are not the sender's.
  const std::vector<std::uint8_t> forged = Packet(host.GetOwnPlayerId(), 3, 0, std::vector<NetCommand>(500, Order(NetCommand::StopAll, 1)));
  for (std::size_t sent = 0; sent < 2 * 1024 * 1024; sent += forged.size()) game[1].peer.SendToOther(forged.data(), forged.size());
  ASSERT_TRUE(WaitForPlayers(host, 1));
  EXPECT_TRUE(log.Contains("NetGame: player " + other + " dropped after " + std::to_string(network::NetGame::MaxRefusedPackets) +
                           " refused packets"))
      << log.Text();
  EXPECT_LE(LinesWith(log.Text(), "refused: another player's id"), 2u) << log.Text();
  EXPECT_LT(log.Text().size(), 4096u);
  // The host goes on alone; the count of what was refused after the first line comes a second later.
  ASSERT_TRUE(TickWithin(host));
  EXPECT_FALSE(log.Contains("more packets of player " + other + " since the last line: another player's id")) << log.Text();
  game[0].Advance(network::NetGame::RefusalLogInterval);
  ASSERT_TRUE(TickWithin(host));
  EXPECT_TRUE(log.Contains("more packets of player " + other + " since the last line: another player's id")) << log.Text();
}

TEST(NetGame, StalePacketsAreDroppedWithoutCountingAgainstTheirSenderAndTheLaterOnesAreRead) {
  LogCapture log;
  Lockstep game;
  ASSERT_TRUE(game.Run(5));
  const int other = game[1].session.GetOwnPlayerId();
  // Packets for a tick both have run reach the host before the second's packet for tick 5: more of
  // them than the bad packets that would make the host drop their sender.
  const int count = 2 * network::NetGame::MaxRefusedPackets;
  const std::vector<std::uint8_t> stale = Packet(other, 2, 0, {Order(NetCommand::MoveTo, 77)});
  for (int i = 0; i < count; ++i) game[1].peer.SendToOther(stale.data(), stale.size());
  ASSERT_TRUE(game.Run(5));
  EXPECT_EQ(game[0].session.GetTick(), 10);
  EXPECT_EQ(game[0].session.GetStalePacketCount(), count);
  EXPECT_EQ(game[0].session.GetRefusedPacketCount(), 0);
  EXPECT_EQ(game[0].session.GetPlayers().size(), 2u);
  EXPECT_EQ(LinesWith(log.Text(), "dropped: tick 2 already past"), 1u) << log.Text();
  EXPECT_FALSE(log.Contains("refused packets")) << log.Text();
  // Their order ran nowhere.
  for (std::size_t i = 0; i < game.Size(); ++i) {
    for (const Executed& e : game[i].hooks->executed) EXPECT_NE(e.command.objectId, 77);
  }
  EXPECT_EQ(game[0].session.GetMismatchCount(), 0);
}

// What another player's packets make this machine write comes at most once a second for each player
// and kind, however many the packets: packets with orders taken by the thousand ("Message received N
// bytes") and a check value that differs at every tick ("Out of sync at tick") each write their first
// line, and a second later the count of those since.
TEST(NetGame, APeersPacketsWriteALineASecondForEachKindHoweverManyTheyAre) {
  LogCapture log;
  Lockstep game;
  ASSERT_TRUE(game.Run(5));
  network::NetGame& host = game[0].session;
  const std::string other = std::to_string(game[1].session.GetOwnPlayerId());
  constexpr int Count = 5000;
  const std::vector<std::uint8_t> copy = Packet(game[1].session.GetOwnPlayerId(), 4, 0, {Order(NetCommand::MoveTo, 77)});
  for (int i = 0; i < Count; ++i) game[1].peer.SendToOther(copy.data(), copy.size());
  game[1].hooks->splitAt = 7;
  ASSERT_TRUE(game.Run(10));
  EXPECT_EQ(host.GetStalePacketCount(), Count);
  EXPECT_EQ(host.GetMismatchCount(), 8);
  EXPECT_EQ(LinesWith(log.Text(), "Message received " + std::to_string(copy.size()) + " bytes"), 1u) << log.Text();
  EXPECT_EQ(LinesWith(log.Text(), "Out of sync at tick 7: player " + other), 1u) << log.Text();
  EXPECT_EQ(LinesWith(log.Text(), "Out of sync at"), 2u) << log.Text();
  game[0].Advance(network::NetGame::RefusalLogInterval);
  ASSERT_TRUE(game.Run(1));
  EXPECT_TRUE(log.Contains("NetGame: " + std::to_string(Count - 1) + " more packets of player " + other +
                           " since the last line: received with orders"))
      << log.Text();
  EXPECT_TRUE(log.Contains("NetGame: 7 more packets of player " + other + " since the last line: out of sync")) << log.Text();
  EXPECT_LT(log.Text().size(), 4096u);
}

// What joiners' requests make the host write comes a few lines a second at most for all of them, however
// many the requests: a stranger that knocks again and again, of another mission, writes those lines and
// then a count.
TEST(NetGame, JoinersRequestsWriteALineASecondHoweverManyTheyAre) {
  LogCapture log;
  Player player;
  HostSession(player, L"Host");
  network::MissionId own;
  own.name = L"Sample";
  own.digest = 1;
  network::MissionId other = own;
  other.digest = 2;
  player.session.SetMission(own);
  constexpr int Count = 1000;
  for (int i = 0; i < Count; ++i) {
    net::CheckJoinerMessage check;
    check.playerName = L"Stranger " + std::to_wstring(i);
    check.game = network::EncodeMission(other);
    EXPECT_EQ(player.session.OnMessage(net::MessageId::CheckJoiner, &check), net::Result::OtherGame);
  }
  EXPECT_EQ(LinesWith(log.Text(), "refused: it plays"), static_cast<std::size_t>(network::PacketLog::JoinerLines)) << log.Text();
  player.Advance(network::NetGame::RefusalLogInterval);
  net::CheckJoinerMessage check;
  check.playerName = L"Stranger";
  check.game = network::EncodeMission(other);
  player.session.OnMessage(net::MessageId::CheckJoiner, &check);
  EXPECT_TRUE(log.Contains("(and " + std::to_string(Count - network::PacketLog::JoinerLines) +
                           " more packets of joiners since the last line: refused, of "
                           "another mission)"))
      << log.Text();
  EXPECT_LT(log.Text().size(), 4096u);
}

// The number in the count line "N more packets of WHOSE since the last line: KIND", or in its
// "(and N more ...)" form, summed over the log.
std::uint64_t Counted(const std::string& text, const std::string& whose, const std::string& kind) {
  std::uint64_t sum = 0;
  const std::string tail = " more packets of " + whose + " since the last line: " + kind;
  for (std::size_t at = text.find(tail); at != std::string::npos; at = text.find(tail, at + tail.size())) {
    std::size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])) != 0) --start;
    sum += std::stoull(text.substr(start, at - start));
  }
  return sum;
}

// A joiner that takes the seat, sends a bad packet and leaves, again and again, a new player each time:
// the host writes the seat's lines (taken, left) and the packets' a few a second for all of them, as it
// does for joiners' requests, and counts every one of them in those lines once there is room again.
TEST(NetGame, AJoinerThatTakesTheSeatAndLeavesAgainAndAgainWritesAFewLinesASecond) {
  LogCapture log;
  Player host;
  const int port = HostSession(host, L"Host");
  constexpr int Cycles = 20;
  std::string lastId;
  for (int cycle = 0; cycle < Cycles; ++cycle) {
    Player joiner;
    JoinSession(joiner, L"Cycler", port);
    ASSERT_TRUE(WaitForPlayers(host.session, 2));
    lastId = std::to_string(joiner.session.GetOwnPlayerId());
    const int refused = host.session.GetRefusedPacketCount();
    const std::vector<std::uint8_t> bad(15, 0);
    joiner.peer.SendToOther(bad.data(), bad.size());
    const auto giveUp = std::chrono::steady_clock::now() + SignBound;
    while (host.session.GetRefusedPacketCount() == refused && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    ASSERT_GT(host.session.GetRefusedPacketCount(), refused);
    // Gone with its session, as a program that quits.
  }
  ASSERT_TRUE(WaitForPlayers(host.session, 1));
  std::string text = log.Text();
  // Within the host's one second: eight lines of each of the seat's kinds (four goings, two lines each),
  // one of the packets'. (The log is the process's: each joiner wrote its own player's coming too.)
  EXPECT_EQ(LinesWith(text, "Player Cycler connected"), static_cast<std::size_t>(Cycles + network::PacketLog::JoinerLines)) << text;
  EXPECT_EQ(LinesWith(text, "Player disconnected"), static_cast<std::size_t>(network::PacketLog::JoinerLines / 2)) << text;
  EXPECT_EQ(LinesWith(text, "left the session: its connection ended"), static_cast<std::size_t>(network::PacketLog::JoinerLines / 2)) << text;
  EXPECT_EQ(LinesWith(text, "refused: "), 1u) << text;
  // A second later every one of them is counted.
  host.Advance(network::NetGame::RefusalLogInterval);
  EXPECT_FALSE(host.session.Tick(0));
  text = log.Text();
  EXPECT_EQ(LinesWith(text, "Player Cycler connected") - Cycles + Counted(text, "joiners", "took the seat"), static_cast<std::size_t>(Cycles))
      << text;
  EXPECT_EQ(LinesWith(text, "Player disconnected") + Counted(text, "joiners", "left the seat"), static_cast<std::size_t>(Cycles)) << text;
  EXPECT_NE(text.find("NetGame: " + std::to_string(Cycles - 1) + " more packets of " + std::to_string(Cycles - 1) +
                      " players (the last, player " + lastId + ") since the last line:"),
            std::string::npos)
      << text;
}

// Only the host drops a player for its bad packets, and only for as many within the window.
TEST(NetGame, OnlyTheHostDropsAPlayerAndOnlyForBadPacketsWithinTheWindow) {
  LogCapture log;
  Lockstep game;
  ASSERT_TRUE(game.Run(2));
  network::NetGame& host = game[0].session;
  network::NetGame& joiner = game[1].session;
  const std::string joinerId = std::to_string(joiner.GetOwnPlayerId());
  const int limit = network::NetGame::MaxRefusedPackets;
  const auto sendBad = [&](Player& from, int count) {
    const std::vector<std::uint8_t> bad(15, 0);
    for (int i = 0; i < count; ++i) from.peer.SendToOther(bad.data(), bad.size());
  };
  const auto refusedBy = [](network::NetGame& session, int count) {
    const auto giveUp = std::chrono::steady_clock::now() + SignBound;
    while (session.GetRefusedPacketCount() < count && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    return session.GetRefusedPacketCount() == count;
  };
  // The joiner never drops its host, however much it refuses.
  sendBad(game[0], 3 * limit);
  ASSERT_TRUE(refusedBy(joiner, 3 * limit));
  // Just fewer than the limit in each window: the sender stays.
  sendBad(game[1], limit - 1);
  ASSERT_TRUE(refusedBy(host, limit - 1));
  game[0].Advance(network::NetGame::RefusalWindow);
  sendBad(game[1], limit - 1);
  ASSERT_TRUE(refusedBy(host, 2 * limit - 2));
  ASSERT_TRUE(game.Run(2));
  EXPECT_EQ(host.GetPlayers().size(), 2u);
  EXPECT_EQ(joiner.GetPlayers().size(), 2u);
  EXPECT_FALSE(joiner.IsSessionLost());
  EXPECT_FALSE(log.Contains("refused packets within")) << log.Text();
  // One more within the same window reaches it.
  sendBad(game[1], 1);
  ASSERT_TRUE(WaitForPlayers(host, 1));
  EXPECT_TRUE(log.Contains("NetGame: player " + joinerId + " dropped after " + std::to_string(limit) + " refused packets within"))
      << log.Text();
}

// The first tick waits for both players. A joiner that leaves between its join and the first tick,
// before or after its tick 0 packet reached the host, never holds the host: the host waits for the
// next joiner, which gets the host's tick 0 although it came after it went out, and the two play.
// Once the game has begun, the host goes on alone when the joiner leaves, and takes nobody else.
TEST(NetGame, TheFirstTickWaitsForBothPlayersAndAJoinerThatLeavesBeforeItHoldsNobody) {
  LogCapture log;
  Player host;
  const int port = HostSession(host, L"Host");
  // Alone: no tick 0 goes out, however long it waits.
  for (int call = 0; call < 20; ++call) {
    EXPECT_FALSE(host.session.Tick(0));
    host.session.WaitForData(1ms);
  }
  EXPECT_EQ(host.session.GetLastSentTick(), -1);
  EXPECT_TRUE(log.Contains("NetGame: Waiting for players (1 of 2)")) << log.Text();

  // The first leaves before it sent anything; the host's tick 0 went out to it.
  Player first;
  JoinSession(first, L"First", port);
  ASSERT_TRUE(WaitForPlayers(host.session, 2));
  EXPECT_FALSE(host.session.Tick(0));
  EXPECT_EQ(host.session.GetLastSentTick(), 0);
  first.session.Reset();
  ASSERT_TRUE(WaitForPlayers(host.session, 1));
  EXPECT_FALSE(host.session.Tick(0));
  // The second sends its tick 0 and leaves before the host ran it: its packet goes with it.
  Player second;
  JoinSession(second, L"Second", port);
  ASSERT_TRUE(WaitForPlayers(host.session, 2));
  ASSERT_TRUE(WaitForPlayers(second.session, 2));
  const std::uint64_t arrivals = host.session.GetArrivals();
  second.session.OfferFirstPacket();
  EXPECT_EQ(second.session.GetLastSentTick(), 0);
  ASSERT_TRUE(WaitForArrivals(host.session, arrivals + 1));
  second.session.Reset();
  ASSERT_TRUE(WaitForPlayers(host.session, 1));
  for (int call = 0; call < 3; ++call) EXPECT_FALSE(host.session.Tick(0));
  EXPECT_FALSE(host.session.HasBegun());
  EXPECT_FALSE(log.Contains("the game begins with")) << log.Text();

  Player third;
  JoinSession(third, L"Third", port);
  ASSERT_TRUE(WaitForPlayers(host.session, 2));
  const std::vector<Player*> players = {&host, &third};
  ASSERT_TRUE(RunTogether(players, 3));
  for (Player* p : players) {
    EXPECT_EQ(p->session.GetTick(), 3);
    EXPECT_TRUE(p->session.HasBegun());
    EXPECT_EQ(p->session.GetMismatchCount(), 0);
  }
  EXPECT_TRUE(log.Contains("NetGame: the game begins with 2 players")) << log.Text();

  // Begun: a player who leaves is not waited for, and nobody takes its place.
  third.session.Reset();
  ASSERT_TRUE(WaitForPlayers(host.session, 1));
  Player late;
  EXPECT_EQ(RefusalOf(late, L"Late", port), net::Result::HostRejectedConnection);
  EXPECT_EQ(host.session.GetPlayers().size(), 1u);
  EXPECT_TRUE(RunTogether({&host}, 6));
}

// Once the session is full, a joiner that shows no sign of its loaded mission (its tick 0 packet)
// within the seat timeout gives its seat back; while the host is alone nobody's time runs. Let go, the
// joiner does not begin a game of its own, and the next joiner plays.
TEST(NetGame, ASilentSeatIsFreedOnceTheSessionIsFullAndTheNextJoinerPlays) {
  LogCapture log;
  Player host;
  const int port = HostSession(host, L"Host");
  host.session.SetSeatTimeout(30s);
  host.Advance(1h);
  EXPECT_FALSE(host.session.Tick(0));
  Player silent;
  JoinSession(silent, L"Silent", port);
  ASSERT_TRUE(WaitForPlayers(host.session, 2));
  ASSERT_TRUE(WaitForPlayers(silent.session, 2));
  const std::string silentId = std::to_string(silent.session.GetOwnPlayerId());
  // Full from here on: the silent joiner's time runs.
  EXPECT_FALSE(host.session.Tick(0));
  host.Advance(30s - 1ms);
  EXPECT_FALSE(host.session.Tick(0));
  EXPECT_EQ(host.session.GetPlayers().size(), 2u);
  host.Advance(1ms);
  EXPECT_FALSE(host.session.Tick(0));
  ASSERT_TRUE(WaitForPlayers(host.session, 1));
  ASSERT_TRUE(WaitForPlayers(silent.session, 0));
  EXPECT_TRUE(silent.session.IsSessionLost());
  EXPECT_FALSE(silent.session.Tick(0));
  EXPECT_TRUE(silent.session.IsOver());
  EXPECT_EQ(silent.session.GetTick(), 0);
  EXPECT_EQ(silent.hooks->endedSessions, 1);
  EXPECT_TRUE(log.Contains("NetGame: player " + silentId + " gives its seat back: no sign of its mission within 30 s")) << log.Text();

  Player late;
  JoinSession(late, L"Late", port);
  ASSERT_TRUE(RunTogether({&host, &late}, 3));
  for (Player* p : {&host, &late}) {
    EXPECT_TRUE(p->session.HasBegun());
    EXPECT_EQ(p->session.GetMismatchCount(), 0);
  }
}

// A joiner that finds the session full while a player has not shown its loaded mission is not turned
// away: it waits for a seat, the host's log saying for whom, and takes the seat once it is given back.
// One that still waits is turned away as soon as the seat's player shows its loaded mission, before
// the game begins.
TEST(NetGame, AJoinerWaitsForTheSeatOfAPlayerThatShowsNoMission) {
  LogCapture log;
  Player host;
  const int port = HostSession(host, L"Host");
  host.session.SetSeatTimeout(30s);
  Player silent;
  JoinSession(silent, L"Silent", port);
  ASSERT_TRUE(WaitForPlayers(host.session, 2));
  const std::string silentId = std::to_string(silent.session.GetOwnPlayerId());
  // The session is full from here on: the silent player's time runs.
  EXPECT_FALSE(host.session.Tick(0));
  const auto logged = [&log](const std::string& text) {
    const auto giveUp = std::chrono::steady_clock::now() + SignBound;
    while (!log.Contains(text) && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    return log.Contains(text);
  };
  const auto joinAside = [port](Player& player, const wchar_t* name, std::wstring& failure) {
    return std::thread([&player, name, port, &failure] {
      try {
        JoinSession(player, name, port);
      } catch (const common::exception& error) {
        failure = error.message();
      }
    });
  };

  Player waiting;
  std::wstring waitingFailure;
  std::thread waitingJoin = joinAside(waiting, L"Waiting", waitingFailure);
  EXPECT_TRUE(logged("NetGame: joiner Waiting waits for a seat: the session is full, and player " + silentId +
                     " has shown no loaded mission yet (a seat not shown within 30 s of the session being full is given back)"))
      << log.Text();
  host.Advance(30s);
  EXPECT_FALSE(host.session.Tick(0));
  waitingJoin.join();
  EXPECT_EQ(waitingFailure, std::wstring());
  EXPECT_TRUE(log.Contains("NetGame: player " + silentId + " gives its seat back: no sign of its mission within 30 s")) << log.Text();

  Player late;
  net::Result lateRefusal = net::Result::Ok;
  std::thread lateJoin([&] { lateRefusal = RefusalOf(late, L"Late", port); });
  EXPECT_TRUE(logged("NetGame: joiner Late waits for a seat")) << log.Text();
  // The seat's player shows its mission; the host has not begun (it has not asked for its tick 0).
  waiting.session.OfferFirstPacket();
  lateJoin.join();
  EXPECT_EQ(lateRefusal, net::Result::SessionFull);
  EXPECT_FALSE(host.session.HasBegun());
  ASSERT_TRUE(RunTogether({&host, &waiting}, 3));
  EXPECT_EQ(host.session.GetPlayers().size(), 2u);
}

// A loaded mission whose first tick is not yet asked for (its player reads the briefing) offers its tick
// 0 packet: the seat is taken at once and kept however long the briefing stays up, and the host's game
// begins and waits at its next tick without giving the seat back.
TEST(NetGame, AJoinerThatOffersItsFirstPacketKeepsItsSeatWhileItsFirstTickIsNotAskedFor) {
  LogCapture log;
  Player host;
  const int port = HostSession(host, L"Host");
  host.session.SetSeatTimeout(30s);
  Player reader;
  JoinSession(reader, L"Reader", port);
  ASSERT_TRUE(WaitForPlayers(host.session, 2));
  ASSERT_TRUE(WaitForPlayers(reader.session, 2));
  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  bool begun = false;
  while (!begun && std::chrono::steady_clock::now() < giveUp) {
    reader.session.OfferFirstPacket();
    begun = host.session.Tick(0);
    host.session.WaitForData(1ms);
  }
  ASSERT_TRUE(begun) << log.Text();
  EXPECT_TRUE(host.session.HasBegun());
  // Offered again and again: the packet went once, and the reader's own game has not begun.
  for (int i = 0; i < 3; ++i) reader.session.OfferFirstPacket();
  EXPECT_EQ(reader.session.GetLastSentTick(), 0);
  EXPECT_EQ(reader.session.GetTick(), 0);
  EXPECT_FALSE(reader.session.HasBegun());
  host.Advance(1h);
  EXPECT_FALSE(host.session.Tick(1));
  EXPECT_EQ(host.session.GetPlayers().size(), 2u);
  EXPECT_FALSE(log.Contains("gives its seat back")) << log.Text();
  // The briefing closes: the reader's tick 0 runs with what the host sent while it read, and both go on.
  EXPECT_TRUE(RunTogether({&host, &reader}, 5));
  EXPECT_EQ(reader.session.GetMismatchCount(), 0);
  EXPECT_EQ(host.session.GetMismatchCount(), 0);
}

// Waits until the session ended under the player's machine.
bool LosesItsSession(const network::NetGame& session) {
  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  while (!session.IsSessionLost() && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  return session.IsSessionLost();
}

// A machine out of the session before its game began never begins it: not at its first tick, not
// when its mission offers its first packet.
TEST(NetGame, AJoinerWhoseHostGoesBeforeTheGameBeginsNeverPlaysATick) {
  LogCapture log;
  Player host;
  const int port = HostSession(host, L"Host");
  Player joiner;
  JoinSession(joiner, L"Joiner", port);
  ASSERT_TRUE(WaitForPlayers(joiner.session, 2));
  const std::string hostId = std::to_string(host.session.GetOwnPlayerId());
  host.session.Reset();
  ASSERT_TRUE(LosesItsSession(joiner.session));
  joiner.session.OfferFirstPacket();
  EXPECT_TRUE(joiner.session.IsOver());
  for (int call = 0; call < 3; ++call) EXPECT_FALSE(joiner.session.Tick(0));
  EXPECT_EQ(joiner.session.GetTick(), 0);
  EXPECT_FALSE(joiner.session.HasBegun());
  // The game is told once, and ends.
  EXPECT_EQ(joiner.hooks->endedSessions, 1);
  EXPECT_TRUE(log.Contains("NetGame: the network game is over on this machine before it began")) << log.Text();
  EXPECT_FALSE(log.Contains("the game begins with")) << log.Text();
  // Who left, and why: the host, which says that it leaves; the joiner says that it saw it go and
  // that its session ended, and not that it left.
  const std::string text = log.Text();
  EXPECT_NE(text.find("NetGame: player " + hostId + " left the session: its connection ended (the host quit, or let this player go)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("NetGame: the session ended under this machine"), std::string::npos) << text;
  EXPECT_EQ(text.find("NetGame: this machine leaves the session"), text.rfind("NetGame: this machine leaves the session")) << text;
}

// The host goes in the middle of the game: the joiner runs the ticks the host sent before it went,
// with the host's orders, and not one tick more, which it would play alone.
TEST(NetGame, AJoinerWhoseHostGoesRunsWhatTheHostSentAndThenNoTickAlone) {
  LogCapture log;
  Lockstep game;
  ASSERT_TRUE(game.Run(5));
  network::NetGame& host = game[0].session;
  network::NetGame& joiner = game[1].session;
  // The joiner's packet for tick 5 goes out; the host runs tick 5 with an order of its own, sends its
  // packet for tick 6 and goes.
  ASSERT_EQ(joiner.GetTick(), 5);
  EXPECT_FALSE(joiner.Tick(5));
  host.QueueCommand(Order(NetCommand::MoveTo, 55));
  ASSERT_TRUE(TickWithin(host));
  EXPECT_FALSE(host.Tick(6));
  EXPECT_EQ(host.GetLastSentTick(), 6);
  host.Reset();
  ASSERT_TRUE(LosesItsSession(joiner));
  const auto ran = [&joiner] {
    const int before = joiner.GetTick();
    joiner.Tick(before);
    return joiner.GetTick() > before;
  };
  while (joiner.GetTick() < 7 && ran()) {
  }
  EXPECT_EQ(joiner.GetTick(), 7);
  for (int call = 0; call < 3; ++call) EXPECT_FALSE(joiner.Tick(7));
  EXPECT_EQ(joiner.GetTick(), 7);
  EXPECT_TRUE(joiner.IsOver());
  EXPECT_EQ(game[1].hooks->endedSessions, 1);
  const auto& executed = game[1].hooks->executed;
  EXPECT_EQ(std::count_if(executed.begin(), executed.end(), [](const Executed& e) { return e.command.objectId == 55 && e.tick == 5; }), 1);
  EXPECT_TRUE(log.Contains("NetGame: the network game is over on this machine at tick 7")) << log.Text();
}

// The host goes while its packet for the next tick is still on its way to the joiner (its link holds
// it back): the joiner waits for it, runs the tick as the host would have, and ends there.
TEST(NetGame, WhenTheHostGoesTheJoinerRunsTheTickWhosePacketWasOnTheWay) {
  Player host;
  host.peer.Options.link.delay = 300ms;
  const int port = HostSession(host, L"Host");
  Player joiner;
  JoinSession(joiner, L"Joiner", port);
  for (Player* p : {&host, &joiner}) ASSERT_TRUE(WaitForPlayers(p->session, 2));
  ASSERT_TRUE(RunTogether({&host, &joiner}, 3));
  // Both packets for tick 3 go out, the host's slowly; the host goes before it runs the tick.
  EXPECT_FALSE(host.session.Tick(3));
  joiner.session.Tick(3);
  host.session.Reset();
  network::NetGame& session = joiner.session;
  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  while (!session.IsOver() && std::chrono::steady_clock::now() < giveUp) {
    session.Tick(session.GetTick());
    session.WaitForData(5ms);
  }
  EXPECT_TRUE(session.IsOver());
  EXPECT_EQ(session.GetTick(), 4);
}

TEST(NetGame, EveryReceivedOrderCarriesThePlayerOfItsConnection) {
  Lockstep game;
  network::NetGame& host = game[0].session;
  const int other = game[1].session.GetOwnPlayerId();
  NetCommand forged = Order(NetCommand::AttackObject, 3, 9);
  forged.player = host.GetOwnPlayerId();
  const std::vector<std::uint8_t> bytes = Packet(other, 0, 0, {forged, forged});
  game[1].peer.SendToOther(bytes.data(), bytes.size());
  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  while (!host.Tick(0) && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(host.GetTick(), 1);
  ASSERT_EQ(game[0].hooks->executed.size(), 2u);
  for (const Executed& e : game[0].hooks->executed) {
    EXPECT_EQ(e.command.player, other);
    EXPECT_EQ(e.command.objectId, 3);
  }
  EXPECT_EQ(game[0].hooks->executed[1].command.sequence, 1);
}

TEST(NetGame, APlayerMayNotKeepMoreThanItsShareWaiting) {
  LogCapture log;
  Lockstep game;
  network::NetGame& host = game[0].session;
  const int other = game[1].session.GetOwnPlayerId();
  const std::vector<NetCommand> many(4000, Order(NetCommand::MoveTo, 1));
  const std::vector<std::uint8_t> bytes = Packet(other, 0, 0, many);
  const std::size_t fit = network::NetGame::MaxBufferedBytesPerPlayer / bytes.size();
  for (std::size_t i = 0; i < fit + 3; ++i) game[1].peer.SendToOther(bytes.data(), bytes.size());
  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  while (host.GetRefusedPacketCount() < 3 && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(host.GetRefusedPacketCount(), 3);
  EXPECT_TRUE(log.Contains("refused: too much waiting to be read"));
}

TEST(NetGame, APlayerWhoLeavesIsNoLongerWaitedFor) {
  Lockstep game;
  ASSERT_TRUE(game.Run(3));
  game[1].session.Reset();
  ASSERT_TRUE(WaitForPlayers(game[0].session, 1));
  const auto giveUp = std::chrono::steady_clock::now() + SignBound;
  while (game[0].session.GetTick() < 13 && std::chrono::steady_clock::now() < giveUp) game[0].session.Tick(game[0].session.GetTick());
  EXPECT_EQ(game[0].session.GetTick(), 13);
}

// "Player disconnected" says that another player went, with a line that says why: each machine writes
// it once for each player it sees go. A machine that closes its session says that it leaves, and
// nothing of the other player, which did not go.
TEST(NetGame, EachMachineLogsTheOthersGoingOnceAndItsOwnLeavingAsItsOwn) {
  LogCapture log;
  const auto count = [&log](const std::string& line) {
    const std::string text = log.Text();
    int found = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
    return found;
  };
  Lockstep game;
  ASSERT_TRUE(game.Run(3));
  const std::string joinerId = std::to_string(game[1].session.GetOwnPlayerId());
  // The joiner closes: it leaves, the host sees it go.
  game[1].session.Reset();
  ASSERT_TRUE(WaitForPlayers(game[0].session, 1));
  EXPECT_EQ(count("Player disconnected"), 1) << log.Text();
  EXPECT_EQ(count("NetGame: player " + joinerId + " left the session: its connection ended (it quit, or its connection broke)"), 1)
      << log.Text();
  EXPECT_EQ(count("NetGame: this machine leaves the session"), 1) << log.Text();
  // A machine that closes its own session has not lost it: only the host's going is news.
  EXPECT_FALSE(log.Contains("the session ended under this machine")) << log.Text();
  // The host closes alone: nobody else went.
  game[0].session.Reset();
  EXPECT_EQ(count("Player disconnected"), 1) << log.Text();
  EXPECT_EQ(count("NetGame: this machine leaves the session"), 2) << log.Text();
}

// The joiner gives an order for the next tick and goes before the host asked for that tick: the host
// still runs it there, as the joiner would have.
TEST(NetGame, ALeaversLastOrdersRunAtTheirTicks) {
  Lockstep game;
  ASSERT_TRUE(game.Run(3));
  network::NetGame& host = game[0].session;
  network::NetGame& leaving = game[1].session;
  leaving.QueueCommand(Order(NetCommand::MoveTo, 33));
  EXPECT_FALSE(leaving.Tick(3));
  leaving.Reset();
  ASSERT_TRUE(WaitForPlayers(host, 1));
  ASSERT_TRUE(RunTogether({&game[0]}, 6));
  const auto& executed = game[0].hooks->executed;
  EXPECT_EQ(std::count_if(executed.begin(), executed.end(), [](const Executed& e) { return e.command.objectId == 33 && e.tick == 3; }),
            1);
  EXPECT_EQ(host.GetMismatchCount(), 0);
}

// The joiner's packets reach the host out of order (the one for the tick the host waits for behind a
// later one), then the joiner leaves: the host takes them in tick order and runs its last orders at
// their ticks.
TEST(NetGame, APlayersPacketsAreTakenInTickOrderAndALeaversLastOnesRun) {
  Lockstep game;
  ASSERT_TRUE(game.Run(40));
  const int joiner = game[1].session.GetOwnPlayerId();
  for (int tick : {42, 40, 41}) {
    const std::vector<std::uint8_t> bytes = Packet(joiner, tick, 0, {Order(NetCommand::MoveTo, 1000 + tick)});
    net::ReceiveMessage receive{static_cast<net::PlayerId>(joiner), bytes.data(), bytes.size()};
    game[0].session.OnMessage(net::MessageId::Receive, &receive);
  }
  game[1].session.Reset();
  ASSERT_TRUE(WaitForPlayers(game[0].session, 1));
  ASSERT_TRUE(RunTogether({&game[0]}, 45));
  std::vector<std::pair<int, int>> orders;
  for (const Executed& e : game[0].hooks->executed) {
    if (e.command.player == joiner) orders.emplace_back(e.tick, e.command.objectId);
  }
  EXPECT_EQ(orders, (std::vector<std::pair<int, int>>{{40, 1040}, {41, 1041}, {42, 1042}}));
  EXPECT_EQ(game[0].session.GetStalePacketCount(), 0);
  EXPECT_EQ(game[0].session.GetRefusedPacketCount(), 0);
}

TEST(NetGame, TheHandlerKeepsTheTableOfPlayers) {
  Player player;
  int port = HostSession(player, L"Host\x01");
  EXPECT_GT(port, 0);
  ASSERT_TRUE(WaitForPlayers(player.session, 1));
  const std::vector<network::NetPlayer> players = player.session.GetPlayers();
  EXPECT_EQ(players[0].id, player.session.GetOwnPlayerId());
  EXPECT_EQ(players[0].tick, -1);
  EXPECT_EQ(players[0].name, L"Host\x01");
  // A packet of a player that is not in the session is refused.
  const std::vector<std::uint8_t> bytes = Packet(9, 0, 0, {});
  net::ReceiveMessage receive{9, bytes.data(), bytes.size()};
  player.session.OnMessage(net::MessageId::Receive, &receive);
  EXPECT_EQ(player.session.GetRefusedPacketCount(), 1);
  // Refused connections while the session does not take any.
  net::IndicateConnectMessage indicate;
  EXPECT_EQ(player.session.OnMessage(net::MessageId::IndicateConnect, &indicate), net::Result::Ok);
  player.session.SetAcceptConnections(false);
  EXPECT_EQ(player.session.OnMessage(net::MessageId::IndicateConnect, &indicate), net::Result::HostRejectedConnection);
  net::TerminateSessionMessage terminate;
  player.session.OnMessage(net::MessageId::TerminateSession, &terminate);
  EXPECT_TRUE(player.session.GetPlayers().empty());
  EXPECT_EQ(player.session.GetOwnPlayerId(), -1);
}

TEST(NetGame, TheEndOfAReplayEndsThePlaybackAtTheNextStep) {
  Player player;
  player.session.SetMode(network::NetGame::ModePlayback);
  player.session.SetEndOfReplay();
  EXPECT_TRUE(player.session.Tick(0));
  EXPECT_EQ(player.hooks->endedReplays, 1);
  EXPECT_EQ(player.session.GetMode(), network::NetGame::ModeNone);
  EXPECT_EQ(player.session.GetTick(), 0);
}


// The orders given on this machine for one tick beyond what a tick carries are refused before they
// travel, run or are recorded; camera orders are not counted. The log names the first and counts the
// others once a second has passed, and the next tick takes orders again.
TEST(NetGame, OrdersGivenHereBeyondWhatATickCarriesAreRefusedAndCounted) {
  LogCapture log;
  Player player;
  player.session.SetMode(network::NetGame::ModePlayback);
  constexpr int Over = 25;
  for (int i = 0; i < network::NetGame::MaxOrdersPerTick + Over; ++i) {
    player.session.QueueCommand(Order(NetCommand::MoveTo, 100 + i));
    if (i % 1000 == 0) player.session.QueueCommand(Order(NetCommand::CameraZoom, 0));
  }
  const std::size_t cameras = (network::NetGame::MaxOrdersPerTick + Over + 999) / 1000;
  EXPECT_EQ(player.session.GetLocalCommands().size(), network::NetGame::MaxOrdersPerTick + cameras);
  EXPECT_EQ(player.session.GetLocalCommands().back().objectId, 100 + network::NetGame::MaxOrdersPerTick - 1);
  EXPECT_EQ(LinesWith(log.Text(), "NetCmd"), 1u) << log.Text();
  EXPECT_TRUE(log.Contains("NetCmd 14: Object with id " + std::to_string(100 + network::NetGame::MaxOrdersPerTick) +
                           " refused: player 0 gave more than " +
                           std::to_string(network::NetGame::MaxOrdersPerTick) + " orders in one tick"))
      << log.Text();
  ASSERT_TRUE(player.session.Tick(0));
  EXPECT_EQ(player.hooks->executed.size(), network::NetGame::MaxOrdersPerTick + cameras);
  player.session.QueueCommand(Order(NetCommand::MoveTo, 7));
  EXPECT_EQ(player.session.GetLocalCommands().size(), 1u);
  player.Advance(network::NetGame::RefusalLogInterval);
  ASSERT_TRUE(player.session.Tick(1));
  EXPECT_TRUE(log.Contains("NetCmd: " + std::to_string(Over - 1) +
                           " more orders of player 0 refused since the last line: more orders in a tick than it carries"))
      << log.Text();
  EXPECT_EQ(LinesWith(log.Text(), "NetCmd"), 2u) << log.Text();
}

}  // namespace
