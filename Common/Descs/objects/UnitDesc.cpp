/*
 * Converts unit data between the archive's form and the form kept in memory. The archive holds
 * rates per second, angles in degrees and sight as a sector angle, while the fields hold rates per
 * tick, radians and a cosine. UnitDesc::serialize takes the GameObjectDesc part first, then the
 * fields and nested records in file order, and the nested records check versions of their own.
 * Version tests decide what stands in the stream, so a value no longer kept must still be read
 * from old files.
 */
#include "Descs/objects/UnitDesc.h"

#include <algorithm>
#include <cmath>

#include "Descs/descs/DescArchive.h"
#include "Descs/objects/ArchiveFields.h"
#include "Descs/objects/Conversions.h"
#include "Foundation/common/Exception.h"
#include "Foundation/math/Transcendental.h"

namespace objects {
namespace {

// Shows a std::array to the archive as a built-in array over the same storage, so loading writes
// straight into the member. TerrainDescriptors and ParticleSystems go through it.
template <class T, std::size_t N>
T (&AsArray(std::array<T, N>& values))[N] {
  return *reinterpret_cast<T(*)[N]>(values.data());
}

// The file stores the sector in degrees, the field its cosine: 90 degrees loads as 0 and 180 as
// -1, the field's default. Angles from 0 to 180 survive the way back.
float SectorToCosine(float degrees) { return math::Cos(convert::DegreesToRadians(degrees)); }
// The clamp holds a cosine that rounding has pushed slightly past 1 inside the range where the arc
// cosine exists.
float CosineToSector(float cosine) { return convert::RadiansToDegrees(math::Acos(std::clamp(cosine, -1.0f, 1.0f))); }

// Old files numbered rates per tick as whole numbers per second.
float IntPerSecondToPerTick(int perSecond) { return convert::PerSecondToPerTick(static_cast<float>(perSecond)); }
// The cast cuts the fraction toward zero: 2.9 per second becomes 2.
int PerTickToIntPerSecond(float perTick) { return static_cast<int>(convert::PerTickToPerSecond(perTick)); }

}  // namespace

UnitDesc::UnitDesc() = default;
UnitDesc::~UnitDesc() = default;

void UnitDesc::AfterEdit(const std::wstring& fileName) {
  GameObjectDesc::AfterEdit(fileName);
  Armament.CheckInvariants(fileName);
}

// The model is dereferenced for its name, so it must not be null.
void UnitDesc::BindModel(const common::ModelInfoPtr& boundModel) {
  GameObjectDesc::BindModel(boundModel);
  Armament.BindModel(boundModel->GetModelName());
}

template <class Archive>
void UnitDesc::Armor::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<struct UnitDesc::Armor>(ar, version, "Armor");
  using boost::serialization::make_nvp;
  ar& make_nvp("Front", Front);
  ar& make_nvp("Back", Back);
  ar& make_nvp("Side", Side);
  ar& make_nvp("Turret", Turret);
}

template <class Archive>
void UnitDesc::TerrainDescriptor::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<UnitDesc::TerrainDescriptor>(ar, version, "TerrainDescriptor");
  PerSecondField(ar, "MaxSpeed", MaxSpeed);
  PerSecondField(ar, "MaxAcceleration", MaxAcceleration);
  PerSecondField(ar, "MaxSideSpeed", MaxSideSpeed);
  PerSecondField(ar, "MaxSideAcceleration", MaxSideAcceleration);
  // Version 0 stored two height limits after the speeds. They are read and thrown away, since
  // skipping them would leave the stream at the wrong place for the next terrain entry.
  if (version == 0) {
    DroppedField<float>(ar, "MaxHeightSpeed");
    DroppedField<float>(ar, "MaxHeightAcceleration");
  }
}

template <class Archive>
void UnitDesc::AcknowledgeSound::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<struct UnitDesc::AcknowledgeSound>(ar, version, "AcknowledgeSound");
  using boost::serialization::make_nvp;
  ar& make_nvp("UnitSelected", UnitSelected);
  ar& make_nvp("CommandAccepted", CommandAccepted);
  ar& make_nvp("CommandFailed", CommandFailed);
  ar& make_nvp("FireObjectAccepted", FireObjectAccepted);
  ar& make_nvp("FirePointAccepted", FirePointAccepted);
  ar& make_nvp("FireFailed", FireFailed);
  // FireBlocked has two places: version 3 has it after UnitIsFull, version 4 and later directly
  // after FireFailed, and versions 0 to 2 lack it. The two tests exclude each other, so it is
  // archived at most once.
  if (version >= 4) ar& make_nvp("FireBlocked", FireBlocked);
  if (version >= 1) ar& make_nvp("OutOfAmmo", OutOfAmmo);
  if (version >= 2) ar& make_nvp("UnitIsFull", UnitIsFull);
  if (version == 3) ar& make_nvp("FireBlocked", FireBlocked);
  if (version >= 5) {
    ar& make_nvp("LowFuel", LowFuel);
    ar& make_nvp("MovingFailed", MovingFailed);
  }
  if (version >= 6) ar& make_nvp("RefuellerCriticalLevel", RefuellerCriticalLevel);
  if (version >= 7) ar& make_nvp("FuelTankIsFull", FuelTankIsFull);
  if (version >= 8) {
    ar& make_nvp("HealthIsFull", HealthIsFull);
    ar& make_nvp("AmmoIsFull", AmmoIsFull);
  }
}

template <class Archive>
void UnitDesc::UnitSound::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<struct UnitDesc::UnitSound>(ar, version, "UnitSound");
  using boost::serialization::make_nvp;
  // The record once held a sound per event; only the moving sound is left. The others are written
  // empty so that the layout stays that of the files.
  static const char* const unusedBefore[] = {"StartMoving", "StopMoving"};
  static const char* const unusedAfter[] = {"AckStopping", "AckFiring",  "Atacked", "EnemyFound", "LightShot",
                                            "MediumShot",  "LargeShot", "GunShot", "MGShot",     "MGEndBurst"};
  // From version 1 on, Moving stands twice in the record, in front of the dropped names and again
  // between them. Both places have to be read to stay in step, and the second value read is the
  // one that stays.
  if (version >= 1) ar& make_nvp("Moving", Moving);
  for (const char* name : unusedBefore) DroppedField<std::wstring>(ar, name);
  ar& make_nvp("Moving", Moving);
  for (const char* name : unusedAfter) DroppedField<std::wstring>(ar, name);
}

template <class Archive>
void UnitDesc::TraceDescriptor::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<UnitDesc::TraceDescriptor>(ar, version, "TraceDescriptor");
  using boost::serialization::make_nvp;
  ar& make_nvp("Name", Name);
  ar& make_nvp("Locator", Locator);
  ar& make_nvp("ParticleSystems", AsArray(ParticleSystems));
}

template <class Archive>
void UnitDesc::ExhaustDescriptor::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<UnitDesc::ExhaustDescriptor>(ar, version, "ExhaustDescriptor");
  using boost::serialization::make_nvp;
  ar& make_nvp("Name", Name);
  ar& make_nvp("Locator", Locator);
  ar& make_nvp("ParticleSystem", ParticleSystem);
}

template <class Archive>
void UnitDesc::TracerSpawnDescriptor::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<UnitDesc::TracerSpawnDescriptor>(ar, version, "TracerSpawnDescriptor");
  using boost::serialization::make_nvp;
  ar& make_nvp("Name", Name);
  ar& make_nvp("Locator", Locator);
  ar& make_nvp("Desc", Desc);
}

// The order of the lines is the file layout, so moving one or changing a version range breaks the
// reading of existing files. Saving uses class version 25, so tests such as version <= 19 matter
// to loading only. A new field needs a raised version in UnitDesc.h and a test here that starts at
// it.
template <class Archive>
void UnitDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<UnitDesc>(ar, version, "UnitDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("GameObjectDesc", boost::serialization::base_object<GameObjectDesc>(*this));
  if (version >= 25) ar& make_nvp("UnitType", UnitType);
  if (version <= 16) ar& make_nvp("Fuel", Fuel);
  // Versions 10 to 13 hold the rate as a whole number per second; version 14 and later go through
  // PerSecondField. Older files have no rate, and the field is left alone.
  if (version >= 10 && version <= 13) {
    ConvertedField(ar, "FuelRate", FuelRate, PerTickToIntPerSecond, IntPerSecondToPerTick);
  } else if (version >= 14) {
    PerSecondField(ar, "FuelRate", FuelRate);
  }
  if (version >= 12) {
    // The form changes at version 14 here too, and the name with it: version 13 has
    // SupplyingPerEpoch, version 14 SupplyingRate, both for the same field.
    if (version <= 13) {
      ConvertedField(ar, "SupplyingPerEpoch", SupplyingRate, PerTickToIntPerSecond, IntPerSecondToPerTick);
    } else {
      PerSecondField(ar, "SupplyingRate", SupplyingRate);
    }
    ar& make_nvp("CriticalSupplying", CriticalSupplying);
  }
  if (version >= 13) {
    ar& make_nvp("SupplyRepairCost", SupplyRepairCost);
    ar& make_nvp("SupplyAmmo1Cost", SupplyAmmo1Cost);
    ar& make_nvp("SupplyAmmo2Cost", SupplyAmmo2Cost);
  }
  if (version >= 9 && version <= 15) DroppedField<float>(ar, "Experience");
  PerSecondField(ar, "MaxTurnSpeed", MaxTurnSpeed);
  PerSecondField(ar, "TurnAcceleration", TurnAcceleration);
  DegreesField(ar, "AngleToDestination", AngleToDestination);
  ar& make_nvp("DistanceToDestination", DistanceToDestination);
  ar& make_nvp("SmoothingFactor", SmoothingFactor);
  ar& make_nvp("TerrainDescriptors", AsArray(TerrainDescriptors));
  ConvertedField(ar, "VisibleSector", VisibleSector, CosineToSector, SectorToCosine);
  ar& make_nvp("VisibleRange", VisibleRange);
  if (version >= 20) ar& make_nvp("AlarmRange", AlarmRange);
  ar& make_nvp("ArmamentDesc", Armament);
  if (version >= 24) ar& make_nvp("Armor", Armor);
  ar& make_nvp("Traces", Traces);
  ar& make_nvp("Exhausts", Exhausts);
  ar& make_nvp("Tracers", Tracers);
  if (version <= 19) {
    DroppedField<float>(ar, "VulnerabilitySpeedZero");
    DroppedField<float>(ar, "VulnerabilitySpeedMax");
  }
  ar& make_nvp("UnitBattleState", UnitBattleState);
  if (version <= 18) {
    DroppedField<int>(ar, "MarchToBattleAnimation");
    DroppedField<int>(ar, "BattleToMarchAnimation");
  }
  if (version >= 8) {
    ar& make_nvp("BattleFrameGroupId", BattleFrameGroupId);
    ar& make_nvp("MarchFrameGroupId", MarchFrameGroupId);
  }
  ar& make_nvp("AcknowledgeSound", AcknowledgeSound);
  ar& make_nvp("UnitSound", UnitSound);
  DegreesField(ar, "BackMovingAngle", BackMovingAngle);
  ar& make_nvp("BackMovingSpeedCoef", BackMovingSpeedCoef);
  ar& make_nvp("WaterDepth", WaterDepth);
  ar& make_nvp("ObstacleExtent", ObstacleExtent);
  if (version >= 1) ar& make_nvp("Crew", Crew);
  if (version >= 2) ar& make_nvp("CrewDescName", CrewDescName);
  if (version >= 6) {
    ar& make_nvp("CrewLocators", CrewLocators);
  } else {
    // Files before version 6 have no locators, so one -1 is made for each place to keep list and
    // count equal. Crew has to be read by now: a version 5 file with a crew of 3 gives three
    // entries of -1.
    CrewLocators.assign(PlaceCount(Crew, "Crew"), -1);
  }
  if (version >= 5) ar& make_nvp("Passengers", Passengers);
  if (version >= 6) {
    ar& make_nvp("PassengersLocators", PassengersLocators);
  } else {
    PassengersLocators.assign(PlaceCount(Passengers, "Passengers"), -1);
  }
  if (version >= 3 && version <= 21) {
    TimeField(ar, "UnloadDelay", UnloadDelay);
  }
  if (version >= 4) ar& make_nvp("ConnectorLocator", ConnectorLocator);
  if (version >= 7) {
    ar& make_nvp("IsAmphibian", IsAmphibian);
    ar& make_nvp("WaterlineLocator", WaterlineLocator);
  }
  if (version >= 11) ar& make_nvp("SupplyType", SupplyType);
  if (version >= 15 && version <= 17) ar& make_nvp("HealthBarSize", HealthBarSize);
  if (version >= 21) ar& make_nvp("PathfindDelay", PathfindDelay);
  if (version >= 23) ar& make_nvp("MaxPassability", MaxPassability);
}

// The serialize templates are defined in this source file only, so others that archive a UnitDesc
// part, as TankDesc does, need the instantiation made here.
DESCS_INSTANTIATE_SERIALIZE(UnitDesc)
DESCS_INSTANTIATE_SERIALIZE(UnitDesc::ExhaustDescriptor)  // airplanes hold one of their own

}  // namespace objects
