#pragma once
// A house that may hold a garrison.
#include <cstdint>
#include <string>

#include "Descs/objects/HouseDesc.h"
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
};

}  // namespace objects
