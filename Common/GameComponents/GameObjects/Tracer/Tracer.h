#pragma once
// A tracer round: a projectile without a model. It flies as every projectile does, casts no shadow and
// shows in the editor as a white marker.
#include <cstdint>
#include <string>

#include "Descs/objects/TracerDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/ShellObject/ShellObject.h"

namespace objects {

struct TracerState : ShellLeafState {};

class Tracer : public GameObjectLeaf<Tracer, ShellObject, TracerState, TracerDesc, 18> {
 public:
  static constexpr wchar_t TypeName[] = L"Tracer";
  static constexpr std::int32_t LeafKind = KindTransient;
  static constexpr std::uint32_t LeafFlags = flags::Aerial | flags::Mobile;
  static constexpr std::uint32_t LeafOptions = 0;

  Tracer(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Tracer() = default;

  // The projectile's set-up, which a descriptor with a model fails: "%s should be non-model object".
  void ReinitializeFromDesc() override;
  void RenderShadow() override;
  void RenderEditor() override;
};

}  // namespace objects
