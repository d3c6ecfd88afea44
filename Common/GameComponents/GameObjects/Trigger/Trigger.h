#pragma once
// A trigger: an invisible object whose whole behaviour is the script its descriptor names
// ("Initialize" when it enters play, "Main" every tick, the damage and collision hooks). It has no
// model and is left out of ray and sphere tests; it dies only when its script or another part kills
// it. The editor shows it as a small white circle.
#include <cstdint>
#include <string>

#include "Descs/objects/TriggerDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"

namespace objects {

struct TriggerState : GameObjectState {};

class Trigger : public GameObjectLeaf<Trigger, GameObject, TriggerState, TriggerDesc, 22> {
 public:
  static constexpr wchar_t TypeName[] = L"Trigger";
  static constexpr std::int32_t LeafKind = KindTransient;
  static constexpr std::uint32_t LeafFlags = flags::Mobile;
  static constexpr std::uint32_t LeafOptions = 0;

  Trigger(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Trigger() = default;

  void Die() override;
  void Live(int tick) override;
  void Render() override {}
  void RenderShadow() override {}
  void RenderEditor() override;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

}  // namespace objects
