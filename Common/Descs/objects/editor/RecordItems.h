#pragma once
// The records that descriptors keep in vectors and fixed arrays, as the editor sees them: one structure
// row class per record kind, and the process-wide item descriptors through which the editor finds,
// inserts and removes elements. Item descriptors are made on the first call of their getter and kept
// until exit. A record row class names its record type (Record) and the label the tables give a record
// present when the tree is built (Label); an inserted record carries the label given to the insertion.
#include <cstddef>
#include <string>

#include "Descs/objects/ArmamentDesc.h"
#include "Descs/objects/DetonationDesc.h"
#include "Descs/objects/GameObjectDesc.h"
#include "Descs/objects/ShellObjectDesc.h"
#include "Descs/objects/ShipDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/FieldDescriptor.h"

namespace objects {
namespace descriptors {

// Elements of a fixed array of N records held inside the described record. The container is the first
// element itself, so that re-pointing a tree at another descriptor moves the array with it. A fixed
// array neither grows nor shrinks: insertion makes no element and no row, removal does nothing.
template <class T, std::size_t N>
class FixedArrayItemDescriptor : public common::FieldDescriptorHelper::ArrayItemDescriptor<T> {
 public:
  void* GetElement(void* container, std::size_t index) const override { return static_cast<T*>(container) + index; }
  std::size_t ElementCount(void* /*container*/) const override { return N; }
};

// A structure row over one record; the constructor adds the record's rows.
template <class T>
class RecordFieldDescriptor : public common::StructFieldDescriptor {
 public:
  using Record = T;
  RecordFieldDescriptor(T* record, const std::wstring& name) : common::StructFieldDescriptor(record, name) {}
};

// "Name", "Locator", "Speed"; labelled with its name.
class RotationFieldDescriptor : public RecordFieldDescriptor<GameObjectDesc::RotationDescriptor> {
 public:
  RotationFieldDescriptor(Record* rotation, const std::wstring& name);
  static std::wstring Label(const Record& rotation) { return rotation.Name; }
};

// "Locator", "ParticleSystem"; labelled with its name.
class ShellTraceFieldDescriptor : public RecordFieldDescriptor<ShellObjectDesc::TraceDescriptor> {
 public:
  ShellTraceFieldDescriptor(Record* trace, const std::wstring& name);
  static std::wstring Label(const Record& trace) { return trace.Name; }
};

// "Name", "Locator", "Particles" (one particle file per terrain type); labelled "<locator> - <name>".
class UnitTraceFieldDescriptor : public RecordFieldDescriptor<UnitDesc::TraceDescriptor> {
 public:
  UnitTraceFieldDescriptor(Record* trace, const std::wstring& name);
  static std::wstring Label(const Record& trace);
};

// "Name", "Locator", "ParticleSystem"; labelled "<locator> - <name>".
class ExhaustFieldDescriptor : public RecordFieldDescriptor<UnitDesc::ExhaustDescriptor> {
 public:
  ExhaustFieldDescriptor(Record* exhaust, const std::wstring& name);
  static std::wstring Label(const Record& exhaust);
};

// "Name", "Locator", "TracerDesc"; labelled with its name.
class TracerSpawnFieldDescriptor : public RecordFieldDescriptor<UnitDesc::TracerSpawnDescriptor> {
 public:
  TracerSpawnFieldDescriptor(Record* spawn, const std::wstring& name);
  static std::wstring Label(const Record& spawn) { return spawn.Name; }
};

// "DescName"; labelled with the turret's one text, its descriptor's name.
class ShipTurretFieldDescriptor : public RecordFieldDescriptor<ShipDesc::ShipTurretDescriptor> {
 public:
  ShipTurretFieldDescriptor(Record* turret, const std::wstring& name);
  static std::wstring Label(const Record& turret) { return turret.DescName; }
};

// The gun rows; labelled with its name.
class GunFieldDescriptor : public RecordFieldDescriptor<ArmamentDesc::GunDescriptor> {
 public:
  GunFieldDescriptor(Record* gun, const std::wstring& name);
  static std::wstring Label(const Record& gun) { return gun.Name; }
};

// The turret rows; labelled with its name.
class TurretFieldDescriptor : public RecordFieldDescriptor<ArmamentDesc::TurretDescriptor> {
 public:
  TurretFieldDescriptor(Record* turret, const std::wstring& name);
  static std::wstring Label(const Record& turret) { return turret.Name; }
};

// The armament of a unit: ammunition, guns, turrets and firing numbers; its weapon list and target
// priorities are not shown.
class ArmamentFieldDescriptor : public RecordFieldDescriptor<ArmamentDesc> {
 public:
  ArmamentFieldDescriptor(Record* armament, const std::wstring& name);
};

// "MaxSpeed", "MaxAcceleration" of a unit on one terrain type.
class UnitTerrainFieldDescriptor : public RecordFieldDescriptor<UnitDesc::TerrainDescriptor> {
 public:
  UnitTerrainFieldDescriptor(Record* terrain, const std::wstring& name);
};

// "Particles", "DecalDescs" of a detonation on one terrain type.
class DetonationTerrainFieldDescriptor : public RecordFieldDescriptor<DetonationDesc::TerrainDescriptor> {
 public:
  DetonationTerrainFieldDescriptor(Record* terrain, const std::wstring& name);
};

// Vectors of records. A new element holds the record's defaults, except that a new rotation's locator
// is 0.
const common::ItemDescriptor& RotationItems();
const common::ItemDescriptor& ShellTraceItems();
const common::ItemDescriptor& UnitTraceItems();
const common::ItemDescriptor& ExhaustItems();
const common::ItemDescriptor& TracerSpawnItems();
const common::ItemDescriptor& ShipTurretItems();
// The containers of these two are the GunDescs and TurretDescs of an armament: inserting and removing
// keeps the priority table's columns and the guns' turret numbers in step, then runs the armament's
// checks.
const common::ItemDescriptor& GunItems();
const common::ItemDescriptor& TurretItems();

// The fixed terrain arrays: 10 entries of a unit, 13 of a detonation.
const common::ItemDescriptor& UnitTerrainItems();
const common::ItemDescriptor& DetonationTerrainItems();

}  // namespace descriptors
}  // namespace objects
