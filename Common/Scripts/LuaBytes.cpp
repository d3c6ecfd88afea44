/*
 * Converts byte strings to wide text and back without failing on bytes that are not UTF-8.
 * Decoding takes one well-formed sequence at a time and turns each byte it cannot place into a
 * lone low surrogate. Encoding turns those surrogates back into the single bytes they stand for
 * and writes other valid code points as UTF-8.
 */
#include "Scripts/LuaText.h"

namespace scripts {

namespace {

constexpr char32_t EscapeBase = 0xDC00;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at the front of the bytes, 0 when it is malformed
// (bad lead byte, missing continuation, overlong form, surrogate, beyond U+10FFFF).
std::size_t DecodeOne(const unsigned char* p, std::size_t left, char32_t& out) {
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  std::size_t length;
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, out = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, out = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, out = lead & 0x07;
  } else {
    return 0;
  }
  // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
  // never reads past it.
  if (left < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(p[i])) return 0;
    out = (out << 6) | (p[i] & 0x3F);
  }
  // Refusing surrogates keeps the escapes unambiguous: ED B2 80 would otherwise decode to U+DC80,
  // the escape of a lone byte 80.
  if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::wstring LuaBytesToWide(const char* bytes, std::size_t length) {
  std::wstring out;
  out.reserve(length);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t i = 0;
  while (i < length) {
    char32_t c = 0;
    const std::size_t used = DecodeOne(p + i, length - i, c);
    if (used == 0) {
      // The byte is at least 0x80 here, since ASCII always decodes. Only this byte is consumed, so
      // E2 41 gives U+DCE2 and then "A".
      out += static_cast<wchar_t>(EscapeBase + p[i]);
      ++i;
    } else {
      out += static_cast<wchar_t>(c);
      i += used;
    }
  }
  return out;
}

std::string WideToLuaBytes(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t w : text) {
    const auto c = static_cast<char32_t>(w);
    // Must come before the surrogate test below, whose range includes the escapes.
    if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
      out += static_cast<char>(c - EscapeBase);
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      out += '?';
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

}  // namespace scripts
