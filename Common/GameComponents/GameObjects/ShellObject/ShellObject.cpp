#include "GameComponents/GameObjects/ShellObject/ShellObject.h"

#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

void ShellObject::Launch(Unit& unit, std::int32_t gun, const std::wstring& detonationDesc, const math::vec3& direction,
                         const math::vec3& aim) {
  launched_ = true;
  launcherId_ = unit.GetId();
  gun_ = gun;
  detonationDesc_ = detonationDesc;
  direction_ = direction;
  aim_ = aim;
  carrierSpeed_ = unit.CurrentUnitState().GetSpeed();
}

}  // namespace objects
