/*
 * Checks a context that routes each path by its first component: the table finds the context
 * mounted under that name and passes it the rest of the path. The tests mount native folders and
 * nested tables, then look up, list, create and remove through the table. Others replace the
 * global root that default-constructed handles pick up, and translate mounted paths into native
 * ones.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "FileSystemTestSupport.h"

namespace {

using poly::PolyContext;
using poly::PolyContext_Impl_CRT;
using poly::PolyContext_Impl_VFS;
using testing_support::Entries;
using testing_support::ErrorPath;
using testing_support::List;
using testing_support::TempFolder;

class MountTable : public ::testing::Test {
 protected:
  TempFolder temp_;
  // Needs temp_ declared above it, since its initializer reads Root().
  boost::intrusive_ptr<PolyContext_Impl_CRT> native_ = PolyContext_Impl_CRT::Create(temp_.Root());
  boost::intrusive_ptr<PolyContext_Impl_VFS> table_ = PolyContext_Impl_VFS::Create();
};

TEST_F(MountTable, ForwardsTheTailToTheMountedContext) {
  temp_.Write("Descs/x.dsc", "desc");
  table_->Mount(L"./", native_);
  EXPECT_TRUE(table_->IsFile(L"./Descs/x.dsc"));
  EXPECT_TRUE(table_->IsDirectory(L"."));
  EXPECT_FALSE(table_->IsFile(L"./Descs/y.dsc"));
  poly::PolyStream stream(table_->OpenStream(L"./Descs/x.dsc", 0));
  EXPECT_EQ(stream.Size(), 4);
  // Nothing is left after the mount's name, so the mounted context itself comes back; an empty
  // path gives the table.
  EXPECT_EQ(table_->OpenContext(L".", false), native_);
  EXPECT_EQ(table_->OpenContext(poly::PolyPath(), false), table_);

  // Errors below a mount name the native file.
  EXPECT_EQ(ErrorPath<common::file_open_error>([&] { table_->OpenStream(L"./Descs/y.dsc", 0); }),
            temp_.Root() + L"Descs/y.dsc");
  table_->RemoveFile(L"./Descs/x.dsc");
  table_->RemoveDirectory(L"./Descs");
  EXPECT_FALSE(std::filesystem::exists(temp_ / "Descs"));
}

TEST_F(MountTable, UnmountedNamesAndEmptyPathsRaise) {
  table_->Mount(L"./", native_);
  table_->Mount(L"FS/", PolyContext_Impl_CRT::Create(L""));
  // Keys are case-sensitive.
  EXPECT_EQ(ErrorPath<common::path_not_found_error>([&] { table_->IsFile(L"fs/x"); }), L"fs/x");
  // Errors carry the parsed path: both kinds of slash separate and the leading one is dropped, so
  // \Nope\a is reported as Nope/a.
  EXPECT_EQ(ErrorPath<common::path_not_found_error>([&] { table_->IsDirectory(L"\\Nope\\a"); }), L"Nope/a");
  EXPECT_EQ(ErrorPath<common::path_not_found_error>([&] { table_->OpenStream(poly::PolyPath(), 0); }), L"");
  EXPECT_THROW(table_->RemoveFile(L"Nope/x"), common::path_not_found_error);
  // Parses to no components at all, so it fails as the empty path does.
  EXPECT_THROW(table_->RemoveDirectory(L"//"), common::path_not_found_error);
  EXPECT_EQ(ErrorPath<common::path_not_found_error>([&] { table_->OpenContext(L"New/Sub", false); }), L"New/Sub");
}

TEST_F(MountTable, MountKeysAreFirstComponents) {
  auto other = PolyContext_Impl_CRT::Create(temp_.Root() + L"other/");
  table_->Mount(L"./", native_);
  // "./" and "." have the same first component, so this replaces native_ under that key.
  table_->Mount(L".", other);
  EXPECT_EQ(table_->OpenContext(L".", false), other);
  // Without any component the key is the empty name, which is listed like the others and removed
  // below by "/".
  table_->Mount(L"", native_);
  table_->Mount(L"Mods/ignored/part", native_);
  EXPECT_EQ(List(*table_, false), (Entries{{L"", true}, {L".", true}, {L"Mods", true}}));
  // Unmounting an unknown name is ignored; in "Mods/x" only Mods counts, so that whole mount goes.
  table_->Unmount(L"Missing");
  table_->Unmount(L"Mods/x");
  table_->Unmount(L"/");
  EXPECT_EQ(List(*table_, false), (Entries{{L".", true}}));
}

TEST_F(MountTable, ListsMountsInKeyOrderThenTheirEntries) {
  temp_.Write("Mods/m.txt");
  temp_.Write("r.txt");
  table_->Mount(L"Mods", PolyContext_Impl_CRT::Create(temp_.Root() + L"Mods/"));
  table_->Mount(L"FS/", native_);
  table_->Mount(L"./", native_);
  EXPECT_EQ(List(*table_, false), (Entries{{L".", true}, {L"FS", true}, {L"Mods", true}}));
  // Each mount is followed by its own entries, prefixed with its key, before the next mount.
  // native_ is mounted twice, so its files appear under both "." and FS.
  EXPECT_EQ(List(*table_, true), (Entries{{L".", true},
                                          {L"./Mods", true},
                                          {L"./Mods/m.txt", false},
                                          {L"./r.txt", false},
                                          {L"FS", true},
                                          {L"FS/Mods", true},
                                          {L"FS/Mods/m.txt", false},
                                          {L"FS/r.txt", false},
                                          {L"Mods", true},
                                          {L"Mods/m.txt", false}}));
}

TEST_F(MountTable, CreateOpenBuildsNestedTablesAndNativeFolders) {
  // With true, missing names become tables: New is added to table_ and Sub to New. Opening the
  // path again without creating returns the same object.
  auto inner = table_->OpenContext(L"New/Sub", true);
  auto* innerTable = dynamic_cast<PolyContext_Impl_VFS*>(inner.get());
  ASSERT_NE(innerTable, nullptr);
  EXPECT_EQ(table_->OpenContext(L"New/Sub", false), inner);
  EXPECT_EQ(List(*table_, true), (Entries{{L"New", true}, {L"New/Sub", true}}));

  table_->Mount(L"Data", native_);
  // Past a native mount the rest of the path, x/y, is created as folders on disk and the result is
  // a native context.
  auto made = table_->OpenContext(L"Data/x/y", true);
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "x/y"));
  EXPECT_NE(dynamic_cast<PolyContext_Impl_CRT*>(made.get()), nullptr);
}

TEST_F(MountTable, RootContextIsReplacedNotChanged) {
  auto first = poly::CreateRootContext();
  first->Mount(L"./", native_);
  // Takes the root that is current at this moment and keeps it, so the later replacement does not
  // reach this handle.
  const PolyContext before;
  EXPECT_EQ(before.GetPointer(), first);
  auto second = poly::CreateRootContext();
  const PolyContext after;
  EXPECT_EQ(after.GetPointer(), second);
  EXPECT_EQ(List(*before.GetImpl(), false), (Entries{{L".", true}}));
  EXPECT_TRUE(List(*after.GetImpl(), false).empty());
  EXPECT_EQ(poly::GetRootContext(), second);
}

TEST_F(MountTable, BuiltInMountsLieUnderTheBaseFolder) {
  const auto& mounts = poly::BuiltInMounts();
  ASSERT_EQ(mounts.size(), 17u);
  EXPECT_STREQ(mounts[2].name, L"Descs/");
  EXPECT_STREQ(mounts[12].name, L"PlayerIcons");
  EXPECT_STREQ(mounts[15].folder, L"Media/Scripts/");

  temp_.Write("Media/Scripts/init.lua", "x");
  temp_.Write("Media/Textures/PlayerIcons/p.dds", "y");
  std::wstring base = temp_.Root();
  // Root() ends in a separator; the base folder is passed without one.
  base.pop_back();
  poly::MountBuiltInFolders(*table_, base);
  EXPECT_TRUE(table_->IsFile(L"Scripts/init.lua"));
  EXPECT_TRUE(table_->IsFile(L"PlayerIcons/p.dds"));
  // Descs is mounted, so a file absent there gives false instead of raising path_not_found_error.
  EXPECT_FALSE(table_->IsFile(L"Descs/none.dsc"));
  std::set<std::wstring> keys;
  table_->Enumerate([&](const PolyContext::EnumValue& v) { keys.insert(v.name); }, false, std::wstring());
  // Mounting a key again replaces the old entry, so 17 distinct keys mean that no two built-in
  // mounts share a first component.
  EXPECT_EQ(keys.size(), 17u);
  EXPECT_EQ(keys.count(L"Scripts"), 1u);
  EXPECT_EQ(keys.count(L"MapsRoot"), 1u);
}

TEST(RootHandle, WithoutRootAHandleRaisesInsteadOfCrashing) {
  // Other tests may have made a root; this one only checks a handle on nothing.
  const PolyContext none{boost::intrusive_ptr<PolyContext::Impl>()};
  // A null context was passed explicitly; the default constructor would pick up the current root
  // instead.
  EXPECT_THROW(none.GetSubContext(L"x"), common::failure);
  EXPECT_THROW(none.OpenStream(L"x"), common::failure);
}

TEST_F(MountTable, NativePathsTellWhereAMountedPathLiesOnTheMachine) {
  const auto root = poly::CreateRootContext();
  root->Mount(L"Games/", poly::PolyContext_Impl_CRT::Create(temp_.Root() + L"Media/Games/"));
  root->Mount(L"Memory/", PolyContext_Impl_VFS::Create());
  EXPECT_EQ(poly::NativePathOf(L"Games/Nowhere"), temp_.Root() + L"Media/Games/Nowhere") << "whether it exists or not";
  EXPECT_EQ(poly::NativePathOf(L"Games/"), temp_.Root() + L"Media/Games/");
  EXPECT_EQ(poly::NativePathOf(L"Memory/x"), L"") << "not a folder of the machine";
  EXPECT_EQ(poly::NativePathOf(L"Unmounted/x"), L"");
  EXPECT_EQ(poly::NativePathOf(poly::PolyPath()), L"");
  // Puts an empty root in place, so the mounts on this test's temporary folder do not reach later
  // tests.
  poly::CreateRootContext();
}

}  // namespace
