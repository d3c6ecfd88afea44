/*
 * Checks looking up texts by number in a file with one section per language, through the single
 * shared Localization instance. The tests write the file into a folder of their own, hand its path
 * to the table and change its language field, which takes effect at the next lookup.
 */
#include <gtest/gtest.h>

#include "Foundation/common/Localization.h"
#include "TempFolder.h"

namespace {

using common::Localization;

class StringTable : public ::testing::Test {
 protected:
  void SetUp() override { Localization::Instance().Reset(); }
  void TearDown() override { Localization::Instance().Reset(); }

  TempFolder folder_;
};

TEST_F(StringTable, TextsOfTheCurrentLanguage) {
  // 7 and 007 are different keys: looking up 7 finds Seven and not Agent, though 007 comes later.
  folder_.Write("Locale.lng",
                "[English]\n"
                "1=Tank\n"
                "7=Seven\n"
                "007=Agent\n"
                "[Deutsch]\n"
                "1=Panzer\n"
                "2=Gesch\xc3\xbctz\n");
  Localization& table = Localization::Instance();
  EXPECT_EQ(table.language, L"English");
  EXPECT_EQ(table.GetText(1), L"");  // no file yet
  table.SetFile(folder_.Path("Locale.lng"));
  EXPECT_EQ(table.GetText(1), L"Tank");
  EXPECT_EQ(table.GetText(7), L"Seven");
  EXPECT_EQ(table.GetText(2), L"");  // only in another language

  table.language = L"Deutsch";
  EXPECT_EQ(table.GetText(1), L"Panzer");
  EXPECT_EQ(table.GetText(2), L"Gesch\u00fctz");
  EXPECT_EQ(table.GetText(7), L"");
  table.language = L"Klingon";
  EXPECT_EQ(table.GetText(1), L"");
}

TEST_F(StringTable, EachLookupReadsTheFileAgain) {
  Localization& table = Localization::Instance();
  // Setting a path needs no existing file; until it is written, lookups give an empty text.
  table.SetFile(folder_.Path("Locale.lng"));
  EXPECT_EQ(table.GetText(3), L"");
  folder_.Write("Locale.lng", "[English]\n3=Three\n");
  EXPECT_EQ(table.GetText(3), L"Three");
  table.Reset();
  EXPECT_EQ(table.GetFile(), L"");
  EXPECT_EQ(table.GetText(3), L"");
}

}  // namespace
