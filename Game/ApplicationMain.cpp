#include "Game/ApplicationMain.h"

#include "Foundation/common/MessageBox.h"
#include "Game/GameApplication.h"
#include "Platform/Crash/CrashHandler.h"
#include "Platform/Window/Window.h"

int ApplicationMain(int show) {
  platform::InstallCrashHandler(GameApplication::DumpFileName, nullptr);
  GameApplication* application = nullptr;
  try {
    application = &GameApplication::Instance();
    application->Init(show);
    application->Run();
    return application->Exit();
  } catch (const std::exception& error) {
    if (application != nullptr) platform::TrackMouseLeave(application->GetWindow(), true);
    common::ShowError(error);
    if (application != nullptr) application->Abandon();
  }
  return 0;
}
