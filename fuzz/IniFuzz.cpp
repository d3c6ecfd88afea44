// Ini files: any file gives its sections, lines and typed values or the reader's own errors, and its
// entries with their lines (what start-up reads to name the keys it does not know).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/common/IniFile.h"
#include "Foundation/common/TextConversion.h"
#include "Platform/Ini/ProfileFile.h"

namespace {

std::wstring FilePath() {
  static const std::wstring path = common::NarrowToWide(("/tmp/fuzz_ini_" + std::to_string(::getpid()) + ".ini").c_str());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring path = FilePath();
  if (std::FILE* file = std::fopen(common::WideToNarrow(path).c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  common::IniFile ini(path);
  std::vector<std::wstring> sections;
  ini.GetSectionNames(sections);
  for (const std::wstring& section : sections) {
    ini.section = section;
    std::vector<std::wstring> lines;
    ini.GetSection(lines);
    for (const std::wstring& line : lines) {
      const std::wstring key = line.substr(0, line.find(L'='));
      try {
        int number = 0;
        ini.get(key, number, 0);
      } catch (const std::exception&) {
      }
      try {
        float real = 0;
        ini.get(key, real, 0.0f);
      } catch (const std::exception&) {
      }
      try {
        bool flag = false;
        ini.get(key, flag, false);
      } catch (const std::exception&) {
      }
      try {
        int values[3] = {};
        const int defaults[3] = {};
        ini.getarray(key, values, 3, defaults);
      } catch (const std::exception&) {
      }
      ini.getstring(key, L"");
    }
  }
  const platform::ProfileFile parsed = platform::ProfileFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  int previous = 0;
  for (const platform::ProfileEntry& entry : parsed.Entries()) {
    // In file order, each on a line of its own, with a key and the section it stands in.
    if (entry.line <= previous || entry.key.empty() || entry.section.empty()) __builtin_trap();
    previous = entry.line;
  }
  return 0;
}
