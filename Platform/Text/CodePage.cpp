/*
 * Converts between wide text and UTF-8, one character at a time. Each direction has a strict form
 * that gives up at the first bad character and a lossy one that substitutes and goes on; both
 * share the same helpers, so they agree on what is well formed.
 */
#include "Platform/Text/CodePage.h"

namespace platform {
namespace {

bool IsEncodable(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Expects a value that IsEncodable accepts. The lead byte tells the length and each further byte
// carries 6 bits: U+20AC becomes E2 82 AC.
void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes the well-formed sequence at p into c and gives its length; 0 when the bytes at p are not one
// (bad lead or continuation byte, overlong form, surrogate, beyond U+10FFFF, truncated).
std::size_t DecodeOne(const unsigned char* p, const unsigned char* end, char32_t& c) {
  const unsigned char lead = *p;
  if (lead < 0x80) {
    c = lead;
    return 1;
  }
  std::size_t extra;
  // The smallest value that needs this length; anything below it is an overlong form.
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // The distance to the end includes the lead byte, so it must exceed extra; this keeps the loop
  // below inside the text.
  if (static_cast<std::size_t>(end - p) <= extra) return 0;
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  // C0 80 gets this far with the value 0, and is refused because 0 is below 0x80.
  if (c < minimum || !IsEncodable(c)) return 0;
  return extra + 1;
}

}  // namespace

std::optional<std::string> WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    const auto c = static_cast<char32_t>(w);
    if (!IsEncodable(c)) return std::nullopt;
    Append(out, c);
  }
  return out;
}

std::string WideToUtf8Lossy(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    const auto c = static_cast<char32_t>(w);
    Append(out, IsEncodable(c) ? c : U'?');
  }
  return out;
}

std::optional<std::wstring> Utf8ToWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    char32_t c;
    const std::size_t used = DecodeOne(p, end, c);
    if (used == 0) return std::nullopt;
    out.push_back(static_cast<wchar_t>(c));
    p += used;
  }
  return out;
}

std::wstring Utf8ToWideLossy(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    char32_t c;
    const std::size_t used = DecodeOne(p, end, c);
    out.push_back(used != 0 ? static_cast<wchar_t>(c) : L'\xFFFD');
    // After a bad byte, moves on by just one, so that a good character behind it is not swallowed:
    // E2 82 41 gives two replacement characters and then 'A'.
    p += used != 0 ? used : 1;
  }
  return out;
}

}  // namespace platform
