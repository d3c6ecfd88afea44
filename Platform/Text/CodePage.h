#pragma once
// Stand-in for the Windows code-page conversions. Our active code page is UTF-8; wide text is UTF-32
// (wchar_t is 32 bits here). Conversions are strict: they report failure instead of substituting.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The code-page numbers callers may pass. Every code page converts as UTF-8 on this platform.
constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_UTF8 = 65001;

// nullopt when the text holds a surrogate or a value beyond U+10FFFF.
std::optional<std::string> WideToUtf8(std::wstring_view text);
// nullopt on malformed UTF-8 (bad lead or continuation bytes, overlong forms, surrogates, truncation).
std::optional<std::wstring> Utf8ToWide(std::string_view bytes);
// Never fails: what cannot be encoded becomes '?'. For texts that must be shown whatever they hold.
std::string WideToUtf8Lossy(std::wstring_view text);
// Never fails: each byte that does not belong to a well-formed sequence becomes U+FFFD.
std::wstring Utf8ToWideLossy(std::string_view bytes);

}  // namespace platform
