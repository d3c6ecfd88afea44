/*
 * Moves single fields between C++ values and a descriptor's script table. A setter pushes its
 * value and stores it in the table beneath, leaving that table on top for the next setter. A
 * reader fetches its field through a scoped guard and writes the output only after the type check.
 */
#include "Descs/descs/DescLua.h"

#include "Scripts/LuaBind.h"
#include "Scripts/LuaState.h"

namespace descs::lua {

void SetInt(scripts::LuaState& state, const char* key, int value) {
  state.PushInteger(value);
  // The pushed value is at -1, so the table has moved to -2; storing pops the value.
  state.SetField(-2, key);
}

void SetNumber(scripts::LuaState& state, const char* key, double value) {
  state.PushNumber(value);
  state.SetField(-2, key);
}

void SetString(scripts::LuaState& state, const char* key, const std::wstring& value) {
  state.PushString(value);
  state.SetField(-2, key);
}

void SetStringArray(scripts::LuaState& state, const char* key, const std::vector<std::wstring>& values) {
  scripts::PushStringArray(state, values);
  state.SetField(-2, key);
}

namespace {

// Pushes field key of the table at index 1 and pops it again when the reader is done.
class Field {
 public:
  // The height is taken before the push, so the destructor drops the field on every return path.
  Field(scripts::LuaState& state, const char* key) : state_(state), top_(state.GetTop()) { state.GetField(1, key); }
  ~Field() { state_.SetTop(top_); }
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

 private:
  scripts::LuaState& state_;
  int top_;
};

}  // namespace

bool ReadInt(scripts::LuaState& state, const char* key, int& out) {
  const Field field(state, key);
  if (!state.IsNumber(-1)) return false;
  out = state.ToInteger(-1);
  return true;
}

bool ReadFloat(scripts::LuaState& state, const char* key, float& out) {
  const Field field(state, key);
  if (!state.IsNumber(-1)) return false;
  out = static_cast<float>(state.ToNumber(-1));
  return true;
}

bool ReadString(scripts::LuaState& state, const char* key, std::wstring& out) {
  const Field field(state, key);
  if (!state.IsString(-1)) return false;
  out = state.ToString(-1);
  return true;
}

bool ReadStringArray(scripts::LuaState& state, const char* key, std::vector<std::wstring>& out) {
  const Field field(state, key);
  // The guard is destroyed after the call returns, so the field stays on the stack top while it is
  // read.
  return scripts::ReadStringArray(state, out);
}

}  // namespace descs::lua
