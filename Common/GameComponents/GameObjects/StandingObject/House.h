#pragma once
// A house that may hold a garrison: up to the descriptor's Garrison soldiers sit at the fire
// positions of its model, live, animate and draw with the house, leave it one at a time by order, and
// can be hurt from the house's script through "DoGarrisonDamage" of the table "house". Otherwise a
// house is a standing object; without damage hooks in its script it takes no damage.
//
// The garrison is not saved: a loaded house starts with an empty garrison of full capacity.
#include <cstdint>
#include <string>
#include <vector>

#include "Descs/objects/HouseDesc.h"
#include "GameComponents/GameObjects/Cargo/Cargo.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/StandingObject/StandingObject.h"

namespace objects {

struct HouseState : StandingObjectState {};

class House : public GameObjectLeaf<House, StandingObject, HouseState, HouseDesc, 8> {
 public:
  static constexpr wchar_t TypeName[] = L"House";
  static constexpr std::int32_t LeafKind = KindHouse;
  static constexpr std::uint32_t LeafFlags = flags::StandingType;
  static constexpr std::uint32_t LeafOptions = 0;

  House(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  House() = default;

  // The garrison: soldiers that boarded the house, in boarding order, member i at fire position i.
  // A house whose descriptor has no places is always full.
  bool HasFreePlace() const { return !Garrison.IsFull(); }
  std::int32_t GetGarrisonSize() const { return static_cast<std::int32_t>(Garrison.Size()); }
  std::vector<GameObjectPtr>::const_iterator GarrisonBegin() const { return Garrison.Members().begin(); }
  std::vector<GameObjectPtr>::const_iterator GarrisonEnd() const { return Garrison.Members().end(); }
  // Appends the unit and marks the members changed; a unit already inside changes nothing.
  void AddToGarrison(const GameObjectPtr& unit);
  // The world transform of garrison place `place`: its fire position under the house's placement, the
  // placement itself for a negative index or a place the model has no locator for.
  math::mat4x4 GetGarrisonSeat(std::int32_t place) const;
  const Cargo& GetGarrison() const { return Garrison; }  // For tests.
  // The garrison leaves a standing house at any time.
  bool CanUnload(int /*soldier*/) override { return (GetFlags() & (flags::Dying | flags::Dead)) == 0; }
  // The fire-position locators of the descriptor; none before set-up.
  const std::vector<int>& FirePositions() const;

  // The house, then every member. Selection itself belongs to the map; these keep the members' marks
  // with the house's.
  void Select() override;
  void Deselect() override;
  // The house's drawing, then the members at fire positions while the house is visible. The map draws
  // houses so, in the scene and in the shadow pass.
  void RenderWithGarrison();
  void RenderShadowWithGarrison();
  void RenderEditorWithGarrison();

  void ApplyChanges() override;
  void Live(int tick) override;
  void ReinitializeFromDesc() override;
  void RegisterScriptFunctions() override;
  void DoUpdateAnimation(float factor) override;
  // The garrison leaves last in, first out, one member per UnloadDelay ticks; once empty the house
  // goes back to the null player.
  void UnloadAll(GameObjectCommand& command) override;
  // One member leaves after UnloadDelay ticks; an object that is not a member is left where it is.
  void Unload(GameObjectCommand& command, GameObjectPtr member) override;
  // Unload all (while the descriptor has places; enabled while someone is inside), then stop.
  void GetOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) override;
  // A house leaving play takes its garrison with it: they hold each other.
  void ReleaseLinks() override;
  // The members, off the map, are checked through the house: their ids in order.
  void WriteStateCheck(StateWriter& out) const override;

  // "DoGarrisonDamage"(index, damage) of the table "house": the member at the index takes the damage
  // through CheckDamage and leaves the garrison when it dies of it. Bad arguments are ignored.
  void DoGarrisonDamage(std::int32_t index, float damage);

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  Cargo Garrison;
};

}  // namespace objects
