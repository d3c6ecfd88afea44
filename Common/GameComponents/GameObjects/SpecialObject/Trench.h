#pragma once
// A trench that shelters one soldier.
#include <cstdint>
#include <string>

#include "Descs/objects/TrenchDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/SpecialObject/SpecialObject.h"

namespace objects {

struct TrenchState : GameObjectState {};

class Trench : public GameObjectLeaf<Trench, SpecialObject, TrenchState, TrenchDesc, 21> {
 public:
  static constexpr wchar_t TypeName[] = L"Trench";
  static constexpr std::int32_t LeafKind = KindGround;
  static constexpr std::uint32_t LeafFlags = 0;
  static constexpr std::uint32_t LeafOptions = 0;

  Trench(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Trench() = default;
};

}  // namespace objects
