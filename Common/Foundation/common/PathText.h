#pragma once
// Small functions on path text. Separators are '/' and '\'; an extension starts at the last '.' of the
// whole text, separators or not.
#include <string>

namespace common {

// The text after the last separator; the whole text when there is none.
std::wstring GetFileName(const std::wstring& path);
// The text from the last '.', the dot included; empty when there is no '.'.
std::wstring GetFileExtension(const std::wstring& path);
// The text before the last '.'; the whole text when there is no '.'.
std::wstring RemoveFileExtension(const std::wstring& path);
// The text before the last separator; empty when there is none.
std::wstring GetDirectory(const std::wstring& path);
// Whether the text from the last '.' equals the extension, ignoring case; false without a '.'.
bool HasFileExtension(const std::wstring& path, const std::wstring& extension);
// The process's current folder, empty when it cannot be read (for example when it was removed).
std::wstring GetCurrentFolder();

}  // namespace common
