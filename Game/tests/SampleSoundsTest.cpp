// The sample tree's sounds (built by the target sample_data into ../SampleData, seen from this
// binary's folder): every sound its descriptors, the screens and the mission script name is a scheme
// of its "schemes.ini" (a name that is not plays nothing, silently), the armed units, vehicles and
// detonations do name theirs, and the music the menu and the mission ask for is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Descs/descs/DescCache.h"
#include "Descs/objects/AirplaneDesc.h"
#include "Descs/objects/DetonationDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/TextConversion.h"
#include "Game/Session/GameFolders.h"
#include "Game/Screens/StartDialog.h"
#include "GeneratedMission.h"

namespace {

// A relative path, so it is resolved against the working directory of the process: the test has to
// be started from the binary's folder to find the tree.
const std::filesystem::path SoundsTree = "../SampleData";

// The interface sounds the screens play by name.
const wchar_t* const InterfaceSounds[] = {L"Button_Click1", L"Button_Click2",  L"Button_Click3",       L"Button_Click4",
                                          L"Minimap_Show",  L"Minimap_Hide",   L"Buttons_Show",        L"Buttons_Hide",
                                          L"settings_gamma", L"settings_resolution", L"settings_shortcuts"};

// The test fills a list through Collect, then checks it in two directions: names that are present
// must be schemes, and certain places must have a name at all.
class SampleSounds : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test body early, so the global state set up there does not
  // reach the next test.
  ~SampleSounds() override {
    objects::testing::ResetSimulationSingletons();
    gametest::ResetSessions();
  }

  // Every sound a descriptor names, with where it is named.
  static void Collect(const std::wstring& desc, std::vector<std::pair<std::string, std::wstring>>& named) {
    const descs::BasicDescPtr loaded = descs::DescCache::Instance().GetDesc(desc);
    // ASSERT returns from Collect alone, which must therefore be void and hand its results back
    // through the parameter. The test is marked failed, but the caller's loop goes on to the next
    // descriptor.
    ASSERT_TRUE(loaded) << common::WideToNarrow(desc);
    const std::string where = common::WideToNarrow(desc);
    // The casts are separate ifs, not an else chain, because one descriptor can match several
    // types: the airplane is expected to yield a "moving" entry from the unit block as well as its
    // own two. A type that matches none adds nothing.
    if (const auto* object = dynamic_cast<const objects::GameObjectDesc*>(loaded.get())) {
      named.emplace_back(where + " idle", object->GameObjectSound.IdleSound);
      named.emplace_back(where + " death", object->GameObjectSound.DeathSound);
    }
    if (const auto* unit = dynamic_cast<const objects::UnitDesc*>(loaded.get())) {
      named.emplace_back(where + " moving", unit->UnitSound.Moving);
      named.emplace_back(where + " selected", unit->AcknowledgeSound.UnitSelected);
      named.emplace_back(where + " accepted", unit->AcknowledgeSound.CommandAccepted);
      // All guns of a unit share one label. With two guns, one of them without a sound, the label
      // still counts as sounding later, while each non-empty name is checked on its own.
      for (const auto& gun : unit->Armament.GunDescs) named.emplace_back(where + " gun", gun.Sound);
      for (const auto& turret : unit->Armament.TurretDescs) named.emplace_back(where + " turret", turret.TurnTurretSound);
    }
    if (const auto* plane = dynamic_cast<const objects::AirplaneDesc*>(loaded.get())) {
      named.emplace_back(where + " acceleration", plane->AccelerationSound);
      named.emplace_back(where + " slowdown", plane->SlowdownSound);
    }
    if (const auto* detonation = dynamic_cast<const objects::DetonationDesc*>(loaded.get())) {
      named.emplace_back(where + " on objects", detonation->ObjectSound);
      for (const auto& terrain : detonation->Terrains) named.emplace_back(where + " on the ground", terrain.Sound);
    }
  }
};

TEST_F(SampleSounds, EverySoundTheGameNamesIsASchemeAndTheFightingIsHeard) {
  const std::filesystem::path sounds = SoundsTree / "Media/Sounds";
  // Fatal, since without the schemes every later check would fail and hide the real cause.
  ASSERT_TRUE(std::filesystem::is_regular_file(sounds / "schemes.ini")) << "no sample data tree: build the target sample_data";
  const common::IniFile ini((sounds / "schemes.ini").wstring());
  std::vector<std::wstring> sections;
  ini.GetSectionNames(sections);
  const std::set<std::wstring> schemes(sections.begin(), sections.end());
  for (const wchar_t* name : InterfaceSounds) EXPECT_EQ(schemes.count(name), 1u) << common::WideToNarrow(name);

  // The mounts are set up before the descriptor cache, and both before the first Collect, which
  // asks for descriptors by names relative to the tree. The schemes above were read by direct path
  // and need neither.
  InitFileSystem(poly::BuiltInMounts(), std::filesystem::absolute(SoundsTree).wstring() + L'/');
  descs::DescCache::Instance().Initialize(true);
  std::vector<std::pair<std::string, std::wstring>> named;
  for (const wchar_t* desc : {L"Units/rifleman.dsc", L"Units/field_gun.dsc", L"Units/light_tank.dsc", L"Units/truck.dsc",
                              L"Units/airplane.dsc", L"Units/airfield.dsc", L"Detonations/shell_burst.dsc",
                              L"Detonations/bullet_hit.dsc", L"Shells/shell.dsc"}) {
    Collect(desc, named);
  }
  std::set<std::string> sounding;
  for (const auto& [where, name] : named) {
    // An empty name is no error here, it only keeps the place out of the set. A rifleman gun
    // without a sound passes this loop and is reported as silent by the next one.
    if (name.empty()) continue;
    sounding.insert(where);
    EXPECT_EQ(schemes.count(name), 1u) << where << " names " << common::WideToNarrow(name) << ", which is no scheme";
  }
  // These labels must match, character for character, the descriptor path plus the suffix Collect
  // appends; changing either side alone makes the check fail.
  for (const char* where : {"Units/rifleman.dsc gun", "Units/rifleman.dsc moving", "Units/rifleman.dsc selected",
                            "Units/field_gun.dsc gun", "Units/light_tank.dsc gun", "Units/light_tank.dsc moving",
                            "Units/truck.dsc moving", "Units/airplane.dsc moving", "Detonations/shell_burst.dsc on the ground",
                            "Detonations/bullet_hit.dsc on the ground"}) {
    EXPECT_EQ(sounding.count(where), 1u) << where << " is silent";
  }

  // The music: the menu's by its fixed name, the mission's as its script asks for it.
  EXPECT_TRUE(std::filesystem::is_regular_file(sounds / common::WideToNarrow(StartDialog::MenuMusic)));
  std::ifstream script(SoundsTree / "Media/Games/Sample/Script.lua");
  // A script that cannot be opened gives an empty text, so the search below fails the test. The
  // extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
  const std::string asked = "PlayMusic(\"music/mission.ogg\")";
  EXPECT_NE(text.find(asked), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(sounds / "music/mission.ogg"));
}

}  // namespace
