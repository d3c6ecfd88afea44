/*
 * Converts text both ways with the common conversion, redoing the whole text through a lossy
 * platform one when that throws std::bad_cast.
 */
#include "Scripts/LuaText.h"

#include <typeinfo>

#include "Foundation/common/TextConversion.h"
#include "Platform/Text/CodePage.h"

namespace scripts {

std::string NarrowText(const std::wstring& text) {
  try {
    return common::WideToNarrow(text);
  } catch (const std::bad_cast&) {
    return platform::WideToUtf8Lossy(text);
  }
}

std::wstring WideText(const char* bytes, std::size_t length) {
  try {
    return common::MultiByteTextToWString(bytes, length);
  } catch (const std::bad_cast&) {
    // The explicit length keeps zero bytes inside the text.
    return platform::Utf8ToWideLossy(std::string_view(bytes, length));
  }
}

}  // namespace scripts
