#pragma once
// What a joiner's program says while its join waits for a network game: on its screen, every frame of
// the join, and in its log, once each time where the join stands changes and again every
// ReminderSeconds while it stays (so that a headless joiner's log tells where it stands, at a bounded
// rate, however long it waits).
//
// Both show the join's state settled: a host that was asked and then forgotten (its session's stream did
// not take this player: it went, or it answers the search but its port refuses) and that answers again
// within FlapSeconds is one state, "asking", marked as not reached, not a flip between "looking" and
// "asking" at each attempt. A host that stays silent for as long is looked for again, and says so.
#include <string>
#include <vector>

#include "Network/NetInterface.h"

class JoinProgress {
 public:
  static constexpr double ReminderSeconds = 60.0;
  // As long as a host may be silent before the join forgets it (NetInterface::HostSilence).
  static constexpr double FlapSeconds = 5.0;

  // session: the session's name; whereLooked: where its host is looked for, as the log names it.
  JoinProgress(std::wstring session, std::wstring whereLooked);

  // The join's status at that time (seconds on the program's clock) settles what is shown; the log's
  // line for it: "Network: " and its sentence when it changed, the same with how long it has stood so
  // once a reminder is due; empty otherwise.
  std::wstring LogLine(const NetInterface::JoinStatus& status, double now);
  // The screen's lines for what is shown: the session, what the join waits for, and how to leave.
  std::vector<std::wstring> ScreenLines() const;

 private:
  // The status shown, and whether the host it asks answered the search but did not take the stream.
  struct Shown {
    NetInterface::JoinStatus status;
    bool unreached = false;
    bool operator==(const Shown& other) const;
  };

  // What the join waits for, in a sentence: "looking for the host of session NAME (WHERE)" ...
  std::wstring Describe(const Shown& shown) const;
  void Settle(const NetInterface::JoinStatus& status, double now);

  std::wstring session_;
  std::wstring whereLooked_;
  Shown shown_;
  // Since when the host shown as asked has been forgotten (negative: it is not).
  double lostAt_ = -1.0;
  bool logged_ = false;
  Shown last_;
  // When the status last changed, and when the log last said it.
  double since_ = 0.0;
  double lastLine_ = 0.0;
};
