/*
 * Checks how a player's profile is stored, found, refused and removed. The fixture mounts a
 * temporary folder as "Players/", so GameProfile works through the virtual file system while the
 * tests read, edit and plant the same files directly on disk. The tests of stored names and
 * damaged files save a good profile first, change its text and load the result. Profiles are given
 * known settings beforehand, so that a partial load or a lost field shows up in the comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Base/GameProfile.h"

namespace {

// "Players/" mounted on a fresh folder.
class GameProfileTest : public ::testing::Test {
 protected:
  GameProfileTest() {
    folder.MakeFolder("Players");
    poly::CreateRootContext()->Mount(L"Players/", poly::PolyContext_Impl_CRT::Create(folder.Root() + L"Players/"));
  }
  // This body runs before the member folder is destroyed, so the root context that mounts it is
  // replaced while the folder still exists.
  ~GameProfileTest() override { poly::CreateRootContext(); }

  // Each setting differs from what Reset gives, so a field lost on the way to the file or back
  // shows up as its default. The fractions are exact in binary, which lets the tests compare them
  // with EXPECT_EQ.
  static GameProfile Sample(const std::wstring& name) {
    GameProfile profile;
    profile.Reset(name);
    profile.MusicVolume = 0.25f;
    profile.SoundVolume = 0.5f;
    profile.GameSpeed = 1.5f;
    profile.Gamma = 0.75f;
    profile.KeyboardSheme = 1;
    profile.Resolution = {1280, 1024};
    return profile;
  }

  // Leaves out the name, because a profile loaded from an edited file may rightly carry another
  // name than the one that wrote it.
  static void ExpectSameSettings(const GameProfile& a, const GameProfile& b) {
    EXPECT_EQ(a.MusicVolume, b.MusicVolume);
    EXPECT_EQ(a.SoundVolume, b.SoundVolume);
    EXPECT_EQ(a.GameSpeed, b.GameSpeed);
    EXPECT_EQ(a.Gamma, b.Gamma);
    EXPECT_EQ(a.KeyboardSheme, b.KeyboardSheme);
    EXPECT_EQ(a.Resolution, b.Resolution);
  }

  TempFolder folder;
};

TEST_F(GameProfileTest, DefaultsAndResetKeepOnlyTheName) {
  GameProfile profile = Sample(L"Ann");
  // Starts from a sample with no default settings, so each value checked below must have been put
  // back by Reset.
  profile.Reset(L"Bob");
  EXPECT_EQ(profile.MusicVolume, 1.0f);
  EXPECT_EQ(profile.SoundVolume, 1.0f);
  EXPECT_EQ(profile.GameSpeed, 1.0f);
  EXPECT_EQ(profile.Gamma, 1.0f);
  EXPECT_EQ(profile.KeyboardSheme, 0);
  EXPECT_EQ(profile.Name, L"Bob");
  EXPECT_EQ(profile.Resolution, (gui::Size{1024, 768}));
  EXPECT_TRUE(GameProfile().Name.empty());
}

TEST_F(GameProfileTest, SavesAWideXmlArchiveInItsOwnFolderAndLoadsItBack) {
  const GameProfile saved = Sample(L"Anna Maria");
  saved.Save();
  const std::string text = folder.Read("Players/Anna Maria/settings.gpr");
  // The root and the keys, in order.
  std::size_t at = text.find("<GameProfile");
  ASSERT_NE(at, std::string::npos) << text;
  // Each search starts at the previous match, so a key that is present but out of order fails too.
  // "<Resolution" is left open to allow for attributes in the tag.
  for (const char* key : {"<MusicVolume>", "<SoundVolume>", "<GameSpeed>", "<Gamma>", "<KeyboardSheme>",
                          "<Name>Anna Maria</Name>", "<Resolution", "<CX>1280</CX>", "<CY>1024</CY>"}) {
    const std::size_t next = text.find(key, at);
    ASSERT_NE(next, std::string::npos) << key << " after position " << at << " in\n" << text;
    at = next;
  }

  // A fresh profile has the default settings, so equality with the saved one can only come from
  // the file.
  GameProfile loaded;
  loaded.Load(L"Anna Maria");
  EXPECT_EQ(loaded.Name, L"Anna Maria");
  ExpectSameSettings(loaded, saved);
}

TEST_F(GameProfileTest, AStoredNameIsTakenOnlyWhenItIsAValidName) {
  struct Case {
    std::wstring stored;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"Other", L"Other"},  // read by folder name, then named by the file: the next save goes there
      {L"", L"Folder"},
      {L".", L"Folder"},
      {L"..", L"Folder"},
      {L"../../escape", L"Folder"},
      {L"a/b", L"Folder"},
      {L"a\\b", L"Folder"},
  };
  // The class writes the fixture; the stored name is then edited in the text.
  const GameProfile written = Sample(L"Writer");
  written.Save();
  const std::string original = folder.Read("Players/Writer/settings.gpr");
  const std::string storedName = "<Name>Writer</Name>";
  // The replacement below relies on this text: if it were absent, find would give npos and replace
  // would throw out_of_range.
  ASSERT_NE(original.find(storedName), std::string::npos);
  for (const Case& c : cases) {
    // Copying character by character is enough here, since the stored names are plain ASCII.
    const std::string stored(c.stored.begin(), c.stored.end());
    SCOPED_TRACE(stored);
    // Begins again from the untouched text, because after one replacement the writer's name is no
    // longer there to be found.
    std::string edited = original;
    edited.replace(edited.find(storedName), storedName.size(), "<Name>" + stored + "</Name>");
    folder.Write("Players/Folder/settings.gpr", edited);
    GameProfile loaded;
    loaded.Load(L"Folder");
    EXPECT_EQ(loaded.Name, c.expected);
    // A refused name costs only the name: the settings are still taken from the file.
    ExpectSameSettings(loaded, written);
  }
}
}

TEST_F(GameProfileTest, InvalidNamesAreRefusedBeforeAnyFileIsTouched) {
  // The last name fails by length alone: a euro sign takes three bytes in UTF-8, so 86 of them
  // make 258, while the 85 accepted further down make exactly 255.
  const std::wstring names[] = {L"", L".", L"..", L"../Players", L"a/b", L"a\\b", L"/abs",
                                L"C:", L"tab\there", L"line\n", L"del\x7f", L"what?", L"<x>", L"a|b",
                                L"star*", L"quote\"", std::wstring(86, L'\u20ac')};
  for (const std::wstring& name : names) {
    // The narrowing may mangle characters outside ASCII, which matters little as the text only
    // labels a failure.
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_FALSE(GameProfile::IsValidName(name));
    GameProfile profile = Sample(L"Kept");
    EXPECT_THROW(profile.Load(name), common::access_violation_error);
    EXPECT_EQ(profile.Name, L"Kept");
    // Saving with an empty name is no error but does nothing, as AProfileWithoutANameWritesNothing
    // checks, so it is left out here.
    if (!name.empty()) {
      profile.Name = name;
      EXPECT_THROW(profile.Save(), common::access_violation_error);
    }
  }
  EXPECT_TRUE(GameProfile::IsValidName(L"Player 1"));
  // Dots are refused only when they make up the whole name, as in "." and "..", not at the start
  // of a longer one.
  EXPECT_TRUE(GameProfile::IsValidName(L"..hidden"));
  EXPECT_TRUE(GameProfile::IsValidName(L"J\u00f6rg"));
  // 255 bytes as UTF-8 is the longest folder name.
  EXPECT_TRUE(GameProfile::IsValidName(std::wstring(85, L'\u20ac')));
}

TEST_F(GameProfileTest, RemovingAProfileRemovesItsFolderAndNothingElse) {
  Sample(L"Anna").Save();
  // This name begins with the one removed below, so a removal that matched by prefix would be
  // caught.
  Sample(L"Annabel").Save();
  // A file the profile itself did not write, one level deeper, so the removal has to be recursive.
  folder.Write("Players/Anna/Saves/one.sav", "saved game");
  folder.Write("Players/notes.txt", "not a profile");
  // A folder whose name is not a valid profile name, which the list must leave out just like the
  // loose file and the link.
  folder.MakeFolder("Players/bad:name");
  folder.Write("Outside/keep.txt", "kept");
  std::filesystem::create_directory_symlink(folder / "Outside", folder / "Players/Linked");

  std::vector<std::wstring> names = GameProfile::ListNames();
  // Directory iteration promises no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Anna", L"Annabel"}));

  GameProfile::Remove(L"Anna");
  EXPECT_FALSE(std::filesystem::exists(folder / "Players/Anna"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Players/Annabel/settings.gpr"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Players/notes.txt"));
  // A link that leads out of "Players/" is no profile: neither it nor what it leads to is touched. A
  // link to another profile goes alone.
  GameProfile::Remove(L"Linked");
  // is_symlink looks at the link itself, whereas exists would follow it to its target.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "Players/Linked"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Outside/keep.txt"));
  std::filesystem::create_directory_symlink(folder / "Players/Annabel", folder / "Players/Alias");
  GameProfile::Remove(L"Alias");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "Players/Alias"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Players/Annabel/settings.gpr"));
  // Nothing of the name, or a name that is none: nothing happens, or a refusal.
  EXPECT_NO_THROW(GameProfile::Remove(L"Nobody"));
  EXPECT_THROW(GameProfile::Remove(L".."), common::access_violation_error);
  EXPECT_THROW(GameProfile::Remove(L"../Outside"), common::access_violation_error);
  EXPECT_TRUE(std::filesystem::exists(folder / "Outside/keep.txt"));
}

TEST_F(GameProfileTest, AProfileWithoutANameWritesNothing) {
  GameProfile().Save();
  // Not even an empty folder may be left behind.
  EXPECT_TRUE(std::filesystem::is_empty(folder / "Players"));
}

TEST_F(GameProfileTest, AMissingOrDamagedFileLeavesTheProfileAsItWas) {
  Sample(L"Damaged").Save();
  const std::string whole = folder.Read("Players/Damaged/settings.gpr");
  // Three variants spoil the good text at one place each, the last is no XML. In the saved order
  // Gamma comes before Name and Resolution, so in the first and third a valid Gamma precedes the
  // damage.
  const std::string damaged[] = {
      whole.substr(0, whole.find("<Name>")),                                   // cut short
      std::string(whole).replace(whole.find("</Gamma>"), 8, "</Gamme>"),       // a wrong key
      std::string(whole).replace(whole.find("1280"), 4, "wide"),               // not a number
      "not xml at all",
  };
  for (const std::string& text : damaged) {
    folder.Write("Players/Damaged/settings.gpr", text);
    GameProfile profile = Sample(L"Before");
    // The file holds the sample's 0.75 as well, so a half-finished load would go unnoticed. With
    // 0.125 here, a Gamma taken over before the failure shows.
    profile.Gamma = 0.125f;
    EXPECT_ANY_THROW(profile.Load(L"Damaged"));
    EXPECT_EQ(profile.Name, L"Before");
    EXPECT_EQ(profile.Gamma, 0.125f);
  }
  GameProfile profile = Sample(L"Before");
  // A missing file is told apart from a damaged one by its exception type.
  EXPECT_THROW(profile.Load(L"Nobody"), common::io_error);
  EXPECT_EQ(profile.Name, L"Before");
}
