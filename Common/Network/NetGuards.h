#pragma once
// What the lockstep session keeps about its players beside the lockstep itself: the log of their
// refused and dropped packets, the count of their bad packets that makes the host drop one, and the
// seats of a game that has not begun. Each takes the time from its caller, so the session's clock
// (a test's own) is the only one.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "Foundation/common/CriticalSection.h"

namespace network {

using SteadyTime = std::chrono::steady_clock::time_point;

// Refused and dropped packets reach the log at most once an interval per player: the first with its
// reason, a later one with the count of those in between, and what is left is counted by Flush once
// the interval has passed. Called from the peer's thread and the main thread.
class RefusalLog {
 public:
  explicit RefusalLog(std::chrono::seconds interval) : interval_(interval) {}

  // "NetGame: packet of player P VERB: WHY", or only counted.
  void Note(int player, const wchar_t* verb, const std::wstring& why, SteadyTime now);
  // "NetGame: N more packets of player P refused or dropped since the last line" for each player
  // whose count waited an interval.
  void Flush(SteadyTime now);
  void Clear();

 private:
  struct Entry {
    SteadyTime lastLine;
    int sinceLine = 0;
    bool logged = false;
  };

  std::chrono::seconds interval_;
  common::CriticalSection lock_;
  std::map<int, Entry> entries_;
};

// Bad packets (malformed, or forged: another player's id, a tick no player in step can send) of each
// player, over a window: the one that makes `limit` within `window` of the first says so, once.
// Stale packets are no sign of a bad player and are not counted.
class BadPacketCounter {
 public:
  BadPacketCounter(int limit, std::chrono::seconds window) : limit_(limit), window_(window) {}

  // True for the packet that reaches the limit (once per player).
  bool Count(int player, SteadyTime now);
  void Clear();

 private:
  struct Entry {
    SteadyTime windowStart;
    int count = 0;
    bool reached = false;
  };

  int limit_;
  std::chrono::seconds window_;
  common::CriticalSection lock_;
  std::map<int, Entry> entries_;
};

// The seats of a game that has not begun, on the host: once the session is full, every player has the
// timeout to show that its mission is loaded (its first tick's packet); one that does not gives its
// seat back. Main thread only.
class SeatWatch {
 public:
  explicit SeatWatch(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  std::chrono::milliseconds GetTimeout() const { return timeout_; }
  // The players of `waiting` (those without a sign yet) whose time ran out; while the session is not
  // full nobody's time runs.
  std::vector<int> Overdue(const std::vector<int>& waiting, bool full, SteadyTime now);
  void Clear() { since_.clear(); }

 private:
  std::chrono::milliseconds timeout_;
  std::map<int, SteadyTime> since_;
};

}  // namespace network
