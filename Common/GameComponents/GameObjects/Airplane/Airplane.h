#pragma once
// An airplane.
#include <cstdint>
#include <string>

#include "Descs/objects/AirplaneDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

struct AirplaneState : UnitState {};

class Airplane : public GameObjectLeaf<Airplane, Unit, AirplaneState, AirplaneDesc, 2> {
 public:
  static constexpr wchar_t TypeName[] = L"Airplane";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType | flags::Aerial;
  static constexpr std::uint32_t LeafOptions = 0;

  Airplane(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Airplane() = default;
};

}  // namespace objects
