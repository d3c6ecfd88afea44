// Two-way maps (a patch's layer table): any bytes give a map whose two sides agree, or a documented
// error.
#include <cstdint>
#include <string>

#include "Foundation/common/DualMapArchive.h"
#include "RecordReaders.h"

namespace {

using LayerTable = common::DualMap<std::int32_t, std::uint8_t>;

void CheckSides(const LayerTable& table) {
  if (table.Keys().size() != table.Values().size()) fuzz::Finding("the two sides of a loaded map differ in size");
  for (const auto& [key, value] : table.Keys()) {
    const std::int32_t* back = table.FindKey(value);
    if (back == nullptr || *back != key) fuzz::Finding("a loaded map's value does not lead back to its key");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadWithBoth<LayerTable>(fuzz::Bytes(data, size), "Layers", CheckSides);
  return 0;
}
