// The locks of the session and the interface, shown under ThreadSanitizer (the test command runs the
// "Threads" suites in its -DENABLE_TSAN=ON build): the peer's thread changes the table of players and
// the running host enumeration while the main thread reads them.
#include <gtest/gtest.h>

#include <thread>

#include "SessionSupport.h"

namespace {

using namespace nettest;

// The ready test reads the table of players on the main thread while the peer's thread takes a player
// out of it: the joiner leaves in the middle of the game, again and again.
TEST(NetThreads, TheReadyTestReadsThePlayersWhileOneLeaves) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Lockstep game;
    ASSERT_TRUE(game.Run(2));
    std::thread leaving([&game] { game[1].session.Reset(); });
    // The host goes on ticking while the joiner goes; once it is gone the host runs without it.
    const auto giveUp = std::chrono::steady_clock::now() + SignBound;
    while (game[0].session.GetTick() < 12 && std::chrono::steady_clock::now() < giveUp) {
      game[0].session.Tick(game[0].session.GetTick());
      game[0].session.WaitForData(1ms);
    }
    leaving.join();
    EXPECT_EQ(game[0].session.GetTick(), 12);
    EXPECT_EQ(game[0].session.GetPlayers().size(), 1u);
    EXPECT_EQ(game[0].session.GetMismatchCount(), 0);
  }
}

// The enumeration handle is written by the peer's thread when an enumeration ends and by the main
// thread when one starts, and read by both.
TEST(NetThreads, EnumerationsStartAndEndWhileTheHostAnswers) {
  Player host;
  const int port = HostSession(host, L"Host");
  Player seeker;
  StartAimedAt(seeker, port);
  for (int round = 0; round < 20; ++round) {
    // Each start ends the one before, whose end the peer's thread reports.
    seeker.peer.EnumHosts();
    EXPECT_TRUE(seeker.peer.IsEnumerating());
  }
  ASSERT_TRUE(WaitForFoundHost(seeker.peer));
  ASSERT_EQ(seeker.peer.GetFoundHosts().size(), 1u);
  EXPECT_EQ(seeker.peer.GetFoundHosts()[0].sessionName, network::NetGame::SessionName);
  // Joining ends the last one.
  ASSERT_TRUE(seeker.peer.Join(network::NetGame::SessionName, Within()));
  EXPECT_FALSE(seeker.peer.IsEnumerating());
  EXPECT_TRUE(WaitForPlayers(host.session, 2));
}

// A join reads where it stands (kept waiting, the hosts found) on the main thread while the peer's
// thread writes it: the host reminds its waiting joiner every millisecond and answers its enumeration,
// until its seat comes free.
TEST(NetThreads, AJoinReadsItsStatusWhileThePeersThreadWritesIt) {
  Player host;
  host.peer.Options.waitReminder = 1ms;
  const int port = HostSession(host, L"Host");
  Player seated;
  ASSERT_TRUE(TakeTheSeat(seated, host, port));
  Player joiner;
  StartSeeking(joiner, L"Joiner", port);
  int waited = 0;
  const auto within = Within();
  std::thread freeing;
  EXPECT_TRUE(joiner.peer.Join(network::NetGame::SessionName, [&](const NetInterface::JoinStatus& status) {
    if (status.phase == NetInterface::JoinStatus::Phase::Waiting && ++waited == 200) {
      freeing = std::thread([&seated] { seated.session.Reset(); });
    }
    return within(status);
  }));
  if (freeing.joinable()) freeing.join();
  EXPECT_TRUE(WaitForPlayers(host.session, 2));
}

}  // namespace
