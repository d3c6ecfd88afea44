#include "Scripts/LuaText.h"

#include <typeinfo>

#include "Foundation/common/TextConversion.h"
#include "Platform/Text/CodePage.h"

namespace scripts {

std::string NarrowText(const std::wstring& text) {
  try {
    return common::WideToNarrow(text);
  } catch (const std::bad_cast&) {
    return platform::WideToUtf8Lossy(text);
  }
}

namespace {

constexpr wchar_t Replacement = 0xFFFD;

// Decodes one well-formed UTF-8 sequence at bytes[i]; 0 when the bytes there are not one.
std::size_t DecodeOne(const unsigned char* bytes, std::size_t length, std::size_t i, char32_t& out) {
  const unsigned char lead = bytes[i];
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  std::size_t count;
  char32_t value;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    count = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    count = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    count = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (length - i < count) return 0;
  for (std::size_t k = 1; k < count; ++k) {
    if ((bytes[i + k] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (bytes[i + k] & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return count;
}

}  // namespace

std::wstring WideText(const char* bytes, std::size_t length) {
  try {
    return common::MultiByteTextToWString(bytes, length);
  } catch (const std::bad_cast&) {
  }
  std::wstring out;
  out.reserve(length);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < length;) {
    char32_t c = 0;
    const std::size_t used = DecodeOne(data, length, i, c);
    if (used == 0) {
      out.push_back(Replacement);
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(c));
      i += used;
    }
  }
  return out;
}

}  // namespace scripts
