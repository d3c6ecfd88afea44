#include "GameComponents/GameObjects/StandingObject/House.h"

namespace objects {

House::House(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

bool House::HasFreePlace() const {
  const auto* desc = dynamic_cast<const HouseDesc*>(desc_.get());
  return desc && GetGarrisonSize() < desc->Garrison;
}

void House::AddToGarrison(const GameObjectPtr& unit) {
  if (!unit || Garrison.Contains(*unit)) return;
  Garrison.Insert(unit, -1);
  SetFlags(flags::CargoChanged | flags::InfoChanged);
}

void House::ReleaseLinks() {
  const std::vector<GameObjectPtr> garrison = Garrison.Members();
  Garrison.Clear();
  for (const GameObjectPtr& member : garrison) member->ReleaseLinks();
  GameObjectLeaf::ReleaseLinks();
}

math::mat4x4 House::GetGarrisonSeat(std::int32_t place) const {
  const auto* desc = dynamic_cast<const HouseDesc*>(desc_.get());
  const math::mat4x4& world = CurrentState().Matrix;
  if (!desc || place < 0 || static_cast<std::size_t>(place) >= desc->FirePositions.size()) return world;
  const int locator = desc->FirePositions[static_cast<std::size_t>(place)];
  if (locator < 0 || !model_.IsValid() || !model_.IsValidLocator(locator)) return world;
  return model_.GetLocatorMatrix(locator) * world;
}

}  // namespace objects
