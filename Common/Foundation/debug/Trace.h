#pragma once
#include <string>

#include "Foundation/common/Format.h"

namespace debug {

// A formatted text written to the debugger's output as soon as its last argument is bound. Nothing is
// appended: texts that want a line end carry it.
class trace : public common::format {
 public:
  explicit trace(const std::wstring& text);
  explicit trace(const wchar_t* text) : trace(std::wstring(text)) {}

  template <class T>
  trace& operator%(const T& value) {
    format::operator%(value);
    if (++boundCount_ == expected_args()) Output();
    return *this;
  }

  void Output();

 private:
  int boundCount_ = 0;
};

}  // namespace debug
