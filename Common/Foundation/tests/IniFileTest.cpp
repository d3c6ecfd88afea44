/*
 * Runs ini reading and writing against real files in a temporary folder. gtest builds a fresh
 * fixture for each test, and most tests let it write a text and return a reader already set to
 * section "Game". They then compare typed reads, lists, file contents or raised errors with
 * literal expectations. The section is plain state on the reader that later calls go by, so its
 * value at the moment of a call matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "Foundation/common/IniFile.h"
#include "Platform/Debug/Sinks.h"
#include "TempFolder.h"

namespace {

using common::IniFile;

class Ini : public ::testing::Test {
 protected:
  // The file name is fixed, so two readers made in one test would refer to the same file.
  IniFile Game(const std::string& text) {
    folder_.Write("test.ini", text);
    IniFile ini(folder_.Path("test.ini"));
    ini.section = L"Game";
    return ini;
  }

  TempFolder folder_;
};

TEST_F(Ini, TypedReads) {
  const IniFile ini = Game(
      "[Game]\n"
      "Int=42\n"
      "Neg= -7\n"
      "Float=0.25 \n"
      "Bool=1\n"
      "Text=  hello  big world \n"
      "Quoted=\" padded \"\n");
  int i = 0;
  ini.get(L"Int", i, 0);
  EXPECT_EQ(i, 42);
  // The file spells this key "Neg": lookup ignores case, and the blank after the equals sign is
  // gone before the number is parsed.
  ini.get(L"neg", i, 0);
  EXPECT_EQ(i, -7);
  // i still holds -7 here, so -5 shows that the default is stored and not that the variable was
  // left alone.
  ini.get(L"Missing", i, -5);
  EXPECT_EQ(i, -5);
  float f = 0;
  ini.get(L"Float", f, 1.0f);
  EXPECT_EQ(f, 0.25f);
  ini.get(L"MissingFloat", f, 0.1f);
  EXPECT_EQ(f, 0.1f);
  bool b = false;
  ini.get(L"Bool", b, false);
  EXPECT_TRUE(b);
  ini.get(L"MissingBool", b, false);
  EXPECT_FALSE(b);
  std::wstring s;
  ini.get(L"Text", s, L"");
  // Trimming takes the outer blanks only; the two between the words stay.
  EXPECT_EQ(s, L"hello  big world");
  EXPECT_EQ(ini.getstring(L"Quoted", L""), L" padded ");
  EXPECT_EQ(ini.getstring(L"Missing", L"fallback"), L"fallback");

  // A file that does not exist reads like a missing key: the default comes back and nothing is
  // raised.
  const IniFile absent(folder_.Path("absent.ini"));
  absent.get(L"Int", i, 3);
  EXPECT_EQ(i, 3);
}

TEST_F(Ini, MalformedValuesNameWhereTheyAre) {
  const IniFile ini = Game(
      "[Game]\n"
      "Word=true\n"
      "Mixed=12abc\n"
      "Empty=\n"
      "Huge=99999999999\n");
  // The type selects the overload to call and is also the word expected in the message. A key that
  // is present never falls back to its default here, even when its value is empty. Huge is above
  // 2147483647, the largest 32-bit int, and must raise instead of wrapping.
  const struct {
    const wchar_t* key;
    const char* type;
  } cases[] = {{L"Word", "bool"}, {L"Mixed", "int"}, {L"Empty", "float"}, {L"Huge", "int"}};
  for (const auto& c : cases) {
    try {
      if (std::string(c.type) == "bool") {
        bool value;
        ini.get(c.key, value, false);
      } else if (std::string(c.type) == "int") {
        int value;
        ini.get(c.key, value, 0);
      } else {
        float value;
        ini.get(c.key, value, 0.0f);
      }
      ADD_FAILURE() << "no error for " << c.type;
    } catch (const boost::bad_lexical_cast& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find("test.ini [Game] "), std::string::npos) << what;
      EXPECT_NE(what.find(std::string(" is not a ") + c.type), std::string::npos) << what;
    }
  }
}

TEST_F(Ini, ParsedValuesMayEndButNotBeginWithBlanks) {
  // Quotes keep the blanks that the file's trimming would otherwise take off.
  const IniFile ini = Game(
      "[Game]\n"
      "TrailingFloat=\"0.25 \"\n"
      "LeadingFloat=\" 0.25\"\n"
      "TrailingInt=\"12 \t\"\n"
      "LeadingInt=\"\t12\"\n"
      "TrailingBool=\"1 \"\n"
      "Blanks=\"   \"\n");
  // Nothing expected: the text is no value of the type.
  const struct {
    const wchar_t* key;
    std::optional<float> asFloat;
    // Only trailing blanks are forgiven: "0.25 " is no int because ".25" is left over after the 0,
    // while "12 \t" reads as both types.
    std::optional<int> asInt;
  } cases[] = {
      {L"TrailingFloat", 0.25f, std::nullopt},   {L"LeadingFloat", std::nullopt, std::nullopt},
      {L"TrailingInt", 12.0f, 12},               {L"LeadingInt", std::nullopt, std::nullopt},
      {L"Blanks", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    float f = -1;
    int i = -1;
    if (c.asFloat) {
      ini.get(c.key, f, 0.0f);
      EXPECT_EQ(f, *c.asFloat) << c.key;
    } else {
      EXPECT_THROW(ini.get(c.key, f, 0.0f), boost::bad_lexical_cast) << c.key;
    }
    if (c.asInt) {
      ini.get(c.key, i, 0);
      EXPECT_EQ(i, *c.asInt) << c.key;
    } else {
      EXPECT_THROW(ini.get(c.key, i, 0), boost::bad_lexical_cast) << c.key;
    }
  }
  bool b = false;
  ini.get(L"TrailingBool", b, false);
  EXPECT_TRUE(b);
}

TEST_F(Ini, Arrays) {
  const IniFile ini = Game(
      "[Game]\n"
      "Blanks=1 2 3\n"
      "Commas=1,2,3\n"
      "Mixed=1, 2;;3\n"
      "Two=1 2\n"
      "Four=7 8 9 10\n"
      "Ints=-1;0;+5\n"
      "Bad=1 x 3\n");
  // Blanks, commas and semicolons all separate, and a run of them counts once: "1, 2;;3" gives
  // three values, with no empty one between the semicolons.
  for (const wchar_t* key : {L"Blanks", L"Commas", L"Mixed"}) {
    float values[3] = {};
    ini.getarray(key, values, 3, nullptr);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 2.0f);
    EXPECT_EQ(values[2], 3.0f);
  }

  float values[3] = {};
  try {
    ini.getarray(L"Two", values, 3, nullptr);
    ADD_FAILURE();
  } catch (const IniFile::getarray_exception& error) {
    // The message gives the values found, then the values wanted.
    EXPECT_EQ(error.message(), L"Number of values is incorrect (2/3)!");
  }
  // One element more than the count passed below; its -1 would turn into 10 if the fourth value
  // were stored.
  float four[4] = {0, 0, 0, -1};
  try {
    ini.getarray(L"Four", four, 3, nullptr);
    ADD_FAILURE();
  } catch (const IniFile::getarray_exception& error) {
    EXPECT_EQ(error.message(), L"Too much values in array!");
  }
  // The values that fit are stored before the error is raised, so a failed call can leave the
  // output changed.
  EXPECT_EQ(four[0], 7.0f);
  EXPECT_EQ(four[2], 9.0f);
  EXPECT_EQ(four[3], -1.0f);  // nothing stored beyond count

  const float defaults[3] = {0.5f, 0.5f, 0.5f};
  float fallback[3] = {};
  ini.getarray(L"Missing", fallback, 3, defaults);
  EXPECT_EQ(std::vector<float>(fallback, fallback + 3), std::vector<float>(defaults, defaults + 3));
  // Without defaults a missing key counts as an error.
  EXPECT_THROW(ini.getarray(L"Missing", fallback, 3, nullptr), IniFile::getarray_exception);
  // A list of no values: nothing to read is right, any value is one too many.
  EXPECT_NO_THROW(ini.getarray(L"Missing", fallback, 0, defaults));
  EXPECT_THROW(ini.getarray(L"Blanks", fallback, 0, nullptr), IniFile::getarray_exception);

  int ints[3] = {};
  ini.getarray(L"Ints", ints, 3, nullptr);
  EXPECT_EQ(std::vector<int>(ints, ints + 3), (std::vector<int>{-1, 0, 5}));
  // The count is right, so it is the element "x" that raises, with the parse error and not the
  // array one.
  EXPECT_THROW(ini.getarray(L"Bad", ints, 3, nullptr), boost::bad_lexical_cast);
}

TEST_F(Ini, WrittenValuesReadBack) {
  IniFile ini(folder_.Path("settings.ini"));
  ini.section = L"Game";
  ini.set(L"Name", std::wstring(L"St\u00e4dte"));
  ini.set(L"Width", 1024);
  ini.set(L"Fullscreen", true);
  ini.set(L"Gamma", 0.1f);
  ini.set(L"Third", 1.0f / 3.0f);
  ini.section = L"Sound";
  ini.set(L"Volume", 0.75f);
  // Section and key now differ from the first writes in case only. The existing line must be
  // changed in place, keeping its spelling and position: Width=800, with no second entry.
  ini.section = L"game";
  ini.set(L"width", 800);

  // The name is stored as UTF-8. Its literal is split after \xa4 because a hex escape would
  // otherwise swallow the "d" and "e" that follow. Floats are written briefly but with enough
  // digits to read back as the same value, hence 0.1 and 0.33333334.
  EXPECT_EQ(folder_.Read("settings.ini"),
            "[Game]\nName=St\xc3\xa4" "dte\nWidth=800\nFullscreen=1\nGamma=0.1\nThird=0.33333334\n"
            "[Sound]\nVolume=0.75\n");
  float third = 0;
  ini.get(L"Third", third, 0.0f);
  EXPECT_EQ(third, 1.0f / 3.0f);

  // The old element must vanish: the call replaces the list instead of appending to it.
  std::vector<std::wstring> names{L"stale"};
  ini.GetSectionNames(names);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Game", L"Sound"}));
  std::vector<std::wstring> lines;
  ini.section = L"Sound";
  ini.GetSection(lines);
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"Volume=0.75"}));
}

TEST_F(Ini, FailedWritesRaiseNamingTheFileAndTheCause) {
  folder_.Write("ro.ini", "[Game]\n");
  // Permission bits do not hold back root on Linux, so the refusal expected below needs an
  // ordinary user.
  std::filesystem::permissions(folder_.Path() / "ro.ini", std::filesystem::perms::owner_read);
  struct Case {
    const char* file;
    const wchar_t* cause;
  };
  for (const Case& c : {Case{"no/such/folder.ini", L"No such file or directory"}, Case{"ro.ini", L"Permission denied"}}) {
    IniFile ini(folder_.Path(c.file));
    ini.section = L"Game";
    try {
      ini.SetString(L"Key", L"value");
      ADD_FAILURE() << c.file;
    } catch (const IniFile::write_error& error) {
      EXPECT_EQ(error.message(), L"IniFile: Unable to set string");
      EXPECT_EQ(error.File(), ini.file);
      EXPECT_EQ(error.Cause(), c.cause);
    }
  }
  EXPECT_EQ(folder_.Read("ro.ini"), "[Game]\n");
  IniFile ini(folder_.Path("ok.ini"));
  ini.section = L"Game";
  // Written as is, this value would open a section of its own. Likewise a key "A=B" would read
  // back as key A, and an entry needs a section name. All three are refused before anything
  // reaches the file.
  EXPECT_THROW(ini.SetString(L"Key", L"line\n[Other]\nKey=injected"), common::failure);
  EXPECT_THROW(ini.SetString(L"A=B", L"v"), common::failure);
  ini.section.clear();
  EXPECT_THROW(ini.SetString(L"Key", L"v"), common::failure);
  EXPECT_EQ(folder_.Read("ok.ini"), "");
}

TEST_F(Ini, DamagedLinesAreReportedOnceAndSkipped) {
  std::vector<std::wstring> traces;
  // The lambda refers to the local list, so the previous sink has to be back in place before the
  // test ends.
  auto previous = platform::SetDebugOutputSink([&](const std::wstring& text) { traces.push_back(text); });
  const IniFile ini = Game(
      "[Game]\n"
      "Width 800\n"
      "Height=600\n");
  int height = 0;
  ini.get(L"Height", height, 0);
  // The second read must not report the damaged line again.
  ini.get(L"Height", height, 0);
  // Restored ahead of the checks, since a failing ASSERT_EQ leaves the function at once.
  platform::SetDebugOutputSink(previous);

  EXPECT_EQ(height, 600);
  ASSERT_EQ(traces.size(), 1u);
  // The number in brackets is the line, counted from 1: "Width 800", which lacks an equals sign,
  // is the second.
  EXPECT_NE(traces[0].find(L"test.ini(2): ini line skipped: "), std::wstring::npos) << traces[0];
}

}  // namespace
