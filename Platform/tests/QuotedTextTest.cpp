// Outside text as a message or the log quotes it (Text/QuotedText.h).
#include <gtest/gtest.h>

#include <string>

#include "Platform/Text/CodePage.h"
#include "Platform/Text/QuotedText.h"

namespace {

using platform::QuoteText;

TEST(QuotedText, ControlCharactersAreEscapesAndBackslashesDoubled) {
  struct Case {
    std::wstring text;
    std::wstring quoted;
  };
  const Case cases[] = {
      {L"Plain Name", L"Plain Name"},
      {L"", L""},
      {L"Line\nBreak\r", L"Line\\x0ABreak\\x0D"},
      {L"Back\\slash", L"Back\\\\slash"},
      {L"Esc\x1b[31m", L"Esc\\x1B[31m"},
      {L"Del\x7f C1\x85", L"Del\\x7F C1\\x85"},
      {L"Sep\x2028\x2029", L"Sep\\x2028\\x2029"},
      // Marks that turn the text's direction or hide characters show as what they are.
      {L"abc\x202e" L"cba", L"abc\\x202Ecba"},
      {L"zero\x200bwidth\xfeff", L"zero\\x200Bwidth\\xFEFF"},
      {L"\x00e9t\x00e9 \x4e2d \x1F600", L"\x00e9t\x00e9 \x4e2d \x1F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteText(c.text, 64), c.quoted) << platform::WideToUtf8Lossy(c.quoted);
  }
}

// A text longer than its room keeps its start and its end around "...", `most` characters in all,
// never an escape cut in two; one that fits, escapes and all, stays whole.
TEST(QuotedText, ALongTextKeepsItsStartAndItsEnd) {
  const std::wstring letters = L"abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(QuoteText(letters, 26), letters);
  EXPECT_EQ(QuoteText(letters, 11), L"abcd...wxyz");
  EXPECT_EQ(QuoteText(letters, 12), L"abcde...wxyz");
  EXPECT_EQ(QuoteText(letters, 3), L"...");
  EXPECT_EQ(QuoteText(letters, 2), L"..");
  // The escapes count as what they show.
  EXPECT_EQ(QuoteText(L"\n\n", 8), L"\\x0A\\x0A");
  EXPECT_EQ(QuoteText(L"\n\n\n", 8), L"...");
  EXPECT_EQ(QuoteText(L"a\nbcdefg\n", 11), L"a...\\x0A");
  EXPECT_EQ(QuoteText(L"ab\ncdefgh", 11), L"ab...efgh");
  // Ten thousand characters, and two thousand of UTF-8 with controls among them: the room, no more.
  std::wstring name;
  for (int i = 0; i < 10000; ++i) name += static_cast<wchar_t>(L'A' + i % 26);
  const std::wstring quoted = QuoteText(name, platform::BoxQuoteLength);
  EXPECT_EQ(quoted.size(), platform::BoxQuoteLength);
  EXPECT_EQ(quoted.substr(0, 31), name.substr(0, 31));
  EXPECT_EQ(quoted.substr(31, 3), L"...");
  EXPECT_EQ(quoted.substr(34), name.substr(name.size() - 30));
  std::string utf8;
  for (int i = 0; i < 2000; ++i) utf8 += i % 3 == 0 ? "\x1b" : i % 3 == 1 ? "\xC3\xA9" : "\xE2\x80\xA8";
  const std::wstring mixed = QuoteText(platform::Utf8ToWideLossy(utf8), platform::BoxQuoteLength);
  EXPECT_LE(mixed.size(), platform::BoxQuoteLength);
  EXPECT_EQ(mixed.substr(0, 11), L"\\x1B\x00e9\\x2028");
  EXPECT_NE(mixed.find(L"..."), std::wstring::npos);
  for (wchar_t c : mixed) EXPECT_TRUE(c >= 0x20 && c != 0x7f && c != 0x2028) << static_cast<int>(c);
}

}  // namespace
