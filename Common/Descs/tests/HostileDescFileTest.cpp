#include <gtest/gtest.h>

#include <string>

#include "DescTestUtil.h"
#include "Foundation/common/Exception.h"
#include "ObjectDescSupport.h"

namespace {

using descs::testing::FromXml;

// A version-0 weapon descriptor whose script-data field is `luaData`.
std::wstring WeaponV0(const std::wstring& luaData) {
  return LR"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<!DOCTYPE boost_serialization>
<boost_serialization signature="serialization::archive" version="18">
<Desc class_id="0" class_name="WeaponDesc" tracking_level="1" version="4" object_id="_0">
<BasicDesc class_id="1" tracking_level="0" version="0">
)" + luaData + LR"(
</BasicDesc>
<Type>7</Type><Caliber>1</Caliber><Damage>2</Damage><Distance>3</Distance><Dispersion>4</Dispersion>
<Speed>50</Speed><PartSysName>fire</PartSysName><DetonationDescName></DetonationDescName>
<FirstSoundScheme></FirstSoundScheme><MiddleSoundScheme></MiddleSoundScheme><LastSoundScheme></LastSoundScheme>
<ShellDesc></ShellDesc>
</Desc>
</boost_serialization>
)";
}

// The fields of a weapon after its base part.
const std::wstring WeaponFields =
    L"<Type>7</Type><Caliber>1</Caliber><Damage>2</Damage><Distance>3</Distance><Dispersion>4</Dispersion>"
    L"<Speed>50</Speed><PartSysName>fire</PartSysName><DetonationDescName></DetonationDescName>"
    L"<FirstSoundScheme></FirstSoundScheme><MiddleSoundScheme></MiddleSoundScheme><LastSoundScheme></LastSoundScheme>"
    L"<ShellDesc></ShellDesc>";

std::string Refusal(const std::wstring& xml) {
  try {
    FromXml(xml);
  } catch (const common::failure& e) {
    return common::WideToNarrow(e.message());
  }
  return "loaded";
}

// The version-0 script data is the descriptor's own: a field naming the descriptor itself, or any
// object of another class, is a damaged file (never owned twice, never freed twice, never leaked).
TEST(HostileDescFile, VersionZeroScriptDataNamingAnotherObjectIsRefused) {
  objects::testing::LogCapture log;
  ASSERT_NE(FromXml(WeaponV0(LR"(<LuaData class_id="-1"></LuaData>)")), nullptr);
  const std::wstring fields[] = {
      // The descriptor itself, under the container's class.
      LR"(<LuaData class_id="2" tracking_level="1" version="0" object_id_reference="_0"></LuaData>)",
      // The descriptor itself, under its own class.
      LR"(<LuaData class_id_reference="0" object_id_reference="_0"></LuaData>)",
      // A new object of another class.
      LR"(<LuaData class_id="2" class_name="WeaponDesc" tracking_level="1" version="4" object_id="_1">)"
      LR"(<BasicDesc><LuaData class_id="-1"></LuaData></BasicDesc>)" +
          WeaponFields + L"</LuaData>",
  };
  for (const std::wstring& field : fields) {
    const std::string refusal = Refusal(WeaponV0(field));
    EXPECT_NE(refusal.find("Damaged descriptor file memory.dsc"), std::string::npos) << refusal;
  }
}

// Descriptors inside script data inside descriptors: refused past the nesting limit, before the
// stack runs out, and everything built on the way is freed.
TEST(HostileDescFile, DescriptorsNestedInScriptDataPastTheLimitAreRefused) {
  objects::testing::LogCapture log;
  for (int depth : {150, 1000}) {
    std::wstring nested = LR"(<LuaData class_id="-1"></LuaData>)";
    for (int level = depth; level >= 1; --level) {
      const std::wstring id = std::to_wstring(level);
      const std::wstring open = L"<LuaData class_id_reference=\"0\" object_id=\"_" + id + L"\">";
      nested = open + L"<BasicDesc>" + nested + L"</BasicDesc>" + WeaponFields + L"</LuaData>";
    }
    const std::string refusal = Refusal(WeaponV0(nested));
    EXPECT_NE(refusal.find("nested deeper than 100 levels"), std::string::npos) << refusal.substr(0, 300);
  }
}

}  // namespace

#include <filesystem>

#include "fuzz/DescFileInput.h"

namespace {

// Inputs the fuzz target found faults with, replayed: each must load or fail cleanly, and free
// everything it built (the sanitizer build checks for leaks).
TEST(FuzzRegression, DescriptorFiles) {
  objects::testing::LogCapture log;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TEST_DATA_DIR) / "fuzz")) {
    SCOPED_TRACE(entry.path().string());
    fuzz::ReadDescFile(descs::testing::ReadBytes(entry.path().string()));
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
