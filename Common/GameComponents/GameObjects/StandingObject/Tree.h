#pragma once
// A tree: a standing object with damage rules of its own for when its descriptor script does not take
// the hits. A hard direct hit hurts it, a splash hurts it a little and throws up a destruction or a
// leaves effect, and once its health falls below the descriptor's CrownLevel the crown part of its
// model is hidden. It dies at zero health, leaving its descriptor's remains. Trees are never ticked:
// they change only through these entry points.
#include <cstdint>
#include <string>
#include <vector>

#include "Descs/objects/TreeDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/StandingObject/StandingObject.h"

namespace objects {

struct TreeState : StandingObjectState {};

class Tree : public GameObjectLeaf<Tree, StandingObject, TreeState, TreeDesc, 20> {
 public:
  static constexpr wchar_t TypeName[] = L"Tree";
  static constexpr std::int32_t LeafKind = KindTree;
  static constexpr std::uint32_t LeafFlags = flags::StandingType;
  static constexpr std::uint32_t LeafOptions = options::Pickable;

  // A direct hit above this hurts an unscripted tree, by a third of the damage.
  static constexpr float DirectDamageThreshold = 200.0f;
  static constexpr float DirectDamageFactor = 0.33333334f;
  // An unscripted splash hurts it by a thirty-third.
  static constexpr float SplashDamageFactor = 0.030303031f;

  Tree(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Tree() = default;

  // Whether the crown is still on; not saved, so a loaded tree has it again.
  bool HasCrown() const { return hasCrown_; }

  // Kept upright and on the ground; a dead tree only ends its pending placement.
  bool FixPlacement() override;
  void CheckDirectDamage(float damage, float caliber, int zone, const math::vec3& hitPoint, float distance) override;
  void CheckSplashDamage(float damage, float caliber, const std::vector<DamageZoneHit>& zones,
                         const math::sphere& sphere) override;
  void CheckDamage(float damage) override;
  // The box of damage zone 0 when the model has one, else the object's box, in world space.
  math::box GetWorldBoundingBox() const override;
  void ReinitializeFromDesc() override;
  void WriteStateCheck(StateWriter& out) const override;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  bool HasHook(std::uint32_t hook) const { return (scriptFlags_ & hook) != 0 && HasScript(); }
  // The destruction or the leaves effect, at the tree; an empty name makes none.
  void ThrowUpEffect();

  bool hasCrown_ = true;
};

}  // namespace objects
