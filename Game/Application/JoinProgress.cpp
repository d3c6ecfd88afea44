#include "Game/Application/JoinProgress.h"

#include <utility>

#include "Foundation/common/Format.h"
#include "Platform/Text/CodePage.h"

namespace {

using Phase = NetInterface::JoinStatus::Phase;

std::wstring HostOf(const NetInterface::JoinStatus& status) {
  return platform::Utf8ToWideLossy(status.host.host) + L" port " + std::to_wstring(status.host.port);
}

// Why a host turned this player away, as the host said it.
const wchar_t* RefusalText(platform::net::Result refusal) {
  return refusal == platform::net::Result::SessionFull ? L"the session is full" : L"the host's game has begun";
}

}  // namespace

JoinProgress::JoinProgress(std::wstring session, std::wstring whereLooked)
    : session_(network::NameForLog(session)), whereLooked_(std::move(whereLooked)) {}

std::wstring JoinProgress::Describe(const NetInterface::JoinStatus& status) const {
  switch (status.phase) {
    case Phase::Looking:
      return L"looking for the host of session " + session_ + L" (" + whereLooked_ + L")";
    case Phase::Asking:
      return L"asking the host of session " + session_ + L" at " + HostOf(status) + L" for its seat";
    case Phase::Waiting:
      return L"waiting for the seat of session " + session_ + L": its host at " + HostOf(status) +
             L" keeps this player waiting, as the seat may come free";
    case Phase::Full:
      break;
  }
  return std::wstring(RefusalText(status.refusal)) + L": the host of session " + session_ + L" at " + HostOf(status) +
         L" turned this player away; it is asked again now and then";
}

bool JoinProgress::SameAsLogged(const NetInterface::JoinStatus& status) const {
  return logged_ && status.phase == last_.phase && status.refusal == last_.refusal && status.host.host == last_.host.host &&
         status.host.port == last_.host.port;
}

std::wstring JoinProgress::LogLine(const NetInterface::JoinStatus& status, double now) {
  if (!SameAsLogged(status)) {
    logged_ = true;
    last_ = status;
    since_ = now;
    lastLine_ = now;
    return L"Network: " + Describe(status);
  }
  if (now - lastLine_ < ReminderSeconds) return std::wstring();
  lastLine_ = now;
  return (common::format(L"Network: %s (so for %d s)") % Describe(status) % static_cast<int>(now - since_)).str();
}

std::vector<std::wstring> JoinProgress::ScreenLines(const NetInterface::JoinStatus& status) const {
  std::wstring state;
  switch (status.phase) {
    case Phase::Looking:
      state = L"Looking for the host...";
      break;
    case Phase::Asking:
      state = L"Asking the host for its seat...";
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
