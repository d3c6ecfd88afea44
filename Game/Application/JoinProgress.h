#pragma once
// What a joiner's program says while its join waits for a network game: on its screen, every frame of
// the join, and in its log, once each time where the join stands changes and again every
// ReminderSeconds while it stays (so that a headless joiner's log tells where it stands, at a bounded
// rate, however long it waits).
#include <string>
#include <vector>

#include "Network/NetInterface.h"

class JoinProgress {
 public:
  static constexpr double ReminderSeconds = 60.0;

  // session: the session's name; whereLooked: where its host is looked for, as the log names it.
  JoinProgress(std::wstring session, std::wstring whereLooked);

  // What the join waits for, in a sentence: "looking for the host of session NAME (WHERE)" ...
  std::wstring Describe(const NetInterface::JoinStatus& status) const;
  // The log's line for the status at that time (seconds on the program's clock): "Network: " and its
  // sentence when it changed, the same with how long it has stood so once a reminder is due; empty
  // otherwise.
  std::wstring LogLine(const NetInterface::JoinStatus& status, double now);
  // The screen's lines: the session, what the join waits for, and how to leave.
  std::vector<std::wstring> ScreenLines(const NetInterface::JoinStatus& status) const;

 private:
  bool SameAsLogged(const NetInterface::JoinStatus& status) const;

  std::wstring session_;
  std::wstring whereLooked_;
  bool logged_ = false;
  NetInterface::JoinStatus last_;
  // When the status last changed, and when the log last said it.
  double since_ = 0.0;
  double lastLine_ = 0.0;
};
