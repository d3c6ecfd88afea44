#include "Foundation/common/CaseFold.h"

namespace common {

wchar_t FoldCase(wchar_t c) {
  const auto code = static_cast<unsigned long>(c);
  if (code < 0x80) return code >= 'A' && code <= 'Z' ? static_cast<wchar_t>(code + 32) : c;
  // Latin-1: À to Þ, without the multiplication sign.
  if (code >= 0xC0 && code <= 0xDE && code != 0xD7) return static_cast<wchar_t>(code + 32);
  // Latin Extended-A pairs capital/small on even/odd codes, shifted by one between 0x139 and 0x148 and
  // between 0x179 and 0x17E; İ (0x130) and ı (0x131) have no pair of the same kind; Ÿ folds to ÿ.
  if (code >= 0x100 && code <= 0x17F) {
    if (code == 0x130 || code == 0x131 || code == 0x138 || code == 0x149 || code == 0x17F) return c;
    if (code == 0x178) return static_cast<wchar_t>(0xFF);
    const bool oddCapitals = (code >= 0x139 && code <= 0x148) || (code >= 0x179 && code <= 0x17E);
    const bool capital = oddCapitals ? (code % 2 == 1) : (code % 2 == 0);
    return capital ? static_cast<wchar_t>(code + 1) : c;
  }
  // Greek capitals Α to Ω (0x3A2 is unassigned) and the accented ones.
  if (code >= 0x391 && code <= 0x3AB && code != 0x3A2) return static_cast<wchar_t>(code + 32);
  if (code == 0x386) return static_cast<wchar_t>(0x3AC);
  if (code >= 0x388 && code <= 0x38A) return static_cast<wchar_t>(code + 37);
  if (code == 0x38C) return static_cast<wchar_t>(0x3CC);
  if (code == 0x38E || code == 0x38F) return static_cast<wchar_t>(code + 63);
  // Cyrillic: Ѐ to Џ, then А to Я.
  if (code >= 0x400 && code <= 0x40F) return static_cast<wchar_t>(code + 80);
  if (code >= 0x410 && code <= 0x42F) return static_cast<wchar_t>(code + 32);
  return c;
}

std::wstring FoldCase(const std::wstring& text) {
  std::wstring folded(text);
  for (wchar_t& c : folded) c = FoldCase(c);
  return folded;
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

}  // namespace common
