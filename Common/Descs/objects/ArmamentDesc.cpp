/*
 * Reads and writes turrets, guns and the priority table, accepting the layouts of older file
 * versions. Saving uses the current class versions, so the branches for older ones matter only on
 * loading. There, entries no longer used are read into scratch values, and stock data kept on
 * turrets is moved to the guns. Loading ends with CheckInvariants, which resets gun fields that
 * are out of range and then has BindModel fit the priority table to the guns.
 */
#include "Descs/objects/ArmamentDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescCache.h"
#include "Descs/objects/ArchiveFields.h"
#include "Descs/objects/Conversions.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"

namespace objects {
namespace {

// Records of old files, read and dropped.
struct WeaponDescriptor {
  std::wstring Name;
  std::wstring DescName;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& boost::serialization::make_nvp("Name", Name);
    ar& boost::serialization::make_nvp("DescName", DescName);
  }
};

struct PriorityDescriptor {
  int Gun = 0;
  int Weapon = 0;
  float Priority = 0.0f;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& boost::serialization::make_nvp("Gun", Gun);
    ar& boost::serialization::make_nvp("Weapon", Weapon);
    ar& boost::serialization::make_nvp("Priority", Priority);
  }
};

}  // namespace

template <class Archive>
void ArmamentDesc::TurretDescriptor::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<ArmamentDesc::TurretDescriptor>(ar, version, "TurretDescriptor");
  using boost::serialization::make_nvp;
  ar& make_nvp("Name", Name);
  ar& make_nvp("BaseLocator", BaseLocator);
  // A negative angle is held and written as -1 instead of being converted, so "none" survives a
  // load and a save.
  SignedDegreesField(ar, "TurnLeftAngle", TurnLeftAngle);
  SignedDegreesField(ar, "TurnRightAngle", TurnRightAngle);
  DegreesField(ar, "RotationSpeed", RotationSpeed);
  // Later files keep the stock on the gun. These values are read so that the armament's version 0
  // step can copy them over.
  if (version <= 1) {
    ar& make_nvp("StockLocator", StockLocator);
    DegreesField(ar, "StockDirectAngle", StockDirectAngle);
    DegreesField(ar, "StockBallisticAngle", StockBallisticAngle);
    DegreesField(ar, "StockZenithAngle", StockZenithAngle);
    DegreesField(ar, "StockRotationSpeed", StockRotationSpeed);
  }
  if (version >= 1) ar& make_nvp("TurnTurretSound", TurnTurretSound);
}

template <class Archive>
void ArmamentDesc::GunDescriptor::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<ArmamentDesc::GunDescriptor>(ar, version, "GunDescriptor");
  using boost::serialization::make_nvp;
  ar& make_nvp("Name", Name);
  // Only version 6 has this entry between Name and Caliber. It must be consumed there so that the
  // following fields are read from their own places.
  if (version == 6) DroppedField<int>(ar, "Type");
  if (version >= 6) {
    ar& make_nvp("Caliber", Caliber);
    ar& make_nvp("Damage", Damage);
    ar& make_nvp("Accuracy", Accuracy);
    ConvertedField(ar, "Speed", Speed, convert::PerTickToPerSecond, convert::PerSecondToPerTick);
    ar& make_nvp("Particles", Particles);
    ar& make_nvp("DetonationDesc", DetonationDesc);
    ar& make_nvp("ShellDesc", ShellDesc);
    ar& make_nvp("Sound", Sound);
  }
  ar& make_nvp("CanFireDirect", CanFireDirect);
  ar& make_nvp("CanFireBallistic", CanFireBallistic);
  ar& make_nvp("CanFireZenith", CanFireZenith);
  if (version >= 4) ar& make_nvp("DirectOrder", DirectOrder);
  ar& make_nvp("TurretNumber", TurretNumber);
  if (version >= 3) ar& make_nvp("FireLocators", FireLocators);
  ar& make_nvp("BarrelLocator", BarrelLocator);
  // Guns of version 0 have no stock entries, so these members keep their defaults unless the
  // armament's version 0 step fills them from a turret.
  if (version >= 1) {
    ar& make_nvp("StockLocator", StockLocator);
    // The default 0.17453292 radians is written as about 10 degrees; a negative angle stays -1.
    SignedDegreesField(ar, "StockDirectAngle", StockDirectAngle);
    SignedDegreesField(ar, "StockBallisticAngle", StockBallisticAngle);
    SignedDegreesField(ar, "StockZenithAngle", StockZenithAngle);
    DegreesField(ar, "StockRotationSpeed", StockRotationSpeed);
  }
  TimeField(ar, "ReloadTime", ReloadTime);
  TimeField(ar, "BurstReloadTime", BurstReloadTime);
  ar& make_nvp("BurstShots", BurstShots);
  if (version >= 5) ar& make_nvp("BurstDispersion", BurstDispersion);
  TimeField(ar, "DelayTime", DelayTime);
  ar& make_nvp("RecoilSpeed", RecoilSpeed);
  ar& make_nvp("RecoilSpring", RecoilSpring);
  if (version <= 5) DroppedField<std::vector<int>>(ar, "WeaponIndices");
  // Older files name one locator instead of a list: a stored 5 becomes the list {5}. The versions
  // here and at FireLocators above exclude each other, so one of the two fills the list.
  if (version <= 2) {
    int partSysLocator = -1;
    ar& make_nvp("PartSysLocator", partSysLocator);
    FireLocators.assign(1, partSysLocator);
  }
  ar& make_nvp("DefaultFireType", DefaultFireType);
  ar& make_nvp("DirectDeadZone", DirectDeadZone);
  ar& make_nvp("DirectMaxRadius", DirectMaxRadius);
  ar& make_nvp("BallisticDeadZone", BallisticDeadZone);
  ar& make_nvp("BallisticMaxRadius", BallisticMaxRadius);
  if (version >= 2) {
    DegreesField(ar, "LeftFiringSector", LeftFiringSector);
    DegreesField(ar, "RightFiringSector", RightFiringSector);
  }
  ar& make_nvp("UseAmmo", UseAmmo);
  ar& make_nvp("AmmoAmount", AmmoAmount);
}

template <class Archive>
void ArmamentDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<ArmamentDesc>(ar, version, "ArmamentDesc");
  using boost::serialization::make_nvp;
  if (version <= 5) DroppedField<std::vector<WeaponDescriptor>>(ar, "Weapons");
  ar& make_nvp("TurretDescs", TurretDescs);
  // Guns come after the turrets, so both lists are complete when the version 0 step below matches
  // them by index.
  ar& make_nvp("GunDescs", GunDescs);
  if (version == 0) {
    // The first files kept the stock of each gun on its turret. A gun on no turret keeps its own.
    for (GunDescriptor& gun : GunDescs) {
      // CheckInvariants has not run yet, so the number may still be out of range. With two
      // turrets, 0 and 1 pass, while -1 and 2 are skipped.
      if (gun.TurretNumber < 0 || gun.TurretNumber >= static_cast<int>(TurretDescs.size())) continue;
      const TurretDescriptor& turret = TurretDescs[gun.TurretNumber];
      gun.FireLocators.assign(1, turret.StockLocator);
      // Both sides hold radians by now, so the angles are copied without conversion.
      gun.StockDirectAngle = turret.StockDirectAngle;
      gun.StockBallisticAngle = turret.StockBallisticAngle;
      gun.StockZenithAngle = turret.StockZenithAngle;
      gun.StockRotationSpeed = turret.StockRotationSpeed;
    }
  }
  TimeField(ar, "FiringTimeOut", FiringTimeOut);
  ar& make_nvp("NumberOfTries", NumberOfTries);
  ar& make_nvp("Ammo1", Ammo1);
  ar& make_nvp("Ammo2", Ammo2);
  if (version >= 4) {
    ar& make_nvp("DispersionDecCoef", DispersionDecCoef);
    ar& make_nvp("BurstReloadDecCoef", BurstReloadDecCoef);
  }
  // Versions 0 and 1 have no table, 2 to 5 hold records that are dropped, and 6 holds plain
  // priorities. For a fresh descriptor read from a file before version 6, the table is still empty
  // here and BindModel fills it with 1.
  if (version >= 2 && version <= 5) {
    DroppedField<std::vector<std::vector<PriorityDescriptor>>>(ar, "PriorityTable");
  } else if (version >= 6) {
    ar& make_nvp("PriorityTable", PriorityTable);
  }
  if (version >= 3) ar& make_nvp("TargetPriorities", TargetPriorities);
  if (version >= 5) ar& make_nvp("GrenadeSecondaryFire", GrenadeSecondaryFire);
  // Runs last because it compares the guns with the turrets and the table, which must all be
  // loaded. Saving skips it, so writing never alters the descriptor.
  if constexpr (Archive::is_loading::value) CheckInvariants(descs::CurrentDescFile());
}

namespace {

// Sets a value outside [low, high] to its default, reporting it under the source.
void Hold(int& value, int low, int high, int fallback, const wchar_t* field, const std::wstring& gun,
          const std::wstring& source) {
  // Both bounds are inclusive: DefaultFireType 3 is kept, while 4 is reported and becomes 0.
  if (value >= low && value <= high) return;
  // Logged before the assignment below, while the rejected value is still there to report.
  debug::LogFormat(common::format(L"%s: gun %s has %s %d, out of range; %d is used") % source % gun % field % value %
                   fallback);
  value = fallback;
}

}  // namespace

void ArmamentDesc::CheckInvariants(const std::wstring& source) {
  const int turrets = static_cast<int>(TurretDescs.size());
  for (GunDescriptor& gun : GunDescs) {
    // With no turrets the range shrinks to -1 alone, so every gun ends up on no turret.
    Hold(gun.TurretNumber, -1, turrets - 1, -1, L"TurretNumber", gun.Name, source);
    Hold(gun.DefaultFireType, 0, 3, 0, L"DefaultFireType", gun.Name, source);
    Hold(gun.UseAmmo, 0, 1, 0, L"UseAmmo", gun.Name, source);
  }
  // The table check runs even when no model is involved; the source then stands in the log where
  // the model name would.
  BindModel(source);
}

void ArmamentDesc::BindModel(const std::wstring& modelName) {
  // Without guns there is nothing to index by, so the table is left as it is, even when empty.
  if (GunDescs.empty()) return;
  const std::size_t guns = GunDescs.size();
  bool repaired = false;
  // Too few rows means the whole table is replaced, including the priorities in the rows it had. A
  // table with more than PriorityRows rows keeps the extra ones.
  if (PriorityTable.size() < PriorityRows) {
    PriorityTable.assign(PriorityRows, std::vector<float>(guns, 1.0f));
    repaired = true;
  } else {
    // Units index every row by gun: a row of another length would be read past its end. Rows keep
    // the priorities they have; missing guns get 1.
    for (std::vector<float>& row : PriorityTable) {
      if (row.size() == guns) continue;
      // With three guns, a row {0.5, 2} becomes {0.5, 2, 1}, and a row of four loses its last
      // entry.
      row.resize(guns, 1.0f);
      repaired = true;
    }
  }
  // Reported once per call, however many rows were changed.
  if (repaired) debug::LogFormat(common::format(L"Incorrect PriorityArray in %s") % modelName);
}

// The serialize templates are defined in this .cpp, so other sources can link to them only if they
// are instantiated here, after their definitions.
DESCS_INSTANTIATE_SERIALIZE(ArmamentDesc)

}  // namespace objects
