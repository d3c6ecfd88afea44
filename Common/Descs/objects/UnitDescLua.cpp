// The script view of unit descriptors and their armament.
#include <algorithm>

#include "Descs/objects/Conversions.h"
#include "Descs/objects/LuaFields.h"
#include "Descs/objects/UnitDesc.h"

namespace objects {

using namespace luafields;

namespace {

// The word struct is needed because UnitDesc also has a member named AcknowledgeSound, which hides
// the type of that name.
typedef struct UnitDesc::AcknowledgeSound Acknowledges;

// Acknowledgement keys of the script table, with the fields they show.
struct AcknowledgeKey {
  const char* key;
  // A pointer to member, so one row serves any descriptor: the loops apply it as
  // AcknowledgeSound.*ack.field.
  std::wstring Acknowledges::*field;
};

// PushLuaFields and ReadLuaFields both walk this table, so a new row is written and read at once.
// The script key need not be the field's name, as Selected for UnitSelected shows. The 15 rows
// match the size hint in PushLuaFields.
const AcknowledgeKey AcknowledgeKeys[] = {
    {"Selected", &Acknowledges::UnitSelected},
    {"CommandAccepted", &Acknowledges::CommandAccepted},
    {"CommandFailed", &Acknowledges::CommandFailed},
    {"FireObjectAccepted", &Acknowledges::FireObjectAccepted},
    {"FirePointFailed", &Acknowledges::FirePointAccepted},
    {"FireFailed", &Acknowledges::FireFailed},
    {"OutOfAmmo", &Acknowledges::OutOfAmmo},
    {"UnitIsFull", &Acknowledges::UnitIsFull},
    {"FireBlocked", &Acknowledges::FireBlocked},
    {"LowFuel", &Acknowledges::LowFuel},
    {"MovingFailed", &Acknowledges::MovingFailed},
    {"RefuellerCriticalLevel", &Acknowledges::RefuellerCriticalLevel},
    {"FuelTankIsFull", &Acknowledges::FuelTankIsFull},
    {"HealthIsFull", &Acknowledges::HealthIsFull},
    {"AmmoIsFull", &Acknowledges::AmmoIsFull},
};

// A per-second number read back into its per-tick field.
void GetPerSecond(lua_State* L, int table, const char* key, float& perTick) {
  // The field is touched only when GetFloat reports a value; otherwise the 0 in the local would be
  // converted and would overwrite the rate in force. GetSeconds and the two degree readers work
  // the same way.
  float value = 0.0f;
  if (GetFloat(L, table, key, value)) perTick = convert::PerSecondToPerTick(value);
}

void GetSeconds(lua_State* L, int table, const char* key, int& ticks) {
  float value = 0.0f;
  if (GetFloat(L, table, key, value)) ticks = convert::SecondsToTicks(value, key);
}

void GetDegrees(lua_State* L, int table, const char* key, float& radians) {
  float value = 0.0f;
  if (GetFloat(L, table, key, value)) radians = convert::DegreesToRadians(value);
}

// The counterpart of SignedRadiansToDegrees, used for angles such as a turret's turn limits and a
// gun's stock angles, while rotation speeds and firing sectors go through GetDegrees.
void GetSignedDegrees(lua_State* L, int table, const char* key, float& radians) {
  float value = 0.0f;
  if (GetFloat(L, table, key, value)) radians = convert::SignedDegreesToRadians(value);
}

// The list of the field, cut or padded with -1 to exactly `count` entries.
std::vector<int> LocatorList(lua_State* L, const char* key, int count, const char* countKey) {
  // Starts empty, so locators held before are not carried over. With a count of 3 the script list
  // {4, 7} becomes {4, 7, -1}; with a count of 1 it becomes {4}. The count passes through
  // PlaceCount before the list is sized.
  std::vector<int> locators;
  GetIntArray(L, 1, key, locators);
  locators.resize(UnitDesc::PlaceCount(count, countKey), -1);
  return locators;
}

// Builds a list from the entries 0, 1, ... of field `key` while they are tables; `read` fills one
// entry from the table on top of the stack.
template <class T, class Read>
std::vector<T> ReadRecords(lua_State* L, int table, const char* key, Read read) {
  // Callers assign the result to the whole list, so a field that is no table empties that list
  // rather than keeping the old records.
  std::vector<T> records;
  if (PushSubTable(L, table, key)) {
    // Numbering starts at 0, as the push side writes it, not at Lua's usual 1. The first entry
    // that is no table ends the list: entries 0, 1 and 3 give two records.
    for (int i = 0;; ++i) {
      lua_rawgeti(L, -1, i);
      if (!lua_istable(L, -1)) {
        // The value that ended the loop is still on the stack and has to go before the field's own
        // value is popped below.
        lua_pop(L, 1);
        break;
      }
      // A new record for each entry, so a key missing from one entry cannot take over the value of
      // the entry before.
      T record;
      read(record);
      records.push_back(record);
      lua_pop(L, 1);
    }
  }
  // PushSubTable leaves one value on the stack even when it finds no table, so this pop stands
  // outside the test.
  lua_pop(L, 1);
  return records;
}

// Leaves the filled table on top of the stack for the caller to store. Angles go out in degrees,
// and ReadTurret turns them back with the matching signed or unsigned reader.
void PushTurret(lua_State* L, const ArmamentDesc::TurretDescriptor& turret) {
  lua_createtable(L, 0, 6);
  SetString(L, "Name", turret.Name);
  SetInt(L, "BaseLocator", turret.BaseLocator);
  SetNumber(L, "TurnLeftAngle", convert::SignedRadiansToDegrees(turret.TurnLeftAngle));
  SetNumber(L, "TurnRightAngle", convert::SignedRadiansToDegrees(turret.TurnRightAngle));
  SetNumber(L, "RotationSpeed", convert::RadiansToDegrees(turret.RotationSpeed));
  SetString(L, "TurnSound", turret.TurnTurretSound);
}

// Reads from index -1, which works only while each getter leaves the stack as it found it. ReadGun
// depends on the same.
void ReadTurret(lua_State* L, ArmamentDesc::TurretDescriptor& turret) {
  GetString(L, -1, "Name", turret.Name);
  GetInt(L, -1, "BaseLocator", turret.BaseLocator);
  GetSignedDegrees(L, -1, "TurnLeftAngle", turret.TurnLeftAngle);
  GetSignedDegrees(L, -1, "TurnRightAngle", turret.TurnRightAngle);
  GetDegrees(L, -1, "RotationSpeed", turret.RotationSpeed);
  GetString(L, -1, "TurnSound", turret.TurnTurretSound);
}

// Writes the same keys that ReadGun takes, so a key added to one belongs in the other. The table
// size is a hint that saves Lua from regrowing it, not a limit.
void PushGun(lua_State* L, const ArmamentDesc::GunDescriptor& gun) {
  lua_createtable(L, 0, 40);
  SetString(L, "Name", gun.Name);
  SetInt(L, "Turret", gun.TurretNumber);
  SetIntArray(L, "FireLocators", gun.FireLocators);
  SetInt(L, "BarrelLocator", gun.BarrelLocator);
  SetInt(L, "StockLocator", gun.StockLocator);
  SetNumber(L, "StockDirectAngle", convert::SignedRadiansToDegrees(gun.StockDirectAngle));
  SetNumber(L, "StockBallisticAngle", convert::SignedRadiansToDegrees(gun.StockBallisticAngle));
  SetNumber(L, "StockZenithAngle", convert::SignedRadiansToDegrees(gun.StockZenithAngle));
  SetNumber(L, "StockRotationSpeed", convert::RadiansToDegrees(gun.StockRotationSpeed));
  SetNumber(L, "ReloadTime", convert::TicksToSeconds(gun.ReloadTime));
  SetNumber(L, "BurstReloadTime", convert::TicksToSeconds(gun.BurstReloadTime));
  SetNumber(L, "DelayTime", convert::TicksToSeconds(gun.DelayTime));
  SetInt(L, "BurstShots", gun.BurstShots);
  SetInt(L, "BurstDispersion", gun.BurstDispersion);
  SetNumber(L, "RecoilSpeed", gun.RecoilSpeed);
  SetNumber(L, "RecoilSpring", gun.RecoilSpring);
  SetBool(L, "CanFireDirect", gun.CanFireDirect);
  SetBool(L, "CanFireBallistic", gun.CanFireBallistic);
  SetBool(L, "CanFireZenith", gun.CanFireZenith);
  SetBool(L, "DirectOrder", gun.DirectOrder);
  SetInt(L, "DefaultFireType", gun.DefaultFireType);
  SetNumber(L, "DirectDeadZone", gun.DirectDeadZone);
  SetNumber(L, "DirectMaxRadius", gun.DirectMaxRadius);
  SetNumber(L, "BallisticDeadZone", gun.BallisticDeadZone);
  SetNumber(L, "BallisticMaxRadius", gun.BallisticMaxRadius);
  SetNumber(L, "LeftFiringSector", convert::RadiansToDegrees(gun.LeftFiringSector));
  SetNumber(L, "RightFiringSector", convert::RadiansToDegrees(gun.RightFiringSector));
  SetInt(L, "UseAmmo", gun.UseAmmo);
  SetInt(L, "AmmoAmount", gun.AmmoAmount);
  SetNumber(L, "Caliber", gun.Caliber);
  SetNumber(L, "Damage", gun.Damage);
  SetNumber(L, "Accuracy", gun.Accuracy);
  // Speed is kept per tick, so scripts see a per-second figure; the recoil values above pass
  // through unconverted.
  SetNumber(L, "Speed", convert::PerTickToPerSecond(gun.Speed));
  SetStringArray(L, "Particles", gun.Particles);
  SetString(L, "DetonationDesc", gun.DetonationDesc);
  SetString(L, "ShellDesc", gun.ShellDesc);
  SetString(L, "Sound", gun.Sound);
}

void ReadGun(lua_State* L, ArmamentDesc::GunDescriptor& gun) {
  GetString(L, -1, "Name", gun.Name);
  GetInt(L, -1, "Turret", gun.TurretNumber);
  GetIntArray(L, -1, "FireLocators", gun.FireLocators);
  GetInt(L, -1, "BarrelLocator", gun.BarrelLocator);
  GetInt(L, -1, "StockLocator", gun.StockLocator);
  GetSignedDegrees(L, -1, "StockDirectAngle", gun.StockDirectAngle);
  GetSignedDegrees(L, -1, "StockBallisticAngle", gun.StockBallisticAngle);
  GetSignedDegrees(L, -1, "StockZenithAngle", gun.StockZenithAngle);
  GetDegrees(L, -1, "StockRotationSpeed", gun.StockRotationSpeed);
  GetSeconds(L, -1, "ReloadTime", gun.ReloadTime);
  GetSeconds(L, -1, "BurstReloadTime", gun.BurstReloadTime);
  GetSeconds(L, -1, "DelayTime", gun.DelayTime);
  GetInt(L, -1, "BurstShots", gun.BurstShots);
  GetInt(L, -1, "BurstDispersion", gun.BurstDispersion);
  GetFloat(L, -1, "RecoilSpeed", gun.RecoilSpeed);
  GetFloat(L, -1, "RecoilSpring", gun.RecoilSpring);
  GetBool(L, -1, "CanFireDirect", gun.CanFireDirect);
  GetBool(L, -1, "CanFireBallistic", gun.CanFireBallistic);
  GetBool(L, -1, "CanFireZenith", gun.CanFireZenith);
  GetBool(L, -1, "DirectOrder", gun.DirectOrder);
  GetInt(L, -1, "DefaultFireType", gun.DefaultFireType);
  GetFloat(L, -1, "DirectDeadZone", gun.DirectDeadZone);
  GetFloat(L, -1, "DirectMaxRadius", gun.DirectMaxRadius);
  GetFloat(L, -1, "BallisticDeadZone", gun.BallisticDeadZone);
  GetFloat(L, -1, "BallisticMaxRadius", gun.BallisticMaxRadius);
  GetDegrees(L, -1, "LeftFiringSector", gun.LeftFiringSector);
  GetDegrees(L, -1, "RightFiringSector", gun.RightFiringSector);
  GetInt(L, -1, "UseAmmo", gun.UseAmmo);
  GetInt(L, -1, "AmmoAmount", gun.AmmoAmount);
  GetFloat(L, -1, "Caliber", gun.Caliber);
  GetFloat(L, -1, "Damage", gun.Damage);
  GetFloat(L, -1, "Accuracy", gun.Accuracy);
  GetPerSecond(L, -1, "Speed", gun.Speed);
  GetStringArray(L, -1, "Particles", gun.Particles);
  GetString(L, -1, "DetonationDesc", gun.DetonationDesc);
  GetString(L, -1, "ShellDesc", gun.ShellDesc);
  GetString(L, -1, "Sound", gun.Sound);
}

}  // namespace

// Expects the unit's table on top of the stack and leaves it there. The armament table is built
// above it, and the last lua_setfield takes it off again by storing it as Armament.
void ArmamentDesc::ToLua(lua_State* L) const {
  lua_createtable(L, 0, 11);
  lua_createtable(L, static_cast<int>(TurretDescs.size()), 0);
  for (std::size_t i = 0; i < TurretDescs.size(); ++i) {
    PushTurret(L, TurretDescs[i]);
    // The new entry is on top and its list at -2; storing pops the entry, so the list is on top
    // again for the next turn. Index 0 is what ReadRecords looks for first.
    lua_rawseti(L, -2, static_cast<int>(i));
  }
  lua_setfield(L, -2, "Turrets");
  lua_createtable(L, static_cast<int>(GunDescs.size()), 0);
  for (std::size_t i = 0; i < GunDescs.size(); ++i) {
    PushGun(L, GunDescs[i]);
    lua_rawseti(L, -2, static_cast<int>(i));
  }
  lua_setfield(L, -2, "Guns");
  lua_createtable(L, static_cast<int>(PriorityTable.size()), 0);
  for (std::size_t i = 0; i < PriorityTable.size(); ++i) {
    PushFloatArray(L, PriorityTable[i]);
    lua_rawseti(L, -2, static_cast<int>(i));
  }
  lua_setfield(L, -2, "PriorityTable");
  SetFloatArray(L, "TargetPriorities", TargetPriorities);
  SetInt(L, "Ammo1", Ammo1);
  SetInt(L, "Ammo2", Ammo2);
  SetNumber(L, "FiringTimeout", convert::TicksToSeconds(FiringTimeOut));
  SetInt(L, "NumberOfTries", NumberOfTries);
  SetNumber(L, "DispersionDecCoef", DispersionDecCoef);
  SetNumber(L, "BurstReloadTime", BurstReloadDecCoef);
  SetBool(L, "GrenadeSecondaryFire", GrenadeSecondaryFire);
  lua_setfield(L, -2, "Armament");
}

void ArmamentDesc::FromLua(lua_State* L) {
  StackGuard guard(L);
  // Without an Armament table nothing is changed and no check is run. The value pushed by the
  // failed lookup is left to the stack guard.
  if (!PushSubTable(L, 1, "Armament")) return;
  // An absolute index, because ReadRecords pushes more values and -1 would then mean something
  // else.
  const int armament = lua_gettop(L);
  // Turrets, guns and priority rows are replaced as whole lists: a script table without Guns
  // leaves the unit with none.
  TurretDescs = ReadRecords<TurretDescriptor>(L, armament, "Turrets", [L](TurretDescriptor& turret) { ReadTurret(L, turret); });
  GunDescs = ReadRecords<GunDescriptor>(L, armament, "Guns", [L](GunDescriptor& gun) { ReadGun(L, gun); });
  PriorityTable = ReadRecords<std::vector<float>>(L, armament, "PriorityTable",
                                                  [L](std::vector<float>& row) { ReadFloatArray(L, -1, row); });
  GetFloatArray(L, armament, "TargetPriorities", TargetPriorities);
  GetInt(L, armament, "Ammo1", Ammo1);
  GetInt(L, armament, "Ammo2", Ammo2);
  GetSeconds(L, armament, "FiringTimeout", FiringTimeOut);
  GetInt(L, armament, "NumberOfTries", NumberOfTries);
  GetFloat(L, armament, "DispersionDecCoef", DispersionDecCoef);
  GetFloat(L, armament, "BurstReloadDecCoef", BurstReloadDecCoef);
  GetBool(L, armament, "GrenadeSecondaryFire", GrenadeSecondaryFire);
  // A general text to start from; the file name is looked up in the unit's table at index 1, not
  // in the armament's.
  std::wstring source = L"script data";
  GetString(L, 1, "DescFileName", source);
  // Comes last, so that the check sees the lists and numbers just read together.
  CheckInvariants(source);
}

int UnitDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int result = GameObjectDesc::ToLua(state, fileName);
  // A result of 1 means that the base left its table on top of the stack, which PushLuaFields
  // needs; any other result is passed on with nothing added.
  if (result == 1) PushLuaFields(RawState(state));
  return result;
}

void UnitDesc::FromLua(scripts::LuaState& state) {
  GameObjectDesc::FromLua(state);
  ReadLuaFields(RawState(state));
}

void UnitDesc::PushLuaFields(lua_State* L) const {
  // Sounds has to exist in the table already, since the calls below store into it. Lua tables are
  // held by reference, so popping it at the end of the block loses nothing.
  lua_getfield(L, -1, "Sounds");
  lua_createtable(L, 0, 15);
  for (const AcknowledgeKey& ack : AcknowledgeKeys) SetString(L, ack.key, AcknowledgeSound.*ack.field);
  lua_setfield(L, -2, "Acknowledges");
  SetString(L, "Moving", UnitSound.Moving);
  lua_pop(L, 1);

  lua_createtable(L, 0, 4);
  SetNumber(L, "Front", Armor.Front);
  SetNumber(L, "Back", Armor.Back);
  SetNumber(L, "Side", Armor.Side);
  SetNumber(L, "Turret", Armor.Turret);
  lua_setfield(L, -2, "Armor");

  SetString(L, "UnitType", UnitType);
  SetInt(L, "MaxPassability", MaxPassability);
  SetNumber(L, "FuelRate", convert::PerTickToPerSecond(FuelRate));
  SetInt(L, "SupplyType", SupplyType);
  SetNumber(L, "SupplyRate", convert::PerTickToPerSecond(SupplyingRate));
  SetInt(L, "CriticalSupplying", CriticalSupplying);
  SetInt(L, "SupplyRepairCost", SupplyRepairCost);
  SetInt(L, "SupplyAmmo1Cost", SupplyAmmo1Cost);
  SetInt(L, "SupplyAmmo2Cost", SupplyAmmo2Cost);
  SetNumber(L, "DistanceToDestination", DistanceToDestination);
  SetNumber(L, "AngleToDestination", convert::SignedRadiansToDegrees(AngleToDestination));
  SetInt(L, "Crew", Crew);
  SetString(L, "CrewDescName", CrewDescName);
  SetIntArray(L, "CrewLocators", CrewLocators);
  SetInt(L, "Passengers", Passengers);
  SetIntArray(L, "PassengersLocators", PassengersLocators);
  SetInt(L, "ConnectorLocator", ConnectorLocator);

  // Ten numbered entries, one for each terrain type, plus the named entry Turn, hence the hints of
  // TerrainTypes and 1. The side speeds have no place in this view.
  lua_createtable(L, static_cast<int>(TerrainTypes), 1);
  for (std::size_t i = 0; i < TerrainTypes; ++i) {
    lua_createtable(L, 0, 2);
    SetNumber(L, "Speed", convert::PerTickToPerSecond(TerrainDescriptors[i].MaxSpeed));
    SetNumber(L, "Acceleration", convert::PerTickToPerSecond(TerrainDescriptors[i].MaxAcceleration));
    lua_rawseti(L, -2, static_cast<int>(i));
  }
  lua_createtable(L, 0, 2);
  SetNumber(L, "Speed", convert::PerTickToPerSecond(MaxTurnSpeed));
  SetNumber(L, "Acceleration", convert::PerTickToPerSecond(TurnAcceleration));
  lua_setfield(L, -2, "Turn");
  lua_setfield(L, -2, "TerrainSpeeds");

  lua_createtable(L, static_cast<int>(Traces.size()), 0);
  for (std::size_t i = 0; i < Traces.size(); ++i) {
    lua_createtable(L, 0, 3);
    SetString(L, "Name", Traces[i].Name);
    SetInt(L, "Locator", Traces[i].Locator);
    SetStringArray(L, "PartSysNames", std::vector<std::wstring>(Traces[i].ParticleSystems.begin(),
                                                                 Traces[i].ParticleSystems.end()));
    lua_rawseti(L, -2, static_cast<int>(i));
  }
  lua_setfield(L, -2, "Traces");

  lua_createtable(L, static_cast<int>(Exhausts.size()), 0);
  for (std::size_t i = 0; i < Exhausts.size(); ++i) {
    lua_createtable(L, 0, 3);
    SetString(L, "Name", Exhausts[i].Name);
    SetInt(L, "Locator", Exhausts[i].Locator);
    SetString(L, "PartSysName", Exhausts[i].ParticleSystem);
    lua_rawseti(L, -2, static_cast<int>(i));
  }
  lua_setfield(L, -2, "Exhausts");

  SetInt(L, "BattleFrameGroupId", BattleFrameGroupId);
  SetInt(L, "MarchFrameGroupId", MarchFrameGroupId);
  SetNumber(L, "VisibilityRange", VisibleRange);
  SetNumber(L, "AlarmRange", AlarmRange);
  SetNumber(L, "BackMovingAngle", convert::RadiansToDegrees(BackMovingAngle));
  SetNumber(L, "BackMovingSpeedCoef", BackMovingSpeedCoef);
  // Needs the unit's table on top again, so each table opened above must have been stored or
  // popped by now.
  Armament.ToLua(L);
}

// Takes the script's values into the fields. Traces and exhausts are replaced as whole lists,
// while rates and angles keep their present value when the script gives none.
void UnitDesc::ReadLuaFields(lua_State* L) {
  StackGuard guard(L);
  if (PushSubTable(L, 1, "Sounds")) {
    const int sounds = lua_gettop(L);
    if (PushSubTable(L, sounds, "Acknowledges")) {
      for (const AcknowledgeKey& ack : AcknowledgeKeys) GetString(L, -1, ack.key, AcknowledgeSound.*ack.field);
    }
    lua_pop(L, 1);
    GetString(L, sounds, "Moving", UnitSound.Moving);
  }
  lua_pop(L, 1);
  if (PushSubTable(L, 1, "Armor")) {
    GetFloat(L, -1, "Front", Armor.Front);
    GetFloat(L, -1, "Back", Armor.Back);
    GetFloat(L, -1, "Side", Armor.Side);
    GetFloat(L, -1, "Turret", Armor.Turret);
  }
  lua_pop(L, 1);

  GetString(L, 1, "UnitType", UnitType);
  GetInt(L, 1, "MaxPassability", MaxPassability);
  GetPerSecond(L, 1, "FuelRate", FuelRate);
  GetInt(L, 1, "SupplyType", SupplyType);
  GetPerSecond(L, 1, "SupplyingRate", SupplyingRate);
  GetInt(L, 1, "CriticalSupplying", CriticalSupplying);
  GetInt(L, 1, "SupplyRepairCost", SupplyRepairCost);
  GetInt(L, 1, "SupplyAmmo1Cost", SupplyAmmo1Cost);
  GetInt(L, 1, "SupplyAmmo2Cost", SupplyAmmo2Cost);
  GetFloat(L, 1, "DistanceToDestination", DistanceToDestination);
  GetDegrees(L, 1, "AngleToDestination", AngleToDestination);
  // A number of places no unit can have is refused before it is taken, so that the places and
  // their locators still agree.
  int crew = Crew;
  GetInt(L, 1, "Crew", crew);
  GetString(L, 1, "CrewDescName", CrewDescName);
  // A script that raises the crew from 2 to 4 but lists only the locators {5, 6} gets {5, 6, -1,
  // -1}, and only then is the new count stored.
  CrewLocators = LocatorList(L, "CrewLocators", crew, "Crew");
  Crew = crew;
  int passengers = Passengers;
  GetInt(L, 1, "Passengers", passengers);
  PassengersLocators = LocatorList(L, "PassengersLocators", passengers, "Passengers");
  Passengers = passengers;
  GetInt(L, 1, "ConnectorLocator", ConnectorLocator);

  if (PushSubTable(L, 1, "TerrainSpeeds")) {
    const int speeds = lua_gettop(L);
    for (std::size_t i = 0; i < TerrainTypes; ++i) {
      lua_rawgeti(L, speeds, static_cast<int>(i));
      // A missing entry keeps the limits in force and the loop goes on, unlike ReadRecords, which
      // stops at a gap. A script can thus change terrain 7 alone.
      if (lua_istable(L, -1)) {
        GetPerSecond(L, -1, "Speed", TerrainDescriptors[i].MaxSpeed);
        GetPerSecond(L, -1, "Acceleration", TerrainDescriptors[i].MaxAcceleration);
      }
      lua_pop(L, 1);
    }
    if (PushSubTable(L, speeds, "Turn")) {
      GetPerSecond(L, -1, "Speed", MaxTurnSpeed);
      GetPerSecond(L, -1, "Acceleration", TurnAcceleration);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);

  Traces = ReadRecords<TraceDescriptor>(L, 1, "Traces", [L](TraceDescriptor& trace) {
    GetString(L, -1, "Name", trace.Name);
    GetInt(L, -1, "Locator", trace.Locator);
    std::vector<std::wstring> names;
    // The names count only as a full set of ten. With nine the copy is skipped and the new record
    // keeps ten empty names; the length test also stops the copy from running past the array.
    if (GetStringArray(L, -1, "PartSysNames", names) && names.size() == TraceParticleSystems)
      std::copy(names.begin(), names.end(), trace.ParticleSystems.begin());
  });
  Exhausts = ReadRecords<ExhaustDescriptor>(L, 1, "Exhausts", [L](ExhaustDescriptor& exhaust) {
    GetString(L, -1, "Name", exhaust.Name);
    GetInt(L, -1, "Locator", exhaust.Locator);
    GetString(L, -1, "PartSysName", exhaust.ParticleSystem);
  });

  GetInt(L, 1, "BattleFrameGroupId", BattleFrameGroupId);
  GetInt(L, 1, "MarchFrameGroupId", MarchFrameGroupId);
  GetFloat(L, 1, "VisibilityRange", VisibleRange);
  GetFloat(L, 1, "AlarmRange", AlarmRange);
  GetSignedDegrees(L, 1, "BackMovingAngle", BackMovingAngle);
  GetFloat(L, 1, "BackMovingSpeedCoef", BackMovingSpeedCoef);
  // Finds its own table from index 1, so it does not depend on what is on top of the stack here.
  Armament.FromLua(L);
}

}  // namespace objects
