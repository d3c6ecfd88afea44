#pragma once
// One input of the two-way map target, also replayed by the foundation tests: a patch's layer table
// read through both readers. One that loads must have two sides that agree.
#include <cstdint>
#include <string>

#include "Foundation/common/DualMapArchive.h"
#include "RecordReaders.h"

namespace fuzz {

using LayerTable = common::DualMap<std::int32_t, std::uint8_t>;

inline void CheckSides(const LayerTable& table) {
  if (table.Keys().size() != table.Values().size()) Finding("the two sides of a loaded map differ in size");
  for (const auto& [key, value] : table.Keys()) {
    const std::int32_t* back = table.FindKey(value);
    if (back == nullptr || *back != key) Finding("a loaded map's value does not lead back to its key");
  }
}

inline void ReadLayerTable(const std::string& bytes) { ReadWithBoth<LayerTable>(bytes, "Layers", CheckSides); }

}  // namespace fuzz
