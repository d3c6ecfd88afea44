#include "Descs/objects/editor/RecordItems.h"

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
const common::ItemDescriptor& GunItems() { return Shared<GunFieldDescriptor>(); }
const common::ItemDescriptor& TurretItems() { return Shared<TurretFieldDescriptor>(); }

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
