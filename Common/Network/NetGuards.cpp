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

std::wstring Whose(int player) {
  return player == PacketLog::Joiners ? std::wstring(L"joiners") : L"player " + std::to_wstring(player);
}

}  // namespace

bool PacketLog::Kind::operator<(const Kind& other) const {
  if (player != other.player) return player < other.player;
  return std::wcscmp(name, other.name) < 0;
}

void PacketLog::Note(int player, const wchar_t* kind, const std::function<std::wstring()>& line, SteadyTime now) {
  std::uint64_t before = 0;
  {
    std::lock_guard<common::CriticalSection> lock(lock_);
    const auto [at, first] = entries_.try_emplace(Kind{player, kind});
    Entry& entry = at->second;
    const int most = player == Joiners ? JoinerLines : 1;
    if (!first && now - entry.lastLine < interval_) {
      if (entry.lines >= most) {
        ++entry.sinceLine;
        return;
      }
    } else {
      entry.lastLine = now;
      entry.lines = 0;
    }
    ++entry.lines;
    before = entry.sinceLine;
    entry.sinceLine = 0;
  }
  if (before == 0) {
    debug::LogLine(line());
  } else {
    debug::LogFormat(common::format(L"%s (and %d more packets of %s since the last line: %s)") % line() % before % Whose(player) % kind);
  }
}

void PacketLog::Flush(SteadyTime now) {
  std::vector<std::tuple<int, const wchar_t*, std::uint64_t>> counts;
  {
    std::lock_guard<common::CriticalSection> lock(lock_);
    for (auto& [key, entry] : entries_) {
      if (entry.sinceLine == 0 || now - entry.lastLine < interval_) continue;
      counts.emplace_back(key.player, key.name, entry.sinceLine);
      entry.sinceLine = 0;
      entry.lastLine = now;
      entry.lines = 1;
    }
  }
  for (const auto& [player, kind, count] : counts) {
    debug::LogFormat(common::format(L"NetGame: %d more packets of %s since the last line: %s") % count % Whose(player) % kind);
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
