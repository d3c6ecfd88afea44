/*
 * Converts between wide text and UTF-8 through the platform functions, raising std::bad_cast when
 * they report failure; the codePage arguments are ignored.
 */
#include "Foundation/common/TextConversion.h"

#include <cstring>
#include <typeinfo>

#include "Platform/Text/CodePage.h"

namespace common {

std::string WideToNarrow(const std::wstring& text, unsigned /*codePage*/) {
  if (text.empty()) return std::string();
  auto converted = platform::WideToUtf8(text);
  if (!converted) throw std::bad_cast();
  return std::move(*converted);
}

// The result is assigned only after the conversion succeeded, so `out` keeps its old text when
// this throws.
void MultiByteToWide(const char* bytes, std::size_t length, std::wstring& out, unsigned /*codePage*/) {
  if (length == 0) {
    out.clear();
    return;
  }
  auto converted = platform::Utf8ToWide(std::string_view(bytes, length));
  if (!converted) throw std::bad_cast();
  out = std::move(*converted);
}

// Null gives empty text, and the test must come before strlen, which cannot take null.
std::wstring NarrowToWide(const char* text) {
  std::wstring out;
  if (text != nullptr) MultiByteToWide(text, std::strlen(text), out);
  return out;
}

std::wstring MultiByteTextToWString(const char* bytes, std::size_t length) {
  std::wstring out;
  if (bytes != nullptr && length != 0) MultiByteToWide(bytes, length, out);
  return out;
}

std::wstring ToWString(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

}  // namespace common
