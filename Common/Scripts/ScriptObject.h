#pragma once
// What the script bindings know of game objects and of the map that holds them. The game object model
// and the map are higher layers: they implement these interfaces and register their directory, so the
// bindings never include them.
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

namespace scripts {

// A game object as the bindings see it. objects::GameObject derives from it.
class ScriptObject : public common::basic_counted {
 public:
  // The object's id; 0 for the null game object.
  virtual std::int32_t GetObjectId() const = 0;
  // The object's kind; 0 for units.
  virtual std::int32_t GetObjectKind() const = 0;
  // Dying or dead (object flags 0x400 or 0x800): left out of the object lists given to scripts.
  virtual bool IsDyingOrDead() const = 0;
};

using ScriptObjectPtr = boost::intrusive_ptr<ScriptObject>;

// The object lookups of the bindings, answered by the map and the object manager. Every lookup that
// finds nothing gives the null game object (id 0), never a null pointer.
class ObjectDirectory {
 public:
  virtual ~ObjectDirectory() = default;
  // The map's object with that id.
  virtual ScriptObjectPtr GetObjectById(std::int32_t id) = 0;
  // The map's object with that name.
  virtual ScriptObjectPtr GetObjectByName(const std::wstring& name) = 0;
  // The object manager's null game object.
  virtual ScriptObjectPtr GetNullObject() = 0;
  // The live object that an object handle held by a script names (see PushObjectHandle). Objects off
  // the map (carried, not yet placed) are found too when the implementation knows them.
  virtual ScriptObjectPtr ResolveHandle(std::int32_t id) { return GetObjectById(id); }
};

// Registration hook: the directory the bindings use (not owned; null to unregister). Without one every
// lookup finds nothing: the reference forms give null pointers, the pointer forms their default.
void SetObjectDirectory(ObjectDirectory* directory);
ObjectDirectory* GetObjectDirectory();

}  // namespace scripts
