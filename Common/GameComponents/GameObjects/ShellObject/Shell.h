#pragma once
// A shell in ballistic flight; on impact it leaves the explosion its gun named where it stopped.
#include <cstdint>
#include <string>

#include "Descs/objects/ShellObjectDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/ShellObject/ShellObject.h"

namespace objects {

struct ShellState : ShellLeafState {};

class Shell : public GameObjectLeaf<Shell, ShellObject, ShellState, ShellDesc, 11> {
 public:
  static constexpr wchar_t TypeName[] = L"Shell";
  static constexpr std::int32_t LeafKind = KindTransient;
  static constexpr std::uint32_t LeafFlags = flags::Aerial;
  static constexpr std::uint32_t LeafOptions = 0;

  Shell(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Shell() = default;

  // Dies and creates the explosion; a detonation learns the terrain under it, or 14 for an object
  // hit. A failing explosion is logged and play goes on.
  void Hit(bool terrainHit) override;
};

}  // namespace objects
