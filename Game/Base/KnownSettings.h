#pragma once
// The keys of the settings file (VRK.ini) that the program reads, by section: a key spelt wrong would
// otherwise read as its default without a word. The application names every other key in its log at
// start; a box that follows from one (no mission named, the name's key spelt wrong) names it again.
#include <string>
#include <vector>

// A key the program does not read, or a section it does not read (once, at its first key).
struct UnknownSetting {
  int line = 0;
  std::wstring section;
  std::wstring key;
  bool sectionUnknown = false;
  // The keys the program reads in that section, in the table's order (empty for an unknown section).
  std::vector<std::wstring> knownKeys;
};

// The settings file's keys that the program does not read, in the file's order.
std::vector<UnknownSetting> FindUnknownSettings(const std::wstring& iniFile);
// What the log says of one: "FILE, line N, section [SECTION]: unknown key "KEY", ignored (the keys of
// this section: ...)", or "...: not a section the program reads; its keys are ignored".
std::wstring DescribeUnknownSetting(const std::wstring& iniFile, const UnknownSetting& setting);
