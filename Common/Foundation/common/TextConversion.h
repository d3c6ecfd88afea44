#pragma once
// Wide text inside, narrow text at the edges (file names, what(), Lua, the C runtime). The active code
// page is UTF-8. Failed conversions raise std::bad_cast.
#include <cstddef>
#include <string>

namespace common {

constexpr unsigned ActiveCodePage = 0;

std::string WideToNarrow(const std::wstring& text, unsigned codePage = ActiveCodePage);
void MultiByteToWide(const char* bytes, std::size_t length, std::wstring& out, unsigned codePage = ActiveCodePage);
std::wstring NarrowToWide(const char* text);
std::wstring MultiByteTextToWString(const char* bytes, std::size_t length);
std::wstring ToWString(const wchar_t* text);

}  // namespace common
