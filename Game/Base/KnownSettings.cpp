/*
 * Checks a settings file against a fixed table of sections and keys, so that misspelt entries can
 * be named. FindUnknownSettings walks the entries in order and gathers those the table lacks, and
 * DescribeUnknownSetting turns one result into a sentence. Names from the file are matched through
 * ProfileNamesEqual, not by plain comparison.
 */
#include "Game/Base/KnownSettings.h"

#include "Platform/Ini/ProfileFile.h"
#include "Platform/Text/QuotedText.h"

namespace {

// Separated by blanks; null: the section names its own keys (the mounts).
struct KnownSection {
  const wchar_t* name;
  const wchar_t* keys;
};
// A key the program starts to read must be added here too, or it is reported as ignored although
// it works.
constexpr KnownSection KnownSettings[] = {
    {L"Game", L"LogFile NoSound Name"},
    {L"Video", L"Fullscreen"},
    {L"ScreenLogs", L"Position TimeToLive Color WarningColor ErrorColor UserColor1 UserColor2 UserColor3 Enable"},
    {L"Network", L"Name Host Net Port Address"},
    {L"Replay", L"Type Name ActionsName Capture CaptureFrom CaptureTo FPS Folder Mouse"},
    {L"PlayerProfile", L"Name"},
    {L"StrategicMap", L"GridColor PatternID"},
    {L"Mounts", nullptr},
};

std::vector<std::wstring> Words(const wchar_t* text) {
  std::vector<std::wstring> words;
  std::wstring word;
  // The terminator is first handled like a blank, so the last word is stored before the return;
  // empty words from repeated blanks are skipped.
  for (const wchar_t* at = text;; ++at) {
    if (*at == L' ' || *at == L'\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*at == L'\0') return words;
    } else {
      word += *at;
    }
  }
}

}  // namespace

std::vector<UnknownSetting> FindUnknownSettings(const std::wstring& iniFile) {
  const platform::ProfileFile file = platform::ProfileFile::Load(iniFile);
  std::vector<UnknownSetting> unknown;
  std::vector<std::wstring> unknownSections;
  for (const platform::ProfileEntry& entry : file.Entries()) {
    const KnownSection* known = nullptr;
    for (const KnownSection& section : KnownSettings) {
      if (platform::ProfileNamesEqual(section.name, entry.section)) known = &section;
    }
    if (known == nullptr) {
      bool told = false;
      // An unknown section yields one result, at its first entry, even when its entries are
      // scattered or its name is spelt in ways ProfileNamesEqual treats as equal.
      for (const std::wstring& name : unknownSections) told = told || platform::ProfileNamesEqual(name, entry.section);
      if (told) continue;
      unknownSections.push_back(entry.section);
      unknown.push_back(UnknownSetting{entry.line, entry.section, entry.key, true, {}});
      continue;
    }
    if (known->keys == nullptr) continue;
    std::vector<std::wstring> keys = Words(known->keys);
    bool read = false;
    for (const std::wstring& key : keys) read = read || platform::ProfileNamesEqual(key, entry.key);
    // keys is built anew for each entry, so it can be moved out here.
    if (!read) unknown.push_back(UnknownSetting{entry.line, entry.section, entry.key, false, std::move(keys)});
  }
  return unknown;
}

std::wstring DescribeUnknownSetting(const std::wstring& iniFile, const UnknownSetting& setting) {
  // The file's own names (a key of ten thousand characters, one with control characters) as shown.
  const auto quoted = [](const std::wstring& text) { return platform::QuoteText(text, platform::BoxQuoteLength); };
  const std::wstring place =
      quoted(iniFile) + L", line " + std::to_wstring(setting.line) + L", section [" + quoted(setting.section) + L"]";
  if (setting.sectionUnknown) return place + L": not a section the program reads; its keys are ignored";
  std::wstring list;
  // For the section Network this gives Name, Host, Net, Port, Address.
  for (const std::wstring& key : setting.knownKeys) list += (list.empty() ? L"" : L", ") + key;
  return place + L": unknown key \"" + quoted(setting.key) + L"\", ignored (the keys of this section: " + list + L")";
}
