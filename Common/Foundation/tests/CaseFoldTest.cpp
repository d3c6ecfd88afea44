/*
 * Checks a case folding that maps wide characters by one fixed rule, and the text comparison and
 * file extension test that ignore case, under several process locales.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "Foundation/common/CaseFold.h"
#include "Foundation/common/PathText.h"

namespace {

TEST(CaseFold, OneFixedRule) {
  struct Case {
    wchar_t from;
    wchar_t to;
  };
  // Neighbours of the letter ranges stay put, such as '@', '[' and the multiplication sign U+00D7.
  // Pairs differ in parity: U+0100 folds up by one from an even code, U+0139 from an odd one.
  const Case cases[] = {
      {L'A', L'a'},           {L'Z', L'z'},           {L'a', L'a'},           {L'@', L'@'},
      {L'[', L'['},           {L'\u00C9', L'\u00E9'}, {L'\u00DE', L'\u00FE'}, {L'\u00D7', L'\u00D7'},
      {L'\u00DF', L'\u00DF'}, {L'\u0100', L'\u0101'}, {L'\u0101', L'\u0101'}, {L'\u0139', L'\u013A'},
      {L'\u0141', L'\u0142'}, {L'\u0130', L'\u0130'}, {L'\u0131', L'\u0131'}, {L'\u0178', L'\u00FF'},
      {L'\u017D', L'\u017E'}, {L'\u0391', L'\u03B1'}, {L'\u03A3', L'\u03C3'}, {L'\u03A2', L'\u03A2'},
      {L'\u0386', L'\u03AC'}, {L'\u038F', L'\u03CE'}, {L'\u0401', L'\u0451'}, {L'\u0416', L'\u0436'},
      {L'\u042F', L'\u044F'}, {L'\u4E00', L'\u4E00'},
  };
  for (const Case& c : cases) EXPECT_EQ(common::FoldCase(c.from), c.to) << std::hex << int(c.from);
  EXPECT_TRUE(common::EqualIgnoringCase(L"Turret_\u00C9", L"turret_\u00E9"));
  EXPECT_FALSE(common::EqualIgnoringCase(L"Turret", L"Turret2"));
}

// File names and locators match alike whatever locale the program runs in.
TEST(CaseFold, TheLocaleChangesNothing) {
  // Copied at once, because a later setlocale may overwrite the string it returned.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8", "tr_TR.UTF-8"}) {
    // A locale that is not installed is skipped.
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    SCOPED_TRACE(locale);
    EXPECT_TRUE(common::HasFileExtension(L"Tanks/T\u00C9ST.\u00C9XT", L".\u00E9xt"));
    EXPECT_TRUE(common::HasFileExtension(L"a.DSC", L".dsc"));
    EXPECT_EQ(common::FoldCase(L"I\u0130\u0416"), L"i\u0130\u0436");
  }
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
