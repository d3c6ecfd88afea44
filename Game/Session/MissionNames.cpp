#include "Game/Session/MissionNames.h"

#include <algorithm>
#include <filesystem>

#include "Foundation/poly/PolyContextCRT.h"
#include "Game/Base/KnownSettings.h"
#include "Platform/Ini/ProfileFile.h"
#include "Platform/Text/CodePage.h"

std::vector<std::wstring> MissionsOfTree() {
  std::vector<std::string> names;
  std::error_code error;
  const std::filesystem::path games(platform::WideToUtf8Lossy(poly::NativePathOf(L"Games")));
  for (std::filesystem::directory_iterator entry(games, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(entry->path() / "Game.dat", ignored)) names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::wstring> missions;
  for (const std::string& name : names) missions.push_back(platform::Utf8ToWideLossy(name));
  return missions;
}

std::wstring MissionNameHint(const std::wstring& iniFile) {
  std::wstring list;
  for (const std::wstring& mission : MissionsOfTree()) list += (list.empty() ? L"" : L", ") + mission;
  return L"The mission to play is named by the \"Name\" key of the [Game] section of " + iniFile +
         L": the name of its folder in Media/Games" + (list.empty() ? L"." : L" (the missions there: " + list + L").");
}

std::wstring NoMissionNamedHint(const std::wstring& iniFile) {
  std::wstring text = MissionNameHint(iniFile);
  const platform::ProfileFile file = platform::ProfileFile::Load(iniFile);
  const std::vector<platform::ProfileEntry> entries = file.Entries();
  for (const UnknownSetting& setting : FindUnknownSettings(iniFile)) {
    bool named = !setting.sectionUnknown && platform::ProfileNamesEqual(setting.section, L"Game");
    for (const platform::ProfileEntry& entry : entries) {
      named = named || (setting.sectionUnknown && platform::ProfileNamesEqual(entry.section, setting.section) &&
                        platform::ProfileNamesEqual(entry.key, L"Name"));
    }
    if (named) text += L" Spelt wrong? " + DescribeUnknownSetting(iniFile, setting) + L".";
  }
  return text;
}
