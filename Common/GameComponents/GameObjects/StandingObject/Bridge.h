#pragma once
// A bridge.
#include <cstdint>
#include <string>

#include "Descs/objects/BridgeDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/StandingObject/StandingObject.h"

namespace objects {

struct BridgeState : GameObjectState {};

class Bridge : public GameObjectLeaf<Bridge, StandingObject, BridgeState, BridgeDesc, 3> {
 public:
  static constexpr wchar_t TypeName[] = L"Bridge";
  static constexpr std::int32_t LeafKind = KindBridge;
  static constexpr std::uint32_t LeafFlags = flags::StandingType;
  static constexpr std::uint32_t LeafOptions = options::Pickable;

  Bridge(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Bridge() = default;
};

}  // namespace objects
