#include "Foundation/common/MessageBox.h"

#include "Foundation/common/Exception.h"

namespace common {

msgbox::msgbox(const std::wstring& text, const std::wstring& caption, unsigned type, platform::WindowHandle owner,
               bool showWhenComplete)
    : format(text), owner_(owner), caption_(caption), type_(type | platform::MB_TASKMODAL),
      showWhenComplete_(showWhenComplete) {
  ShowIfComplete();
}

msgbox::msgbox(const common::exception& error, const std::wstring& caption, unsigned type,
               platform::WindowHandle owner, bool showWhenComplete)
    : msgbox(error.message(), caption, type, owner, showWhenComplete) {}

void msgbox::ShowIfComplete() {
  if (showWhenComplete_ && expected_args() == 0) Show();
}

int msgbox::Show() {
  result_ = platform::MessageBox(owner_, str(), caption_, type_);
  return result_;
}

}  // namespace common
