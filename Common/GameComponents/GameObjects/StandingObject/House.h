#pragma once
// A house that may hold a garrison.
#include <cstdint>
#include <string>

#include "Descs/objects/HouseDesc.h"
#include "GameComponents/GameObjects/Cargo/Cargo.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/StandingObject/StandingObject.h"

namespace objects {

struct HouseState : GameObjectState {};

class House : public GameObjectLeaf<House, StandingObject, HouseState, HouseDesc, 8> {
 public:
  static constexpr wchar_t TypeName[] = L"House";
  static constexpr std::int32_t LeafKind = KindHouse;
  static constexpr std::uint32_t LeafFlags = flags::StandingType;
  static constexpr std::uint32_t LeafOptions = 0;

  House(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  House() = default;

  // The garrison: soldiers that boarded the house, in boarding order, place i at fire position i.
  // A house without a house descriptor (one read from an archive before set-up) has no places.
  bool HasFreePlace() const;
  std::int32_t GetGarrisonSize() const { return static_cast<std::int32_t>(Garrison.Size()); }
  void AddToGarrison(const GameObjectPtr& unit);
  // The world transform of garrison place `place`: its fire position under the house's placement, the
  // placement itself for a negative index or a place the model has no locator for.
  math::mat4x4 GetGarrisonSeat(std::int32_t place) const;
  const Cargo& GetGarrison() const { return Garrison; }

  // A house leaving play takes its garrison with it: they hold each other.
  void ReleaseLinks() override;

 private:
  Cargo Garrison;
};

}  // namespace objects
