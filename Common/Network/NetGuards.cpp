/*
 * Bounds what other players' packets and refused orders can set off, by counting events and
 * remembering times per player or per kind of line. Each judgement uses a time or clock the caller
 * hands in, so nothing here reads a clock of its own. In both logs a held-back event is only
 * counted, and the count goes out with a later line or a flush. PacketLog and BadPacketCounter
 * work under a lock; OrderRefusals and SeatWatch take none, so their calls must not overlap.
 */
#include "Network/NetGuards.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <tuple>
#include <utility>

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"

namespace network {

namespace {

// The session's time as the log's prefix counts it: the milliseconds of the process clock, which the
// session's clock reads (platform::MillisecondsOf). Each line is stamped with the time it was judged
// at, so that the lines a second the log shows are the lines a second the log was let write, however
// late a busy thread writes them.
std::uint32_t Stamp(SteadyTime now) {
  // The cast wraps after 2^32 ms, about 49.7 days.
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

}  // namespace

bool PacketLog::Kind::operator<(const Kind& other) const {
  if (joiners != other.joiners) return joiners < other.joiners;
  // Compares the text, so equal names at different addresses share one entry. The key keeps only
  // the pointer, so the name must outlive the entry.
  return std::wcscmp(name, other.name) < 0;
}

// Sliding window, called with the lock held: times at least interval_ old are dropped before
// counting. With a one second interval, a player line at 10.0 s blocks one at 10.9 s but not one
// at 11.0 s.
bool PacketLog::Room(Entry& entry, bool joiners, int lines, SteadyTime now) const {
  while (!entry.written.empty() && now - entry.written.front() >= interval_) entry.written.pop_front();
  const int most = joiners ? JoinerLines : 1;
  return static_cast<int>(entry.written.size()) + lines <= most;
}

std::wstring PacketLog::Whose(bool joiners, const Entry& entry) {
  if (joiners) return L"joiners";
  if (entry.players <= 1) return L"player " + std::to_wstring(entry.lastPlayer);
  return std::to_wstring(entry.players) + L" players (the last, player " + std::to_wstring(entry.lastPlayer) + L")";
}

void PacketLog::Note(int player, const wchar_t* kind, const std::function<std::wstring()>& line, SteadyTime now, int lines) {
  const bool joiners = player == Joiners;
  // Without the upper bound, a request for more lines than the limit would never find room.
  lines = std::clamp(lines, 1, joiners ? JoinerLines : 1);
  std::uint64_t before = 0;
  std::wstring whose;
  {
    std::lock_guard<common::CriticalSection> lock(lock_);
    Entry& entry = entries_[Kind{joiners, kind}];
    if (!Room(entry, joiners, lines, now)) {
      ++entry.sinceLine;
      // Rises only when the sender differs from the one before: 5, 5, 7 gives 2.
      if (entry.players == 0 || entry.lastPlayer != player) ++entry.players;
      entry.lastPlayer = player;
      return;
    }
    entry.written.insert(entry.written.end(), static_cast<std::size_t>(lines), now);
    before = entry.sinceLine;
    // Must come before the player count is reset below.
    if (before != 0) whose = Whose(joiners, entry);
    entry.sinceLine = 0;
    entry.players = 0;
  }
  // Built after the lock is released, and only for a line that is written, so held-back packets
  // cost no formatting.
  const std::wstring text = line();
  std::size_t start = 0;
  for (std::size_t end = text.find(L'\n'); end != std::wstring::npos; end = text.find(L'\n', start)) {
    debug::LogLineAt(text.substr(start, end - start), Stamp(now));
    start = end + 1;
  }
  // The last piece of the text carries the held-back count.
  if (before == 0) {
    debug::LogLineAt(text.substr(start), Stamp(now));
  } else {
    const common::format counted = common::format(L"%s (and %d more packets of %s since the last line: %s)") % text.substr(start) %
                                   before % whose % kind;
    debug::LogLineAt(counted.str(), Stamp(now));
  }
}

void PacketLog::Flush(SteadyTime now) {
  std::vector<std::tuple<std::wstring, const wchar_t*, std::uint64_t>> counts;
  {
    std::lock_guard<common::CriticalSection> lock(lock_);
    for (auto& [key, entry] : entries_) {
      if (entry.sinceLine == 0 || !Room(entry, key.joiners, 1, now)) continue;
      counts.emplace_back(Whose(key.joiners, entry), key.name, entry.sinceLine);
      // The summary uses up room like any other line, so it also delays the next Note of its kind.
      entry.written.push_back(now);
      entry.sinceLine = 0;
      entry.players = 0;
    }
  }
  for (const auto& [whose, kind, count] : counts) {
    debug::LogLineAt((common::format(L"NetGame: %d more packets of %s since the last line: %s") % count % whose % kind).str(), Stamp(now));
  }
}

void PacketLog::Clear() {
  std::lock_guard<common::CriticalSection> lock(lock_);
  entries_.clear();
}

bool OrderRefusals::Kind::operator<(const Kind& other) const {
  if (player != other.player) return player < other.player;
  return std::wcscmp(reason, other.reason) < 0;
}

// True only for the first refusal of a player and reason; later ones wait for a flush. A first
// call with count 5 leaves 4 pending, as the caller's line stands for one.
bool OrderRefusals::Note(int player, const wchar_t* reason, const std::function<SteadyTime()>& now, std::uint64_t count) {
  if (count == 0) return false;
  total_ += count;
  const auto [entry, first] = entries_.try_emplace(Kind{player, reason});
  if (!first) {
    entry->second.sinceLine += count;
    return false;
  }
  entry->second.lastLine = now();
  entry->second.sinceLine = count - 1;
  return true;
}

void OrderRefusals::Flush(const std::function<SteadyTime()>& now) {
  SteadyTime time;
  bool timed = false;
  for (auto& [kind, entry] : entries_) {
    if (entry.sinceLine == 0) continue;
    // Reads the clock at most once, and not at all when nothing is pending.
    if (!timed) {
      time = now();
      timed = true;
    }
    if (time - entry.lastLine >= interval_) Write(kind, entry, time);
  }
}

void OrderRefusals::FlushAll() {
  for (auto& [kind, entry] : entries_) {
    // Ignores the interval; passing the old time back leaves lastLine unchanged.
    if (entry.sinceLine != 0) Write(kind, entry, entry.lastLine);
  }
}

void OrderRefusals::Write(const Kind& kind, Entry& entry, SteadyTime now) {
  const std::wstring who = kind.player == Mission ? std::wstring(L"the mission's scripts and units") : L"player " + std::to_wstring(kind.player);
  debug::LogFormat(common::format(L"NetCmd: %d more orders of %s refused since the last line: %s") % entry.sinceLine % who % kind.reason);
  entry.sinceLine = 0;
  entry.lastLine = now;
}

// True exactly once, when the count reaches limit_ within one window; the player then stays marked
// until Forget or Clear. The window starts at its first packet, and one arriving window_ or later
// starts a new count at 1.
bool BadPacketCounter::Count(int player, SteadyTime now) {
  std::lock_guard<common::CriticalSection> lock(lock_);
  Entry& entry = entries_[player];
  if (entry.reached) return false;
  if (entry.count == 0 || now - entry.windowStart >= window_) {
    entry.windowStart = now;
    entry.count = 0;
  }
  entry.reached = ++entry.count >= limit_;
  return entry.reached;
}

void BadPacketCounter::Forget(int player) {
  std::lock_guard<common::CriticalSection> lock(lock_);
  entries_.erase(player);
}

void BadPacketCounter::Clear() {
  std::lock_guard<common::CriticalSection> lock(lock_);
  entries_.clear();
}

std::vector<int> SeatWatch::Overdue(const std::vector<int>& waiting, bool full, SteadyTime now) {
  std::vector<int> overdue;
  if (!full) {
    since_.clear();
    return overdue;
  }
  // Rebuilt on each call, so a player no longer waiting loses its start time. With a 20 s timeout,
  // one first seen at 5 s is overdue at 25 s; it is not kept, so if still listed next time, its
  // wait starts afresh.
  std::map<int, SteadyTime> kept;
  for (int player : waiting) {
    const auto known = since_.find(player);
    const SteadyTime since = known != since_.end() ? known->second : now;
    if (now - since >= timeout_) {
      overdue.push_back(player);
    } else {
      kept.emplace(player, since);
    }
  }
  since_ = std::move(kept);
  return overdue;
}

}  // namespace network
