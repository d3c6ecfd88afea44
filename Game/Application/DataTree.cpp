/*
 * Looks on the disk for the settings file and the media folder, and turns what is missing into one
 * error text that it throws; it writes nothing.
 */
#include "Game/Application/DataTree.h"

#include <filesystem>

#include "Game/Application/ExitStatus.h"
#include "Game/Application/GameApplication.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Text/QuotedText.h"

namespace {

bool IsFile(const std::wstring& path) {
  // With an error code passed, a path that cannot be examined gives false instead of a filesystem
  // exception, so it is reported as missing.
  std::error_code ignored;
  return std::filesystem::is_regular_file(platform::WideToUtf8Lossy(path), ignored);
}

bool IsFolder(const std::wstring& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(platform::WideToUtf8Lossy(path), ignored);
}

std::wstring QuotedFolder(const std::wstring& folder) { return platform::QuoteText(folder, platform::BoxQuoteLength); }

bool HoldsDataTree(const std::wstring& folder) {
  return IsFile(folder + L'/' + GameApplication::IniFileName) && IsFolder(folder + L"/Media");
}

}  // namespace

void CheckDataTree(const std::wstring& folder) {
  // The two results are kept apart, since the text names which one is lacking.
  const bool ini = IsFile(folder + L'/' + GameApplication::IniFileName);
  const bool media = IsFolder(folder + L"/Media");
  if (ini && media) return;
  // Named by their start and end: what to do follows them whatever they are.
  std::wstring text = L"No game data in the folder the program was started in, " + QuotedFolder(folder) + L": it has " +
                      (!ini && !media ? L"no VRK.ini and no Media folder" : !ini ? L"no VRK.ini" : L"no Media folder") +
                      L". Start the program in the folder of the game's data tree, which holds both: the sample "
                      L"tree build/SampleData, or a copy of it.";
  // Started inside the tree (in its Media folder, say): the tree is the folder above.
  const std::size_t slash = folder.find_last_of(L'/');
  // For "/games/tree/Media" the last slash is at 11, so "/games/tree" is tested. A slash at 0, as
  // in "/Media", is left out because the part before it would be empty.
  if (slash != std::wstring::npos && slash > 0 && HoldsDataTree(folder.substr(0, slash))) {
    text += L" The folder above, " + QuotedFolder(folder.substr(0, slash)) + L", is such a tree: start the program there.";
  }
  throw ExitError(ExitStatus::DataOrSettings, text);
}
