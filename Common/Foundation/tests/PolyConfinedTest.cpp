/*
 * Checks what a confined handle on a mount table may reach, while an unconfined handle on the same
 * table shows that the targets do exist. The fixture mounts a temporary folder tree, and the tests
 * try to leave it through parent components, links, newly created folders and the whole-machine
 * mount. Refused turns each attempt into the path named by the error, so a test checks both the
 * refusal and the spelling reported. Several tests then look at the disk to see that a refused
 * call changed nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "FileSystemTestSupport.h"

namespace {

using poly::PolyContext;
using poly::PolyStreamDefs;
using testing_support::TempFolder;

std::vector<std::wstring> Names(const PolyContext& context, bool recursive) {
  std::vector<std::wstring> names;
  // The names keep the order in which Enumerate delivers them, so the comparisons below also check
  // sorting.
  context->Enumerate([&](const PolyContext::EnumValue& v) { names.push_back(v.name); }, recursive, std::wstring());
  return names;
}

// The path named by the refusal, or "(allowed)".
template <class F>
std::wstring Refused(F&& operation) {
  try {
    operation();
  } catch (const common::access_violation_error& e) {
    // Only this error counts as a refusal. Other io_errors fall through to "(allowed)", which
    // therefore means that confinement did not object, not that the operation succeeded.
    return e.path();
  } catch (const common::io_error&) {
  }
  return L"(allowed)";
}

// A root table with the mount "Data" on temp/data/, "." on temp/ and the whole machine as "FS".
class Confined : public ::testing::Test {
 protected:
  void SetUp() override {
    // secret.txt and outside/ are siblings of data/, so a single step up from the Data mount would
    // reach them.
    temp_.Write("data/inside.txt", "in");
    temp_.Write("data/sub/deep.txt", "deep");
    temp_.Write("secret.txt", "secret");
    temp_.Write("outside/o.txt", "out");
    table_->Mount(L"Data/", poly::PolyContext_Impl_CRT::Create(temp_.Root() + L"data/"));
    table_->Mount(L"./", poly::PolyContext_Impl_CRT::Create(temp_.Root()));
    table_->Mount(L"FS/", poly::PolyContext_Impl_CRT::Create(L""));
  }

  TempFolder temp_;
  // The order of the members matters: each handle is built from the one before. The mounts are
  // added in SetUp, after confined_ exists, so it has to see changes to the shared table.
  boost::intrusive_ptr<poly::PolyContext_Impl_VFS> table_ = poly::PolyContext_Impl_VFS::Create();
  PolyContext trusted_{table_};
  PolyContext confined_ = trusted_.Confined();
};

TEST_F(Confined, ParentComponentsAreRefusedNamingThePath) {
  EXPECT_EQ(Refused([&] { confined_.OpenStream(L"Data/../secret.txt"); }), L"Data/../secret.txt");
  // Refused although the target lies inside the mount: a parent component is enough. The reported
  // path has forward slashes whatever the caller wrote.
  EXPECT_EQ(Refused([&] { confined_.OpenStream(L"Data\\sub\\..\\inside.txt"); }), L"Data/sub/../inside.txt");
  EXPECT_EQ(Refused([&] { confined_.LoadFile(L"../x"); }), L"../x");
  EXPECT_EQ(Refused([&] { confined_->IsFile(L"Data/.."); }), L"Data/..");
  EXPECT_EQ(Refused([&] { confined_->IsDirectory(L"Data/sub/.."); }), L"Data/sub/..");
  EXPECT_EQ(Refused([&] { confined_->RemoveFile(L"Data/../secret.txt"); }), L"Data/../secret.txt");
  EXPECT_EQ(Refused([&] { confined_->RemoveDirectory(L"Data/../outside"); }), L"Data/../outside");
  EXPECT_EQ(Refused([&] { confined_.GetSubContext(L"Data/..", true); }), L"Data/..");
  // One component made by Append may hold separators.
  EXPECT_EQ(Refused([&] { confined_.OpenStream(poly::PolyPath(L"Data").Append(L"sub/../../secret.txt")); }),
            L"Data/sub/../../secret.txt");
  // The refused RemoveFile above must not have deleted the file.
  EXPECT_EQ(temp_.Read("secret.txt"), "secret");
  // A dot, or dots inside a name, are fine.
  EXPECT_EQ(Refused([&] { confined_.OpenStream(L"Data/./inside.txt"); }), L"(allowed)");
  // No such file exists, so the call just answers false, which counts as allowed.
  EXPECT_EQ(Refused([&] { confined_->IsFile(L"Data/..name"); }), L"(allowed)");
}

TEST_F(Confined, CreatingMakesFoldersButNeverMounts) {
  try {
    confined_.GetSubContext(L"New/Sub", true);
    FAIL();
  } catch (const common::path_not_found_error& e) {
    EXPECT_EQ(e.path(), L"New/Sub");
  }
  // Asks the table directly, because a mount named New left by the failed call would not show in
  // the error itself.
  EXPECT_THROW(table_->OpenContext(L"New", false), common::path_not_found_error);
  auto nested = poly::PolyContext_Impl_VFS::Create();
  nested->Mount(L"In", poly::PolyContext_Impl_CRT::Create(temp_.Root() + L"data/"));
  table_->Mount(L"Nested", nested);
  // The walk goes through the outer mount into the nested table, where Other is not a mount
  // either. Folders can be made only once a native context has been reached, as with Nested/In
  // below.
  EXPECT_THROW(confined_.GetSubContext(L"Nested/Other/x", true), common::path_not_found_error);
  EXPECT_THROW(nested->OpenContext(L"Other", false), common::path_not_found_error);
  confined_.GetSubContext(L"Nested/In/made", true);
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "data/made"));
}

TEST_F(Confined, SubContextsStayConfined) {
  const PolyContext data = confined_.GetSubContext(L"Data/sub");
  // The path is reported as given to the sub-context, without the Data/sub it was opened from.
  EXPECT_EQ(Refused([&] { data.OpenStream(L"../inside.txt"); }), L"../inside.txt");
  EXPECT_EQ(Refused([&] { data.OpenStream(L"deep.txt"); }), L"(allowed)");
  EXPECT_EQ(Refused([&] { data->Mount(L"X", table_); }), L"X");
  EXPECT_EQ(Refused([&] { confined_->Unmount(L"Data"); }), L"Data");
  // The refused Unmount must have left the table as it was.
  EXPECT_TRUE(trusted_->IsDirectory(L"Data"));
}

TEST_F(Confined, LinksOutOfTheMountAreRefused) {
  std::filesystem::create_directory_symlink(temp_ / "outside", temp_ / "data/away");
  std::filesystem::create_symlink(temp_ / "secret.txt", temp_ / "data/secret-link.txt");
  // The target does not exist yet. Opening this link for writing would create it outside the
  // mount, so checking only existing targets would not be enough.
  std::filesystem::create_symlink(temp_ / "outside/new.txt", temp_ / "data/dangling.txt");
  std::filesystem::create_directory_symlink(temp_ / "data/sub", temp_ / "data/near");

  EXPECT_EQ(Refused([&] { confined_.OpenStream(L"Data/away/o.txt"); }), L"Data/away/o.txt");
  EXPECT_EQ(Refused([&] { confined_.OpenStream(L"Data/secret-link.txt"); }), L"Data/secret-link.txt");
  EXPECT_EQ(Refused([&] { confined_.GetSubContext(L"Data/away"); }), L"Data/away");
  // Creating through a link that points out, or below a linked folder, is refused before anything is made.
  EXPECT_EQ(Refused([&] { confined_.OpenStream(L"Data/dangling.txt", PolyStreamDefs::Write); }),
            L"Data/dangling.txt");
  EXPECT_EQ(Refused([&] { confined_.OpenStream(L"Data/away/made.txt", PolyStreamDefs::Write); }),
            L"Data/away/made.txt");
  EXPECT_EQ(Refused([&] { confined_.GetSubContext(L"Data/away/x/y", true); }), L"Data/away/x/y");
  // A refusal that came after the creation would leave one of these behind.
  EXPECT_FALSE(std::filesystem::exists(temp_ / "outside/new.txt"));
  EXPECT_FALSE(std::filesystem::exists(temp_ / "outside/x"));
  // Case-insensitive matches are checked too.
  EXPECT_EQ(Refused([&] { confined_.OpenStream(L"Data/AWAY/o.txt"); }), L"Data/AWAY/o.txt");

  // Links that stay inside, and new files, are fine; the trusted handle follows every link.
  EXPECT_EQ(Refused([&] { confined_.OpenStream(L"Data/near/deep.txt"); }), L"(allowed)");
  // The folder new does not exist, yet the parent component is what gets reported.
  EXPECT_EQ(Refused([&] { confined_.OpenStream(L"Data/new/../x", PolyStreamDefs::Write); }), L"Data/new/../x");
  EXPECT_EQ(Refused([&] { confined_.OpenStream(L"Data/fresh.txt", PolyStreamDefs::Write); }), L"(allowed)");
  EXPECT_EQ(Refused([&] { confined_.GetSubContext(L"Data/made/deeper", true); }), L"(allowed)");
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "data/made/deeper"));
  // The content "out" is three bytes long, so the link was followed to the outside file.
  EXPECT_EQ(trusted_.LoadFile(L"Data/away/o.txt").Size(), 3);
}

TEST_F(Confined, TheWholeMachineOnlyWhenAskedFor) {
  // The root begins with a slash, so this reads FS/ followed by the absolute path of the file.
  const std::wstring absolute = L"FS" + temp_.Root() + L"secret.txt";
  EXPECT_EQ(Refused([&] { confined_.OpenStream(absolute); }), absolute);
  EXPECT_EQ(Refused([&] { confined_->IsFile(L"FS"); }), L"FS");
  EXPECT_EQ(Refused([&] { confined_.GetSubContext(L"FS/tmp"); }), L"FS/tmp");
  // A context on the whole machine stays refused however it was reached.
  EXPECT_EQ(Refused([&] { trusted_.GetSubContext(L"FS/tmp").Confined().OpenStream(L"x"); }), L"x");

  poly::Confinement machine;
  machine.wholeMachine = true;
  const PolyContext explicitly = trusted_.Confined(machine);
  EXPECT_EQ(explicitly.LoadFile(absolute).Size(), 6);
  // The option opens the whole-machine mounts only; parent components stay refused.
  EXPECT_EQ(Refused([&] { explicitly.OpenStream(L"FS" + temp_.Root() + L"data/../secret.txt"); }),
            L"FS" + temp_.Root() + L"data/../secret.txt");
  // A mount on "/" is the whole machine too.
  table_->Mount(L"Root", poly::PolyContext_Impl_CRT::Create(L"/"));
  EXPECT_EQ(Refused([&] { confined_->IsDirectory(L"Root/tmp"); }), L"Root/tmp");
  EXPECT_TRUE(explicitly->IsDirectory(L"Root/tmp"));
  // Asking again on a confined handle cannot widen it.
  EXPECT_EQ(Refused([&] { confined_.Confined(machine).OpenStream(absolute); }), absolute);
  // Trusted start-up code still reaches it.
  EXPECT_EQ(trusted_.LoadFile(absolute).Size(), 6);
}

TEST_F(Confined, ListingsHideWhatCannotBeReached) {
  std::filesystem::create_directory_symlink(temp_ / "outside", temp_ / "data/away");
  std::filesystem::create_directory_symlink(temp_ / "data/sub", temp_ / "data/near");
  // The link points back to a folder above itself. It stays inside the mount and is listed, but it
  // must not be entered or the listing would never end.
  std::filesystem::create_directory_symlink(temp_ / "data", temp_ / "data/sub/loop");
  // The link away is missing because it leads out of the mount. The link near stays inside, so it
  // is listed together with its contents.
  EXPECT_EQ(Names(confined_.GetSubContext(L"Data"), true),
            (std::vector<std::wstring>{L"inside.txt", L"near", L"near/deep.txt", L"near/loop", L"sub",
                                       L"sub/deep.txt", L"sub/loop"}));
  const auto top = Names(confined_, false);
  EXPECT_EQ(top, (std::vector<std::wstring>{L".", L"Data"}));
  poly::Confinement machine;
  machine.wholeMachine = true;
  EXPECT_EQ(Names(trusted_.Confined(machine), false), (std::vector<std::wstring>{L".", L"Data", L"FS"}));

  std::vector<std::wstring> loop;
  const PolyContext data = confined_.GetSubContext(L"Data");
  // Iterating covers one level and must hide the same entries as Enumerate.
  for (auto i = data.begin(); i != data.end(); ++i) loop.push_back(i->name);
  EXPECT_EQ(loop, (std::vector<std::wstring>{L"inside.txt", L"near", L"sub"}));
}

}  // namespace
