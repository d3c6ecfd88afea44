/*
 * Doubles percent signs so that text such as "50%" survives formatting unchanged.
 */
#include "Foundation/common/Format.h"

namespace common {

std::wstring LiteralFormatText(const std::wstring& text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (wchar_t c : text) {
    escaped.push_back(c);
    if (c == L'%') escaped.push_back(L'%');
  }
  return escaped;
}

}  // namespace common
