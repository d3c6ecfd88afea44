#pragma once
// Checks of the failures a call raises, shared by the tests of object set-up.
#include <string>

#include "Foundation/common/Exception.h"

namespace objects::testing {

// The message of the failure the call raises; empty when it raises none.
template <class F>
std::string FailureOf(F call) {
  try {
    call();
  } catch (const common::failure& failure) {
    return failure.what();
  }
  return {};
}

inline bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace objects::testing
