/*
 * Builds the texts that tell a player how to name a mission. MissionsOfTree scans the games
 * folder, MissionNameHint lists what it found beside the key to set, and NoMissionNamedHint adds
 * settings that look like a misspelt name. Both lists are cut at a fixed length and end in a count
 * of the rest.
 */
#include "Game/Session/MissionNames.h"

#include <algorithm>
#include <filesystem>

#include "Foundation/poly/PolyContextCRT.h"
#include "Game/Base/KnownSettings.h"
#include "Platform/Ini/ProfileFile.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Text/QuotedText.h"

std::vector<std::wstring> MissionsOfTree() {
  std::vector<std::string> names;
  std::error_code error;
  const std::filesystem::path games(platform::WideToUtf8Lossy(poly::NativePathOf(L"Games")));
  // The error code overloads keep a missing or unreadable folder from throwing: the walk just ends
  // with the names found so far.
  for (std::filesystem::directory_iterator entry(games, error), end; !error && entry != end; entry.increment(error)) {
    // Kept apart from the loop's error, so that one folder that cannot be examined is passed over
    // without ending the walk.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(entry->path() / "Game.dat", ignored)) names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::wstring> missions;
  for (const std::string& name : names) missions.push_back(platform::Utf8ToWideLossy(name));
  return missions;
}

namespace {

// What the box quotes (a name, a path) as shown: its start and end when it is long.
std::wstring QuotedInBox(const std::wstring& text) { return platform::QuoteText(text, platform::BoxQuoteLength); }

}  // namespace

std::wstring MissionNameHint(const std::wstring& iniFile) {
  const std::vector<std::wstring> missions = MissionsOfTree();
  std::wstring list;
  for (std::size_t i = 0; i < missions.size() && i < MaxMissionsNamed; ++i) list += (list.empty() ? L"" : L", ") + QuotedInBox(missions[i]);
  // With 8 missions, six are named and "and 2 more" follows.
  if (missions.size() > MaxMissionsNamed) list += L" and " + std::to_wstring(missions.size() - MaxMissionsNamed) + L" more";
  return L"The mission to play is named by the \"Name\" key of the [Game] section of " + QuotedInBox(iniFile) +
         L": the name of its folder in Media/Games" + (list.empty() ? L"." : L" (the missions there: " + list + L").");
}

std::wstring NoMissionNamedHint(const std::wstring& iniFile) {
  std::wstring text = MissionNameHint(iniFile);
  const platform::ProfileFile file = platform::ProfileFile::Load(iniFile);
  const std::vector<platform::ProfileEntry> entries = file.Entries();
  std::size_t spelt = 0;
  for (const UnknownSetting& setting : FindUnknownSettings(iniFile)) {
    // Two cases count: an unknown key inside [Game], or a "Name" key inside a section that is
    // itself unknown, which the loop over the entries looks for.
    bool named = !setting.sectionUnknown && platform::ProfileNamesEqual(setting.section, L"Game");
    for (const platform::ProfileEntry& entry : entries) {
      named = named || (setting.sectionUnknown && platform::ProfileNamesEqual(entry.section, setting.section) &&
                        platform::ProfileNamesEqual(entry.key, L"Name"));
    }
    // The counter moves for each match, even past the limit, so that the remainder can be told: 5
    // matches name 3 and leave 2.
    if (named && ++spelt <= MaxUnknownNamed) text += L" Spelt wrong? " + DescribeUnknownSetting(iniFile, setting) + L".";
  }
  if (spelt > MaxUnknownNamed) {
    text += L" And " + std::to_wstring(spelt - MaxUnknownNamed) + L" more such keys: the log names each.";
  }
  return text;
}
