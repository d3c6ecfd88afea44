#include "Platform/Text/QuotedText.h"

#include <cstdint>

namespace platform {
namespace {

constexpr std::wstring_view QuoteEllipsis = L"...";

bool IsQuotedControl(std::uint32_t code) {
  if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0)) return true;
  // Line and paragraph separators; marks that are not drawn but turn the text's direction, join or
  // hide what is around them.
  return code == 0x2028 || code == 0x2029 || (code >= 0x200b && code <= 0x200f) || (code >= 0x202a && code <= 0x202e) ||
         (code >= 0x2060 && code <= 0x206f) || code == 0xfeff;
}

// The character as it is shown.
std::wstring ShownCharacter(wchar_t c) {
  static constexpr wchar_t Digits[] = L"0123456789ABCDEF";
  const auto code = static_cast<std::uint32_t>(c);
  if (c == L'\\') return L"\\\\";
  if (!IsQuotedControl(code)) return std::wstring(1, c);
  std::wstring text = L"\\x";
  if (code > 0xff) {
    text += Digits[(code >> 12) & 0xf];
    text += Digits[(code >> 8) & 0xf];
  }
  text += Digits[(code >> 4) & 0xf];
  text += Digits[code & 0xf];
  return text;
}

}  // namespace

std::wstring QuoteText(std::wstring_view text, std::size_t most) {
  // Shown whole when it fits; the count stops as soon as it does not.
  std::wstring whole;
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    whole += ShownCharacter(text[at]);
    if (whole.size() > most) break;
  }
  if (at == text.size()) return whole;
  if (most <= QuoteEllipsis.size()) return std::wstring(QuoteEllipsis.substr(0, most));
  // The room beside the ellipsis, the start taking the odd character; whole characters on each side.
  const std::size_t room = most - QuoteEllipsis.size();
  const std::size_t tailRoom = room / 2;
  std::wstring head;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::wstring piece = ShownCharacter(text[i]);
    if (head.size() + piece.size() > room - tailRoom) break;
    head += piece;
  }
  std::wstring tail;
  for (std::size_t i = text.size(); i-- > 0;) {
    const std::wstring piece = ShownCharacter(text[i]);
    if (tail.size() + piece.size() > tailRoom) break;
    tail.insert(0, piece);
  }
  return head + std::wstring(QuoteEllipsis) + tail;
}

}  // namespace platform
