#pragma once
// The object lookups of the script bindings, answered by the map (objects on it, by id and by name)
// and the object manager (the null object). The manager registers it for its lifetime.
#include "Scripts/ScriptObject.h"

namespace objects {

class GameObjectDirectory : public scripts::ObjectDirectory {
 public:
  scripts::ScriptObjectPtr GetObjectById(std::int32_t id) override;
  scripts::ScriptObjectPtr GetObjectByName(const std::wstring& name) override;
  scripts::ScriptObjectPtr GetNullObject() override;
};

}  // namespace objects
