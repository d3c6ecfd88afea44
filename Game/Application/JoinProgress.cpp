/*
 * Turns the successive statuses of a network join into wording for the log and the screen. LogLine
 * takes in each status with its time, lets Settle decide whether shown_ changes, then compares
 * shown_ with last_ to pick a full line, a reminder or an empty string. ScreenLines takes no
 * status of its own and reads shown_, so the screen moves on only when LogLine is called.
 */
#include "Game/Application/JoinProgress.h"

#include <utility>

#include "Foundation/common/Format.h"
#include "Platform/Text/CodePage.h"

namespace {

using Phase = NetInterface::JoinStatus::Phase;

std::wstring HostOf(const NetInterface::JoinStatus& status) {
  return platform::Utf8ToWideLossy(status.host.host) + L" port " + std::to_wstring(status.host.port);
}

bool SameHost(const NetInterface::JoinStatus& a, const NetInterface::JoinStatus& b) {
  return a.host.host == b.host.host && a.host.port == b.host.port;
}

// Why a host turned this player away, as the host said it.
const wchar_t* RefusalText(platform::net::Result refusal) {
  return refusal == platform::net::Result::SessionFull ? L"the session is full" : L"the host's game has begun";
}

}  // namespace

// Equality decides whether LogLine starts a new line and a new time count, so what is compared
// here is what Describe puts into words.
bool JoinProgress::Shown::operator==(const Shown& other) const {
  return status.phase == other.status.phase && status.refusal == other.status.refusal && SameHost(status, other.status) &&
         unreached == other.unreached;
}

JoinProgress::JoinProgress(std::wstring session, std::wstring whereLooked)
    : session_(network::NameForLog(session)), whereLooked_(std::move(whereLooked)) {}

std::wstring JoinProgress::Describe(const Shown& shown) const {
  const NetInterface::JoinStatus& status = shown.status;
  switch (status.phase) {
    case Phase::Looking:
      return L"looking for the host of session " + session_ + L" (" + whereLooked_ + L")";
    case Phase::Asking:
      return L"asking the host of session " + session_ + L" at " + HostOf(status) + L" for its seat" +
             (shown.unreached ? L": it answers the search, but its session did not take this player's stream; it is asked again "
                                L"now and then"
                              : L"");
    case Phase::Waiting:
      return L"waiting for the seat of session " + session_ + L": its host at " + HostOf(status) +
             L" keeps this player waiting, as the seat may come free";
    case Phase::Full:
      break;
  }
  return std::wstring(RefusalText(status.refusal)) + L": the host of session " + session_ + L" at " + HostOf(status) +
         L" turned this player away; it is asked again now and then";
}

void JoinProgress::Settle(const NetInterface::JoinStatus& status, double now) {
  const bool asking = shown_.status.phase == Phase::Asking;
  // With FlapSeconds at 5: Asking is shown, Looking comes at 12 and sets lostAt_ to 12; before 17
  // the call returns with Asking still shown, and at 17 it falls through and Looking replaces it.
  if (status.phase == Phase::Looking && asking) {
    // The host asked is forgotten: it may answer again at once (its stream refused this player), or
    // have gone.
    if (lostAt_ < 0.0) lostAt_ = now;
    if (now - lostAt_ < FlapSeconds) return;
  } else if (status.phase == Phase::Asking && asking && lostAt_ >= 0.0 && SameHost(status, shown_.status)) {
    // Found again: the same state, the host not reached.
    lostAt_ = -1.0;
    // The mark outlives later Asking statuses for this host, since the branch below returns before
    // shown_ is rebuilt.
    shown_.unreached = true;
    return;
  } else if (status.phase == Phase::Asking && asking && SameHost(status, shown_.status)) {
    return;
  }
  // Reached by another phase, another host, or Looking that lasted; both marks are cleared, so a
  // new host does not inherit them. A repeated Looking, Waiting or Full also comes here and
  // rebuilds an equal state.
  lostAt_ = -1.0;
  shown_ = Shown{status, false};
}

std::wstring JoinProgress::LogLine(const NetInterface::JoinStatus& status, double now) {
  Settle(status, now);
  // logged_ forces the first line even when the first state equals the default last_.
  if (!logged_ || !(shown_ == last_)) {
    logged_ = true;
    last_ = shown_;
    since_ = now;
    lastLine_ = now;
    return L"Network: " + Describe(shown_);
  }
  // Measured from the last line, while since_ stays at the change: a change at 100 gives, with
  // calls at 160 and 220, reminders saying 60 s and 120 s.
  if (now - lastLine_ < ReminderSeconds) return std::wstring();
  lastLine_ = now;
  return (common::format(L"Network: %s (so for %d s)") % Describe(shown_) % static_cast<int>(now - since_)).str();
}

std::vector<std::wstring> JoinProgress::ScreenLines() const {
  const NetInterface::JoinStatus& status = shown_.status;
  std::wstring state;
  switch (status.phase) {
    case Phase::Looking:
      state = L"Looking for the host...";
      break;
    case Phase::Asking:
      state = shown_.unreached ? L"Asking the host for its seat: it does not answer, asking again now and then"
                               : L"Asking the host for its seat...";
      break;
    case Phase::Waiting:
      state = L"Waiting for the seat: the host keeps this player waiting";
      break;
    case Phase::Full:
      state = std::wstring(status.refusal == platform::net::Result::SessionFull ? L"The session is full"
                                                                                  : L"The host's game has begun") +
              L": asking again now and then";
      break;
  }
  return {L"Joining the network game \"" + session_ + L"\"", state, L"Escape or closing the window leaves"};
}
