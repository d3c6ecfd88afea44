/*
 * Looks up texts by decimal id in an ini section chosen anew at each call.
 */
#include "Foundation/common/Localization.h"

namespace common {

Localization& Localization::Instance() { return Singleton<Localization>::Instance(); }

void Localization::Reset() {
  table_ = IniFile();
  language = L"English";
}

void Localization::SetFile(const std::wstring& path) {
  table_.file = path;
  table_.section.clear();
}

std::wstring Localization::GetText(int id) {
  // The public language field may have changed since the last call.
  table_.section = language;
  return table_.getstring(std::to_wstring(id), std::wstring());
}

}  // namespace common
