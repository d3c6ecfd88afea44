#pragma once
// A submarine.
#include <cstdint>
#include <string>

#include "Descs/objects/SubmarineDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

struct SubmarineState : UnitState {};

class Submarine : public GameObjectLeaf<Submarine, Unit, SubmarineState, SubmarineDesc, 15> {
 public:
  static constexpr wchar_t TypeName[] = L"Submarine";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType;
  static constexpr std::uint32_t LeafOptions = 0;

  Submarine(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Submarine() = default;
};

}  // namespace objects
