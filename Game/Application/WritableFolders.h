#pragma once
// The folders of the data tree the program writes in (the tree's own and its Media/: profiles, the
// scripts' files, replays, the log): after an error writing there, whether they can be written at all.
#include <exception>
#include <string>

// Nothing when the tree's folders can be written (the caller raises the error it met); else an
// ExitError (DataOrSettings) that begins with the cause, the folder that cannot be written and why,
// says what to do, and ends with the error met.
void CheckTreeWritable(const std::wstring& treeFolder, const std::exception& met);
