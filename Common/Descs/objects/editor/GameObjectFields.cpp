/*
 * Builds the editor tree of a game object descriptor: one structure row whose children are bound
 * to the descriptor's own fields. Children appear in the order of the calls in the constructor,
 * after whatever the base class has already put there. Descriptor classes that extend this view
 * call GameObjectDesc::CreateFieldDescriptor first and append to the tree it returns, so a change
 * here shows up in their editors too.
 */
#include "Descs/objects/editor/GameObjectFields.h"

#include "Descs/objects/editor/EditorRows.h"
#include "Descs/objects/editor/RecordItems.h"

namespace objects {
namespace descriptors {

namespace {

const EnumTable& TargetTypes() {
  // The reference avoids copying the name array; entry i gets value i, so the order of the names
  // decides the numbers.
  const auto& names = GameObjectDesc::TargetTypeNames;
  static const EnumTable table = NumberedNames(names.data(), names.data() + names.size());
  return table;
}

}  // namespace

GameObjectDescFieldDescriptor::GameObjectDescFieldDescriptor(GameObjectDesc& desc) : BasicDescDescriptor(desc) {
  Rows rows(*this);
  rows.String(desc.Name, L"Name");
  rows.File(desc.ModelFile, L"ModelName", ModelFiles());
  rows.Float(desc.BoundingRadius, L"BoundingRadius", 0.5f, 0.0f, FloatMax);
  rows.Enum(desc.TargetType, L"TargetType", TargetTypes());
  rows.Int(desc.TargetCost, L"TargetCost", 1, 0, IntMax);
  rows.Int(desc.Tag, L"Tag", 1, 0, IntMax);
  rows.File(desc.LuaScriptName, L"LuaScriptName", ScriptFiles());
  rows.Int(desc.Fuel, L"Fuel", 1, 0, IntMax);
  rows.Int(desc.Ammo, L"Ammo", 1, 0, IntMax);
  rows.Float(desc.Health, L"Health", 1.0f, FloatMin, FloatMax);
  rows.Int(desc.HealthBarSize, L"HealthBarSize", 1, 0, IntMax);
  rows.Float(desc.Transparency, L"Transparency", 0.01f, 0.0f, 1.0f);
  rows.Int(desc.Passability, L"VehiclePassability", 1, 0, 100);
  rows.Int(desc.HumanPassability, L"HumanPassability", 1, 0, 100);
  // The minimum of -1 keeps a value below the first index enterable, which a minimum of 0 would
  // rule out.
  rows.Int(desc.StoppedAnimationIndex, L"StoppedAnimation", 1, -1, IntMax);
  rows.Files(desc.RuinDescs, L"RuinDescs", L"RuinDesc", DescFiles());
  rows.Files(desc.DecalDescs, L"DecalDescs", L"DecalDesc", DecalFiles());
  rows.Files(desc.EffectDescs, L"EffectDescs", L"EffectDesc", DescFiles());
  rows.Int(desc.EffectLocator, L"EffectLocator", 1, -1, IntMax);
  rows.Records<RotationFieldDescriptor>(desc.Rotations, L"Rotations", L"Rotation", RotationItems());
  // This second builder fills the nested row, while calls on rows after it still append beside
  // "Sounds".
  Rows sounds(rows.Struct(&desc.GameObjectSound, L"Sounds"));
  sounds.String(desc.GameObjectSound.IdleSound, L"IdleSound");
  sounds.String(desc.GameObjectSound.DeathSound, L"DeathSound");
  rows.Int(desc.IconIndex, L"IconIndex", 1, IntMin, IntMax);
  rows.Int(desc.StrategicIconIndex, L"StrategicIconIndex", 1, IntMin, IntMax);
  rows.Time(desc.UnloadDelay, L"UnloadDelay");
}

RotationFieldDescriptor::RotationFieldDescriptor(Record* rotation, const std::wstring& name)
    : RecordFieldDescriptor(rotation, name) {
  Rows rows(*this);
  rows.String(rotation->Name, L"Name");
  // The minimum matches the locator 0 that RotationItems gives to an inserted rotation.
  rows.Int(rotation->Locator, L"Locator", 1, 0, IntMax);
  rows.Speed(rotation->Speed, L"Speed");
}

}  // namespace descriptors

// The caller owns the result. Extend casts it to a structure unchecked, so it must remain one.
common::FieldDescriptor* GameObjectDesc::CreateFieldDescriptor() {
  return new descriptors::GameObjectDescFieldDescriptor(*this);
}

}  // namespace objects
