// Cursor files (see CursorFileInput.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "CursorFileInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each finding prints its reason to stderr and aborts, so a wrongly accepted cursor stops the
  // run as a crash.
  fuzz::ReadCursorBytes(std::string(reinterpret_cast<const char*>(data), size), [](const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
  });
  return 0;
}
