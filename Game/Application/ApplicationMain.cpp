#include "Game/Application/ApplicationMain.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "Foundation/common/MessageBox.h"
#include "Game/Application/GameApplication.h"
#include "Game/Output/ProgramOutput.h"
#include "Game/Runs/EnvironmentSwitch.h"
#include "Network/NetGame.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Crash/CrashHandler.h"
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
  return limit.IsReached() ? code : 1;
}

}  // namespace

int ApplicationMain(int show) {
  platform::InstallCrashHandler(GameApplication::DumpFileName, nullptr);
  GameApplication* application = nullptr;
  bool refused = false;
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
    if (application != nullptr) application->Abandon();
    // A run that was asked for something it cannot do did not do what it was asked.
    refused = dynamic_cast<const SwitchRefused*>(&error) != nullptr;
  }
  ProgramOutput::WriteRepeatCounts();
  const int code = EndOfRun(application, 0);
  return refused ? 1 : code;
}
