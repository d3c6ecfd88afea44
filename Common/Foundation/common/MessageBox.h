#pragma once
#include <exception>
#include <string>

#include "Foundation/common/Format.h"
#include "Platform/Debug/Sinks.h"

namespace common {

class exception;

// A formatted text that shows itself in a task-modal message box, at once or when its last
// argument is bound.
class msgbox : public format {
 public:
  msgbox(const std::wstring& text, const std::wstring& caption, unsigned type = platform::MB_OK,
         platform::WindowHandle owner = nullptr, bool showWhenComplete = true);
  // The error's message is shown as it stands: its '%' signs are not placeholders.
  msgbox(const common::exception& error, const std::wstring& caption, unsigned type = platform::MB_OK,
         platform::WindowHandle owner = nullptr, bool showWhenComplete = true);

  template <class T>
  msgbox& operator%(const T& value) {
    format::operator%(value);
    if (showWhenComplete_ && ++boundCount_ == expected_args()) Show();
    return *this;
  }

  int Show();
  int result() const { return result_; }
  unsigned type() const { return type_; }

 private:
  void ShowIfComplete();

  platform::WindowHandle owner_;
  std::wstring caption_;
  unsigned type_;
  bool showWhenComplete_;
  int boundCount_ = 0;
  int result_ = 0;
};

// How the top of the program shows an error that reached it: a common::exception by its message, any
// other exception as "Error (...)" around its what(); no owner, the empty caption, the information
// icon. Returns the button that closed the box.
int ShowError(const std::exception& error);

}  // namespace common
