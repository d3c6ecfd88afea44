// The game program. It takes no arguments: everything comes from "VRK.ini" and the player profiles in
// the current folder. Headless (TACTICS_HEADLESS=1) on a machine without a display, the window opens
// on SDL's offscreen driver unless SDL_VIDEODRIVER names another. Its message boxes and debugger
// output go where ProgramOutput says; a system box is shown by a new image of the program, which
// serves it before anything else runs.
#include <cstdlib>

#include "Game/Application/ApplicationMain.h"
#include "Game/Application/GameApplication.h"
#include "Game/BuildCommit.h"
#include "Game/Output/ProgramOutput.h"
#include "Game/Runs/EnvironmentSwitch.h"
#include "Platform/Window/Messages.h"
#include "Platform/Window/Window.h"

int main() {
  // First of all: the program may have been started to show one of its own message boxes (the
  // system's box runs in a process of its own); it then shows it and ends here.
  platform::ServeMessageBoxProcess();
  // Then: a quit signal while the program starts ends it cleanly once its loop runs.
  platform::InstallQuitSignals();
  const bool hasDisplay = switches::Value("DISPLAY") != nullptr || switches::Value("WAYLAND_DISPLAY") != nullptr;
  if (GameApplication::IsHeadlessRequested() && !hasDisplay && switches::Value("SDL_VIDEODRIVER") == nullptr) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  }
  ProgramOutput::Install();
  return ApplicationMain(platform::SW_SHOWNORMAL, GAME_BUILD_COMMIT);
}
