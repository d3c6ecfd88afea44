/*
 * Loads, saves and checks the fields shared by map objects, and binds them to their model. Load
 * reads all layouts up to version 14 and ends in AfterLoad, which drops references that cannot be
 * used and forgets the old model. The model itself comes later: the first GetModel call loads it
 * and passes it to the virtual BindModel, which looks up the locators. Save writes the newest
 * layout only, so a change there needs a new version and a matching branch in Load.
 */
#include "Descs/objects/GameObjectDesc.h"

#include <algorithm>
#include <cmath>

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescCache.h"
#include "Descs/objects/ArchiveFields.h"
#include "Descs/objects/Conversions.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Format.h"
#include "Foundation/geometry/GeometryArchive.h"

namespace objects {

namespace {

// Has static lifetime because PickName returns a reference to it.
const std::wstring EmptyName;

// Wraps any n into the list: with 3 names, n = 7 gives the name at index 1. The reference holds
// only until the list is changed.
const std::wstring& PickName(const std::vector<std::wstring>& names, unsigned n) {
  return names.empty() ? EmptyName : names[n % names.size()];
}

// Keeps the names whose descriptors load as game object descriptors.
// A descriptor that cannot be had is left out: the object simply does not leave it. That includes a
// descriptor that names itself among its remains, directly or through others: the cache refuses to
// read a file while it is reading it, and reports it.
void KeepObjectDescs(std::vector<std::wstring>& names) {
  // Collected apart and swapped in at the end, so the list is not altered while it is walked.
  // Order and duplicates are kept.
  std::vector<std::wstring> kept;
  for (const std::wstring& name : names) {
    if (name.empty()) continue;
    // The try block is inside the loop, so one name that fails costs only itself and the names
    // after it are still looked at.
    try {
      const descs::BasicDescPtr desc = descs::FindReferencedDesc(name);
      // The cast also gives null for an empty pointer, so a lookup without a result is dropped
      // like a descriptor of another kind.
      if (dynamic_cast<const GameObjectDesc*>(desc.get()) != nullptr) kept.push_back(name);
    } catch (...) {
    }
  }
  names.swap(kept);
}

}  // namespace

const std::array<const wchar_t*, 16> GameObjectDesc::TargetTypeNames = {
    {L"None", L"APC", L"Tank", L"Gun", L"Soft", L"Man", L"Fortification", L"SPG", L"Ship", L"Boat", L"AntiAir",
     L"Strategic", L"Plane", L"Bomber", L"Unused1", L"Unused2"}};

std::size_t GameObjectDesc::PlaceCount(int places, const char* field) {
  // No object has that many places: such a number is damage, and taking it would exhaust the memory.
  constexpr int MaxPlaces = 1 << 16;
  // 65536 is still accepted and 65537 raises, while -3 passes this test and becomes 0 below.
  if (places > MaxPlaces) throw common::failure(COMMON_HERE, L"%s %d is no number of places") % field % places;
  return static_cast<std::size_t>(std::max(places, 0));
}

GameObjectDesc::GameObjectDesc() = default;
GameObjectDesc::~GameObjectDesc() = default;

// Pivots count only as a full set of four. An airfield needs its start, end and spawn locators;
// the first one missing ends the search, and the locators after it are not touched.
void GameObjectDesc::BindModel(const common::ModelInfoPtr& boundModel) {
  static const wchar_t* const pivotNames[4] = {L"pivot_a", L"pivot_b", L"pivot_c", L"pivot_d"};
  bool allPivots = true;
  for (int i = 0; i < 4; ++i) {
    PivotLocators[i] = boundModel->GetLocatorId(pivotNames[i]);
    // The loop does not stop at a missing pivot, so all four entries are renewed and show which
    // ones the model lacks.
    allPivots = allPivots && PivotLocators[i] != -1;
  }
  PivotCount = allPivots ? 4 : 0;
  UnloadLocator = boundModel->GetLocatorId(L"locator_unload");

  AirfieldStartLocator = boundModel->GetLocatorId(L"airfield_start");
  if (AirfieldStartLocator == -1) return;
  AirfieldEndLocator = boundModel->GetLocatorId(L"airfield_end");
  if (AirfieldEndLocator == -1) return;
  AirfieldSpawnLocator = boundModel->GetLocatorId(L"airfield_spawn");
  if (AirfieldSpawnLocator == -1) return;
  LandingStartLocator = boundModel->GetLocatorId(L"landing_start");
  // Without landing locators of its own, an airfield is used in reverse for landing: from its end
  // to its start.
  if (LandingStartLocator == -1) LandingStartLocator = AirfieldEndLocator;
  LandingEndLocator = boundModel->GetLocatorId(L"landing_end");
  if (LandingEndLocator == -1) LandingEndLocator = AirfieldStartLocator;
}

common::ModelInfoPtr GameObjectDesc::GetModel() {
  if (!model && !ModelFile.empty()) {
    // Bound before it is kept: a model the descriptor cannot bind is not taken as bound.
    const common::ModelInfoPtr loaded = common::FindModel(ModelFile);
    // The call is virtual and may raise, as HouseDesc's override does for an impossible garrison.
    // The member then stays empty and the next GetModel call tries again, as it also does after a
    // load that gave nothing.
    if (loaded) BindModel(loaded);
    model = loaded;
  }
  return model;
}

int GameObjectDesc::FindAnimation(const common::ModelInfo& animated, const std::wstring& animationName) const {
  const int id = animated.GetAnimationId(animationName);
  if (id == -1) debug::LogFormat(common::format(L"%s animation is absent in %s") % animationName % ModelFile);
  return id;
}

const std::wstring& GameObjectDesc::GetRuinDesc(unsigned n) const { return PickName(RuinDescs, n); }
const std::wstring& GameObjectDesc::GetDecalDesc(unsigned n) const { return PickName(DecalDescs, n); }
const std::wstring& GameObjectDesc::GetEffectDesc(unsigned n) const { return PickName(EffectDescs, n); }

void GameObjectDesc::CheckRuinDescs() { KeepObjectDescs(RuinDescs); }

// Only empty names are removed. Unlike ruins and effects, decals are not looked up as descriptors
// here.
void GameObjectDesc::CheckDecalDescs() {
  DecalDescs.erase(std::remove(DecalDescs.begin(), DecalDescs.end(), std::wstring()), DecalDescs.end());
}

void GameObjectDesc::CheckEffectDescs() { KeepObjectDescs(EffectDescs); }

// A script that is empty or cannot be had clears the name, so a name that is left after loading
// had some text behind it.
void GameObjectDesc::CheckLuaScript() {
  if (LuaScriptName.empty()) return;
  try {
    if (descs::DescCache::Instance().GetScript(LuaScriptName).empty()) LuaScriptName.clear();
  } catch (...) {
    LuaScriptName.clear();
  }
}

// The box is centred on the origin and takes the radius without its sign: -2 gives half sizes of
// 2.
void GameObjectDesc::AfterLoad() {
  const float half = std::fabs(BoundingRadius);
  DefaultBox = math::box(math::vec3(0.0f, 0.0f, 0.0f), math::vec3(half, half, half));
  // ModelFile may have changed with this read, so the next GetModel must load and bind afresh.
  model.reset();
  // Pivots, rotations and ruins mean nothing without a model. Clearing the ruins before the checks
  // also saves loading their descriptors.
  if (ModelFile.empty()) {
    PivotCount = 0;
    Rotations.clear();
    RuinDescs.clear();
  }
  CheckRuinDescs();
  CheckDecalDescs();
  CheckEffectDescs();
  CheckLuaScript();
}

template <class Archive>
void GameObjectDesc::GameObjectSound::serialize(Archive& ar, unsigned version) {
  // The keyword struct is needed: GameObjectDesc has a member with the same name as this type, and
  // the member hides it.
  descs::CheckClassVersion<struct GameObjectDesc::GameObjectSound>(ar, version, "GameObjectSound");
  ar& boost::serialization::make_nvp("IdleSound", IdleSound);
  ar& boost::serialization::make_nvp("DeathSound", DeathSound);
}

template <class Archive>
void GameObjectDesc::RotationDescriptor::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<GameObjectDesc::RotationDescriptor>(ar, version, "RotationDescriptor");
  using boost::serialization::make_nvp;
  ar& make_nvp("Name", Name);
  ar& make_nvp("Locator", Locator);
  PerSecondField(ar, "Speed", Speed);
}

template <class Archive>
void GameObjectDesc::serialize(Archive& ar, unsigned version) {
  // Must be decided at compile time, since Load uses >> and Save uses <<, and an archive of one
  // direction does not offer the other.
  if constexpr (Archive::is_loading::value) {
    Load(ar, version);
  } else {
    Save(ar);
  }
}

// The order must be the one Load follows for version 14. Pivot, airfield, landing and unload
// locators are not written, because BindModel takes them from the model.
template <class Archive>
void GameObjectDesc::Save(Archive& ar) const {
  using boost::serialization::make_nvp;
  ar << make_nvp("BasicDesc", boost::serialization::base_object<descs::BasicDesc>(*this));
  ar << make_nvp("ModelFile", ModelFile);
  ar << make_nvp("Name", Name);
  ar << make_nvp("TargetType", TargetType);
  ar << make_nvp("TargetCost", TargetCost);
  ar << make_nvp("Tag", Tag);
  ar << make_nvp("Fuel", Fuel);
  ar << make_nvp("Ammo", Ammo);
  ar << make_nvp("Health", Health);
  ar << make_nvp("HealthBarSize", HealthBarSize);
  ar << make_nvp("Transparency", Transparency);
  ar << make_nvp("Passability", Passability);
  ar << make_nvp("HumanPassability", HumanPassability);
  ar << make_nvp("LuaScriptName", LuaScriptName);
  ar << make_nvp("BoundingRadius", BoundingRadius);
  ar << make_nvp("StoppedAnimationIndex", StoppedAnimationIndex);
  ar << make_nvp("RuinDescs", RuinDescs);
  ar << make_nvp("DecalDescs", DecalDescs);
  ar << make_nvp("EffectDescs", EffectDescs);
  ar << make_nvp("EffectLocator", EffectLocator);
  ar << make_nvp("Rotations", Rotations);
  ar << make_nvp("GameObjectSound", GameObjectSound);
  ar << make_nvp("IconIndex", IconIndex);
  ar << make_nvp("StrategicIconIndex", StrategicIconIndex);
  const float unloadDelay = convert::TicksToSeconds(UnloadDelay);
  ar << make_nvp("UnloadDelay", unloadDelay);
}

// A field that the file's version lacks keeps the value it had, which is the default in a new
// descriptor. The reads follow the order in the file, so they cannot be regrouped by meaning.
template <class Archive>
void GameObjectDesc::Load(Archive& ar, unsigned version) {
  descs::CheckClassVersion<GameObjectDesc>(ar, version, "GameObjectDesc");
  using boost::serialization::make_nvp;
  ar >> make_nvp("BasicDesc", boost::serialization::base_object<descs::BasicDesc>(*this));
  ar >> make_nvp("ModelFile", ModelFile);
  ar >> make_nvp("Name", Name);
  if (version >= 5) {
    ar >> make_nvp("TargetType", TargetType);
    ar >> make_nvp("TargetCost", TargetCost);
  }
  if (version >= 4) ar >> make_nvp("Tag", Tag);
  if (version >= 7) {
    ar >> make_nvp("Fuel", Fuel);
    ar >> make_nvp("Ammo", Ammo);
  }
  ar >> make_nvp("Health", Health);
  if (version >= 9) ar >> make_nvp("HealthBarSize", HealthBarSize);
  ar >> make_nvp("Transparency", Transparency);
  ar >> make_nvp("Passability", Passability);
  ar >> make_nvp("HumanPassability", HumanPassability);
  ar >> make_nvp("LuaScriptName", LuaScriptName);
  if (version >= 10) ar >> make_nvp("BoundingRadius", BoundingRadius);

  // Before version 8 a descriptor without a model held a box in place of all the model fields. Its
  // half diagonal becomes the radius: half sizes 2, 3 and 6 give 7.
  if (ModelFile.empty() && version < 8) {
    math::box box;
    ar >> make_nvp("Box", box);
    BoundingRadius = box.half.Length();
  } else {
    ar >> make_nvp("StoppedAnimationIndex", StoppedAnimationIndex);
    if (version < 11) {
      // Read only to get past it in the file; the pivots now come from the model.
      std::vector<int> oldPivots;
      ar >> make_nvp("PivotLocators", oldPivots);
    }
    if (version < 6) {
      std::wstring ruin;
      ar >> make_nvp(version < 3 ? "RuineDesc" : "RuinDesc", ruin);
      // An empty name gives a list with one empty entry, which CheckRuinDescs removes in
      // AfterLoad.
      RuinDescs.assign(1, ruin);
      if (version >= 3) {
        ar >> make_nvp("DecalDescs", DecalDescs);
        ar >> make_nvp("EffectDescs", EffectDescs);
      }
    } else {
      ar >> make_nvp("RuinDescs", RuinDescs);
      ar >> make_nvp("DecalDescs", DecalDescs);
      ar >> make_nvp("EffectDescs", EffectDescs);
      ar >> make_nvp("EffectLocator", EffectLocator);
    }
    ar >> make_nvp("Rotations", Rotations);
    // The airfield locators stand here in versions 3 to 12, but after the icon index in version 2.
    // Version 13 has neither these nor UnloadDelay.
    if (version >= 3 && version <= 12) {
      ar >> make_nvp("AirfieldSpawnLocator", AirfieldSpawnLocator);
      ar >> make_nvp("AirfieldStartLocator", AirfieldStartLocator);
      ar >> make_nvp("AirfieldEndLocator", AirfieldEndLocator);
    }
  }
  // Versions 8 and 9 keep the radius here, outside the model branch, so it is read with or without
  // a model. From version 10 it was already read above.
  if (version == 8 || version == 9) ar >> make_nvp("BoundingRadius", BoundingRadius);
  ar >> make_nvp("GameObjectSound", GameObjectSound);
  if (version >= 1) ar >> make_nvp("IconIndex", IconIndex);
  if (version >= 12) ar >> make_nvp("StrategicIconIndex", StrategicIconIndex);
  if (version == 2) {
    ar >> make_nvp("AirfieldSpawnLocator", AirfieldSpawnLocator);
    ar >> make_nvp("AirfieldStartLocator", AirfieldStartLocator);
    ar >> make_nvp("AirfieldEndLocator", AirfieldEndLocator);
  } else if (version >= 14) {
    float seconds = 0.0f;
    ar >> make_nvp("UnloadDelay", seconds);
    UnloadDelay = convert::SecondsToTicks(seconds, "UnloadDelay");
  }
  // Comes last because it needs ModelFile, the radius and the lists. A derived class may still
  // have fields of its own to read at this point, so the checks must not depend on those.
  AfterLoad();
}

// The template bodies are in this .cpp file, so other files can link to them only if they are
// instantiated here.
DESCS_INSTANTIATE_SERIALIZE(GameObjectDesc)
// Descriptors that archive the object sounds themselves (ruins, effects) read them through this.
DESCS_INSTANTIATE_SERIALIZE(GameObjectDesc::GameObjectSound)

}  // namespace objects

