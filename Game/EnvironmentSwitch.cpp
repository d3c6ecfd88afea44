/*
 * Turns a switch's raw bytes into wide text: Text converts strictly and throws SwitchRefused on
 * bad UTF-8, while Shown converts lossily, so building that message cannot fail too.
 */
#include "Game/EnvironmentSwitch.h"

#include <optional>

#include "Platform/Text/CodePage.h"

namespace switches {

std::wstring Shown(const char* text) { return text == nullptr ? std::wstring() : platform::Utf8ToWideLossy(text); }

std::wstring Text(const char* variable, const char* value) {
  const std::optional<std::wstring> text = platform::Utf8ToWide(value);
  if (!text) {
    throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" is not UTF-8 text") % Shown(variable) % Shown(value);
  }
  return *text;
}

}  // namespace switches
