#include "Game/Application/ApplicationMain.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "Foundation/common/MessageBox.h"
#include "Game/Application/ExitStatus.h"
#include "Game/Application/GameApplication.h"
#include "Game/Application/StringResources.h"
#include "Game/BuildInfo.h"
#include "Game/Output/ProgramOutput.h"
#include "Game/Runs/EnvironmentSwitch.h"
#include "Network/NetGame.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Crash/CrashHandler.h"
#include "Platform/Net/Peer.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Window/Window.h"

namespace {

// A testing run on a faster clock (TACTICS_CLOCK_RATE=N): the process clock, which every timer of the
// program reads (its frames and game clock, the log, the input's times), and the network session's
// clock run N times as fast, from before the first timer is made. Only the peer layer's own timing
// (its resends, its connections' time-outs) stays on the machine's clock.
void RunOnTheAskedClock() {
  const int rate = switches::Count(GameApplication::ClockRateVariable, GameApplication::MaxClockRate, L"times");
  if (rate <= 1) return;
  static platform::ScaledClock faster(platform::CurrentClock(), rate);
  platform::SetClock(&faster);
  network::NetGame::Instance().SetClock([] {
    const std::int64_t counter = faster.Counter();
    const std::int64_t frequency = faster.Frequency();
    return std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(counter / frequency * 1000000000 + counter % frequency * 1000000000 / frequency));
  });
}

// A bounded run says how it ended on the standard output, and fails when it ended early.
int EndOfRun(GameApplication* application, int code) {
  if (application == nullptr || !application->GetTickLimit().IsActive()) return code;
  const TickLimit& limit = application->GetTickLimit();
  std::printf("%s\n", limit.Summary().c_str());
  std::fflush(stdout);
  return limit.IsReached() ? code : ExitStatus::RunFailed;
}

// What a crash dump says of the build: its label, commit, type and network protocol.
std::wstring BuildLine(const char* commit) {
  return LoadStringResource(IDS_BUILD_LABEL) + L", commit " +
         platform::Utf8ToWideLossy(commit != nullptr && *commit != '\0' ? commit : "unknown") + L", " + GAME_BUILD_TYPE +
         L", network protocol " + std::to_wstring(platform::net::Peer::ProtocolVersion());
}

// The status an error that reached the entry ends the program with (ExitStatus.h).
int StatusOf(const std::exception& error, const GameApplication* application) {
  if (dynamic_cast<const SwitchRefused*>(&error) != nullptr) return ExitStatus::RunFailed;
  if (const auto* ending = dynamic_cast<const ExitError*>(&error)) return ending->Status();
  return application != nullptr ? application->GetFailureStatus() : ExitStatus::DataOrSettings;
}

}  // namespace

int ApplicationMain(int show, const char* commit) {
  platform::InstallCrashHandler(GameApplication::DumpFileName, nullptr);
  platform::SetCrashBuild(BuildLine(commit).c_str());
  GameApplication* application = nullptr;
  int status = ExitStatus::Played;
  try {
    RunOnTheAskedClock();
    application = &GameApplication::Instance();
    application->Init(show);
    application->Run();
    const int code = application->Exit();
    ProgramOutput::WriteRepeatCounts();
    return EndOfRun(application, code);
  } catch (const std::exception& error) {
    if (application != nullptr) platform::TrackMouseLeave(application->GetWindow(), true);
    common::ShowError(error);
    status = StatusOf(error, application);
    if (application != nullptr) application->Abandon();
  }
  ProgramOutput::WriteRepeatCounts();
  // A bounded run still says how far it came; the error's own status tells why it ended.
  EndOfRun(application, status);
  return status;
}
