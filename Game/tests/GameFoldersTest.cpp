/*
 * Checks that folder tables and the [Mounts] section of an ini file become mounts of the root
 * context. The tests fill a temporary folder, call InitFileSystem, add further mounts to what it
 * set up and then look files up by their mounted names.
 */
#include <gtest/gtest.h>

#include <string>

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContext.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Session/GameFolders.h"

namespace {

class GameFoldersTest : public ::testing::Test {
 protected:
  // This body runs before the member `folder` is destroyed, so the root context is created anew
  // while the mounted files still exist.
  ~GameFoldersTest() override { poly::CreateRootContext(); }

  std::wstring Base() const {
    std::wstring root = folder.Root();
    root.pop_back();  // without the final '/'
    return root;
  }
  static bool IsFile(const std::wstring& path) { return poly::PolyContext()->IsFile(poly::PolyPath(path)); }

  TempFolder folder;
};

TEST_F(GameFoldersTest, StandardAndApplicationTablesMountTheMediaFolders) {
  folder.Write("Media/Descs/tank.dsc", "d");
  folder.Write("Media/Textures/Models/skin.dds", "t");
  folder.Write("Media/GUI/mainMenu/IDmap.xml", "g");
  folder.Write("Media/Cursors/standart.ani", "c");
  folder.Write("Players/Ann/settings.gpr", "p");
  folder.Write("ScriptData/state.xml", "s");
  InitFileSystem(poly::BuiltInMounts(), Base() + L'/');
  MountFolders(ApplicationFolders(), Base() + L'/');

  EXPECT_TRUE(IsFile(L"Descs/tank.dsc"));
  EXPECT_TRUE(IsFile(L"ModelTextures/skin.dds"));
  EXPECT_TRUE(IsFile(L"GUI/mainMenu/IDmap.xml"));
  EXPECT_TRUE(IsFile(L"Cursors/standart.ani"));
  EXPECT_TRUE(IsFile(L"Players/Ann/settings.gpr"));
  EXPECT_TRUE(IsFile(L"ScriptData/state.xml"));
  // The whole machine is reachable through "FS".
  EXPECT_TRUE(IsFile(L"FS" + Base() + L"/Media/Descs/tank.dsc"));
  // A folder that does not exist is mounted all the same and fails when used.
  EXPECT_THROW(poly::PolyContext().OpenStream(L"Decals/none.dds"), common::io_error);
}

TEST_F(GameFoldersTest, IniMountsTakeRelativeAndAbsolutePathsAndSkipEmptyNamesAndValues) {
  TempFolder elsewhere;
  elsewhere.Write("abs.txt", "a");
  folder.Write("Data/Extra/rel.txt", "r");
  const std::string absolute = elsewhere.Path().string();
  // A leading '!' marks the rest of the value as an absolute path; other values are relative to
  // the base. The last three entries lack a name, a value, or a path after the '!'.
  folder.Write("VRK.ini", "[Mounts]\n"
                          "Extra=Data/Extra\n"
                          "Far=!" + absolute + "\n"
                          "=Data/Extra\n"
                          "Empty=\n"
                          "Bang=!\n");
  InitFileSystem(FolderTable(), Base() + L'/');
  MountIniFolders(Base(), L"VRK.ini");

  EXPECT_TRUE(IsFile(L"Extra/rel.txt"));
  EXPECT_TRUE(IsFile(L"Far/abs.txt"));
  std::vector<std::wstring> mounts;
  for (const auto& entry : poly::PolyContext()) mounts.push_back(entry.name);
  // Code order puts "FS" before "Far", since 'S' sorts before 'a'. "." and "FS" are present though
  // the ini names neither.
  EXPECT_EQ(mounts, (std::vector<std::wstring>{L".", L"Extra", L"FS", L"Far"}));
}

}  // namespace
