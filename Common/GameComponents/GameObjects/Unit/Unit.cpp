#include "GameComponents/GameObjects/Unit/Unit.h"

#include "GameComponents/GameObjects/GameObject/StateWriter.h"

namespace objects {

namespace {
constexpr std::uint32_t UnitFlags = flags::Mobile;
constexpr std::uint32_t UnitOptions = options::Bit1 | options::Controllable | options::Pickable;
}  // namespace

Unit::Unit(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
           std::uint32_t optionBits)
    : GameObject(descName, id, kind, flagBits | UnitFlags, optionBits | UnitOptions) {}

Unit::Unit(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits)
    : GameObject(kind, flagBits | UnitFlags, optionBits | UnitOptions) {}

void Unit::WriteStateCheck(StateWriter& out) const {
  GameObject::WriteStateCheck(out);
  out.Put(Capabilities);
  out.Put(MoveFlags);
}

}  // namespace objects
