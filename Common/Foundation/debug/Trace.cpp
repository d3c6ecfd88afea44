/*
 * A text that expects no arguments is written by the constructor itself, since no operator% call
 * would follow.
 */
#include "Foundation/debug/Trace.h"

#include "Platform/Debug/Sinks.h"

namespace debug {

trace::trace(const std::wstring& text) : format(text) {
  if (expected_args() == 0) Output();
}

void trace::Output() { platform::OutputDebugText(str()); }

}  // namespace debug
