// Script values in data files and saved games (see ScriptValueInput.h).
#include <cstdint>
#include <string>

#include "ScriptValueInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static scripts::LuaState state(true);
  fuzz::ReadScriptValues(std::string(reinterpret_cast<const char*>(data), size), state);
  return 0;
}
