#include "Descs/objects/editor/RecordItems.h"

#include <algorithm>
#include <cstddef>

namespace objects {
namespace descriptors {

namespace {

template <class D>
using Items = common::FieldDescriptorHelper::VectorItemDescriptor<typename D::Record, D>;

// A rotation made in the editor starts at locator 0, not at the "no locator" of a rotation made in code.
class RotationItemDescriptor : public Items<RotationFieldDescriptor> {
 protected:
  GameObjectDesc::RotationDescriptor NewElement() const override {
    GameObjectDesc::RotationDescriptor rotation;
    rotation.Locator = 0;
    return rotation;
  }
};

// Guns and turrets exist only inside an armament, and the editor hands their item descriptors the
// vector alone: the armament is found from the vector's place in it.
template <auto Member>
ArmamentDesc& ArmamentOf(void* container) {
  static const std::ptrdiff_t offset = [] {
    const ArmamentDesc probe;
    return reinterpret_cast<const char*>(&(probe.*Member)) - reinterpret_cast<const char*>(&probe);
  }();
  return *reinterpret_cast<ArmamentDesc*>(static_cast<char*>(container) - offset);
}

// What the armament's checks name as the source of a repair made while elements come and go; the
// front end's AfterEdit names the file.
const wchar_t* const EditSource = L"editor";

// A new gun gets a priority of 1 for every target type in its column of the priority table, a removed
// one takes its column along, so that every other gun keeps its priorities.
class GunItemDescriptor : public Items<GunFieldDescriptor> {
  using Base = Items<GunFieldDescriptor>;

 public:
  common::FieldDescriptor* InsertElement(void* container, std::size_t index, const std::wstring& name) const override {
    ArmamentDesc& armament = ArmamentOf<&ArmamentDesc::GunDescs>(container);
    const std::size_t guns = armament.GunDescs.size();
    index = std::min(index, guns);
    // A unit's first gun starts the table.
    if (armament.PriorityTable.empty()) armament.PriorityTable.assign(ArmamentDesc::PriorityRows, std::vector<float>(guns, 1.0f));
    for (std::vector<float>& row : armament.PriorityTable) {
      if (row.size() == guns) row.insert(row.begin() + static_cast<std::ptrdiff_t>(index), 1.0f);
    }
    common::FieldDescriptor* record = Base::InsertElement(container, index, name);
    armament.CheckInvariants(EditSource);
    return record;
  }
  void RemoveElement(void* container, std::size_t index) const override {
    ArmamentDesc& armament = ArmamentOf<&ArmamentDesc::GunDescs>(container);
    const std::size_t guns = armament.GunDescs.size();
    if (index >= guns) return;
    for (std::vector<float>& row : armament.PriorityTable) {
      if (row.size() == guns) row.erase(row.begin() + static_cast<std::ptrdiff_t>(index));
    }
    Base::RemoveElement(container, index);
    armament.CheckInvariants(EditSource);
  }
};

// Guns name their turret by index: they follow their turret when turrets before it come and go, and
// a gun whose turret is removed is on no turret.
class TurretItemDescriptor : public Items<TurretFieldDescriptor> {
  using Base = Items<TurretFieldDescriptor>;

 public:
  common::FieldDescriptor* InsertElement(void* container, std::size_t index, const std::wstring& name) const override {
    ArmamentDesc& armament = ArmamentOf<&ArmamentDesc::TurretDescs>(container);
    const int at = static_cast<int>(std::min(index, armament.TurretDescs.size()));
    for (ArmamentDesc::GunDescriptor& gun : armament.GunDescs) {
      if (gun.TurretNumber >= at) ++gun.TurretNumber;
    }
    common::FieldDescriptor* record = Base::InsertElement(container, index, name);
    armament.CheckInvariants(EditSource);
    return record;
  }
  void RemoveElement(void* container, std::size_t index) const override {
    ArmamentDesc& armament = ArmamentOf<&ArmamentDesc::TurretDescs>(container);
    if (index >= armament.TurretDescs.size()) return;
    const int at = static_cast<int>(index);
    for (ArmamentDesc::GunDescriptor& gun : armament.GunDescs) {
      if (gun.TurretNumber == at) {
        gun.TurretNumber = -1;
      } else if (gun.TurretNumber > at) {
        --gun.TurretNumber;
      }
    }
    Base::RemoveElement(container, index);
    armament.CheckInvariants(EditSource);
  }
};

template <class D>
const common::ItemDescriptor& Shared() {
  static const Items<D> items;
  return items;
}

}  // namespace

const common::ItemDescriptor& RotationItems() {
  static const RotationItemDescriptor items;
  return items;
}

const common::ItemDescriptor& ShellTraceItems() { return Shared<ShellTraceFieldDescriptor>(); }
const common::ItemDescriptor& UnitTraceItems() { return Shared<UnitTraceFieldDescriptor>(); }
const common::ItemDescriptor& ExhaustItems() { return Shared<ExhaustFieldDescriptor>(); }
const common::ItemDescriptor& TracerSpawnItems() { return Shared<TracerSpawnFieldDescriptor>(); }
const common::ItemDescriptor& ShipTurretItems() { return Shared<ShipTurretFieldDescriptor>(); }

const common::ItemDescriptor& GunItems() {
  static const GunItemDescriptor items;
  return items;
}

const common::ItemDescriptor& TurretItems() {
  static const TurretItemDescriptor items;
  return items;
}

const common::ItemDescriptor& UnitTerrainItems() {
  static const FixedArrayItemDescriptor<UnitDesc::TerrainDescriptor, UnitDesc::TerrainTypes> items;
  return items;
}

const common::ItemDescriptor& DetonationTerrainItems() {
  static const FixedArrayItemDescriptor<DetonationDesc::TerrainDescriptor, DetonationDesc::TerrainCount> items;
  return items;
}

}  // namespace descriptors
}  // namespace objects
