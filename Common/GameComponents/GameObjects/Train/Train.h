#pragma once
// A train.
#include <cstdint>
#include <string>

#include "Descs/objects/TrainDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

struct TrainState : UnitState {};

class Train : public GameObjectLeaf<Train, Unit, TrainState, TrainDesc, 19> {
 public:
  static constexpr wchar_t TypeName[] = L"Train";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType | flags::Train;
  static constexpr std::uint32_t LeafOptions = 0;

  Train(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Train() = default;
};

}  // namespace objects
