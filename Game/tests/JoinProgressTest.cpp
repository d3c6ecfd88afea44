// What a joiner says while its join waits: the log's lines, once for each change and again at a
// bounded pace while it stays, and the screen's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Application/JoinProgress.h"

namespace {

using Phase = NetInterface::JoinStatus::Phase;
using platform::net::Result;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

NetInterface::JoinStatus Status(Phase phase, Result refusal = Result::Ok) {
  NetInterface::JoinStatus status;
  status.phase = phase;
  status.refusal = refusal;
  if (phase != Phase::Looking) status.host = platform::net::Address{"127.0.0.1", 1315};
  return status;
}

TEST(JoinProgress, TheLogSaysEachChangeAtOnceAndAStatusThatStaysOnceAMinute) {
  JoinProgress progress(L"Test\n", L"at 127.0.0.1, port 1315");
  struct Step {
    double at;
    NetInterface::JoinStatus status;
    const char* line;  // "" for none
  };
  const Step steps[] = {
      {0.0, Status(Phase::Looking), "Network: looking for the host of session Test\\x0A (at 127.0.0.1, port 1315)"},
      {1.0, Status(Phase::Looking), ""},
      {59.9, Status(Phase::Looking), ""},
      {60.0, Status(Phase::Looking), "Network: looking for the host of session Test\\x0A (at 127.0.0.1, port 1315) (so for 60 s)"},
      {100.0, Status(Phase::Looking), ""},
      {120.5, Status(Phase::Looking), "Network: looking for the host of session Test\\x0A (at 127.0.0.1, port 1315) (so for 120 s)"},
      {121.0, Status(Phase::Asking), "Network: asking the host of session Test\\x0A at 127.0.0.1 port 1315 for its seat"},
      {121.5, Status(Phase::Waiting),
       "Network: waiting for the seat of session Test\\x0A: its host at 127.0.0.1 port 1315 keeps this player waiting, as the seat "
       "may come free"},
      {122.0, Status(Phase::Full, Result::SessionFull),
       "Network: the session is full: the host of session Test\\x0A at 127.0.0.1 port 1315 turned this player away; it is asked "
       "again now and then"},
      {150.0, Status(Phase::Full, Result::SessionFull), ""},
      {151.0, Status(Phase::Full, Result::HostRejectedConnection),
       "Network: the host's game has begun: the host of session Test\\x0A at 127.0.0.1 port 1315 turned this player away; it is "
       "asked again now and then"},
      {211.0, Status(Phase::Full, Result::HostRejectedConnection),
       "Network: the host's game has begun: the host of session Test\\x0A at 127.0.0.1 port 1315 turned this player away; it is "
       "asked again now and then (so for 60 s)"},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(Narrow(progress.LogLine(step.status, step.at)), step.line) << step.at;
  }
}

TEST(JoinProgress, TheScreenNamesTheSessionWhatTheJoinWaitsForAndHowToLeave) {
  JoinProgress progress(L"Test", L"at 127.0.0.1, port 1315");
  struct Case {
    NetInterface::JoinStatus status;
    const char* state;
  };
  const Case cases[] = {
      {Status(Phase::Looking), "Looking for the host..."},
      {Status(Phase::Asking), "Asking the host for its seat..."},
      {Status(Phase::Waiting), "Waiting for the seat: the host keeps this player waiting"},
      {Status(Phase::Full, Result::SessionFull), "The session is full: asking again now and then"},
      {Status(Phase::Full, Result::HostRejectedConnection), "The host's game has begun: asking again now and then"},
  };
  double now = 0.0;
  for (const Case& c : cases) {
    progress.LogLine(c.status, now += 10.0);
    const std::vector<std::wstring> lines = progress.ScreenLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Narrow(lines[0]), "Joining the network game \"Test\"");
    EXPECT_EQ(Narrow(lines[1]), c.state);
    EXPECT_EQ(Narrow(lines[2]), "Escape or closing the window leaves");
  }
}

// A host that answers the search but whose session's port refuses the stream is forgotten and found
// again at every attempt: the join stays in one state, "asking", marked once as not reached, on the
// screen and in the log, which says it again once a minute while it stays. A host that stays silent for
// FlapSeconds is looked for again, and a host at another address is asked anew.
TEST(JoinProgress, AHostForgottenAndFoundAgainWithinSecondsIsOneState) {
  JoinProgress progress(L"Test", L"at 127.0.0.1, port 1315");
  const std::string asking = "Network: asking the host of session Test at 127.0.0.1 port 1315 for its seat";
  const std::string unreached =
      asking + ": it answers the search, but its session did not take this player's stream; it is asked again now and then";
  EXPECT_EQ(Narrow(progress.LogLine(Status(Phase::Looking), 0.0)),
            "Network: looking for the host of session Test (at 127.0.0.1, port 1315)");
  EXPECT_EQ(Narrow(progress.LogLine(Status(Phase::Asking), 1.0)), asking);
  // Forgotten: the screen and the log stay where they were.
  EXPECT_EQ(Narrow(progress.LogLine(Status(Phase::Looking), 1.5)), "");
  EXPECT_EQ(Narrow(progress.ScreenLines()[1]), "Asking the host for its seat...");
  EXPECT_EQ(Narrow(progress.LogLine(Status(Phase::Asking), 2.0)), unreached);
  EXPECT_EQ(Narrow(progress.ScreenLines()[1]), "Asking the host for its seat: it does not answer, asking again now and then");
  // Over two minutes of an attempt every 0.6 s, each forgetting the host and finding it again.
  std::vector<std::string> lines;
  double now = 2.0;
  for (int attempt = 0; attempt < 210; ++attempt) {
    for (const Phase phase : {Phase::Looking, Phase::Asking}) {
      now += 0.3;
      const std::wstring line = progress.LogLine(Status(phase), now);
      if (!line.empty()) lines.push_back(Narrow(line));
      EXPECT_EQ(Narrow(progress.ScreenLines()[1]), "Asking the host for its seat: it does not answer, asking again now and then");
    }
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], unreached + " (so for 60 s)");
  EXPECT_EQ(lines[1], unreached + " (so for 120 s)");
  // Silent for FlapSeconds: looked for again.
  now += 0.3;
  EXPECT_EQ(Narrow(progress.LogLine(Status(Phase::Looking), now)), "");
  EXPECT_EQ(Narrow(progress.LogLine(Status(Phase::Looking), now + JoinProgress::FlapSeconds - 0.1)), "");
  EXPECT_EQ(Narrow(progress.LogLine(Status(Phase::Looking), now + JoinProgress::FlapSeconds)),
            "Network: looking for the host of session Test (at 127.0.0.1, port 1315)");
  // Another host, asked while the first is forgotten, is a change of its own.
  now += 10.0;
  EXPECT_EQ(Narrow(progress.LogLine(Status(Phase::Asking), now)), asking);
  EXPECT_EQ(Narrow(progress.LogLine(Status(Phase::Looking), now + 0.5)), "");
  NetInterface::JoinStatus other = Status(Phase::Asking);
  other.host.port = 1316;
  EXPECT_EQ(Narrow(progress.LogLine(other, now + 1.0)), "Network: asking the host of session Test at 127.0.0.1 port 1316 for its seat");
}

}  // namespace
