/*
 * Archives infantry across seven class versions, binds animations to the model and exchanges three
 * fields with scripts. Old files named their animations; those names are read and dropped, and
 * BindModel fills the indices from fixed model names instead. Indices are thus never loaded: they
 * hold -1 until a model is bound. Arrays by stance share one order, which the two name tables
 * below must keep.
 */
#include "Descs/objects/SoldierDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/ArchiveFields.h"
#include "Descs/objects/Conversions.h"
#include "Descs/objects/LuaFields.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"

namespace objects {
namespace {

typedef std::vector<std::wstring> NameList;

// Records of old files, when animations were named in the descriptor; read and dropped.
struct FireSecondaryAnimation {
  // The members follow the order of the old record, since serialize must consume its fields as
  // they were written.
  NameList FirstAnimation, SecondAnimation;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& boost::serialization::make_nvp("FirstAnimation", FirstAnimation);
    ar& boost::serialization::make_nvp("SecondAnimation", SecondAnimation);
  }
};

struct GuncrewAnimations {
  NameList CommanderAnimation, GunlayerAnimation, LoaderAnimation;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& boost::serialization::make_nvp("CommanderAnimation", CommanderAnimation);
    ar& boost::serialization::make_nvp("GunlayerAnimation", GunlayerAnimation);
    ar& boost::serialization::make_nvp("LoaderAnimation", LoaderAnimation);
  }
};

// Indexed by stance, in step with the table below. The two differ at index 0 only: "walking" for
// moves and actions, "standing" for idle sets.
const wchar_t* const StanceSuffixes[SoldierDesc::Stances] = {L"walking", L"running", L"sitting", L"crawling"};
const wchar_t* const IdleSetNames[SoldierDesc::Stances] = {L"standing", L"running", L"sitting", L"crawling"};

}  // namespace

// Marks each animation as absent with -1, the value BindModel also tests for after a lookup. The
// arrays have no initial values of their own, so without this they would hold garbage.
SoldierDesc::AnimationDescription::AnimationDescription() {
  for (ByStance* set : {&Move, &MoveToIdle, &Aim, &Fire, &Death, &FireSecondaryFirst, &FireSecondarySecond})
    set->fill(-1);
  for (auto& idle : Idle) idle.fill(-1);
  IdleCount.fill(0);
}

template <class Archive>
void SoldierDesc::AnimationDescription::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<SoldierDesc::AnimationDescription>(ar, version, "AnimationDescription");
  // From version 2 on the record is empty. Older ones must still be read through, or the fields
  // after them would be read from the wrong place.
  if (version >= 2) return;
  for (const char* name : {"MoveAnimation", "MoveToIdleAnimation", "AimAnimation", "FireAnimation", "DeathAnimation"})
    DroppedField<NameList>(ar, name);
  // Version 1 held a list of secondary fire records, version 0 a single one under the singular
  // name.
  if (version == 1) {
    DroppedField<std::vector<FireSecondaryAnimation>>(ar, "FireSecondaryAnimations");
  } else {
    DroppedField<FireSecondaryAnimation>(ar, "FireSecondaryAnimation");
  }
  DroppedField<NameList>(ar, "IdleAnimation");
}

template <class Archive>
void SoldierDesc::MineAnimationDescription::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<SoldierDesc::MineAnimationDescription>(ar, version, "MineAnimationDescription");
  if (version == 0) {
    DroppedField<NameList>(ar, "SittingMineAnimation");
    DroppedField<NameList>(ar, "LyingMineAnimation");
  }
}

template <class Archive>
void SoldierDesc::MineDisarmChance::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<struct SoldierDesc::MineDisarmChance>(ar, version, "MineDisarmChance");
  ar& boost::serialization::make_nvp("TankDisarmChance", TankDisarmChance);
  ar& boost::serialization::make_nvp("PersonalDisarmChance", PersonalDisarmChance);
}

template <class Archive>
void SoldierDesc::SapperDescription::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<SoldierDesc::SapperDescription>(ar, version, "SapperDescription");
  using boost::serialization::make_nvp;
  // Both times are ticks in memory and seconds in files.
  TimeField(ar, "MineScanTime", MineScanTime);
  TimeField(ar, "SetMineTime", SetMineTime);
  ar& make_nvp("MineScanRadius", MineScanRadius);
  ar& make_nvp("MineAmmoIndex", MineAmmoIndex);
  ar& make_nvp("MineAmmoAmount", MineAmmoAmount);
  ar& make_nvp("MineDescName", MineDescName);
  // Stood between the mine's name and the disarm chances in version 0, so it has to be dropped at
  // exactly this point.
  if (version == 0) DroppedField<NameList>(ar, "SapperAnimation");
  ar& make_nvp("MineDisarmChance", MineDisarmChance);
}

// Each version test matches what files of that version hold, in their order. A version 4 file, for
// example, has no "Experience" and no "GuncrewAnimations", but has the soldier type, the mine
// animations, "CrewIdleAnimation" to drop, both crew flags and "SapperDesc". Fields a file lacks
// keep their present values.
template <class Archive>
void SoldierDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<SoldierDesc>(ar, version, "SoldierDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BaseType", boost::serialization::base_object<UnitDesc>(*this));
  ar& make_nvp("Animations", Animations);
  if (version < 3) DroppedField<GuncrewAnimations>(ar, "GuncrewAnimations");
  if (version >= 5) ar& make_nvp("Experience", Experience);
  if (version >= 1) {
    ar& make_nvp("SoldierType", SoldierType);
    ar& make_nvp("MineAnimations", MineAnimations);
  }
  // Written by versions 3 to 5 only, so the test needs both bounds.
  if (version >= 3 && version <= 5) DroppedField<NameList>(ar, "CrewIdleAnimation");
  if (version >= 2) {
    ar& make_nvp("CanBeCrew", CanBeCrew);
    ar& make_nvp("CanBePilot", CanBePilot);
  }
  if (version >= 4) ar& make_nvp("SapperDesc", SapperDesc);
}

const std::wstring& SoldierDesc::GetClassName() const {
  static const std::wstring name = L"Soldier";
  return name;
}

void SoldierDesc::BindModel(const common::ModelInfoPtr& boundModel) {
  UnitDesc::BindModel(boundModel);
  const common::ModelInfo& source = *boundModel;
  // Looks up one animation for each stance by joining prefix, stance name and suffix: "move_" with
  // stance 2 gives "move_sitting".
  const auto bindByStance = [&](const std::wstring& prefix, const std::wstring& suffix, ByStance& indices) {
    for (std::size_t stance = 0; stance < Stances; ++stance)
      indices[stance] = FindAnimation(source, prefix + StanceSuffixes[stance] + suffix);
  };
  bindByStance(L"move_", L"", Animations.Move);
  bindByStance(L"movetoidle_", L"", Animations.MoveToIdle);
  bindByStance(L"aim_", L"", Animations.Aim);
  bindByStance(L"fire_", L"", Animations.Fire);
  bindByStance(L"death_", L"", Animations.Death);
  for (std::size_t stance = 0; stance < Stances; ++stance) {
    // Secondary fire has two parts per stance, such as "firesecondary_walking_first" and
    // "firesecondary_walking_second".
    const std::wstring name = std::wstring(L"firesecondary_") + StanceSuffixes[stance];
    Animations.FireSecondaryFirst[stance] = FindAnimation(source, name + L"_first");
    Animations.FireSecondarySecond[stance] = FindAnimation(source, name + L"_second");
  }
  MineAnimations.Sitting = FindAnimation(source, L"mine_sitting");
  MineAnimations.Crawling = FindAnimation(source, L"mine_crawling");
  IdleGunnerAnimation = FindAnimation(source, L"idle_gunner");

  // Fills the five idle slots of each stance and counts those before the first gap. If 01, 02 and
  // 04 exist, the slots 0, 1 and 3 hold indices, the count is 2 and the set is logged as
  // incorrect. Code that picks an idle animation by IdleCount thus meets no -1.
  for (std::size_t stance = 0; stance < Stances; ++stance) {
    auto& idle = Animations.Idle[stance];
    int count = 0;
    bool gap = false, foundAfterGap = false;
    for (std::size_t i = 0; i < IdleAnimations; ++i) {
      // Slots count from 0 but names from 1, so slot 0 of the first stance is "standing_idle_01".
      idle[i] = source.GetAnimationId((common::format(L"%s_idle_%02d") % IdleSetNames[stance] % (i + 1)).str());
      if (idle[i] == -1) {
        gap = true;
      } else if (gap) {
        foundAfterGap = true;
      } else {
        ++count;
      }
    }
    Animations.IdleCount[stance] = count;
    if (foundAfterGap)
      debug::LogFormat(common::format(L"Incorrect %s_idle animations in %s") % IdleSetNames[stance] % ModelFile);
    // An empty set is logged and binding goes on, with a count of 0 for that stance.
    if (count == 0)
      debug::LogFormat(common::format(L"%s_idle animation is absent in %s") % IdleSetNames[stance] % ModelFile);
  }
}

int SoldierDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int result = UnitDesc::ToLua(state, fileName);
  // The soldier's fields go into the table the unit part has built, so they are pushed only when
  // its result is 1.
  if (result == 1) PushLuaFields(luafields::RawState(state));
  return result;
}

void SoldierDesc::FromLua(scripts::LuaState& state) {
  UnitDesc::FromLua(state);
  ReadLuaFields(luafields::RawState(state));
}

void SoldierDesc::PushLuaFields(lua_State* L) const {
  luafields::SetBool(L, "CanBeCrew", CanBeCrew);
  luafields::SetBool(L, "CanBePilot", CanBePilot);
  luafields::SetNumber(L, "Experience", Experience);
}

// Expects the table at stack index 1. A field that is missing or of another type leaves the member
// unchanged, so a script may set just some of them.
void SoldierDesc::ReadLuaFields(lua_State* L) {
  luafields::GetBool(L, 1, "CanBeCrew", CanBeCrew);
  luafields::GetBool(L, 1, "CanBePilot", CanBePilot);
  luafields::GetFloat(L, 1, "Experience", Experience);
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::SoldierDesc, L"Soldier", "SoldierDesc")
