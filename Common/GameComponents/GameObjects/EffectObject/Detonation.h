#pragma once
// An explosion that deals splash damage.
#include <cstdint>
#include <string>

#include "Descs/objects/DetonationDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"

namespace objects {

struct DetonationState : GameObjectState {};

class Detonation : public GameObjectLeaf<Detonation, GameObject, DetonationState, DetonationDesc, 6> {
 public:
  static constexpr wchar_t TypeName[] = L"Detonation";
  static constexpr std::int32_t LeafKind = KindTransient;
  static constexpr std::uint32_t LeafFlags = flags::Mobile;
  static constexpr std::uint32_t LeafOptions = 0;

  Detonation(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Detonation() = default;

  // Sets the explosion off on the terrain type (codes outside 0 to 12 take the default lists) with the
  // value; scripts pass -1. So far it keeps the two for the explosion's effects, sound, crater and
  // damage, which are still to come.
  void Detonate(int terrainType, float value);
  int GetTerrainType() const { return terrainType_; }
  float GetValue() const { return value_; }
  // The ticks before the explosion goes off (a shot's travel time).
  void SetDelay(std::int32_t ticks) { delay_ = ticks; }
  std::int32_t GetDelay() const { return delay_; }

 private:
  int terrainType_ = -1;
  float value_ = 0.0f;
  std::int32_t delay_ = 0;
};

}  // namespace objects
