#pragma once
// Text crossing the script boundary. Scripts may build any bytes and the engine any wide text, and
// neither side may fail the other over it: these conversions never raise.
#include <cstddef>
#include <string>

namespace scripts {

// UTF-8 of the text; characters that cannot be encoded become '?'.
std::string NarrowText(const std::wstring& text);
// The text of UTF-8 bytes; malformed sequences become U+FFFD, one per byte.
std::wstring WideText(const char* bytes, std::size_t length);
inline std::wstring WideText(const std::string& bytes) { return WideText(bytes.data(), bytes.size()); }

// The same for values that must survive the round trip byte for byte (script data): each byte of a
// malformed sequence becomes the wide character U+DC00 + byte, and turns back into that byte on the
// way out. Wide characters that have no UTF-8 form (other surrogates, values beyond U+10FFFF) become '?'.
std::wstring LuaBytesToWide(const char* bytes, std::size_t length);
inline std::wstring LuaBytesToWide(const std::string& bytes) { return LuaBytesToWide(bytes.data(), bytes.size()); }
std::string WideToLuaBytes(const std::wstring& text);

}  // namespace scripts
