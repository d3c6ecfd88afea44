/*
 * Keeps the hook in a single pointer shared process-wide.
 */
#include "Scripts/ScreenOutput.h"

namespace scripts {

namespace {

ScreenOutput* installed = nullptr;

}  // namespace

void SetScreenOutput(ScreenOutput* output) { installed = output; }

// Null while none is installed.
ScreenOutput* GetScreenOutput() { return installed; }

}  // namespace scripts
