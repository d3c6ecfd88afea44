/*
 * Reads environment variables for the test and measuring switches and turns them into flags,
 * counts, files or text. Lookups go through Value, which makes unset and empty the same null, so
 * callers test for one case only. Values that do not fit end in SwitchRefused, with the offending
 * text passed through Shown first.
 */
#include "Game/Runs/EnvironmentSwitch.h"

#include <cctype>
#include <cstdlib>
#include <optional>

#include "Platform/Text/CodePage.h"
#include "Platform/Text/QuotedText.h"

namespace switches {

const char* Value(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool IsOn(const char* variable) {
  const char* value = Value(variable);
  // Only the exact text "0" means off; "00" or "off" counts as on.
  return value != nullptr && std::string(value) != "0";
}

int ParseCount(const char* variable, const char* value, long most, const wchar_t* what) {
  char* end = nullptr;
  const long count = std::strtol(value, &end, 10);
  // strtol itself would accept leading spaces and a sign, so the first character has to be a
  // digit: " 5" and "+5" are refused, as is "5x", where end stops at the x.
  const bool digits = std::isdigit(static_cast<unsigned char>(value[0])) != 0 && *end == '\0';
  if (!digits || count < 1 || count > most) {
    throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" is not a number of %s from 1 to %d") %
        Shown(variable) % Shown(value) % what % static_cast<int>(most);
  }
  return static_cast<int>(count);
}

int Count(const char* variable, long most, const wchar_t* what) {
  const char* value = Value(variable);
  return value == nullptr ? 0 : ParseCount(variable, value, most, what);
}

std::FILE* OpenWritten(const char* variable, const char* mode) {
  const char* name = Value(variable);
  if (name == nullptr) return nullptr;
  std::FILE* file = std::fopen(name, mode);
  if (file == nullptr) {
    throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" cannot be written") % Shown(variable) % Shown(name);
  }
  return file;
}

std::wstring Shown(const char* text) {
  return text == nullptr ? std::wstring() : platform::QuoteText(platform::Utf8ToWideLossy(text), platform::BoxQuoteLength);
}

std::wstring Text(const char* variable, const char* value) {
  const std::optional<std::wstring> text = platform::Utf8ToWide(value);
  if (!text) {
    throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" is not UTF-8 text") % Shown(variable) % Shown(value);
  }
  return *text;
}

}  // namespace switches
