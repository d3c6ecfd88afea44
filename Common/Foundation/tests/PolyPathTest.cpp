/*
 * Checks how path text is split into components and joined again, and the helpers that cut file
 * names, folders and extensions out of plain strings. Parsing drops empty pieces and accepts both
 * kinds of slash. A tail shares storage with its path, so the tests also check that appending to
 * one path leaves others alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Foundation/common/PathText.h"
#include "Foundation/poly/PolyPath.h"

namespace {

// The braces pick the vector's range constructor, since the iterators do not convert to strings.
std::vector<std::wstring> Components(const poly::PolyPath& path) { return {path.begin(), path.end()}; }

TEST(PolyPath, ParsesSeparatorsAndDropsEmptyPieces) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> components;
  };
  const Case cases[] = {
      {L"", {}},
      {L"/", {}},
      {L"//\\/", {}},
      {L"a//b", {L"a", L"b"}},
      {L"/a/b/", {L"a", L"b"}},
      {L"a\\b", {L"a", L"b"}},
      {L"./", {L"."}},
      {L"C:/Games/x.dat", {L"C:", L"Games", L"x.dat"}},
      {L" a /../b", {L" a ", L"..", L"b"}},
  };
  for (const auto& c : cases) {
    const poly::PolyPath path(c.text);
    EXPECT_EQ(Components(path), c.components) << c.text;
    EXPECT_EQ(path.IsEmpty(), c.components.empty()) << c.text;
  }
  EXPECT_EQ(poly::PolyPath(L"a//b").ToString(L'/'), L"a/b");
  EXPECT_EQ(poly::PolyPath(L"a\\b").ToString(L"::"), L"a::b");
  EXPECT_EQ(poly::PolyPath(L"//").ToString(L'/'), L"");
  EXPECT_TRUE(poly::PolyPath().IsEmpty());
  // The bytes c3 a4 are UTF-8 for U+00E4, so the narrow text must be decoded, not widened byte by
  // byte.
  EXPECT_EQ(Components(poly::MakePathFromCString("H\xc3\xa4user/x")), (std::vector<std::wstring>{L"H\u00e4user", L"x"}));
}

TEST(PolyPath, TailSharesTheBody) {
  const poly::PolyPath path(L"a/b/c");
  const poly::PolyPath tail = path.Tail();
  EXPECT_EQ(Components(tail), (std::vector<std::wstring>{L"b", L"c"}));
  // The same address shows that Tail() refers to the stored component and copies no strings.
  EXPECT_EQ(&*tail.begin(), &*std::next(path.begin()));
  EXPECT_EQ(tail.First(), L"b");
  EXPECT_TRUE(poly::PolyPath(L"a").Tail().IsEmpty());
  EXPECT_TRUE(poly::PolyPath().Tail().IsEmpty());
  EXPECT_TRUE(poly::PolyPath().Tail().Tail().IsEmpty());
}

TEST(PolyPath, AppendTakesOneComponentAndLeavesCopiesAlone) {
  poly::PolyPath path(L"a");
  const poly::PolyPath copy = path;
  // Taken whole, so x/y is one component. ToString does not mark this: its a/x/y would parse back
  // as three.
  path.Append(L"x/y");
  EXPECT_EQ(Components(path), (std::vector<std::wstring>{L"a", L"x/y"}));
  EXPECT_EQ(path.ToString(L'/'), L"a/x/y");
  EXPECT_EQ(Components(copy), std::vector<std::wstring>{L"a"});

  poly::PolyPath tail = poly::PolyPath(L"m/n").Tail();
  // The path this tail came from is already destroyed, and its m must not come back when the tail
  // is changed.
  tail.Append(L"o");
  EXPECT_EQ(tail.ToString(L'/'), L"n/o");

  poly::PolyPath assigned(L"q");
  assigned = L"r\\s";
  EXPECT_EQ(assigned.ToString(L'/'), L"r/s");
}

TEST(PathText, FileNameDirectoryAndExtension) {
  EXPECT_EQ(common::GetFileName(L"a/b\\c.txt"), L"c.txt");
  EXPECT_EQ(common::GetFileName(L"file"), L"file");
  EXPECT_EQ(common::GetFileName(L"a/b/"), L"");
  EXPECT_EQ(common::GetDirectory(L"a/b/"), L"a/b");
  EXPECT_EQ(common::GetDirectory(L"a\\b/c"), L"a\\b");
  EXPECT_EQ(common::GetDirectory(L"file"), L"");
  EXPECT_EQ(common::GetFileExtension(L"model"), L"");
  // Only the last dot counts: a.tar.gz splits into a.tar and .gz, which is also why .tar.gz does
  // not match in the next test.
  EXPECT_EQ(common::GetFileExtension(L"a.tar.gz"), L".gz");
  EXPECT_EQ(common::GetFileExtension(L"dir.old/readme"), L".old/readme");
  EXPECT_EQ(common::RemoveFileExtension(L"a.tar.gz"), L"a.tar");
  EXPECT_EQ(common::RemoveFileExtension(L"dir.old/readme"), L"dir");
  EXPECT_EQ(common::RemoveFileExtension(L"model"), L"model");
}

TEST(PathText, ExtensionTestIgnoresCase) {
  EXPECT_TRUE(common::HasFileExtension(L"Sound.WAV", L".wav"));
  EXPECT_TRUE(common::HasFileExtension(L"x.fnt", L".FNT"));
  EXPECT_FALSE(common::HasFileExtension(L"a.tar.gz", L".tar.gz"));
  EXPECT_FALSE(common::HasFileExtension(L"noext", L""));
  EXPECT_FALSE(common::HasFileExtension(L"a.wavx", L".wav"));
}

TEST(PathText, CurrentFolderIsAbsolute) {
  const std::wstring folder = common::GetCurrentFolder();
  ASSERT_FALSE(folder.empty());
  // A leading slash marks an absolute path on POSIX systems; a path starting with a drive letter
  // would fail here.
  EXPECT_EQ(folder[0], L'/');
}

}  // namespace
