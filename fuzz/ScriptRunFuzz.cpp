// Script text run in a sandboxed state on small budgets (see ScriptRunInput.h): every run ends within
// its budget, and nothing crashes.
#include <cstdint>
#include <string>

#include "ScriptRunInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::RunScript(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
