/*
 * Keeps the objects in an in-memory map that a test fills through Add and the bindings read
 * through the ObjectDirectory interface. A lookup that finds nothing gives the one shared null
 * object, never an empty map entry.
 */
#pragma once
// Game objects and the object directory for tests of the bindings: objects by id and by name, and
// the null game object (id 0).
#include <map>
#include <string>

#include "Scripts/ScriptObject.h"

namespace scripts::test {

class TestObject : public ScriptObject {
 public:
  TestObject(std::int32_t id, std::int32_t kind, std::wstring name = L"") : id(id), kind(kind), name(std::move(name)) {}
  std::int32_t GetObjectId() const override { return id; }
  std::int32_t GetObjectKind() const override { return kind; }
  bool IsDyingOrDead() const override { return dying; }

  std::int32_t id;
  std::int32_t kind;
  std::wstring name;
  bool dying = false;
};

class TestDirectory : public ObjectDirectory {
 public:
  ScriptObjectPtr GetObjectById(std::int32_t id) override {
    auto found = objects.find(id);
    return found != objects.end() ? found->second : nullObject;
  }
  ScriptObjectPtr GetObjectByName(const std::wstring& name) override {
    for (const auto& entry : objects) {
      // The cast holds because Add stores nothing but TestObjects. Ids are walked in ascending
      // order, so of two objects with one name the lower id wins.
      if (static_cast<TestObject&>(*entry.second).name == name) return entry.second;
    }
    return nullObject;
  }
  ScriptObjectPtr GetNullObject() override { return nullObject; }

  TestObject* Add(std::int32_t id, std::int32_t kind, const std::wstring& name = L"") {
    auto* object = new TestObject(id, kind, name);
    // An id already present has its object replaced.
    objects[id] = object;
    return object;
  }

  std::map<std::int32_t, ScriptObjectPtr> objects;
  ScriptObjectPtr nullObject = new TestObject(0, 0);
};

}  // namespace scripts::test
