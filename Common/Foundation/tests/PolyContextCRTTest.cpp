/*
 * Exercises the native file context against a real temporary folder on Linux: lookups, stream
 * modes, creation, removal and listings. Files are prepared and inspected through TempFolder or
 * the standard library, so the context is not checked only against itself. Paths may use either
 * separator and may differ in case from the names on disk; the tests fix which file is then meant.
 * Errors are checked by type and often by path, because some calls report the path as given and
 * others the full native one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "FileSystemTestSupport.h"

namespace {

using poly::PolyContext;
using poly::PolyContext_Impl_CRT;
using poly::PolyStreamDefs;
using testing_support::Entries;
using testing_support::ErrorPath;
using testing_support::List;
using testing_support::TempFolder;

std::string ReadAll(PolyContext::Impl& context, const poly::PolyPath& path) {
  poly::PolyStream stream(context.OpenStream(path, PolyStreamDefs::Read));
  // The size is taken first and one Read must deliver all of it. A short read is reported, but the
  // buffer is still returned so that the caller's comparison fails too.
  std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
  EXPECT_EQ(stream.Read(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  return bytes;
}

class NativeContext : public ::testing::Test {
 protected:
  // Declared before context_, which is built from its root, and destroyed after it.
  TempFolder temp_;
  boost::intrusive_ptr<PolyContext_Impl_CRT> context_ = PolyContext_Impl_CRT::Create(temp_.Root());
};

TEST_F(NativeContext, FileAndFolderTestsUseTheNativeName) {
  temp_.Write("Descs/a.dsc", "x");
  EXPECT_TRUE(context_->IsFile(L"Descs/a.dsc"));
  EXPECT_TRUE(context_->IsFile(L"Descs\\a.dsc"));
  EXPECT_FALSE(context_->IsDirectory(L"Descs/a.dsc"));
  EXPECT_TRUE(context_->IsDirectory(L"Descs"));
  // The empty path names the context's own root.
  EXPECT_TRUE(context_->IsDirectory(poly::PolyPath()));
  EXPECT_FALSE(context_->IsFile(L"Descs"));
  EXPECT_FALSE(context_->IsFile(L"Descs/missing.dsc"));
  EXPECT_FALSE(context_->IsDirectory(L"missing/deeper"));
  EXPECT_EQ(context_->NativePath(L"Descs/a.dsc"), temp_.Root() + L"Descs/a.dsc");

  auto sub = context_->OpenContext(L"Descs", false);
  auto* native = dynamic_cast<PolyContext_Impl_CRT*>(sub.get());
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->GetRoot(), temp_.Root() + L"Descs/");
  EXPECT_TRUE(sub->IsFile(L"a.dsc"));
  // Opening the empty path returns the same object instead of a second context on the same folder.
  EXPECT_EQ(context_->OpenContext(poly::PolyPath(), false), context_);
}

TEST_F(NativeContext, RootWithoutTrailingSeparatorGetsOne) {
  temp_.Write("f.txt");
  std::wstring root = temp_.Root();
  // Removes the final separator that TempFolder supplies, so Create has to put it back; otherwise
  // root and name would run together.
  root.pop_back();
  auto context = PolyContext_Impl_CRT::Create(root);
  EXPECT_EQ(context->GetRoot(), temp_.Root());
  EXPECT_TRUE(context->IsFile(L"f.txt"));
  // Backslashes of folder texts written for the other platform separate too.
  temp_.Write("a/b/g.txt");
  auto windowsStyle = PolyContext_Impl_CRT::Create(temp_.Root() + L"a\\b\\");
  EXPECT_EQ(windowsStyle->GetRoot(), temp_.Root() + L"a/b/");
  EXPECT_TRUE(windowsStyle->IsFile(L"g.txt"));
}

TEST_F(NativeContext, OpenContextCreatesEachMissingLevel) {
  temp_.MakeFolder("a");
  // Only a exists beforehand; both b and c have to be made, one inside the other.
  auto created = context_->OpenContext(L"a/b/c", true);
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "a/b/c"));
  EXPECT_EQ(dynamic_cast<PolyContext_Impl_CRT&>(*created).GetRoot(), temp_.Root() + L"a/b/c/");

  // The error names the path as the caller gave it, apart from the separators, and not the native
  // path.
  EXPECT_EQ(ErrorPath<common::path_not_found_error>([&] { context_->OpenContext(L"x\\y", false); }), L"x/y");
  EXPECT_FALSE(std::filesystem::exists(temp_ / "x"));
  temp_.Write("file.txt");
  EXPECT_EQ(ErrorPath<common::path_not_found_error>([&] { context_->OpenContext(L"file.txt", false); }),
            L"file.txt");
  // Even with creation allowed, a file in the middle of the path cannot become a folder.
  EXPECT_THROW(context_->OpenContext(L"file.txt/under", true), common::path_not_found_error);
}

TEST_F(NativeContext, OpenStreamModes) {
  const std::wstring missing = temp_.Root() + L"missing.bin";
  try {
    context_->OpenStream(L"missing.bin", PolyStreamDefs::Read);
    FAIL();
  } catch (const common::file_open_error& e) {
    // Searching backwards from position 0 tests for a prefix: the message must begin with the full
    // native path.
    EXPECT_EQ(e.message().rfind(missing, 0), 0u);
  }
  EXPECT_THROW(context_->OpenStream(L"missing.bin", PolyStreamDefs::ReadWrite), common::file_open_error);
  // Neither failed open may leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(temp_ / "missing.bin"));

  temp_.Write("data.bin", "old content");
  {
    // Write empties an existing file, so the size is 0 at once. The block ends the stream before
    // the file is read back from disk.
    poly::PolyStream stream(context_->OpenStream(L"data.bin", PolyStreamDefs::Write));
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Write("new", 3), 3);
  }
  EXPECT_EQ(temp_.Read("data.bin"), "new");
  {
    // ReadWrite keeps the content: moving to position 1 and writing one byte turns "new" into
    // "nEw". Seek answers 0 for success, not the new position.
    poly::PolyStream stream(context_->OpenStream(L"data.bin", PolyStreamDefs::ReadWrite));
    EXPECT_EQ(stream.Seek(1, PolyStreamDefs::Begin), 0);
    EXPECT_EQ(stream.Write("E", 1), 1);
  }
  EXPECT_EQ(temp_.Read("data.bin"), "nEw");
  {  // 3 acts as 2: create
    poly::PolyStream stream(context_->OpenStream(L"made.bin", 3));
    EXPECT_EQ(stream.Write("m", 1), 1);
  }
  EXPECT_EQ(temp_.Read("made.bin"), "m");
  EXPECT_EQ(ReadAll(*context_, L"data.bin"), "nEw");
}

TEST_F(NativeContext, OpenStreamChecksShareBitsAndRefusesNonFiles) {
  temp_.Write("f.bin", "abc");
  for (int share : {PolyStreamDefs::DenyNone, PolyStreamDefs::DenyRead, PolyStreamDefs::DenyWrite,
                    PolyStreamDefs::DenyReadWrite}) {
    EXPECT_NO_THROW(context_->OpenStream(L"f.bin", PolyStreamDefs::Read | share)) << share;
  }
  // The file exists and is readable, so only the mode value can cause these failures.
  for (int mode : {0x400, 0x1000, 0x10000, 5, 0xFF}) {
    EXPECT_THROW(context_->OpenStream(L"f.bin", mode), common::file_open_error) << mode;
  }
  temp_.MakeFolder("folder");
  EXPECT_THROW(context_->OpenStream(L"folder", PolyStreamDefs::Read), common::file_open_error);
  EXPECT_THROW(context_->OpenStream(L"folder", PolyStreamDefs::Write), common::file_open_error);
  EXPECT_THROW(context_->OpenStream(L"folder", PolyStreamDefs::Replace), common::file_open_error);
  // Opening a pipe for reading normally waits for a writer. The context must recognise it as no
  // regular file, or the test would hang here.
  ASSERT_EQ(::mkfifo((temp_ / "pipe").c_str(), 0666), 0);
  EXPECT_THROW(context_->OpenStream(L"pipe", PolyStreamDefs::Read), common::file_open_error);
  // Text that cannot name a file is a failed open, not a crash.
  EXPECT_THROW(context_->OpenStream(std::wstring(L"bad") + wchar_t(0xD800), PolyStreamDefs::Read),
               common::file_open_error);
  // The explicit length 7 keeps the zero character and the x after it. Cut at the zero, the name
  // would be f.bin, which exists and would open by mistake.
  EXPECT_THROW(context_->OpenStream(std::wstring(L"f.bin\0x", 7), PolyStreamDefs::Read), common::file_open_error);
}

TEST_F(NativeContext, ReadOnlyIsTheOwnerWriteBit) {
  temp_.Write("ro.txt", "keep");
  temp_.MakeReadOnly("ro.txt");
  EXPECT_THROW(context_->OpenStream(L"ro.txt", PolyStreamDefs::Write), common::file_open_error);
  EXPECT_THROW(context_->OpenStream(L"ro.txt", PolyStreamDefs::ReadWrite), common::file_open_error);
  EXPECT_EQ(ReadAll(*context_, L"ro.txt"), "keep");
  // Linux takes the right to delete from the folder, not from the file, so the context has to look
  // at the file's write bit itself.
  EXPECT_EQ(ErrorPath<common::access_violation_error>([&] { context_->RemoveFile(L"ro.txt"); }),
            temp_.Root() + L"ro.txt");
  EXPECT_EQ(temp_.Read("ro.txt"), "keep");
}

TEST_F(NativeContext, RemoveErrors) {
  temp_.Write("full/f.txt");
  temp_.Write("gone.txt");
  // A folder with contents is not removed recursively; the error carries the full native path.
  EXPECT_EQ(ErrorPath<common::unknown_error>([&] { context_->RemoveDirectory(L"full"); }), temp_.Root() + L"full");
  EXPECT_EQ(ErrorPath<common::path_not_found_error>([&] { context_->RemoveFile(L"missing.txt"); }),
            temp_.Root() + L"missing.txt");
  EXPECT_THROW(context_->RemoveDirectory(L"missing"), common::path_not_found_error);
  // The folder exists, so this is not reported as a missing path; RemoveFile just does not take
  // folders.
  EXPECT_THROW(context_->RemoveFile(L"full"), common::access_violation_error);
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "full"));
  context_->RemoveFile(L"gone.txt");
  EXPECT_FALSE(std::filesystem::exists(temp_ / "gone.txt"));
  // The order counts: the folder can go only after its last file has.
  context_->RemoveFile(L"full/f.txt");
  context_->RemoveDirectory(L"full");
  EXPECT_FALSE(std::filesystem::exists(temp_ / "full"));
}

TEST_F(NativeContext, MountIsUnsupported) {
  EXPECT_EQ(ErrorPath<common::unsupported_error>([&] { context_->Mount(L"Mods/", context_); }), L"Mods/");
  EXPECT_THROW(context_->Unmount(L"Mods"), common::unsupported_error);
}

TEST_F(NativeContext, ListingIsSortedAndSkipsDotNames) {
  temp_.Write("b.txt");
  temp_.Write("A.txt");
  temp_.Write(".hidden");
  temp_.Write(".svn/entries");
  temp_.Write("a/b", "x");
  temp_.Write("a/c/d");
  // Names sort by character code, so the capital in A.txt comes before a, and a before b.txt.
  // Names with a leading dot are left out, folders included.
  EXPECT_EQ(List(*context_, false), (Entries{{L"A.txt", false}, {L"a", true}, {L"b.txt", false}}));
  EXPECT_EQ(List(*context_, true), (Entries{{L"A.txt", false},
                                            {L"a", true},
                                            {L"a/b", false},
                                            {L"a/c", true},
                                            {L"a/c/d", false},
                                            {L"b.txt", false}}));
  // The prefix is put in front of each name as it is, so it has to bring its own slash.
  EXPECT_EQ(List(*context_->OpenContext(L"a", false), false, L"p/"), (Entries{{L"p/b", false}, {L"p/c", true}}));
  // A root that does not exist gives an empty listing instead of an error.
  EXPECT_TRUE(List(*PolyContext_Impl_CRT::Create(temp_.Root() + L"missing/"), true).empty());
}

TEST_F(NativeContext, RecursiveListingDoesNotFollowLinkLoops) {
  temp_.Write("a/f.txt");
  // The target is relative to the folder holding the link, so up leads to the root of the listing
  // and self to a. Following either would go round without end.
  std::filesystem::create_directory_symlink("..", temp_ / "a/up");
  std::filesystem::create_directory_symlink(".", temp_ / "a/self");
  std::filesystem::create_symlink("missing", temp_ / "a/dangling");
  // Links to folders are listed as folders but not entered; a link without a target is listed as a
  // file.
  EXPECT_EQ(List(*context_, true),
            (Entries{{L"a", true}, {L"a/dangling", false}, {L"a/f.txt", false}, {L"a/self", true}, {L"a/up", true}}));
}

// No context follows "..": neither a native one nor the mount table, confined or not.
TEST_F(NativeContext, ParentComponentsAreNotFound) {
  temp_.Write("inside/sub/f.txt", "in");
  temp_.Write("secret.txt", "secret");
  const auto inside = context_->OpenContext(L"inside", false);
  auto table = poly::PolyContext_Impl_VFS::Create();
  table->Mount(L"Data/", inside);
  const PolyContext plain(inside);
  const PolyContext mounted(table);
  // The first two leave the folder, directly or after a step down. The third would stay inside and
  // is still not found.
  const std::wstring paths[] = {L"../secret.txt", L"sub/../../secret.txt", L"sub\\..\\f.txt"};
  for (const std::wstring& path : paths) {
    EXPECT_THROW(plain.OpenStream(path), common::path_not_found_error) << path;
    EXPECT_THROW(plain.OpenStream(path, PolyStreamDefs::Write), common::path_not_found_error) << path;
    EXPECT_THROW(plain.LoadFile(path), common::path_not_found_error) << path;
    EXPECT_THROW(plain->RemoveFile(path), common::path_not_found_error) << path;
    EXPECT_THROW(plain->RemoveDirectory(path), common::path_not_found_error) << path;
    // The question is answered with false, while the operations around it throw.
    EXPECT_FALSE(plain->IsFile(path)) << path;
    EXPECT_THROW(mounted.OpenStream(L"Data/" + path), common::path_not_found_error) << path;
  }
  EXPECT_THROW(plain.GetSubContext(L".."), common::path_not_found_error);
  EXPECT_THROW(plain.GetSubContext(L"sub/../..", true), common::path_not_found_error);
  EXPECT_FALSE(plain->IsDirectory(L".."));
  EXPECT_THROW(mounted.OpenStream(L"../x"), common::path_not_found_error);
  EXPECT_THROW(plain.OpenStream(poly::PolyPath(L"sub").Append(L"../../secret.txt")), common::path_not_found_error);
  // Read through the outer context, the file must have survived the Write and RemoveFile calls
  // above.
  EXPECT_EQ(ReadAll(*context_, L"secret.txt"), "secret");
  // Names that merely hold two dots are names.
  temp_.Write("inside/a..b", "dots");
  // Only a whole component of two dots means the parent; a..b is an ordinary name.
  EXPECT_TRUE(plain->IsFile(L"a..b"));
}

// Replace streams write beside the file and put the new one in place on Commit only.
TEST_F(NativeContext, ReplaceStreamsLeaveTheOldFileUntilTheyCommit) {
  temp_.Write("save.dat", "old contents");
  {
    // This stream ends without Commit, so its three bytes must be dropped.
    poly::PolyStream stream(context_->OpenStream(L"save.dat", PolyStreamDefs::Replace));
    EXPECT_EQ(stream.Write("new", 3), 3);
    EXPECT_EQ(ReadAll(*context_, L"save.dat"), "old contents");
  }
  EXPECT_EQ(ReadAll(*context_, L"save.dat"), "old contents");
  {
    poly::PolyStream stream(context_->OpenStream(L"save.dat", PolyStreamDefs::Replace));
    EXPECT_EQ(stream.Write("new", 3), 3);
    EXPECT_TRUE(stream.Commit());
    // Commit works once. After that the stream takes no more data, and the write below returns 0
    // without touching the file already in place.
    EXPECT_FALSE(stream.Commit());
    EXPECT_EQ(stream.Write("more", 4), 0);
  }
  EXPECT_EQ(ReadAll(*context_, L"save.dat"), "new");
  poly::PolyStream fresh(context_->OpenStream(L"fresh.dat", PolyStreamDefs::Replace));
  // This stream is still open, and a file that did not exist before must stay invisible until
  // Commit.
  EXPECT_FALSE(context_->IsFile(L"fresh.dat"));
  EXPECT_TRUE(fresh.Commit());
  EXPECT_TRUE(context_->IsFile(L"fresh.dat"));
  // No temporary file is left behind, listed or not.
  std::vector<std::string> names;
  // Reads the folder directly because the context's own listing skips names with a leading dot and
  // could miss a leftover.
  for (const auto& entry : std::filesystem::directory_iterator(temp_.Path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fresh.dat", "save.dat"}));
}

TEST_F(NativeContext, CaseInsensitiveFallbackWhereExactIsMissing) {
  temp_.Write("Data/Maps/Level.XML", "level");
  // The two escaped bytes are the UTF-8 form of a small a-umlaut. It is looked up with the capital
  // U+00C4 below, so case folding has to go beyond ASCII.
  temp_.Write("Data/H\xc3\xa4user.txt", "umlaut");
  EXPECT_TRUE(context_->IsFile(L"data/maps/level.xml"));
  EXPECT_TRUE(context_->IsDirectory(L"DATA/MAPS"));
  EXPECT_EQ(ReadAll(*context_, L"DATA\\maps\\LEVEL.xml"), "level");
  EXPECT_EQ(ReadAll(*context_, L"data/H\u00c4USER.TXT"), "umlaut");
  auto sub = context_->OpenContext(L"data/MAPS", false);
  // The root takes the spelling found on disk, not the one asked for.
  EXPECT_EQ(dynamic_cast<PolyContext_Impl_CRT&>(*sub).GetRoot(), temp_.Root() + L"Data/Maps/");

  // Writing under another case replaces the file instead of making a second one.
  poly::PolyStream(context_->OpenStream(L"data/maps/level.xml", PolyStreamDefs::Write)).Write("new", 3);
  // The stream above is a temporary that ends with its statement, so the new content is on disk by
  // now.
  EXPECT_EQ(temp_.Read("Data/Maps/Level.XML"), "new");
  EXPECT_FALSE(std::filesystem::exists(temp_ / "Data/Maps/level.xml"));

  // Removal and creation find the folder too.
  context_->OpenContext(L"data/maps/NewSub", true);
  // Only the last level is new; it must be made in the existing Data/Maps, not in a second
  // lower-case tree.
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "Data/Maps/NewSub"));
  context_->RemoveDirectory(L"DATA/MAPS/newsub");
  EXPECT_FALSE(std::filesystem::exists(temp_ / "Data/Maps/NewSub"));
  context_->RemoveFile(L"data/maps/LEVEL.XML");
  EXPECT_FALSE(std::filesystem::exists(temp_ / "Data/Maps/Level.XML"));
}

TEST_F(NativeContext, ExactNameWinsOverOtherCases) {
  temp_.Write("dup/a.txt", "lower");
  // A lookup of A.txt matches neither name exactly. Both fit without regard to case, and A.TXT
  // wins because the code of A, 65, is below that of a, 97.
  temp_.Write("dup/A.TXT", "upper");
  EXPECT_EQ(ReadAll(*context_, L"dup/a.txt"), "lower");
  EXPECT_EQ(ReadAll(*context_, L"dup/A.TXT"), "upper");
  // Neither spelling exists: the smallest name decides, the same on every machine.
  EXPECT_EQ(ReadAll(*context_, L"dup/A.txt"), "upper");
}

TEST_F(NativeContext, CaseFallbackSeesFilesAddedAfterTheFolderWasRead) {
  temp_.Write("late/First.txt", "1");
  EXPECT_TRUE(context_->IsFile(L"late/first.txt"));
  // This miss must not be remembered, since the file is added right after it.
  EXPECT_FALSE(context_->IsFile(L"late/second.txt"));
  temp_.Write("late/Second.txt", "2");
  EXPECT_TRUE(context_->IsFile(L"late/second.txt"));
  // Afterwards the name found earlier is gone and only FIRST.TXT is left; a remembered match would
  // lead to a file that no longer exists.
  std::filesystem::remove(temp_ / "late/First.txt");
  temp_.Write("late/FIRST.TXT", "3");
  EXPECT_EQ(ReadAll(*context_, L"late/first.txt"), "3");
}

TEST_F(NativeContext, WholeMachineIsTheLinuxRoot) {
  auto machine = PolyContext_Impl_CRT::Create(L"");
  EXPECT_EQ(machine->NativePath(poly::PolyPath()), L"/");
  temp_.Write("f.txt", "abc");
  const std::wstring absolute = temp_.Root() + L"f.txt";
  // The machine root is a single slash, and joining it with a path that already starts with one
  // must not double it.
  EXPECT_EQ(machine->NativePath(absolute), absolute);
  EXPECT_TRUE(machine->IsFile(absolute));
  EXPECT_TRUE(machine->IsDirectory(L"tmp"));
  auto sub = machine->OpenContext(temp_.Root(), false);
  EXPECT_EQ(dynamic_cast<PolyContext_Impl_CRT&>(*sub).GetRoot(), temp_.Root());
  EXPECT_EQ(ReadAll(*sub, L"f.txt"), "abc");
  bool sawTmp = false;
  // The listing has no fixed content here, so the test looks only for the folder tmp, which Linux
  // systems normally have.
  machine->Enumerate([&](const PolyContext::EnumValue& v) { sawTmp |= v.name == L"tmp" && v.isDirectory; }, false,
                     std::wstring());
  EXPECT_TRUE(sawTmp);
}

}  // namespace

namespace {

TEST(NativeContextRoot, UnnamableRootReachesNothing) {
  TempFolder temp;
  temp.Write("x", "here");
  // Were the bad root dropped, the names would land in the working folder.
  const auto previous = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is put back at the end. While it points
  // at temp, the name x exists there and a dropped root would find it.
  std::filesystem::current_path(temp.Path());
  auto context = PolyContext_Impl_CRT::Create(std::wstring(L"bad") + wchar_t(0xD800));
  // Each call fails in its usual way: a question answers false, a stream fails to open, removal
  // and creation report a missing path, and the listing is empty.
  EXPECT_FALSE(context->IsFile(L"x"));
  EXPECT_THROW(context->OpenStream(L"x", PolyStreamDefs::Read), common::file_open_error);
  EXPECT_THROW(context->RemoveFile(L"x"), common::path_not_found_error);
  EXPECT_THROW(context->OpenContext(L"y", true), common::path_not_found_error);
  EXPECT_TRUE(List(*context, true).empty());
  std::filesystem::current_path(previous);
  // RemoveFile must not have reached the file in the working folder.
  EXPECT_EQ(temp.Read("x"), "here");
}

}  // namespace
