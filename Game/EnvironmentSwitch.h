#pragma once
// The environment switches of testing and measuring runs (TACTICS_TICKS and its kin). A switch that
// cannot be taken is refused with one line that names it and says what is wrong with it, and the
// program ends with a failure whatever else the run would have done: a run asked for one thing must
// not quietly do another and report success.
#include <string>

#include "Foundation/common/Exception.h"

class SwitchRefused : public common::failure {
 public:
  using common::failure::failure;
};

namespace switches {

// A switch's name or value as a refusal shows it: bytes that are not UTF-8 stand as U+FFFD, so that
// the refusal itself never fails.
std::wstring Shown(const char* text);

// The value as wide text; a value that is not UTF-8 is refused, naming the switch.
std::wstring Text(const char* variable, const char* value);

}  // namespace switches
