#pragma once
// Tables whose fields are made on first use. A script state used to get every library function, every
// global function and every method of its object as closures of its own when it was made: some three
// hundred closures, their names and a table slot each, most of them never called by the object's
// script. The table, string and math libraries (LuaSandbox.cpp), the global library
// (GlobalFunctions.cpp) and an object's tables "object" and "unit" are lazy tables now. A lazy table starts
// empty; a field of its set is made the first time it is read (by a script or by the engine), then
// stored in the table like any other field, so the next read finds it plainly.
//
// Every read sees what it saw when every field was made up front: the field's value, or what the
// script put in its place. A field the script overwrites (nil too) before reading it stays the
// script's. What the laziness needs is kept in a metatable that scripts never see: getmetatable gives
// nil; setmetatable, next and pairs, table.foreach, rawget, rawset, module and the reading of script
// values for a saved game first make what they would otherwise miss (LuaLimits.cpp, LuaValue.cpp).
// setmetatable, next, pairs and foreach make every field, after which the table is a plain one.
//
// Making a field is not the script's work: it is not charged to the instruction budget. Its memory
// counts against the states' memory like any other; a refusal is the script's memory error there.
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Scripts/LuaState.h"

struct lua_State;

namespace scripts {

// What a field is made of, one kind each.

// A function of the global library: a closure calling it, its errors given under the name.
struct FunctionField {
  ScriptFunction function;
  std::string name;
  // Whether its calls change the game (LuaState::ChangesDigest).
  Effect effect = Effect::Reads;
};
// A method bound to the context the table was made with (the object): a closure calling it, its errors
// given under the name ("object.GetHealth").
struct MethodField {
  ObjectMethod method;
  std::string name;
  Effect effect = Effect::Reads;
};
struct NumberField {
  double value;
};
// A native function of the script engine's libraries, as it is.
using NativeFunction = int (*)(lua_State* state);
struct NativeField {
  NativeFunction function;
};
// One of our wrappers around a library's native function (LuaLimits.cpp): the wrapper with the
// library's function as its upvalue 1.
struct WrapperField {
  NativeFunction wrapper;
  NativeFunction library;
};
// Made by a function of its own: it pushes the value (nil for none). The lazy table stands at `table`
// (an absolute index); the context is the one the table was made with.
struct CustomField {
  void (*make)(LuaState& state, int table, void* context);
};
// The value of another field of the set, made with it (the two compare equal).
struct SameAsField {
  std::string other;
};

using LazyValue = std::variant<FunctionField, MethodField, NumberField, NativeField, WrapperField, CustomField,
                               SameAsField>;

struct LazyField {
  std::string name;
  LazyValue value;
};

// The fields of a kind of lazy table, in the order in which they were made when they were made up
// front (a table made whole gets them in that order). Made once for the program; never changes.
class LazyFieldSet {
 public:
  explicit LazyFieldSet(std::vector<LazyField> fields);
  std::size_t Size() const { return fields_.size(); }
  const LazyField& Field(std::size_t at) const { return fields_[at]; }
  // The position of the field of that name; Size() for none.
  std::size_t Find(const char* name, std::size_t length) const;
  // The field that makes the value of the field at that position (itself, or what it is the same
  // as), and the fields that share it.
  std::size_t Root(std::size_t at) const { return root_[at]; }
  const std::vector<std::size_t>& Group(std::size_t root) const { return group_[root]; }

 private:
  std::vector<LazyField> fields_;
  std::vector<std::size_t> root_;
  std::vector<std::vector<std::size_t>> group_;
  // Positions sorted by name.
  std::vector<std::size_t> byName_;
};

// Gives the table at the index (LUA_GLOBALSINDEX for the globals) the fields of the set, to be made
// on first use, in place of what it holds under their names; the table must have no metatable. Raises
// the script engine's memory error.
void MakeLazy(lua_State* state, int index, const LazyFieldSet& set, void* context);
// Pushes a new lazy table of the set.
void PushLazyTable(lua_State* state, const LazyFieldSet& set, void* context);

// True when the value at the index is a lazy table that may still make a field.
bool IsLazy(lua_State* state, int index);
// True when the value at the index is a metatable of a lazy table (never shown to scripts).
bool IsLazyMetatable(lua_State* state, int index);
// True when the table at the index is lazy and the name is one of its fields not made yet (nor
// overwritten by the script).
bool IsUnmadeField(lua_State* state, int index, const char* name);
// When the key at index `key` names a field of the lazy table at index `table` not made yet, makes it
// and pushes its value: true. Otherwise pushes nothing: false. Raises the script engine's memory error.
bool PushUnmadeField(lua_State* state, int table, int key);
// Makes every field of the lazy table at the index not made yet, then drops its laziness; nothing for
// any other value. Raises the script engine's memory error (run it protected outside a call).
void MakeAllFields(lua_State* state, int index);
// The same, protected: false (nothing made, the error message dropped) when it failed.
bool MakeAllFieldsProtected(lua_State* state, int index);
// Notes that the script sets the key at index `key` in the lazy table at index `table`: a field of
// that name is the script's from now on. Nothing for any other table or key.
void NoteFieldSet(lua_State* state, int table, int key);

}  // namespace scripts
