/*
 * Feeds damaged and intact descriptor files to the XML and binary readers directly, without the
 * cache. The damaged input comes from stored fixtures or from a good archive altered in memory,
 * and it must end in common::failure. Where a test passes a file name, it also looks for that name
 * in the message. The altered archives are also read unaltered where a test needs to show that the
 * change alone caused the failure.
 */
#include <gtest/gtest.h>

#include "DescTestUtil.h"
#include "Descs/objects/WeaponDesc.h"
#include "Foundation/common/Exception.h"

namespace {
using namespace descs::testing;

// Damaged files fail with one clear error that names the file; none crashes or yields a null.
TEST(DescFile, DamagedFilesNameTheFile) {
  const char* files[] = {"damaged/truncated.dsc", "damaged/basic-v0-truncated.dsc", "damaged/unknown-class.dsc", "damaged/future-version.dsc",
                         "damaged/null.dsc", "damaged/not-an-archive.dsc",
                         "damaged/huge-count.dsc"};  // no gigabytes of elements made first
  for (const char* file : files) {
    SCOPED_TRACE(file);
    try {
      ReadFixture(file);
      ADD_FAILURE() << "no error";
    } catch (const common::failure& e) {
      // Widened one char at a time, which is right because these names are plain ASCII.
      const std::string name(file);
      EXPECT_NE(e.message().find(std::wstring(name.begin(), name.end())), std::wstring::npos) << e.what();
    }
  }
}

TEST(DescFile, TruncatedBinaryFileNamesTheFile) {
  objects::WeaponDesc weapon;
  weapon.Particles = {L"smoke", L"flash"};
  weapon.ShellDesc = L"Shells/bullet.dsc";
  const std::string bytes = ToBinary(weapon);
  // Nothing at all, ten bytes, half, and all but the last byte: even one lost byte at the end must
  // be noticed.
  for (std::size_t length : {std::size_t{0}, std::size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(length);
    // EXPECT_THROW shows only the type of the exception, so the inner try checks the message and
    // rethrows for the macro to see.
    EXPECT_THROW(
        try { FromBinary(bytes.substr(0, length), L"Weapons/rifle.dsc"); } catch (const common::failure& e) {
          EXPECT_NE(e.message().find(L"Weapons/rifle.dsc"), std::wstring::npos);
          throw;
        },
        common::failure);
  }
  EXPECT_NO_THROW(FromBinary(bytes));
}

TEST(DescFile, WrongEntryOrTrailingDataFail) {
  objects::WeaponDesc weapon;
  const std::wstring xml = ToXml(weapon);
  auto renamed = xml;
  // The space in the search text keeps longer tag names from matching. Five characters are
  // replaced, so the space stays.
  renamed.replace(renamed.find(L"<Desc "), 5, L"<Dsc");
  renamed.replace(renamed.find(L"</Desc>"), 7, L"</Dsc>");
  auto trailing = xml;
  // The first descriptor is complete here and a second entry follows it before the root closes, so
  // reading must not stop at the first one.
  trailing.insert(trailing.find(L"</boost_serialization>"), L"<Desc class_id=\"-1\"></Desc>\n");
  for (const auto& text : {renamed, trailing}) {
    try {
      FromXml(text, L"Weapons/odd.dsc");
      ADD_FAILURE() << "no error";
    } catch (const common::failure& e) {
      EXPECT_NE(e.message().find(L"Weapons/odd.dsc"), std::wstring::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(FromXml(xml));
}

TEST(DescFile, XmlReadAsBinaryFails) {
  objects::WeaponDesc weapon;
  const std::wstring xml = ToXml(weapon);
  EXPECT_THROW(FromBinary(ToXmlBytes(weapon)), common::failure);
  // Two control characters ahead of otherwise good XML are enough to make the read fail.
  EXPECT_THROW(FromXml(std::wstring(L"\x01\x02") + xml), common::failure);
}

}  // namespace

namespace {
using namespace descs::testing;

// The game's data files carry the archive format of an older library (3): their collections hold no
// element version. They load as the files this program writes do.
TEST(DescFile, ReadsTheArchiveFormatOfTheDataFiles) {
  const auto w = ReadFixtureAs<objects::WeaponDesc>("weapons/v5-library3.dsc");
  // A descriptor of another class would also give null here, so the test stops before `w` is used.
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Particles, (std::vector<std::wstring>{L"smoke", L"flash"}));
  EXPECT_EQ(w->ShellDesc, L"Shells/bullet.dsc");
}

}  // namespace
