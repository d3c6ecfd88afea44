#pragma once
// Engine-side image of one Lua value: nil, boolean, number, string or table. Values are trees with
// value semantics; they outlive the state they were read from and are archived as script data
// ("LuaData") in saved games, descriptor files and script data files.
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Foundation/common/ArchiveFwd.h"
#include "Foundation/common/Counted.h"

struct lua_State;

namespace scripts {

class LuaState;

// Reading refuses tables nested deeper than this, and archives refuse to load such values: deeper
// nesting is no script data but a runaway structure, and would exhaust the native stack.
constexpr int MaxLuaValueDepth = 100;
constexpr std::size_t MaxLuaValueCount = 1000000;
// A numbered part may hold this many nil gaps, or as many as it holds values, whichever is more.
constexpr std::size_t MaxNumberedGaps = 1024;

// Serialization: the member templates below are compiled for the four archives of the engine
// (binary_oarchive, binary_iarchive, xml_woarchive, xml_wiarchive). Other archive types include
// "Scripts/LuaValueSerialization.h" for the definitions.

// A Lua table: positive integer keys in "Numbered" (element i holds key i + 1, gaps hold nil) and
// string keys in "Keyed", in first-insertion order, each key once.
template <class Element>
struct LuaTableType {
  struct KeyValuePair {
    std::wstring Key;
    Element Value;

    friend bool operator==(const KeyValuePair& a, const KeyValuePair& b) {
      return a.Key == b.Key && a.Value == b.Value;
    }
    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  std::vector<Element> Numbered;
  std::vector<KeyValuePair> Keyed;

  // The value of a string key, null when the key is absent. Linear: tables of script data are small.
  const Element* FindKeyed(const std::wstring& key) const {
    for (const auto& pair : Keyed) {
      if (pair.Key == key) return &pair.Value;
    }
    return nullptr;
  }
  // Replaces the value of an existing key in place, else appends the pair.
  void SetKeyed(const std::wstring& key, Element value) {
    for (auto& pair : Keyed) {
      if (pair.Key == key) {
        pair.Value = std::move(value);
        return;
      }
    }
    Keyed.push_back(KeyValuePair{key, std::move(value)});
  }

  friend bool operator==(const LuaTableType& a, const LuaTableType& b) {
    return a.Numbered == b.Numbered && a.Keyed == b.Keyed;
  }
  friend bool operator!=(const LuaTableType& a, const LuaTableType& b) { return !(a == b); }

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

class LuaValue {
 public:
  struct NilType {
    friend bool operator==(NilType, NilType) { return true; }
    template <class Archive>
    void serialize(Archive&, unsigned) {}
  };
  using Table = LuaTableType<LuaValue>;
  // The alternative order is the index stored in archives.
  using Variant = std::variant<NilType, bool, double, std::wstring, Table>;
  enum Kind { Nil = 0, Boolean = 1, Number = 2, String = 3, TableKind = 4 };

  LuaValue() = default;
  LuaValue(bool value) : Value(value) {}
  LuaValue(double value) : Value(value) {}
  LuaValue(int value) : Value(static_cast<double>(value)) {}
  LuaValue(std::wstring value) : Value(std::move(value)) {}
  LuaValue(const wchar_t* value) : Value(std::wstring(value)) {}
  // A narrow literal would silently become a boolean.
  LuaValue(const char*) = delete;
  LuaValue(Table value) : Value(std::move(value)) {}

  Kind GetKind() const { return static_cast<Kind>(Value.index()); }
  bool IsNil() const { return Value.index() == Nil; }
  // Null when the value holds another alternative.
  template <class T>
  const T* Get() const {
    return std::get_if<T>(&Value);
  }
  template <class T>
  T* Get() {
    return std::get_if<T>(&Value);
  }

  friend bool operator==(const LuaValue& a, const LuaValue& b) { return a.Value == b.Value; }
  friend bool operator!=(const LuaValue& a, const LuaValue& b) { return !(a == b); }

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  Variant Value;
};

// Pushes one Lua value made from the value; returns 1, the number of values pushed. Strings go to
// Lua as UTF-8 (characters without a UTF-8 form become '?'). Throws common::failure (stack
// unchanged) only when the state's stack cannot grow.
int PushLuaValue(const LuaValue& value, LuaState& state);
int PushLuaValue(const LuaValue& value, lua_State* state);
// Pushes a new Lua table made from the table.
void PushLuaTable(const LuaValue::Table& table, LuaState& state);
void PushLuaTable(const LuaValue::Table& table, lua_State* state);

// Reads the Lua value at a stack index (absolute, or negative from the top) into the value; the
// stack is left as it was. Strings are read as UTF-8 (bytes that are not become U+FFFD). Functions,
// userdata, threads and an index that names no slot leave the value unchanged (inside a table
// they read as nil). String keys that become the same wide text (bytes that are no UTF-8) give one
// keyed pair, holding the value met last. Positive
// integer keys fill "Numbered"; a key so far beyond the others that the gap would be mostly nil (a
// sparse key such as 1e9) becomes a keyed pair under its text, so no key allocates beyond the
// table's own size.
// Raises no Lua error and throws only when memory runs out. A table that contains itself, one
// nested deeper than MaxLuaValueDepth or one that would unfold into more than MaxLuaValueCount
// values (a table reached many times is copied each time) is refused: the message goes to the
// state's _ALERT, the value is left unchanged and the result is false.
bool ReadLuaValue(LuaValue& value, LuaState& state, int index);
bool ReadLuaValue(LuaValue& value, lua_State* state, int index);

// The work of copying the value between a state and the engine, in instructions (ScriptBudgets.h):
// one a value, and the bytes of its strings and keys as bytes made.
double LuaValueWork(const LuaValue& value);

// Script data in the two older forms, read only.
namespace detail {
struct nil_type {
  template <class Archive>
  void serialize(Archive&, unsigned) {}
};
}  // namespace detail

// Version 1: the same alternatives as LuaValue, archived bare (no "Value" wrapper).
struct LuaDataV1 {
  using Table = LuaTableType<LuaDataV1>;
  using Variant = std::variant<detail::nil_type, bool, double, std::wstring, Table>;
  Variant Data;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// Version 0: bool, number, string or a map sorted by key; no nil, no numbered keys.
struct LuaDataV0 {
  // Archived as a sorted map; the entries keep the archive's order.
  struct Map {
    std::vector<std::pair<std::wstring, LuaDataV0>> Entries;
    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };
  using Variant = std::variant<bool, double, std::wstring, Map>;
  Variant Data = false;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// Holder of one version-0 value, stored through a pointer by holders of class version 0. Counted, as
// everything read through a pointer is (common/PointerLoad.h).
struct LuaDataContainer : common::basic_counted {
  LuaDataV0 Data;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// Both replace the target's content.
void ConvertLuaDataV0(const LuaDataV0& old, LuaValue& value);
// Carries the numbered part over as well as the keyed pairs.
void ConvertLuaDataV1(const LuaDataV1& old, LuaValue& value);

}  // namespace scripts
