#pragma once
// A tree.
#include <cstdint>
#include <string>

#include "Descs/objects/TreeDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/StandingObject/StandingObject.h"

namespace objects {

struct TreeState : GameObjectState {};

class Tree : public GameObjectLeaf<Tree, StandingObject, TreeState, TreeDesc, 20> {
 public:
  static constexpr wchar_t TypeName[] = L"Tree";
  static constexpr std::int32_t LeafKind = KindTree;
  static constexpr std::uint32_t LeafFlags = flags::StandingType;
  static constexpr std::uint32_t LeafOptions = options::Pickable;

  Tree(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Tree() = default;
};

}  // namespace objects
