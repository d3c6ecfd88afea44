// Font files (see FontFileInput.h).
#include <cstdint>

#include "FontFileInput.h"
#include "NullRenderer.h"

// libFuzzer calls this once before the first input, so each font is read with the renderer already
// made.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MakeNullRenderer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadFontFile(fuzz::Bytes(data, size));
  return 0;
}
