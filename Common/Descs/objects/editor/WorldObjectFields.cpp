// Editor views of the descriptors of world objects: houses, mines, projectiles and trees extend the game
// object view; ruins, triggers and detonations show only the few fields they use, on the bare structure.
#include "Descs/descs/Units.h"
#include "Descs/objects/DetonationDesc.h"
#include "Descs/objects/HouseDesc.h"
#include "Descs/objects/MineDesc.h"
#include "Descs/objects/RuineDesc.h"
#include "Descs/objects/ShellObjectDesc.h"
#include "Descs/objects/TreeDesc.h"
#include "Descs/objects/TriggerDesc.h"
#include "Descs/objects/editor/EditorRows.h"
#include "Descs/objects/editor/RecordItems.h"

namespace objects {

using namespace descriptors;

namespace {

// "Tank" is stored as 0 and "Personal" as 1, by position in the list.
const EnumTable& MineTypes() {
  static const EnumTable table = NumberedNames({L"Tank", L"Personal"});
  return table;
}

}  // namespace

common::FieldDescriptor* HouseDesc::CreateFieldDescriptor() {
  // The base tree comes first, so the house rows follow the complete game object view; mines,
  // projectiles and trees are built the same way.
  return Extend(GameObjectDesc::CreateFieldDescriptor(), [this](Rows& rows) {
    rows.Int(Garrison, L"Garrison", 1, 0, IntMax);
    rows.String(DestructionRules, L"DestructionRules");
  });
}

common::FieldDescriptor* MineDesc::CreateFieldDescriptor() {
  return Extend(GameObjectDesc::CreateFieldDescriptor(), [this](Rows& rows) {
    rows.File(DetonationDescName, L"DetonationDescName", DescFiles());
    rows.Enum(Type, L"Type", MineTypes());
  });
}

common::FieldDescriptor* ShellObjectDesc::CreateFieldDescriptor() {
  return Extend(GameObjectDesc::CreateFieldDescriptor(), [this](Rows& rows) {
    rows.Speed(Speed, L"Speed");
    // Traces are labelled with their names, although the trace's own rows show only its locator
    // and particle system.
    rows.Records<ShellTraceFieldDescriptor>(Traces, L"Traces", L"Trace", ShellTraceItems());
  });
}

common::FieldDescriptor* TreeDesc::CreateFieldDescriptor() {
  return Extend(GameObjectDesc::CreateFieldDescriptor(), [this](Rows& rows) {
    // A step of 5 covers the range from 0 to 100 in 20 steps.
    rows.Int(CrownLevel, L"CrownLevel", 5, 0, 100);
    rows.File(WaveEffect, L"WaveEffect", DescFiles());
    rows.File(DestructionEffect, L"DestructionEffect", DescFiles());
    rows.File(LeavesEffect, L"LeavesEffect", DescFiles());
  });
}

// The rows of the game object fields a ruin uses, as the game object view labels them.
common::FieldDescriptor* RuineDesc::CreateFieldDescriptor() {
  // Starting from BasicDesc leaves out game object rows such as "Name", "ModelName" and "Health".
  // The rows shared with that view are written out again here, so a changed label or limit in
  // GameObjectDescFieldDescriptor has to be repeated by hand.
  return Extend(BasicDesc::CreateFieldDescriptor(), [this](Rows& rows) {
    rows.Time(TimeToLive, L"TimeToLive");
    rows.Float(Transparency, L"Transparency", 0.01f, 0.0f, 1.0f);
    rows.Int(Passability, L"VehiclePassability", 1, 0, 100);
    rows.Int(HumanPassability, L"HumanPassability", 1, 0, 100);
    rows.File(LuaScriptName, L"LuaScriptName", ScriptFiles());
    rows.Files(RuinDescs, L"RuinDescs", L"RuinDesc", DescFiles());
    rows.Files(DecalDescs, L"DecalDescs", L"DecalDesc", DecalFiles());
    rows.Files(EffectDescs, L"EffectDescs", L"EffectDesc", DescFiles());
    rows.Int(EffectLocator, L"EffectLocator", 1, -1, IntMax);
  });
}

common::FieldDescriptor* TriggerDesc::CreateFieldDescriptor() {
  // The script is the only row added to the basic structure.
  return Extend(BasicDesc::CreateFieldDescriptor(),
                [this](Rows& rows) { rows.File(LuaScriptName, L"LuaScriptName", ScriptFiles()); });
}

common::FieldDescriptor* DetonationDesc::CreateFieldDescriptor() {
  return Extend(BasicDesc::CreateFieldDescriptor(), [this](Rows& rows) {
    rows.Float(Damage, L"Damage", 1.0f, 0.0f, FloatMax);
    rows.Float(Radius, L"Radius", 1.0f, 0.0f, FloatMax);
    rows.Files(ObjectParticles, L"ObjectParticles", L"ObjectParticle", ParticleFiles());
    rows.String(ObjectSound, L"ObjectSound");
    // The minimum of -1 admits negative sizes down to that value, unlike the damage and radius
    // above, which stop at 0.
    rows.Float(DecalSize, L"DecalSize", 1.0f, -1.0f, FloatMax);
    // TerrainCount sets both the number of rows here and the count DetonationTerrainItems reports,
    // so they stay in step. The labels come from the table that also names a unit's terrains; with
    // 13 entries here against 10 there, it must hold at least 13 names.
    rows.Fixed<DetonationTerrainFieldDescriptor>(Terrains, TerrainCount, L"Terrains", L"Terrain",
                                                 DetonationTerrainItems(), descs::TerrainTypeNames);
  });
}

namespace descriptors {

ShellTraceFieldDescriptor::ShellTraceFieldDescriptor(Record* trace, const std::wstring& name)
    : RecordFieldDescriptor(trace, name) {
  Rows rows(*this);
  // Takes the full int range, while the locators of unit traces start at 0.
  rows.Int(trace->Locator, L"Locator", 1, IntMin, IntMax);
  rows.File(trace->ParticleSystem, L"ParticleSystem", ParticleFiles());
}

DetonationTerrainFieldDescriptor::DetonationTerrainFieldDescriptor(Record* terrain, const std::wstring& name)
    : RecordFieldDescriptor(terrain, name) {
  Rows rows(*this);
  // Both fields are vectors, so each terrain row holds two array rows of its own, with one file
  // row per name present now. An empty vector still gets its array row, just without children.
  rows.Files(terrain->Particles, L"Particles", L"Particle", ParticleFiles());
  rows.Files(terrain->DecalDescs, L"DecalDescs", L"DecalDesc", DecalFiles());
}

}  // namespace descriptors
}  // namespace objects
