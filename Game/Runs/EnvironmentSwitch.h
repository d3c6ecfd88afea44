#pragma once
// The environment switches of testing and measuring runs (TACTICS_TICKS and its kin). A switch that
// cannot be taken is refused with one line that names it and says what is wrong with it, and the
// program ends with a failure whatever else the run would have done: a run asked for one thing must
// not quietly do another and report success.
//
// The program reads its environment here and nowhere else (switches::Value): its own switches, and
// the few variables of the system it looks at (whether there is a display).
#include <cstdio>
#include <string>

#include "Foundation/common/Exception.h"

class SwitchRefused : public common::failure {
 public:
  using common::failure::failure;
};

namespace switches {

// Set (to anything but "0"), the program draws through the null renderer instead of the main one (no
// graphics needed: tests and CI) and shows its message boxes on standard error.
constexpr const char* Headless = "TACTICS_HEADLESS";

// The variable's value, or null when it is unset or empty.
const char* Value(const char* variable);

// A switch that is on or off: on when set to anything but "0".
bool IsOn(const char* variable);

// The whole number of the switch, from 1 to most (`what` names what it counts in a refusal: "ticks");
// 0 when it is unset. ParseCount reads a value given apart (a part of a switch's value).
int Count(const char* variable, long most, const wchar_t* what);
int ParseCount(const char* variable, const char* value, long most, const wchar_t* what);

// The file the switch names, opened with the mode (a mode that writes: "w", "wb"); null when the
// switch is unset. A file that cannot be opened so is refused, naming the switch and the file.
std::FILE* OpenWritten(const char* variable, const char* mode);

// A switch's name or value as a refusal shows it: bytes that are not UTF-8 stand as U+FFFD, so that
// the refusal itself never fails; its control characters as escapes, and its start and end alone when
// it is long (platform::QuoteText), so that the refusal reads whole in a box whatever the value.
std::wstring Shown(const char* text);

// The value as wide text; a value that is not UTF-8 is refused, naming the switch.
std::wstring Text(const char* variable, const char* value);

}  // namespace switches
