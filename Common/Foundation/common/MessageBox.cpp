/*
 * Shows formatted texts and caught errors in message boxes. The constructor shows a text without
 * placeholders at once; otherwise the operator that binds the last argument calls Show.
 */
#include "Foundation/common/MessageBox.h"

#include "Foundation/common/Exception.h"
#include "Platform/Text/CodePage.h"

namespace common {

msgbox::msgbox(const std::wstring& text, const std::wstring& caption, unsigned type, platform::WindowHandle owner,
               bool showWhenComplete)
    : format(text), owner_(owner), caption_(caption), type_(type | platform::MB_TASKMODAL),
      showWhenComplete_(showWhenComplete) {
  ShowIfComplete();
}

msgbox::msgbox(const common::exception& error, const std::wstring& caption, unsigned type,
               platform::WindowHandle owner, bool showWhenComplete)
    : msgbox(LiteralFormatText(error.message()), caption, type, owner, showWhenComplete) {}

void msgbox::ShowIfComplete() {
  // Without placeholders no argument will ever trigger the box, so the constructor must.
  if (showWhenComplete_ && expected_args() == 0) Show();
}

int msgbox::Show() {
  // Kept for result(), since a box shown by the constructor or operator% cannot return its button.
  result_ = platform::MessageBox(owner_, str(), caption_, type_);
  return result_;
}

// A foreign what() is bound as an argument, so its '%' signs stay plain text.
int ShowError(const std::exception& error) {
  if (const auto* own = dynamic_cast<const common::exception*>(&error)) {
    return msgbox(*own, std::wstring(), platform::MB_ICONINFORMATION).result();
  }
  // A foreign what() may hold any bytes: show what it can rather than fail while reporting.
  return (msgbox(L"Error (%s)", std::wstring(), platform::MB_ICONINFORMATION) %
          platform::Utf8ToWideLossy(error.what()))
      .result();
}

}  // namespace common
