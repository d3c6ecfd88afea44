#pragma once
// A trench that shelters one soldier.
#include <cstdint>
#include <string>

#include "Descs/objects/TrenchDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/SpecialObject/SpecialObject.h"

namespace objects {

struct TrenchState : SpecialObjectState {};

class Trench : public GameObjectLeaf<Trench, SpecialObject, TrenchState, TrenchDesc, 21> {
 public:
  static constexpr wchar_t TypeName[] = L"Trench";
  static constexpr std::int32_t LeafKind = KindGround;
  static constexpr std::uint32_t LeafFlags = 0;
  static constexpr std::uint32_t LeafOptions = 0;

  Trench(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Trench() = default;

  // The soldier sheltering in the trench; the occupied value is its id while it is there, 0 when the
  // trench is free.
  void SetOccupant(const GameObjectPtr& unit);
  // Lets the occupant go and forgets its id.
  void ClearOccupant();
  const GameObjectPtr& GetOccupant() const { return occupant_; }  // For tests.
  std::int32_t GetOccupied() const { return occupied_; }

  // Neither the object's start sound nor its script: only the occupant of a loaded game linked back
  // from its stored id, or the trench freed when no object has that id.
  void Start() override;
  // A trench that leaves play lets its occupant go (the two hold each other): out of the trench, the
  // occupant is placed on the ground again.
  void ReleaseLinks() override;
  // A ray passes through an occupied trench.
  bool IsHitByRay(const math::ray& ray) const override;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
  void WriteStateCheck(StateWriter& out) const override;

 private:
  GameObjectPtr occupant_;
  std::int32_t occupied_ = 0;
};

}  // namespace objects
