/*
 * Drives the process-wide descriptor cache with real files: a test writes descriptors or scripts
 * into a fresh folder, requests them by name, and checks the object returned, what stays cached
 * and which error is thrown. The cache is shared by the whole process, so the fixture's folder
 * clears it before and after each test. A small descriptor class defined here requests other
 * descriptors from inside its own read, which is how nested and circular requests are produced. It
 * is registered at namespace scope, so it is written and read by the same path as the game
 * classes, and the registry tests cover it too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "DescFolder.h"
#include "DescTestUtil.h"
#include "Descs/descs/DescArchive.h"
#include "Descs/objects/WeaponDesc.h"
#include "Foundation/common/Exception.h"

namespace descs::testing {

// A descriptor that names other descriptors and checks them after every read, as the object
// descriptors do with their ruins and effects: a name whose request fails is dropped.
class LinkedDesc : public BasicDesc {
 public:
  // Static because GetClassName returns a reference to it. It must equal the name in the
  // registration below: the registry test compares the two for each registered class.
  static const std::wstring ClassName;
  const std::wstring& GetClassName() const override { return ClassName; }

  // One template both writes and reads, so the order of the fields here is their order in the
  // file.
  template <class Archive>
  void serialize(Archive& ar, unsigned version) {
    CheckClassVersion<LinkedDesc>(ar, version, "LinkedTestDesc");
    ar& boost::serialization::make_nvp("BasicDesc", boost::serialization::base_object<BasicDesc>(*this));
    ar& boost::serialization::make_nvp("Links", Links);
    // Saving skips the check, so a test can write names of files that do not exist. On loading it
    // must come last, once Links has been filled.
    if constexpr (Archive::is_loading::value) CheckLinks();
  }

  // Each request may read another file and run this method on that descriptor before the loop here
  // goes on. Order and repeats are kept, because each entry is judged on its own.
  void CheckLinks() {
    std::vector<std::wstring> kept;
    for (const auto& name : Links) {
      try {
        // A null result and an exception both drop the name, so one bad link does not fail the
        // read of the descriptor that holds it.
        if (FindDesc(name)) kept.push_back(name);
      } catch (const std::exception&) {
      }
    }
    // Links is replaced only after the loop, since changing it earlier would invalidate the
    // iteration.
    Links.swap(kept);
  }

  std::vector<std::wstring> Links;
};

// Defined ahead of the registration: within one source file, namespace-scope objects are
// initialised in the order they are written.
const std::wstring LinkedDesc::ClassName = L"LinkedTest";

}  // namespace descs::testing

// The key is the class name plus "Desc", a rule the registry test demands of each registered
// class.
DESCS_REGISTER_DESC(descs::testing::LinkedDesc, L"LinkedTest", "LinkedTestDesc")

namespace {
using namespace descs;
using namespace descs::testing;
using Names = std::vector<std::wstring>;

class DescCacheTest : public ::testing::Test {
 protected:
  static DescCache& cache() { return DescCache::Instance(); }

  // Writes the file without requesting it, so a descriptor may be added before the ones it names.
  void AddLinked(const std::wstring& name, const Names& links) {
    LinkedDesc desc;
    desc.Links = links;
    folder.WriteDesc(common::WideToNarrow(name), desc);
  }

  DescFolder folder;
};

TEST_F(DescCacheTest, NamesAreExactKeys) {
  folder.WriteDesc("Weapons/rifle.dsc", objects::WeaponDesc());
  folder.WriteDesc("weapons/rifle.dsc", objects::WeaponDesc());
  // Both files hold equal default descriptors, so the test compares pointers: the same pointer
  // means the same cache entry.
  const auto first = cache().GetDesc(L"Weapons/rifle.dsc");
  EXPECT_EQ(cache().GetDesc(L"Weapons/rifle.dsc"), first);
  EXPECT_EQ(FindDesc(L"Weapons/rifle.dsc"), first);
  EXPECT_NE(cache().GetDesc(L"weapons/rifle.dsc"), first);
  EXPECT_NE(cache().GetDesc(L"Weapons\\rifle.dsc"), first);  // the same file under another key
}

TEST_F(DescCacheTest, ReleaseKeepsHoldersAndReadsAgain) {
  objects::WeaponDesc weapon;
  weapon.Type = 1;
  folder.WriteDesc("w.dsc", weapon);
  const auto held = cache().GetDesc(L"w.dsc");
  weapon.Type = 2;
  // The file now holds Type 2 while the cache still has the Type 1 object. It takes the Release
  // below to make the next request read the file.
  folder.WriteDesc("w.dsc", weapon);
  cache().Release(L"w.dsc");
  cache().Release(L"never-loaded.dsc");
  // One reference left means the cache gave up its own and only `held` remains.
  EXPECT_EQ(held->use_count(), 1);
  const auto again = cache().GetDesc(L"w.dsc");
  EXPECT_NE(again, held);
  EXPECT_EQ(static_cast<objects::WeaponDesc&>(*held).Type, 1);
  EXPECT_EQ(static_cast<objects::WeaponDesc&>(*again).Type, 2);

  // Preloading a cached name keeps its entry. After the clear below, Preload has to read the file
  // itself.
  cache().Preload(L"w.dsc");
  EXPECT_EQ(cache().GetDesc(L"w.dsc"), again);
  cache().ClearCache();
  EXPECT_FALSE(cache().IsCached(L"w.dsc"));
  cache().Preload(L"w.dsc");
  EXPECT_TRUE(cache().IsCached(L"w.dsc"));
  // `again` is still held, so its address cannot be reused and different pointers prove a new
  // object.
  EXPECT_NE(cache().GetDesc(L"w.dsc"), again);
}

TEST_F(DescCacheTest, MissingFileCachesNothingAndIsTriedAgain) {
  EXPECT_THROW(cache().GetDesc(L"late.dsc"), common::file_open_error);
  // If the failure left an entry behind, the file written next would not be seen.
  EXPECT_FALSE(cache().IsCached(L"late.dsc"));
  folder.WriteDesc("late.dsc", objects::WeaponDesc());
  EXPECT_TRUE(cache().GetDesc(L"late.dsc"));
}

TEST_F(DescCacheTest, DamagedFilesNameTheFileAndCacheNothing) {
  // Three kinds of damage: well-formed XML with the wrong root, bytes that are not UTF-8, and a
  // file of no bytes.
  folder.WriteBytes("Descs/Units/bad.dsc", "<?xml version=\"1.0\"?><nothing/>");
  folder.WriteBytes("Descs/Units/bad-utf8.dsc", "\xff\xfe<");
  folder.WriteBytes("Descs/Units/empty.dsc", "");
  for (const wchar_t* name : {L"Units/bad.dsc", L"Units/bad-utf8.dsc", L"Units/empty.dsc"}) {
    try {
      cache().GetDesc(name);
      // ADD_FAILURE records the failure without throwing, so the remaining files are still tried.
      ADD_FAILURE() << "no error";
    } catch (const common::failure& e) {
      EXPECT_NE(e.message().find(name), std::wstring::npos) << e.what();
    }
    EXPECT_FALSE(cache().IsCached(name));
  }
}

TEST_F(DescCacheTest, NamesCannotLeaveTheDescriptorFolder) {
  // This lands beside "Descs" and does exist, so the refusal comes from the name and not from a
  // missing file.
  folder.WriteDesc("../outside.dsc", objects::WeaponDesc());
  EXPECT_THROW(cache().GetDesc(L"../outside.dsc"), common::access_violation_error);
  // Nothing was written at this path, yet the access error is expected rather than
  // file_open_error.
  EXPECT_THROW(cache().GetScript(L"../Descs/outside.dsc"), common::access_violation_error);
}

TEST_F(DescCacheTest, BinarySettingReadsBinaryFilesAndRejectsXml) {
  objects::WeaponDesc weapon;
  weapon.Damage = 12;
  folder.WriteDesc("xml.dsc", weapon);
  // WriteDesc writes XML whatever the cache is set to, so the binary file needs its own call.
  SaveDescBinary(weapon, L"binary.dsc", cache().DescsFolder());
  // Changes the setting of the shared cache. The next test's folder initialises it again with its
  // own choice.
  cache().Initialize(false);
  EXPECT_FALSE(cache().XmlFiles());
  EXPECT_THROW(cache().GetDesc(L"xml.dsc"), common::failure);
  EXPECT_FALSE(cache().IsCached(L"xml.dsc"));
  EXPECT_EQ(static_cast<objects::WeaponDesc&>(*cache().GetDesc(L"binary.dsc")).Damage, 12);
}

TEST_F(DescCacheTest, SavedXmlIsUtf8AndReadsBack) {
  objects::WeaponDesc weapon;
  weapon.FirstSoundScheme = L"\u00e9clat \u0416";
  std::filesystem::create_directories(folder.Path("Descs/Sub"));
  SaveDescXml(weapon, L"Sub/saved.dsc", cache().DescsFolder());
  // The raw bytes are inspected because a wrong encoding used by both writer and reader would
  // still survive a round trip.
  const std::string bytes = [&] {
    std::ifstream in(folder.Path("Descs/Sub/saved.dsc"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // U+00E9 is C3 A9 in UTF-8 and U+0416 is D0 96. The literal is split after \xa9 because a hex
  // escape takes in all hex digits that follow, and the "c" of "clat" is one.
  EXPECT_NE(bytes.find("\xc3\xa9" "clat \xd0\x96"), std::string::npos);
  EXPECT_EQ(static_cast<objects::WeaponDesc&>(*cache().GetDesc(L"Sub/saved.dsc")).FirstSoundScheme,
            L"\u00e9clat \u0416");
}

TEST_F(DescCacheTest, ScriptsAreCachedUntilCleared) {
  folder.WriteText("Scripts/tank.lua", L"x = '\u00e9'");
  folder.WriteText("Scripts/empty.lua", L"");
  EXPECT_EQ(cache().GetScript(L"tank.lua"), "x = '\xc3\xa9'");
  // An empty script is a valid result and not an error.
  EXPECT_EQ(cache().GetScript(L"empty.lua"), "");
  // The new text stays unseen until ClearCache, as the next two requests show.
  folder.WriteText("Scripts/tank.lua", L"x = 2");
  EXPECT_EQ(cache().GetScript(L"tank.lua"), "x = '\xc3\xa9'");
  cache().ClearCache();
  EXPECT_EQ(cache().GetScript(L"tank.lua"), "x = 2");
  EXPECT_THROW(cache().GetScript(L"missing.lua"), common::file_open_error);
}

// A script is the bytes its file holds, text or not: the script engine compiles any bytes in comments
// and strings. One byte that is not UTF-8 made the whole script unreadable, and its object had none.
TEST_F(DescCacheTest, AScriptKeepsBytesThatAreNotText) {
  // FF and FE never occur in UTF-8, and E9 80 begins a three-byte character that the quote cuts
  // short.
  const std::string bytes = "-- \xff\xfe in a comment\ns = '\xe9\x80'\n";
  folder.WriteBytes("Scripts/latin.lua", bytes);
  EXPECT_EQ(cache().GetScript(L"latin.lua"), bytes);
}

TEST_F(DescCacheTest, XmlFilesSettingOfTheIniFile) {
  const auto ini = folder.Path("Common.ini").wstring();
  EXPECT_TRUE(ReadXmlFilesSetting(ini));  // no file
  const std::pair<const char*, bool> cases[] = {
      {"[Common]\nXmlFiles=0\n", false}, {"[common]\nxmlfiles = 1\n", true}, {"[Other]\nXmlFiles=0\n", true}};
  // In the last case the key stands in another section, so its 0 does not count and the result is
  // true, as with no file.
  for (const auto& [text, expected] : cases) {
    folder.WriteBytes("Common.ini", text);
    EXPECT_EQ(ReadXmlFilesSetting(ini), expected) << text;
  }
  // A value that cannot be understood is an error naming the key, not a silent return to the
  // default.
  folder.WriteBytes("Common.ini", "[Common]\nXmlFiles=maybe\n");
  try {
    ReadXmlFilesSetting(ini);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("XmlFiles"), std::string::npos) << e.what();
  }
}

TEST_F(DescCacheTest, InitializeWithoutTheMountsFails) {
  // Starts a new root context without the fixture's mounts, so Initialize cannot find its folders.
  poly::CreateRootContext();
  EXPECT_THROW(cache().Initialize(true), common::path_not_found_error);
}

TEST_F(DescCacheTest, LinksAreCheckedAfterEveryRead) {
  AddLinked(L"house.dsc", {L"ruin.dsc", L"", L"missing.dsc", L"ruin.dsc"});
  AddLinked(L"ruin.dsc", {});
  const auto house = cache().GetDesc(L"house.dsc");
  EXPECT_EQ(static_cast<LinkedDesc&>(*house).Links, (Names{L"ruin.dsc", L"ruin.dsc"}));
  EXPECT_TRUE(cache().IsCached(L"ruin.dsc"));  // linked descriptors stay cached
}

// A descriptor naming itself, directly or through others, must not be read again without end: the
// request for a descriptor still being read fails, and the link is dropped.
TEST_F(DescCacheTest, SelfReferenceIsDropped) {
  AddLinked(L"self.dsc", {L"self.dsc", L"other.dsc"});
  AddLinked(L"other.dsc", {});
  // While self.dsc is being read its first link asks for self.dsc again. That request throws,
  // CheckLinks drops the name and goes on to other.dsc.
  const auto self = cache().GetDesc(L"self.dsc");
  EXPECT_EQ(static_cast<LinkedDesc&>(*self).Links, Names{L"other.dsc"});
}

TEST_F(DescCacheTest, CycleIsBrokenWhereItCloses) {
  AddLinked(L"a.dsc", {L"b.dsc"});
  AddLinked(L"b.dsc", {L"c.dsc"});
  AddLinked(L"c.dsc", {L"a.dsc"});
  // Reading a requests b, b requests c, and c requests a, which is still being read. So c loses
  // its link while b and a keep theirs. Starting from b instead would leave a without its link.
  const auto a = cache().GetDesc(L"a.dsc");
  EXPECT_EQ(static_cast<LinkedDesc&>(*a).Links, Names{L"b.dsc"});
  EXPECT_EQ(static_cast<LinkedDesc&>(*cache().GetDesc(L"b.dsc")).Links, Names{L"c.dsc"});
  EXPECT_TRUE(static_cast<LinkedDesc&>(*cache().GetDesc(L"c.dsc")).Links.empty());

}

// Every class registers itself under the name its descriptors give and the key its files carry.
TEST(DescRegistry, EveryGameClassIsRegisteredConsistently) {
  const wchar_t* gameClasses[] = {L"Airfield", L"Airplane", L"Bridge", L"Cannon", L"Demolition", L"Detonation",
                                  L"Effect",   L"House",    L"Mine",   L"Ruine",  L"Shell",      L"Ship",
                                  L"Soldier",  L"Stand",    L"Submarine", L"Tank", L"Torpedo",   L"Tracer",
                                  L"Train",    L"Tree",     L"Trench", L"Trigger", L"Vehicle",   L"Weapon"};
  // The loop below sees only what is registered, so this fixed list is what catches a class that
  // is not.
  for (const wchar_t* name : gameClasses) EXPECT_NE(FindDescClass(name), nullptr) << common::WideToNarrow(name);
  for (const auto& info : RegisteredDescClasses()) {
    SCOPED_TRACE(common::WideToNarrow(info.className));
    EXPECT_EQ(info.exportKey, info.className + L"Desc");
    const BasicDescPtr desc = info.factory();
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->GetClassName(), info.className);
    const std::wstring xml = ToXml(*desc);
    // The export key is written into the file as class_name, which tells the reader which class to
    // create.
    EXPECT_NE(xml.find(L"class_name=\"" + info.exportKey + L"\""), std::wstring::npos);
    EXPECT_EQ(FromXml(xml)->GetClassName(), info.className);
    EXPECT_EQ(FromBinary(ToBinary(*desc))->GetClassName(), info.className);
  }
}

TEST_F(DescCacheTest, RegistryKnowsEveryClassByNameAndKey) {
  EXPECT_EQ(cache().Factories().count(L"Weapon"), 1u);
  const auto weapon = cache().CreateDesc(L"Weapon");
  ASSERT_TRUE(weapon);
  EXPECT_EQ(weapon->GetClassName(), L"Weapon");
  // An unknown name gives null and no exception.
  EXPECT_FALSE(cache().CreateDesc(L"Spaceship"));
  const DescClassInfo* info = FindDescClass(L"Weapon");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->exportKey, L"WeaponDesc");
  EXPECT_EQ(FindDescClassByExportKey(L"LinkedTestDesc")->className, L"LinkedTest");

  // A second registration of a name keeps the first factory.
  cache().RegisterClass(L"Weapon", [] { return BasicDescPtr(new LinkedDesc); });
  // The second factory makes a LinkedDesc, whose class name is "LinkedTest", so the name tells
  // which factory ran. Initialising again must not change the answer.
  EXPECT_EQ(cache().CreateDesc(L"Weapon")->GetClassName(), L"Weapon");
  cache().Initialize(true);
  EXPECT_EQ(cache().CreateDesc(L"Weapon")->GetClassName(), L"Weapon");
}

}  // namespace
