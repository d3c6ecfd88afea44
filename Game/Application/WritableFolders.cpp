/*
 * After a failed write, tests the two folders in turn and raises an ExitError for the first that
 * refuses, so a second unwritable folder goes unnamed.
 */
#include "Game/Application/WritableFolders.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Game/Application/ExitStatus.h"
#include "Game/Base/ErrorMessage.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Text/QuotedText.h"

void CheckTreeWritable(const std::wstring& treeFolder, const std::exception& met) {
  for (const std::wstring& folder : {treeFolder, treeFolder + L"/Media"}) {
    // A missing folder fails this test too, and the cause then says so. access judges by the real
    // user id, not the effective one.
    if (::access(platform::WideToUtf8Lossy(folder).c_str(), W_OK) == 0) continue;
    // errno is read before the calls that build the message, which may overwrite it.
    const std::wstring cause = platform::Utf8ToWideLossy(std::strerror(errno));
    // The player reads the cause first: the file system's own words on what it could not make come last.
    throw ExitError(ExitStatus::DataOrSettings,
                    L"The folder " + platform::QuoteText(folder, platform::BoxQuoteLength) + L" cannot be written (" + cause +
                        L"). The program keeps its players' profiles (Players/), its scripts' files (ScriptData/), "
                        L"its replays and its log in its data tree: copy the tree to a folder you can write and "
                        L"start the program there, or make this folder writable. What failed: " +
                        platform::QuoteText(ErrorMessage(met), 2 * platform::BoxQuoteLength) + L".");
  }
}
