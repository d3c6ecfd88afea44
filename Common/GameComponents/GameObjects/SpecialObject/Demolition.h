#pragma once
// A demolition charge laid on the map. It has no behaviour of its own beyond every object's: its
// script (whose Main and damage hooks decide what it does) and the damage entry points; it does not
// react to being run over.
#include <cstdint>
#include <string>

#include "Descs/objects/DemolitionDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/SpecialObject/SpecialObject.h"

namespace objects {

struct DemolitionState : SpecialObjectState {};

class Demolition : public GameObjectLeaf<Demolition, SpecialObject, DemolitionState, DemolitionDesc, 5> {
 public:
  static constexpr wchar_t TypeName[] = L"Demolition";
  static constexpr std::int32_t LeafKind = KindGround;
  static constexpr std::uint32_t LeafFlags = 0;
  static constexpr std::uint32_t LeafOptions = 0;

  Demolition(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Demolition() = default;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

}  // namespace objects
