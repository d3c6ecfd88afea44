#include "Foundation/common/MessageBox.h"

#include "Foundation/common/Exception.h"

namespace common {
namespace {

// An error's message is finished text, not a format: a '%' in it (a path, a percentage) must show as
// it is rather than ask for arguments that never come or make the format malformed.
std::wstring LiteralFormat(const std::wstring& text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (wchar_t c : text) {
    escaped.push_back(c);
    if (c == L'%') escaped.push_back(L'%');
  }
  return escaped;
}

}  // namespace

msgbox::msgbox(const std::wstring& text, const std::wstring& caption, unsigned type, platform::WindowHandle owner,
               bool showWhenComplete)
    : format(text), owner_(owner), caption_(caption), type_(type | platform::MB_TASKMODAL),
      showWhenComplete_(showWhenComplete) {
  ShowIfComplete();
}

msgbox::msgbox(const common::exception& error, const std::wstring& caption, unsigned type,
               platform::WindowHandle owner, bool showWhenComplete)
    : msgbox(LiteralFormat(error.message()), caption, type, owner, showWhenComplete) {}

void msgbox::ShowIfComplete() {
  if (showWhenComplete_ && expected_args() == 0) Show();
}

int msgbox::Show() {
  result_ = platform::MessageBox(owner_, str(), caption_, type_);
  return result_;
}

}  // namespace common
