/*
 * Composes the message of a texture exception from its code and optional detail, and keeps the
 * device result and code beside it.
 */
#include "Engine/render/TextureError.h"

namespace render {

namespace {

// Indexed by TextureErrorCode, so the order must follow the enum. Codes 10 and 11 have no entry
// and give the empty text.
const wchar_t* const CodeTexts[] = {
    L"No Errors",
    L"Generic read error",
    L"Generic write error",
    L"Invalid lock mode",
    L"Error locking device texture",
    L"Loading error",
    L"Saving error",
    L"Not supported by Device",
    L"MultiLock for write not allowed",
    L"Create device texture failed",
};

std::wstring MessageOf(int code, const std::wstring& detail) {
  std::wstring text = TextureError::CodeText(code);
  // A code without text yields the detail alone, with no leading separator.
  if (!detail.empty()) text += (text.empty() ? L"" : L": ") + detail;
  return common::LiteralFormatText(text);
}

}  // namespace

TextureError::TextureError(const common::SourceLocation& location, std::int32_t result, int code,
                           const std::wstring& detail)
    : common::failure(location, MessageOf(code, detail)), result_(result), code_(code) {}

const wchar_t* TextureError::CodeText(int code) {
  return code >= 0 && code < static_cast<int>(sizeof(CodeTexts) / sizeof(CodeTexts[0])) ? CodeTexts[code] : L"";
}

}  // namespace render
