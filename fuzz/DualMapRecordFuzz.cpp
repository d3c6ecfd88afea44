// Two-way maps (a patch's layer table): any bytes give a map whose two sides agree, or a documented
// error (see DualMapRecordInput.h).
#include <cstdint>

#include "DualMapRecordInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadLayerTable(fuzz::Bytes(data, size));
  return 0;
}
