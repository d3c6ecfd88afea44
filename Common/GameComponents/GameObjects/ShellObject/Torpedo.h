#pragma once
// A torpedo: a projectile on the water surface. It flies as every projectile does, keeps to sea
// level when the map places it, and on impact only dies, leaving no explosion behind.
#include <cstdint>
#include <string>

#include "Descs/objects/TorpedoDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/ShellObject/ShellObject.h"

namespace objects {

struct TorpedoState : ShellLeafState {};

class Torpedo : public GameObjectLeaf<Torpedo, ShellObject, TorpedoState, TorpedoDesc, 17> {
 public:
  static constexpr wchar_t TypeName[] = L"Torpedo";
  static constexpr std::int32_t LeafKind = KindTransient;
  static constexpr std::uint32_t LeafFlags = flags::Water;
  static constexpr std::uint32_t LeafOptions = 0;

  Torpedo(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Torpedo() = default;

  // The shell's launch, run along the sea surface: the ballistic curve would lift it off the water
  // (its start is raised, its aim reached in an arc) and carry it over what floats in its way.
  void Launch(Unit& unit, std::int32_t gun, const std::wstring& detonationDesc, const math::vec3& direction,
              const math::vec3& aim) override;
  // Sea level when the ground under the torpedo is not ready; a dead one only stops waiting.
  bool FixPlacement() override;
};

}  // namespace objects
