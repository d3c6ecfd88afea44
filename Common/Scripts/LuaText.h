#pragma once
// Text crossing between the engine (wide) and Lua (narrow, UTF-8). Lua strings are byte strings:
// scripts may hold bytes that are not UTF-8 (string.char(255), binary data). Those bytes survive the
// round trip: each byte of a malformed sequence becomes the wide character U+DC00 + byte, and turns
// back into that byte on the way out. Neither direction throws.
#include <cstddef>
#include <string>

namespace scripts {

std::wstring LuaBytesToWide(const char* bytes, std::size_t length);
inline std::wstring LuaBytesToWide(const std::string& bytes) { return LuaBytesToWide(bytes.data(), bytes.size()); }

// Wide characters that have no UTF-8 form (other surrogates, values beyond U+10FFFF) become '?'.
std::string WideToLuaBytes(const std::wstring& text);

}  // namespace scripts
