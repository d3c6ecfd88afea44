#include "Network/NetGuards.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <utility>

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"

namespace network {

void RefusalLog::Note(int player, const wchar_t* verb, const std::wstring& why, SteadyTime now) {
  int before = 0;
  bool log = false;
  {
    std::lock_guard<common::CriticalSection> lock(lock_);
    Entry& entry = entries_[player];
    if (!entry.logged || now - entry.lastLine >= interval_) {
      log = true;
      before = entry.sinceLine;
      entry.sinceLine = 0;
      entry.lastLine = now;
      entry.logged = true;
    } else {
      ++entry.sinceLine;
    }
  }
  if (!log) return;
  if (before == 0) {
    debug::LogFormat(common::format(L"NetGame: packet of player %d %s: %s") % player % verb % why);
  } else {
    debug::LogFormat(common::format(L"NetGame: packet of player %d %s: %s (and %d more since the last line)") % player % verb % why %
                     before);
  }
}

void RefusalLog::Flush(SteadyTime now) {
  std::vector<std::pair<int, int>> counts;
  {
    std::lock_guard<common::CriticalSection> lock(lock_);
    for (auto& [player, entry] : entries_) {
      if (entry.sinceLine == 0 || now - entry.lastLine < interval_) continue;
      counts.emplace_back(player, entry.sinceLine);
      entry.sinceLine = 0;
      entry.lastLine = now;
    }
  }
  for (const auto& [player, count] : counts) {
    debug::LogFormat(common::format(L"NetGame: %d more packets of player %d refused or dropped since the last line") % count % player);
  }
}

void RefusalLog::Clear() {
  std::lock_guard<common::CriticalSection> lock(lock_);
  entries_.clear();
}

bool OrderRefusals::Kind::operator<(const Kind& other) const {
  if (player != other.player) return player < other.player;
  return std::wcscmp(reason, other.reason) < 0;
}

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
    if (!timed) {
      time = now();
      timed = true;
    }
    if (time - entry.lastLine >= interval_) Write(kind, entry, time);
  }
}

void OrderRefusals::FlushAll() {
  for (auto& [kind, entry] : entries_) {
    if (entry.sinceLine != 0) Write(kind, entry, entry.lastLine);
  }
}

void OrderRefusals::Write(const Kind& kind, Entry& entry, SteadyTime now) {
  const std::wstring who = kind.player == Mission ? std::wstring(L"the mission's scripts and units") : L"player " + std::to_wstring(kind.player);
  debug::LogFormat(common::format(L"NetCmd: %d more orders of %s refused since the last line: %s") % entry.sinceLine % who % kind.reason);
  entry.sinceLine = 0;
  entry.lastLine = now;
}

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
