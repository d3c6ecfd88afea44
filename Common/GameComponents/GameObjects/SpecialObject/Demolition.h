#pragma once
// A demolition charge.
#include <cstdint>
#include <string>

#include "Descs/objects/DemolitionDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/SpecialObject/SpecialObject.h"

namespace objects {

struct DemolitionState : GameObjectState {};

class Demolition : public GameObjectLeaf<Demolition, SpecialObject, DemolitionState, DemolitionDesc, 5> {
 public:
  static constexpr wchar_t TypeName[] = L"Demolition";
  static constexpr std::int32_t LeafKind = KindGround;
  static constexpr std::uint32_t LeafFlags = 0;
  static constexpr std::uint32_t LeafOptions = 0;

  Demolition(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Demolition() = default;
};

}  // namespace objects
