#pragma once
// The state record of the unit leaves that add nothing to the unit's state, or nothing worth saving:
// tanks, vehicles, cannons, airfields, airplanes, ships and submarines. It exists for its own record (UnitArchive.h): class version
// 1 holds "UnitState", the unit's state record; version 0 files held only "GameObjectState", and the
// unit's part then keeps its default form.
#include <boost/serialization/version.hpp>

#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

struct UnitLeafState : UnitState {};

}  // namespace objects

BOOST_CLASS_VERSION(objects::UnitLeafState, 1)
