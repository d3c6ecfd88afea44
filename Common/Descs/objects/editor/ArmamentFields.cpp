// Editor rows of a unit's armament and of its guns and turrets.
#include "Descs/objects/editor/EditorRows.h"
#include "Descs/objects/editor/RecordItems.h"

namespace objects {
namespace descriptors {

namespace {

// The position in the list is the stored number: DirectFire is 0, BallisticFire 1, ZenithFire 2
// and Bombardment 3. Inserting a name anywhere but at the end changes what existing values mean.
const EnumTable& FireTypes() {
  static const EnumTable table = NumberedNames({L"DirectFire", L"BallisticFire", L"ZenithFire", L"Bombardment"});
  return table;
}

}  // namespace

// The rows work on the armament's own fields through their addresses, so the record must outlive
// this descriptor. Labels may differ from field names, as with GunDescs shown as Guns.
ArmamentFieldDescriptor::ArmamentFieldDescriptor(Record* armament, const std::wstring& name)
    : RecordFieldDescriptor(armament, name) {
  Rows rows(*this);
  rows.Int(armament->Ammo1, L"Ammo1", 1, 0, IntMax);
  rows.Int(armament->Ammo2, L"Ammo2", 1, 0, IntMax);
  rows.Records<GunFieldDescriptor>(armament->GunDescs, L"Guns", L"Gun", GunItems());
  rows.Records<TurretFieldDescriptor>(armament->TurretDescs, L"Turrets", L"Turret", TurretItems());
  rows.Time(armament->FiringTimeOut, L"FiringTimeOut");
  // The lower limit here is IntMin, not the 0 that bounds the two ammo counts.
  rows.Int(armament->NumberOfTries, L"NumberOfTries", 1, IntMin, IntMax);
  // Both coefficients are held between 0 and 1; at a step of 0.05, the full range takes 20 steps.
  rows.Float(armament->DispersionDecCoef, L"DispersionDecCoef", 0.05f, 0.0f, 1.0f);
  rows.Float(armament->BurstReloadDecCoef, L"BurstReloadDecCoef", 0.05f, 0.0f, 1.0f);
  rows.Bool(armament->GrenadeSecondaryFire, L"GrenadeSecondaryFire");
}

GunFieldDescriptor::GunFieldDescriptor(Record* gun, const std::wstring& name) : RecordFieldDescriptor(gun, name) {
  Rows rows(*this);
  rows.String(gun->Name, L"Name");
  rows.Float(gun->Damage, L"Damage", 1.0f, 0.0f, FloatMax);
  rows.Float(gun->Caliber, L"Caliber", 0.01f, 0.0f, FloatMax);
  rows.Float(gun->Accuracy, L"Accuracy", 0.01f, 0.0f, FloatMax);
  // This row shows the per-tick field per second, unlike the Speed row of WeaponDesc, which shows
  // the stored number.
  rows.Speed(gun->Speed, L"Speed");
  rows.Bool(gun->CanFireDirect, L"CanFireDirect");
  rows.Bool(gun->CanFireBallistic, L"CanFireBallistic");
  rows.Bool(gun->CanFireZenith, L"CanFireZenith");
  rows.Bool(gun->DirectOrder, L"DirectOrder");
  // The three times are whole ticks shown in seconds, so a typed fraction of a tick is cut off.
  rows.Time(gun->ReloadTime, L"ReloadTime");
  rows.Time(gun->BurstReloadTime, L"BurstReloadTime");
  rows.Time(gun->DelayTime, L"DelayTime");
  rows.Int(gun->BurstShots, L"BurstShots", 1, 0, IntMax);
  rows.Int(gun->BurstDispersion, L"BurstDispersion", 1, 0, IntMax);
  rows.Scaled(gun->RecoilSpeed, L"RecoilSpeed", 1.0f, 0.1f, 0.0f, FloatMax);
  rows.Scaled(gun->RecoilSpring, L"RecoilSpring", 1.0f, 0.1f, 0.0f, FloatMax);
  // Stores 0 for Ammo1 and 1 for Ammo2, following the order in AmmoNames.
  rows.Enum(gun->UseAmmo, L"UseAmmo", AmmoNames());
  // The minimum is 1, where the other counts of a gun start at 0.
  rows.Int(gun->AmmoAmount, L"AmmoAmount", 1, 1, IntMax);
  rows.Ints(gun->FireLocators, L"FireLocators", L"FireLocator", 1, 0, IntMax);
  rows.Enum(gun->DefaultFireType, L"DefaultFireType", FireTypes());
  rows.Float(gun->DirectDeadZone, L"DirectDeadZone", 1.0f, FloatMin, FloatMax);
  rows.Float(gun->DirectMaxRadius, L"DirectMaxRadius", 1.0f, FloatMin, FloatMax);
  rows.Float(gun->BallisticDeadZone, L"BallisticDeadZone", 1.0f, FloatMin, FloatMax);
  rows.Float(gun->BallisticMaxRadius, L"BallisticMaxRadius", 1.0f, FloatMin, FloatMax);
  rows.Angle(gun->LeftFiringSector, L"LeftFiringSector");
  rows.Angle(gun->RightFiringSector, L"RightFiringSector");
  // The limit of -1 admits one value below index 0, here and for the two locators that follow;
  // FireLocators entries start at 0.
  rows.Int(gun->TurretNumber, L"TurretIndex", 1, -1, IntMax);
  rows.Int(gun->StockLocator, L"StockLocator", 1, -1, IntMax);
  rows.Int(gun->BarrelLocator, L"BarrelLocator", 1, -1, IntMax);
  rows.Angle(gun->StockDirectAngle, L"StockDirectAngle");
  rows.Angle(gun->StockBallisticAngle, L"StockBallisticAngle");
  rows.Angle(gun->StockZenithAngle, L"StockZenithAngle");
  // Angle changes radians to degrees and nothing else, so the time unit of this rotation speed
  // stays as stored.
  rows.Angle(gun->StockRotationSpeed, L"StockRotationSpeed");
  rows.Files(gun->Particles, L"Particles", L"Particle", ParticleFiles());
  rows.File(gun->DetonationDesc, L"DetonationDescName", DescFiles());
  rows.File(gun->ShellDesc, L"ShellDesc", DescFiles());
  rows.String(gun->Sound, L"SoundScheme");
}

TurretFieldDescriptor::TurretFieldDescriptor(Record* turret, const std::wstring& name)
    : RecordFieldDescriptor(turret, name) {
  Rows rows(*this);
  rows.String(turret->Name, L"Name");
  rows.Int(turret->BaseLocator, L"BaseLocator", 1, -1, IntMax);
  rows.Angle(turret->TurnLeftAngle, L"TurnLeftAngle");
  rows.Angle(turret->TurnRightAngle, L"TurnRightAngle");
  // As with the gun's StockRotationSpeed, only the angle unit is converted, not the time unit.
  rows.Angle(turret->RotationSpeed, L"RotationSpeed");
  rows.String(turret->TurnTurretSound, L"TurnTurretSound");
}

}  // namespace descriptors
}  // namespace objects
