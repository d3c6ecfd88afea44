#pragma once
// The string table: texts of the current language by numeric id, read from an ini file ("Locale.lng")
// with one section per language and the ids in decimal as keys.
#include <string>

#include "Foundation/common/IniFile.h"
#include "Foundation/common/Singleton.h"

namespace common {

class Localization {
 public:
  static Localization& Instance();

  // Back to the state of a new table: no file, language "English".
  void Reset();

  void SetFile(const std::wstring& path);
  const std::wstring& GetFile() const { return table_.file; }
  // The empty text for an id the file, or the language's section, lacks. Reads the file at each call,
  // so edits show at once.
  std::wstring GetText(int id);

  std::wstring language = L"English";

 private:
  friend struct Loki::CreateUsingNew<Localization>;
  Localization() = default;
  Localization(const Localization&) = delete;
  Localization& operator=(const Localization&) = delete;

  IniFile table_;
};

}  // namespace common
