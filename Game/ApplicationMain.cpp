#include "Game/ApplicationMain.h"

#include <cstdio>

#include "Foundation/common/MessageBox.h"
#include "Game/EnvironmentSwitch.h"
#include "Game/GameApplication.h"
#include "Game/ProgramOutput.h"
#include "Platform/Crash/CrashHandler.h"
#include "Platform/Window/Window.h"

namespace {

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
