// The string library's pattern functions of the sandbox against the script engine's own (see
// ScriptPatternInput.h): the same results and errors for any subject, pattern and replacement.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ScriptPatternInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!fuzz::CheckPatterns(std::string(reinterpret_cast<const char*>(data), size))) std::abort();
  return 0;
}
