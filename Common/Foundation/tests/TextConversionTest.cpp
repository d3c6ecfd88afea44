/*
 * Checks conversion between UTF-8 and wide text: null or empty input gives an empty string, and
 * malformed input throws std::bad_cast.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "Foundation/common/TextConversion.h"

namespace {

TEST(TextConversion, EmptyAndNull) {
  EXPECT_EQ(common::WideToNarrow(L""), "");
  EXPECT_EQ(common::NarrowToWide(nullptr), L"");
  EXPECT_EQ(common::MultiByteTextToWString(nullptr, 3), L"");
  EXPECT_EQ(common::MultiByteTextToWString("abc", 0), L"");
  EXPECT_EQ(common::ToWString(nullptr), L"");
  std::wstring out = L"old";
  common::MultiByteToWide("x", 0, out);
  EXPECT_EQ(out, L"");
}

TEST(TextConversion, ConvertsAndFailsWithBadCast) {
  EXPECT_EQ(common::NarrowToWide("H\xc3\xa4us"), L"H\u00e4us");
  EXPECT_EQ(common::MultiByteTextToWString("abcdef", 3), L"abc");
  EXPECT_EQ(common::WideToNarrow(L"\u00e4"), "\xc3\xa4");
  // A lone surrogate has no UTF-8 form, and the byte 0xFF below occurs in no UTF-8 sequence.
  EXPECT_THROW(common::WideToNarrow(std::wstring(1, wchar_t(0xD800))), std::bad_cast);
  EXPECT_THROW(common::NarrowToWide("\xff"), std::bad_cast);
}

}  // namespace
