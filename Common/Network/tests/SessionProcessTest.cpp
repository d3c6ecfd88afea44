// Peers of one game as separate processes on loopback: the test starts copies of this test binary,
// each running the child test below as one peer, and compares what they report.
#include <gtest/gtest.h>

#include "LockstepProcess.h"

namespace {

using namespace nettest::process;

TEST(LockstepProcess, Child) {
  PeerSettings settings;
  if (!PeerSettings::FromEnvironment(settings)) GTEST_SKIP() << "one peer of LockstepProcess.PeersInProcessesEndTheMissionAlike";
  ASSERT_EQ(RunPeer(settings), 0);
}

TEST(LockstepProcess, PeersInProcessesEndTheMissionAlike) {
  struct Case {
    const char* what;
    platform::net::LinkConditions link;
  };
  platform::net::LinkConditions disturbed;
  disturbed.delay = 3ms;
  disturbed.jitter = 2ms;
  disturbed.loss = 0.05;
  const Case cases[] = {{"a clean link", {}}, {"delay, jitter and loss", disturbed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeerSettings settings;
    settings.ticks = 200;
    settings.link = c.link;
    settings.orderInterval = 2ms;
    settings.folder = std::filesystem::temp_directory_path() / ("network_process_" + std::to_string(::getpid()));
    ASSERT_TRUE(RunGame(settings, {"--gtest_filter=LockstepProcess.Child"}, std::chrono::seconds(120)));
    const PeerResult first = ReadResult(settings, 0);
    int orders = 0;
    for (int i = 0; i < PeerSettings::Players; ++i) {
      const PeerResult result = ReadResult(settings, i);
      EXPECT_EQ(result.ticks, settings.ticks) << "peer " << i;
      EXPECT_EQ(result.mismatches, 0) << "peer " << i;
      EXPECT_EQ(result.refused, 0) << "peer " << i;
      EXPECT_EQ(result.digest, first.digest) << "peer " << i;
      EXPECT_GT(result.orders, 0) << "peer " << i;
      orders += result.orders;
      // Every peer ran every order (its own included) but those given too late for the last tick.
      EXPECT_EQ(result.latency.size(), first.latency.size()) << "peer " << i;
      // An order runs at the tick it was given or at the next one, never later.
      for (const auto& latency : result.latency) ASSERT_LE(latency.first, 1) << "peer " << i;
    }
    EXPECT_LE(first.latency.size(), static_cast<std::size_t>(orders));
    EXPECT_GT(first.latency.size(), static_cast<std::size_t>(orders) / 2);
    std::filesystem::remove_all(settings.folder);
  }
}

}  // namespace
