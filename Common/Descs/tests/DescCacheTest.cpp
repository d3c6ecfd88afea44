#include <gtest/gtest.h>

#include <map>

#include "DescTestUtil.h"
#include "Descs/descs/DescArchive.h"
#include "Descs/objects/WeaponDesc.h"
#include "Foundation/common/Exception.h"

namespace descs::testing {

// A descriptor that names other descriptors and checks them after every read, as the object
// descriptors do with their ruins and effects: a name whose request fails is dropped.
class LinkedDesc : public BasicDesc {
 public:
  static const std::wstring ClassName;
  const std::wstring& GetClassName() const override { return ClassName; }

  template <class Archive>
  void serialize(Archive& ar, unsigned version) {
    CheckClassVersion<LinkedDesc>(ar, version, "LinkedTestDesc");
    ar& boost::serialization::make_nvp("BasicDesc", boost::serialization::base_object<BasicDesc>(*this));
    ar& boost::serialization::make_nvp("Links", Links);
    if constexpr (Archive::is_loading::value) CheckLinks();
  }

  void CheckLinks() {
    std::vector<std::wstring> kept;
    for (const auto& name : Links) {
      try {
        if (FindDesc(name)) kept.push_back(name);
      } catch (const std::exception&) {
      }
    }
    Links.swap(kept);
  }

  std::vector<std::wstring> Links;
};

const std::wstring LinkedDesc::ClassName = L"LinkedTest";

}  // namespace descs::testing

DESCS_REGISTER_DESC(descs::testing::LinkedDesc, L"LinkedTest", "LinkedTestDesc")

namespace {
using namespace descs;
using namespace descs::testing;
using Names = std::vector<std::wstring>;

class DescCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache().SetReaders(
        [this](const std::wstring& name, bool xml) -> BasicDescPtr {
          ++reads[name];
          const auto found = files.find(name);
          if (found == files.end()) throw common::file_open_error(L"Media/Descs/" + name);
          if (xml) return FromXml(found->second, name);
          return FromBinary(std::string(found->second.begin(), found->second.end()), name);
        },
        [this](const std::wstring& name) {
          ++reads[name];
          const auto found = scripts.find(name);
          if (found == scripts.end()) throw common::file_open_error(L"Media/Scripts/" + name);
          return found->second;
        });
    cache().Initialize(true);
    cache().ClearCache();
  }
  void TearDown() override {
    cache().ClearCache();
    cache().SetReaders(nullptr, nullptr);
  }

  static DescCache& cache() { return DescCache::Instance(); }

  void AddLinked(const std::wstring& name, const Names& links) {
    LinkedDesc desc;
    desc.Links = links;
    files[name] = ToXml(desc);
  }

  std::map<std::wstring, std::wstring> files;
  std::map<std::wstring, std::wstring> scripts;
  std::map<std::wstring, int> reads;
};

TEST_F(DescCacheTest, NamesAreExactKeys) {
  files[L"Weapons/rifle.dsc"] = ToXml(objects::WeaponDesc());
  files[L"weapons/rifle.dsc"] = files[L"Weapons/rifle.dsc"];
  files[L"Weapons\\rifle.dsc"] = files[L"Weapons/rifle.dsc"];
  const auto first = cache().GetDesc(L"Weapons/rifle.dsc");
  EXPECT_EQ(cache().GetDesc(L"Weapons/rifle.dsc"), first);
  EXPECT_EQ(FindDesc(L"Weapons/rifle.dsc"), first);
  EXPECT_EQ(reads[L"Weapons/rifle.dsc"], 1);
  EXPECT_NE(cache().GetDesc(L"weapons/rifle.dsc"), first);
  EXPECT_NE(cache().GetDesc(L"Weapons\\rifle.dsc"), first);
}

TEST_F(DescCacheTest, ReleaseKeepsHoldersAndReadsAgain) {
  files[L"w.dsc"] = ToXml(objects::WeaponDesc());
  const auto held = cache().GetDesc(L"w.dsc");
  cache().Release(L"w.dsc");
  cache().Release(L"never-loaded.dsc");
  EXPECT_EQ(held->use_count(), 1);
  const auto again = cache().GetDesc(L"w.dsc");
  EXPECT_NE(again, held);
  EXPECT_EQ(held->GetClassName(), L"Weapon");

  cache().Preload(L"w.dsc");
  EXPECT_EQ(reads[L"w.dsc"], 2);
  cache().ClearCache();
  cache().Preload(L"w.dsc");
  EXPECT_EQ(reads[L"w.dsc"], 3);
  EXPECT_TRUE(cache().IsCached(L"w.dsc"));
}

TEST_F(DescCacheTest, MissingFileCachesNothingAndIsTriedAgain) {
  EXPECT_THROW(cache().GetDesc(L"late.dsc"), common::file_open_error);
  EXPECT_FALSE(cache().IsCached(L"late.dsc"));
  files[L"late.dsc"] = ToXml(objects::WeaponDesc());
  EXPECT_TRUE(cache().GetDesc(L"late.dsc"));
}

TEST_F(DescCacheTest, DamagedFileCachesNothing) {
  files[L"bad.dsc"] = L"<?xml version=\"1.0\"?><nothing/>";
  EXPECT_THROW(cache().GetDesc(L"bad.dsc"), common::failure);
  EXPECT_FALSE(cache().IsCached(L"bad.dsc"));
}

TEST_F(DescCacheTest, BinarySettingRejectsXmlFiles) {
  files[L"w.dsc"] = ToXml(objects::WeaponDesc());
  cache().Initialize(false);
  EXPECT_FALSE(cache().XmlFiles());
  EXPECT_THROW(cache().GetDesc(L"w.dsc"), common::failure);
  EXPECT_FALSE(cache().IsCached(L"w.dsc"));
  cache().Initialize(true);
}

TEST_F(DescCacheTest, ScriptsAreCachedUntilCleared) {
  scripts[L"tank.lua"] = L"x = 1";
  scripts[L"empty.lua"] = L"";
  EXPECT_EQ(cache().GetScript(L"tank.lua"), L"x = 1");
  EXPECT_EQ(cache().GetScript(L"empty.lua"), L"");
  cache().GetScript(L"tank.lua");
  cache().GetScript(L"empty.lua");
  EXPECT_EQ(reads[L"tank.lua"], 1);
  EXPECT_EQ(reads[L"empty.lua"], 1);
  cache().ClearCache();
  cache().GetScript(L"tank.lua");
  EXPECT_EQ(reads[L"tank.lua"], 2);
  EXPECT_THROW(cache().GetScript(L"missing.lua"), common::file_open_error);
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
  const auto self = cache().GetDesc(L"self.dsc");
  EXPECT_EQ(static_cast<LinkedDesc&>(*self).Links, Names{L"other.dsc"});
  EXPECT_EQ(reads[L"self.dsc"], 1);
}

TEST_F(DescCacheTest, CycleIsBrokenWhereItCloses) {
  AddLinked(L"a.dsc", {L"b.dsc"});
  AddLinked(L"b.dsc", {L"c.dsc"});
  AddLinked(L"c.dsc", {L"a.dsc"});
  const auto a = cache().GetDesc(L"a.dsc");
  EXPECT_EQ(static_cast<LinkedDesc&>(*a).Links, Names{L"b.dsc"});
  EXPECT_EQ(static_cast<LinkedDesc&>(*cache().GetDesc(L"b.dsc")).Links, Names{L"c.dsc"});
  EXPECT_TRUE(static_cast<LinkedDesc&>(*cache().GetDesc(L"c.dsc")).Links.empty());
  EXPECT_EQ(reads[L"a.dsc"], 1);

}

TEST_F(DescCacheTest, RegistryKnowsEveryClassByNameAndKey) {
  EXPECT_EQ(cache().Factories().count(L"Weapon"), 1u);
  const auto weapon = cache().CreateDesc(L"Weapon");
  ASSERT_TRUE(weapon);
  EXPECT_EQ(weapon->GetClassName(), L"Weapon");
  EXPECT_FALSE(cache().CreateDesc(L"Spaceship"));
  const DescClassInfo* info = FindDescClass(L"Weapon");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->exportKey, L"WeaponDesc");
  EXPECT_EQ(FindDescClassByExportKey(L"LinkedTestDesc")->className, L"LinkedTest");

  // A second registration of a name keeps the first factory.
  cache().RegisterClass(L"Weapon", [] { return BasicDescPtr(new LinkedDesc); });
  EXPECT_EQ(cache().CreateDesc(L"Weapon")->GetClassName(), L"Weapon");
  cache().Initialize(true);
  EXPECT_EQ(cache().CreateDesc(L"Weapon")->GetClassName(), L"Weapon");
}

}  // namespace
