/*
 * Splits path text by searching backwards for a separator or dot; only GetCurrentFolder asks the
 * system.
 */
#include "Foundation/common/PathText.h"

#include <unistd.h>

#include <cerrno>
#include <typeinfo>
#include <vector>

#include "Foundation/common/CaseFold.h"
#include "Foundation/common/TextConversion.h"

namespace common {

namespace {

constexpr const wchar_t* Separators = L"/\\";

}  // namespace

std::wstring GetFileName(const std::wstring& path) {
  const auto at = path.find_last_of(Separators);
  return at == std::wstring::npos ? path : path.substr(at + 1);
}

std::wstring GetFileExtension(const std::wstring& path) {
  const auto at = path.rfind(L'.');
  // A dot in a folder name counts too: "a.b/c" gives ".b/c".
  return at == std::wstring::npos ? std::wstring() : path.substr(at);
}

std::wstring RemoveFileExtension(const std::wstring& path) {
  const auto at = path.rfind(L'.');
  return at == std::wstring::npos ? path : path.substr(0, at);
}

// A root-level "/name" gives the empty text, just as a bare "name" does.
std::wstring GetDirectory(const std::wstring& path) {
  const auto at = path.find_last_of(Separators);
  return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

bool HasFileExtension(const std::wstring& path, const std::wstring& extension) {
  const auto at = path.rfind(L'.');
  if (at == std::wstring::npos) return false;
  // The extension needs its dot: "a.txt" leaves 5 - 1 = 4 characters, which fits ".txt" but not
  // "txt".
  if (path.size() - at != extension.size()) return false;
  return common::EqualIgnoringCase(path.substr(at), extension);
}

std::wstring GetCurrentFolder() {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) break;
    // ERANGE means the path did not fit, so the buffer doubles from 256 to 512 and so on; other
    // errors give up.
    if (errno != ERANGE) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
  try {
    return NarrowToWide(buffer.data());
  } catch (const std::bad_cast&) {
    return std::wstring();
  }
}

}  // namespace common
