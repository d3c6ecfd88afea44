#pragma once
// A mine.
#include <cstdint>
#include <string>

#include "Descs/objects/MineDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/SpecialObject/SpecialObject.h"

namespace objects {

struct MineState : GameObjectState {};

class Mine : public GameObjectLeaf<Mine, SpecialObject, MineState, MineDesc, 9> {
 public:
  static constexpr wchar_t TypeName[] = L"Mine";
  static constexpr std::int32_t LeafKind = KindGround;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType;
  static constexpr std::uint32_t LeafOptions = options::Bit1;

  Mine(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Mine() = default;
};

}  // namespace objects
