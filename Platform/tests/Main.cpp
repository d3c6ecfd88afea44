// The platform's tests show the system's message box as the program does: a new image of this binary
// shows it, so the binary serves its boxes before the tests run.
#include <gtest/gtest.h>

#include "Platform/Window/Window.h"

int main(int argc, char** argv) {
  platform::ServeMessageBoxProcess();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
