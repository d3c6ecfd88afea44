/*
 * Checks conversion between wide text and UTF-8 in both directions: the strict functions give no
 * value for malformed input, while the lossy ones put a replacement character in its place.
 */
#include <gtest/gtest.h>

#include "Platform/Text/CodePage.h"

namespace {

TEST(CodePage, RoundTrips) {
  const std::wstring text = L"a\u00e4\u20ac\U0001F600";
  const auto bytes = platform::WideToUtf8(text);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(platform::Utf8ToWide(*bytes), text);
}

TEST(CodePage, RejectsMalformedInput) {
  // In order: a lone continuation byte, a lone lead byte, an overlong slash, an encoded surrogate,
  // a value above 0x10FFFF, a byte UTF-8 never uses, and a sequence cut short.
  const char* malformed[] = {"\x80", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "a\xe2\x82"};
  for (const char* bytes : malformed) EXPECT_FALSE(platform::Utf8ToWide(bytes)) << bytes;
  EXPECT_FALSE(platform::WideToUtf8(std::wstring(1, wchar_t(0xDC00))));
  EXPECT_FALSE(platform::WideToUtf8(std::wstring(1, wchar_t(0x110000))));
  EXPECT_EQ(platform::WideToUtf8Lossy(std::wstring(L"x") + wchar_t(0xDC00)), "x?");
}

TEST(CodePage, LossyDecodingReplacesEachBadByte) {
  // One replacement per byte, not per sequence: the two bytes of the cut-off sequence give two.
  EXPECT_EQ(platform::Utf8ToWideLossy("a\xe2\x82"), L"a\xFFFD\xFFFD");
  EXPECT_EQ(platform::Utf8ToWideLossy("\xc3\xa4\xff!"), L"\u00e4\xFFFD!");
  EXPECT_EQ(platform::Utf8ToWideLossy("\xed\xa0\x80"), L"\xFFFD\xFFFD\xFFFD");
  // The explicit length keeps the leading zero character, which would otherwise end the literal.
  EXPECT_EQ(platform::Utf8ToWideLossy(std::string("\0x", 2)), std::wstring(L"\0x", 2));
}

}  // namespace
