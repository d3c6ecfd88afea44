#pragma once
// A bridge: a standing object that rests on the base height of the terrain patch under it (ground,
// splines and sea level), not on the ground surface, and always stands upright. It has no damage rule
// of its own: only its descriptor script's hooks can hurt it.
#include <cstdint>
#include <string>

#include "Descs/objects/BridgeDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/StandingObject/StandingObject.h"

namespace objects {

struct BridgeState : StandingObjectState {};

class Bridge : public GameObjectLeaf<Bridge, StandingObject, BridgeState, BridgeDesc, 3> {
 public:
  static constexpr wchar_t TypeName[] = L"Bridge";
  static constexpr std::int32_t LeafKind = KindBridge;
  static constexpr std::uint32_t LeafFlags = flags::StandingType;
  static constexpr std::uint32_t LeafOptions = options::Pickable;

  Bridge(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Bridge() = default;

  // Onto the patch's base height and upright. Where no patch answers (outside the map) the bridge
  // keeps its height and stays pending.
  bool FixPlacement() override;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

}  // namespace objects
