#pragma once
// A stand: the plainest standing object, a model set on the terrain. Unlike houses, bridges and trees
// it keeps the tilt of its placement; only its height is fitted to the ground.
#include <cstdint>
#include <string>

#include "Descs/objects/StandDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/StandingObject/StandingObject.h"

namespace objects {

struct StandState : StandingObjectState {};

class Stand : public GameObjectLeaf<Stand, StandingObject, StandState, StandDesc, 14> {
 public:
  static constexpr wchar_t TypeName[] = L"Stand";
  static constexpr std::int32_t LeafKind = KindRemains;
  static constexpr std::uint32_t LeafFlags = 0;
  static constexpr std::uint32_t LeafOptions = options::Pickable;

  Stand(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Stand() = default;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

}  // namespace objects
