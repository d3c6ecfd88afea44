/*
 * Checks how ini text is read, looked up, edited and saved. The first tests work on text in
 * memory: Parse builds the document, Find and the listing methods read it, and Set changes it
 * while Text shows the exact bytes that result. The tests on the ProfileFileOnDisk fixture go
 * through Load and Save in a folder of their own and check both the error codes and what the disk
 * holds afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Platform/Ini/ProfileFile.h"

namespace {

using platform::ProfileFile;

// A missing section or key gives nullopt, while a key with nothing behind the equals sign gives an
// empty text; the tables below rely on the difference.
std::optional<std::wstring> Find(const ProfileFile& file, const wchar_t* section, const wchar_t* key) {
  return file.Find(section, key);
}

TEST(ProfileFile, WindowsLookupRules) {
  // The text mixes a byte order mark, both kinds of line end and a last line without one. One
  // literal is split before its "e" because that letter is a hex digit and would be taken into the
  // escape before it.
  const ProfileFile file = ProfileFile::Parse(
      "\xEF\xBB\xBF"
      "; comment\r\n"
      "[Game]\r\n"
      "  Width =  800  \r\n"
      "width=1024\r\n"
      "Name = a b  c\r\n"
      "Empty=\r\n"
      "[ Sound ]\n"
      "Volume=0.5\n"
      "[game]\n"
      "Height=600\n"
      "Width=9\n"
      "[Stra\xC3\x9F" "e]\n"
      "\xC3\x84rger=1");
  EXPECT_TRUE(file.Issues().empty());
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    std::optional<std::wstring> expected;
  };
  const Case cases[] = {
      {L"Game", L"Width", L"800"},    // trimmed; the first duplicate wins, also over a later same-named section
      {L"GAME", L"WIDTH", L"800"},    // names compare without case
      {L"Game", L"Name", L"a b  c"},  // inner blanks stay
      {L"Game", L"Empty", L""},
      {L"Game", L"Height", L"600"},  // sections of one name read as one
      {L"sound", L"Volume", L"0.5"},
      {L"Sound", L"Width", std::nullopt},
      {L"Missing", L"Width", std::nullopt},
      {L"STRASSE", L"x", std::nullopt},
      {L"stra\u00dfe", L"\u00e4rger", L"1"},  // beyond ASCII too
  };
  for (const Case& c : cases) EXPECT_EQ(Find(file, c.section, c.key), c.expected) << c.section << L"/" << c.key;

  // Each name appears once, trimmed and in the spelling met first, so [game] adds nothing after
  // [Game].
  EXPECT_EQ(file.SectionNames(), (std::vector<std::wstring>{L"Game", L"Sound", L"Stra\u00dfe"}));
  // Unlike Find, this keeps the duplicates: the lines of [Game] and [game] follow each other in
  // file order, with the blanks around key and value removed.
  EXPECT_EQ(file.SectionLines(L"game"),
            (std::vector<std::wstring>{L"Width=800", L"width=1024", L"Name=a b  c", L"Empty=", L"Height=600", L"Width=9"}));
}

TEST(ProfileFile, DamagedLinesAreSkippedAndNamed) {
  const ProfileFile file = ProfileFile::Parse(
      "orphan=1\n"       // 1
      "[Game]\n"         // 2
      "no equals\n"      // 3
      "=5\n"             // 4
      "Good=1\n"         // 5
      "bad \xFF utf\n"   // 6
      "[Broken\n"        // 7
      "Lost=1\n"         // 8
      "[]\n"             // 9
      "[Next]\n"         // 10
      "Kept=2\n");       // 11
  std::vector<int> lines;
  for (const auto& issue : file.Issues()) {
    lines.push_back(issue.line);
    EXPECT_FALSE(issue.reason.empty());
  }
  EXPECT_EQ(lines, (std::vector<int>{1, 3, 4, 6, 7, 9}));
  EXPECT_EQ(file.Find(L"Game", L"Good"), L"1");
  EXPECT_EQ(file.Find(L"Broken", L"Lost"), std::nullopt);
  // Entries behind a broken header must not fall to the section before it, or Lost would turn up
  // as a setting of [Game].
  EXPECT_EQ(file.Find(L"Game", L"Lost"), std::nullopt);
  EXPECT_EQ(file.Find(L"Next", L"Kept"), L"2");
  // The entries that are read, each with its line and section: damaged lines are none of them.
  std::vector<std::wstring> entries;
  for (const platform::ProfileEntry& entry : file.Entries()) {
    entries.push_back(std::to_wstring(entry.line) + L" " + entry.section + L" " + entry.key);
  }
  EXPECT_EQ(entries, (std::vector<std::wstring>{L"5 Game Good", L"11 Next Kept"}));
}

TEST(ProfileFile, SetKeepsEverythingElse) {
  const std::string original =
      "; settings\r\n"
      "[Game]\r\n"
      "Width=800\r\n"
      "broken line\r\n"
      "\r\n"
      "[Sound]\r\n"
      "Volume=1\r\n"
      "[GAME]\r\n"
      "Height=600";
  // The text ends without a line break. Adding [New] must supply one after Height, or the header
  // would run on from the value; added lines take the \r\n of the rest.
  ProfileFile file = ProfileFile::Parse(original);
  ASSERT_TRUE(file.Set(L"game", L"WIDTH", L"1024"));  // the file's spelling of the key stays
  ASSERT_TRUE(file.Set(L"Game", L"Depth", L"32"));    // goes after the last entry of the first [Game]
  ASSERT_TRUE(file.Set(L"Game", L"Height", L"768"));  // found in the second [GAME]
  ASSERT_TRUE(file.Set(L"New", L"Key", L"v"));
  EXPECT_EQ(file.Text(),
            "; settings\r\n"
            "[Game]\r\n"
            "Width=1024\r\n"
            "Depth=32\r\n"
            "broken line\r\n"
            "\r\n"
            "[Sound]\r\n"
            "Volume=1\r\n"
            "[GAME]\r\n"
            "Height=768\r\n"
            "[New]\r\n"
            "Key=v\r\n");
  // The edited document still reads as written.
  EXPECT_EQ(file.Find(L"Game", L"Depth"), L"32");
  EXPECT_EQ(file.Find(L"Sound", L"Volume"), L"1");
  // Parsed afresh, so the answer comes from the text written and not from what Set left in memory.
  EXPECT_EQ(ProfileFile::Parse(file.Text()).Find(L"new", L"key"), L"v");
}

TEST(ProfileFile, SetRefusesWhatWouldNotReadBack) {
  ProfileFile file = ProfileFile::Parse("[A]\nx=1\n");
  const std::string before = file.Text();
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  };
  // Each would read back as something else. " A" and "k " lose their blanks, "k=x" splits at its
  // first equals sign, ";k" becomes a comment and "[k" looks like a header. A line break inside a
  // name or value would add lines of its own, as "v\n[B]\ny=2" would add a section.
  const Case refused[] = {
      {L"", L"k", L"v"},          {L"A]", L"k", L"v"},        {L"A\n[B", L"k", L"v"}, {L" A", L"k", L"v"},
      {L"A", L"", L"v"},          {L"A", L"k=x", L"v"},       {L"A", L";k", L"v"},    {L"A", L"[k", L"v"},
      {L"A", L"k ", L"v"},        {L"A", L"k", L"v\n[B]\ny=2"}, {L"A", L"k", L"v\r"},
  };
  for (const Case& c : refused) EXPECT_FALSE(file.Set(c.section, c.key, c.value)) << c.section << L"/" << c.key;
  // A refused Set leaves the text byte for byte as it was.
  EXPECT_EQ(file.Text(), before);
}

class ProfileFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time apart. Process ids
    // come round again, so anything left under this name is removed first.
    folder_ = std::filesystem::temp_directory_path() /
              ("profile-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // Removing files needs write permission on their folder, not on the files, so the owner's
    // rights on it are restored first. The read-only ro.ini needs no such step.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove_all(folder_);
  }
  std::wstring Path(const char* name) const { return (folder_ / name).wstring(); }
  // Reads the raw bytes without ProfileFile, so line ends and blanks are compared as they are on
  // disk.
  std::string Read(const char* name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
};

TEST_F(ProfileFileOnDisk, MissingFileReadsEmptyAndSaveCreatesIt) {
  // A missing file is no issue, just an empty document. With no line ends to follow, the entries
  // added to it end in a plain \n.
  ProfileFile file = ProfileFile::Load(Path("new.ini"));
  EXPECT_TRUE(file.Issues().empty());
  EXPECT_TRUE(file.SectionNames().empty());
  ASSERT_TRUE(file.Set(L"Game", L"LogFile", L"game.log"));
  ASSERT_TRUE(file.Save(Path("new.ini")));
  EXPECT_EQ(Read("new.ini"), "[Game]\nLogFile=game.log\n");
  EXPECT_EQ(ProfileFile::Load(Path("new.ini")).Find(L"game", L"logfile"), L"game.log");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "new.ini.tmp"));
}

TEST_F(ProfileFileOnDisk, SaveWritesThroughSymbolicLinks) {
  {
    // The stream is a temporary, closed at the end of the statement, so the text is on file before
    // Load opens it.
    std::ofstream(folder_ / "real.ini") << "[A]\nx=0\n";
  }
  std::filesystem::create_symlink(folder_ / "real.ini", folder_ / "link.ini");
  ProfileFile file = ProfileFile::Load(Path("link.ini"));
  ASSERT_TRUE(file.Set(L"A", L"x", L"1"));
  ASSERT_TRUE(file.Save(Path("link.ini")));
  // Renaming a new file over the link's path would replace the link and leave real.ini at x=0.
  // Both checks together show that the target was written and the link kept.
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "link.ini"));
  EXPECT_EQ(Read("real.ini"), "[A]\nx=1\n");
}

TEST_F(ProfileFileOnDisk, SaveFailsWithoutHarmAndSaysWhy) {
  ProfileFile file = ProfileFile::Parse("[A]\nx=1\n");
  int error = 0;
  // Save does not create missing folders.
  EXPECT_FALSE(file.Save(Path("missing-folder/a.ini"), &error));
  EXPECT_EQ(error, ENOENT);

  {
    std::ofstream(folder_ / "ro.ini") << "[A]\nx=0\n";
  }
  // This replaces the whole mode, leaving read permission for owner and group. A rename over the
  // file would still be allowed, as it needs write access to the folder alone, so Save has to heed
  // the file's own mode.
  std::filesystem::permissions(folder_ / "ro.ini", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_FALSE(file.Save(Path("ro.ini"), &error));  // read-only by its owner bit, even for root
  EXPECT_EQ(error, EACCES);
  EXPECT_EQ(Read("ro.ini"), "[A]\nx=0\n");

  std::filesystem::create_directory(folder_ / "folder.ini");
  EXPECT_FALSE(file.Save(Path("folder.ini"), &error));
  EXPECT_EQ(error, EISDIR);
  // Path("") is the test folder itself with a separator at its end. The error pointer may be left
  // out.
  EXPECT_FALSE(file.Save(Path("")));
  // An empty path is refused as an invalid argument.
  EXPECT_FALSE(file.Save(std::wstring(), &error));
  EXPECT_EQ(error, EINVAL);
}

TEST_F(ProfileFileOnDisk, UnreadableFileIsReportedNotFatal) {
  std::filesystem::create_directories(folder_ / "dir.ini");
  const ProfileFile file = ProfileFile::Load(Path("dir.ini"));
  ASSERT_EQ(file.Issues().size(), 1u);
  EXPECT_EQ(file.Issues()[0].line, 0);
  EXPECT_TRUE(file.SectionNames().empty());
}

}  // namespace
