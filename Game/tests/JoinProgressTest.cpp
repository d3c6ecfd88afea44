// What a joiner says while its join waits: the log's lines, once for each change and again at a
// bounded pace while it stays, and the screen's.
#include <gtest/gtest.h>

#include <string>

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
  for (const Case& c : cases) {
    const std::vector<std::wstring> lines = progress.ScreenLines(c.status);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Narrow(lines[0]), "Joining the network game \"Test\"");
    EXPECT_EQ(Narrow(lines[1]), c.state);
    EXPECT_EQ(Narrow(lines[2]), "Escape or closing the window leaves");
  }
}

}  // namespace
