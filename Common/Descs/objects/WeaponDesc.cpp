/*
 * Carries a weapon's fields between the object and its archive, editor and Lua forms. In the
 * archive and Lua paths BasicDesc handles its own part first, then the weapon's fields follow.
 * Speed is per tick in the object: serialize and the two Lua methods convert it at the border,
 * except for archives of version 3. Layout differences between archive versions are settled inside
 * serialize, so the other methods know one layout only.
 */
#include "Descs/objects/WeaponDesc.h"

#include <limits>

#include "Descs/descs/BasicDescDescriptor.h"
#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/descs/Units.h"
#include "Descs/objects/ArchiveFields.h"
#include "Descs/objects/Conversions.h"
#include "Descs/objects/LuaFields.h"

namespace objects {

const std::wstring WeaponDesc::ClassName = L"Weapon";

descs::BasicDescPtr WeaponDesc::Create() { return descs::BasicDescPtr(new WeaponDesc); }

// One body serves both directions, so the order of the statements is the order of the elements in
// the file. Moving a line or changing a name changes the format for existing files.
template <class Archive>
void WeaponDesc::serialize(Archive& ar, unsigned version) {
  using boost::serialization::make_nvp;
  descs::CheckClassVersion<WeaponDesc>(ar, version, "WeaponDesc");
  ar& make_nvp("BasicDesc", boost::serialization::base_object<descs::BasicDesc>(*this));
  ar& make_nvp("Type", Type);
  // A field that the file's version lacks is skipped and keeps the value it had, 0 in a new
  // object. A version 1 file, for example, gives Damage but not Caliber.
  if (version >= 2) ar& make_nvp("Caliber", Caliber);
  if (version >= 1) ar& make_nvp("Damage", Damage);
  ar& make_nvp("Distance", Distance);
  ar& make_nvp("Dispersion", Dispersion);
  if constexpr (Archive::is_saving::value) {
    // The conversion goes into a local so that saving leaves the object's own per-tick Speed
    // untouched.
    float perSecond = convert::PerTickToPerSecond(Speed);
    ar& make_nvp("Speed", perSecond);
    ar& make_nvp("Particles", Particles);
  } else {
    // Version 2 leaves Speed alone, version 3 copies the number as it stands, and versions 4 and 5
    // convert it from per second.
    if (version >= 3) {
      float stored = 0;
      ar& make_nvp("Speed", stored);
      // Files of version 3 hold the speed per tick already.
      Speed = version == 3 ? stored : convert::PerSecondToPerTick(stored);
    }
    if (version >= 5) {
      ar& make_nvp("Particles", Particles);
    } else {
      std::wstring name;
      ar& make_nvp("PartSysName", name);
      // The old single name replaces the whole list, which then has exactly one entry, even if the
      // name read was empty.
      Particles.assign(1, name);
    }
  }
  ar& make_nvp("DetonationDescName", DetonationDescName);
  ar& make_nvp("FirstSoundScheme", FirstSoundScheme);
  ar& make_nvp("MiddleSoundScheme", MiddleSoundScheme);
  ar& make_nvp("LastSoundScheme", LastSoundScheme);
  ar& make_nvp("ShellDesc", ShellDesc);
}

namespace {

const common::FieldDescriptorHelper::FileItemDescriptor& ParticleItems() {
  static const common::FieldDescriptorHelper::FileItemDescriptor items(descs::ParticlesFolder, descs::ParticleFilter,
                                                                       L"", 0);
  return items;
}

}  // namespace

common::FieldDescriptor* WeaponDesc::CreateFieldDescriptor() {
  using common::FileFieldDescriptor;
  using common::FloatFieldDescriptor;
  constexpr float maxFloat = std::numeric_limits<float>::max();
  // The rows take the addresses of this object's members, so the descriptor must not be used after
  // the weapon is gone.
  auto* root = new descs::BasicDescDescriptor(*this);
  root->Add(common::IntFieldDescriptor::Create(&Type, L"Type", 1, 0, std::numeric_limits<int>::max()));
  root->Add(FloatFieldDescriptor::Create(&Damage, L"Damage", 1.0f, 0, maxFloat));
  root->Add(FloatFieldDescriptor::Create(&Caliber, L"Caliber", 0.01f, 0, maxFloat));
  root->Add(FloatFieldDescriptor::Create(&Distance, L"Distance", 5.0f, 0, maxFloat));
  root->Add(FloatFieldDescriptor::Create(&Dispersion, L"Dispersion", 1.0f, 0, maxFloat));
  // The editor shows the stored per-tick speed, unconverted.
  root->Add(FloatFieldDescriptor::Create(&Speed, L"Speed", 0.1f, 0, maxFloat));
  const auto& items = ParticleItems();
  auto* particles = new common::ArrayFieldDescriptor(&Particles, L"Particles", L"Particle", &items, 0);
  // The loop variable has to be a reference: the row needs the address of the string inside
  // Particles, not of a copy. Resizing the vector elsewhere can move the strings and leave these
  // addresses dangling.
  for (auto& name : Particles)
    particles->Add(FileFieldDescriptor::Create(&name, L"Particle", items.folder, items.filter, items.extra, items.option));
  root->Add(particles);
  root->Add(FileFieldDescriptor::Create(&DetonationDescName, L"DetonationDescName", descs::DescsFolder,
                                        descs::DescFilter, L"", 0));
  root->Add(common::StringFieldDescriptor::Create(&FirstSoundScheme, L"FirstSoundScheme"));
  root->Add(common::StringFieldDescriptor::Create(&MiddleSoundScheme, L"MiddleSoundScheme"));
  root->Add(common::StringFieldDescriptor::Create(&LastSoundScheme, L"LastSoundScheme"));
  root->Add(FileFieldDescriptor::Create(&ShellDesc, L"ShellDesc", descs::DescsFolder, descs::DescFilter, L"", 0));
  return root;
}

int WeaponDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int result = BasicDesc::ToLua(state, fileName);
  // Any base result other than 1 is passed on before a weapon field is written.
  if (result != 1) return result;
  using namespace luafields;
  lua_State* L = RawState(state);
  SetInt(L, "Type", Type);
  SetNumber(L, "Damage", Damage);
  SetNumber(L, "Caliber", Caliber);
  SetNumber(L, "Distance", Distance);
  SetNumber(L, "Dispersion", Dispersion);
  SetNumber(L, "Speed", convert::PerTickToPerSecond(Speed));
  SetStringArray(L, "Particles", Particles);
  SetString(L, "DetonationDesc", DetonationDescName);
  SetString(L, "ShellDesc", ShellDesc);
  SetString(L, "FirstSound", FirstSoundScheme);
  SetString(L, "MiddleSound", MiddleSoundScheme);
  SetString(L, "LastSound", LastSoundScheme);
  return result;
}

void WeaponDesc::FromLua(scripts::LuaState& state) {
  BasicDesc::FromLua(state);
  using namespace luafields;
  lua_State* L = RawState(state);
  GetInt(L, 1, "Type", Type);
  GetFloat(L, 1, "Damage", Damage);
  GetFloat(L, 1, "Caliber", Caliber);
  GetFloat(L, 1, "Distance", Distance);
  GetFloat(L, 1, "Dispersion", Dispersion);
  // Conversion depends on a successful read; without the test, a Speed that was not read would be
  // converted although it is per tick already.
  if (GetFloat(L, 1, "Speed", Speed)) Speed = convert::PerSecondToPerTick(Speed);
  // A single name stands for a list of one; anything else but a table empties the list.
  if (!GetStringArray(L, 1, "Particles", Particles)) {
    std::wstring single;
    // Clearing before the second read means that a missing key also leaves an empty list, not the
    // names from before.
    Particles.clear();
    if (GetString(L, 1, "Particles", single)) Particles.push_back(single);
  }
  GetString(L, 1, "DetonationDesc", DetonationDescName);
  GetString(L, 1, "ShellDesc", ShellDesc);
  GetString(L, 1, "FirstSound", FirstSoundScheme);
  GetString(L, 1, "MiddleSound", MiddleSoundScheme);
  GetString(L, 1, "LastSound", LastSoundScheme);
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::WeaponDesc, L"Weapon", "WeaponDesc")
