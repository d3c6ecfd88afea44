/*
 * Holds the fallbacks of the command descriptors: the blank network record and the CreateCommand
 * variants that throw. A descriptor template overrides the variant its kind serves and leaves the
 * others to these bodies.
 */
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"

#include "Foundation/common/Exception.h"

namespace objects {

namespace {

// The failures name the descriptors' source and a fixed line, whatever file this is: logs and the
// error reports peers compare quote them.
[[noreturn]] void NotRealized(int line, const wchar_t* text) {
  throw common::failure(common::SourceLocation{L"GameObjectCommandDesc", line}, text);
}

}  // namespace

namespace commanddesc {

// Unset parameter, player and sequence read -1, while unset coordinates read 0, which a point at
// the origin gives as well. Callers then fill in what their order carries.
NetCommand BaseRecord(std::int32_t commandId, std::int32_t objectId) {
  NetCommand record;
  record.id = commandId;
  record.objectId = objectId;
  record.parameter = -1;
  record.x = record.y = record.z = 0.0f;
  record.player = -1;
  record.sequence = -1;
  return record;
}

}  // namespace commanddesc

// Replaced in the multi-position context template. No return is needed after NotRealized, as it is
// [[noreturn]].
GameObjectCommandPtr GameObjectContextCommandDesc::CreateCommand(const math::vec3& /*point*/) {
  NotRealized(53, L"CreateCommand is not realized (ContextMulti)!");
}

// Takes the point from the caller, not from the descriptor, so one descriptor can serve several
// units: order 14 for unit 5 at (3, 0, 4) gives id 14, objectId 5, parameter -1 and those
// coordinates.
NetCommand GameObjectContextCommandDesc::MakeNetCommand(std::int32_t objectId, const math::vec3& point) const {
  NetCommand record = commanddesc::BaseRecord(CommandId, objectId);
  record.x = point.x;
  record.y = point.y;
  record.z = point.z;
  return record;
}

// The button templates pull all four overloads into view with a using declaration, so a call with
// the wrong arguments compiles and ends in one of these throws at run time.
GameObjectCommandPtr GameObjectOrderCommandDesc::CreateCommand() {
  NotRealized(78, L"CreateCommand is not realized (State)!");
}

GameObjectCommandPtr GameObjectOrderCommandDesc::CreateCommand(const GameObjectPtr& /*target*/) {
  NotRealized(81, L"CreateCommand is not realized (Object)!");
}

GameObjectCommandPtr GameObjectOrderCommandDesc::CreateCommand(const math::vec3& /*point*/) {
  NotRealized(84, L"CreateCommand is not realized (Position, MultiPosition)!");
}

GameObjectCommandPtr GameObjectOrderCommandDesc::CreateCommand(const GameObjectPtr& /*target*/,
                                                               const math::vec3& /*point*/) {
  NotRealized(87, L"CreateCommand is not realized (Position on Object!");
}

}  // namespace objects
