/*
 * Moves the arguments into a LuaValue::Table and wraps it in a LuaValue, so one builder's result
 * can be another's element.
 */
#pragma once
// Builders of table values for tests.
#include <utility>
#include <vector>

#include "Scripts/LuaValue.h"

namespace scripts_test {

inline scripts::LuaValue Numbered(std::vector<scripts::LuaValue> elements) {
  scripts::LuaValue::Table table;
  table.Numbered = std::move(elements);
  return scripts::LuaValue(std::move(table));
}

// Pairs go in as given, without a check for duplicate keys.
inline scripts::LuaValue Keyed(std::vector<scripts::LuaValue::Table::KeyValuePair> pairs,
                               std::vector<scripts::LuaValue> numbered = {}) {
  scripts::LuaValue::Table table;
  table.Keyed = std::move(pairs);
  table.Numbered = std::move(numbered);
  return scripts::LuaValue(std::move(table));
}

}  // namespace scripts_test
