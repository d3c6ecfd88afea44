#pragma once
// What the lockstep session keeps about its players beside the lockstep itself: the log of their
// refused and dropped packets and of their refused orders, the count of their bad packets that makes the host drop one, and the
// seats of a game that has not begun. Each takes the time from its caller, so the session's clock
// (a test's own) is the only one.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Foundation/common/CriticalSection.h"

namespace network {

using SteadyTime = std::chrono::steady_clock::time_point;

// What other players' packets and joiners' requests make the log say, however many they are: the
// packets refused and dropped, what the packets taken make this machine write, the joiners kept
// waiting or turned away, the seat taken, left, given back. The lines of each kind (Note's caller names
// it) come at most `most` in any stretch of an interval: one for the players' kinds, JoinerLines for
// the joiners'; the others are counted into the next line, or written as a count by Flush once there
// is room again. The players of a kind are one: a network game has one other player at a time, and a
// joiner that takes the seat and leaves again and again, a new player each time, writes no more than
// one. A peer, or a stranger, that sends as much as it can thus writes a few lines a second for each
// kind at most, the count of every one of them in those lines. Each line's time prefix is the time it
// was let be written (the session's clock reads the process clock the log's prefix counts), so that the
// log shows the same bound, however late a busy thread writes it. Called from the peer's thread and the
// main thread.
class PacketLog {
 public:
  explicit PacketLog(std::chrono::seconds interval) : interval_(interval) {}

  // The text `line` of the player's packet (without the count; its `lines` lines apart at '\n', each
  // written as a line of its own), or only counted. `kind` is a text that stays (a literal: the kind's
  // key), written with the count: "N more packets of player P since the last line: KIND" ("of N
  // players (the last, player P)" when several were counted). Joiners, who have no player yet (and the
  // seat's comings and goings, which a stranger may repeat at will), are counted apart as Joiners ("of
  // joiners"), JoinerLines lines an interval for each kind: the few joiners of a game each have their
  // line, a stranger that knocks again and again no more.
  void Note(int player, const wchar_t* kind, const std::function<std::wstring()>& line, SteadyTime now, int lines = 1);
  static constexpr int Joiners = 0;
  static constexpr int JoinerLines = 8;
  void Flush(SteadyTime now);
  void Clear();

 private:
  struct Kind {
    bool joiners;
    const wchar_t* name;
    bool operator<(const Kind& other) const;
  };
  struct Entry {
    // When its last lines were written, the oldest first (`most` of them at most, none older than the
    // interval once a line is asked for).
    std::deque<SteadyTime> written;
    // Counted since its last line: how many, of how many players one after another, the last of them.
    std::uint64_t sinceLine = 0;
    int players = 0;
    int lastPlayer = Joiners;
  };

  // Whether `lines` more lines of the entry may be written now.
  bool Room(Entry& entry, bool joiners, int lines, SteadyTime now) const;
  static std::wstring Whose(bool joiners, const Entry& entry);

  std::chrono::seconds interval_;
  common::CriticalSection lock_;
  std::map<Kind, Entry> entries_;
};

// Orders refused one by one (beyond what a tick may carry, for a unit that is not there or not the
// sender's, into a full list) reach the log at most once an interval for each player and reason: the
// first of its kind with a line of its own, which its caller writes, later ones only counted, and the
// count written by Flush once the interval has passed since the kind's last line. Flush once a tick: a
// flood of orders writes a line an interval (and a tick) at most for each of its kinds, however large,
// and an order only counted costs no text. Main thread only.
class OrderRefusals {
 public:
  // The player of the orders a mission gives itself (its scripts, its units' own logic).
  static constexpr int Mission = -1000000;

  explicit OrderRefusals(std::chrono::seconds interval) : interval_(interval) {}

  // `count` refused orders of the player for the reason (a text that stays, a literal: the kind's
  // key). True when they are the first of their kind: the caller writes its line. The time is asked
  // for only then.
  bool Note(int player, const wchar_t* reason, const std::function<SteadyTime()>& now, std::uint64_t count = 1);
  // "NetCmd: N more orders of player P refused since the last line: REASON" for each kind whose
  // count waited an interval. The time is asked for only when a kind has a count.
  void Flush(const std::function<SteadyTime()>& now);
  // The same for every kind with a count, however recent its last line: at the end of a mission.
  void FlushAll();
  void Clear() { entries_.clear(); }
  // Every order noted since the last Clear.
  std::uint64_t GetCount() const { return total_; }

 private:
  struct Kind {
    int player;
    const wchar_t* reason;
    bool operator<(const Kind& other) const;
  };
  struct Entry {
    SteadyTime lastLine;
    std::uint64_t sinceLine = 0;
  };

  void Write(const Kind& kind, Entry& entry, SteadyTime now);

  std::chrono::seconds interval_;
  std::map<Kind, Entry> entries_;
  std::uint64_t total_ = 0;
};

// Bad packets (malformed, or forged: another player's id, a tick no player in step can send) of each
// player, over a window: the one that makes `limit` within `window` of the first says so, once.
// Stale packets are no sign of a bad player and are not counted.
class BadPacketCounter {
 public:
  BadPacketCounter(int limit, std::chrono::seconds window) : limit_(limit), window_(window) {}

  // True for the packet that reaches the limit (once per player).
  bool Count(int player, SteadyTime now);
  // A player gone: nothing of it is kept (a joiner that comes and goes again and again is a new player
  // each time).
  void Forget(int player);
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
