/*
 * Keeps units in lists of slot numbers, one per grid cell, so a scan can look through a few cells.
 * A unit's scanSlot_ names its entry, and the entry records its list and its place there, so a
 * unit is taken out without a search. Enter assigns a slot and files it, Move and Resize file it
 * again, and Leave frees the slot for reuse. Build has to run before units enter, because it drops
 * those already filed.
 */
#include "GameComponents/GameMap/UnitScanIndex.h"

#include <algorithm>

#include "GameComponents/GameObjects/Unit/Unit.h"

namespace map {

UnitScanIndex::UnitScanIndex() = default;

UnitScanIndex::~UnitScanIndex() { Clear(); }

void UnitScanIndex::Build(const math::box& area) {
  Clear();
  const float size = 2.0f * std::max(area.half.x, area.half.z);
  cellSize_ = CellSize;
  side_ = 0;
  cells_.clear();
  // The negated test also catches a NaN size. With side_ left at 0, CellOf sends units with a
  // finite position to the large list, so scans still find them.
  if (!(size > 0.0f) || !std::isfinite(size)) return;
  while (size / cellSize_ > static_cast<float>(MaxCellsPerSide)) cellSize_ *= 2.0f;
  // A size of 10000 would need 1250 cells of 8, so the cell doubles to 16 and side_ becomes 625.
  side_ = std::clamp(static_cast<int>(std::ceil(size / cellSize_)), 1, MaxCellsPerSide);
  originX_ = area.centre.x - 0.5f * size;
  originZ_ = area.centre.z - 0.5f * size;
  cells_.resize(static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_));
}

void UnitScanIndex::Clear() {
  for (Entry& entry : entries_) {
    if (entry.Unit) entry.Unit->scanSlot_ = -1;
  }
  entries_.clear();
  free_.clear();
  nowhere_.clear();
  large_.clear();
  for (std::vector<std::int32_t>& cell : cells_) cell.clear();
  maxRadius_ = 0.0f;
}

int UnitScanIndex::AxisCell(float coordinate, float origin) const {
  const float at = (coordinate - origin) / cellSize_;
  if (!(at >= 0.0f)) return 0;
  // Compared as floats before the cast, since converting a float too big for int is undefined.
  if (at >= static_cast<float>(side_)) return side_ - 1;
  return static_cast<int>(at);
}

std::int32_t UnitScanIndex::CellOf(const objects::Unit& unit) const {
  const math::vec3& position = unit.GetScanPosition();
  if (!std::isfinite(position.x) || !std::isfinite(position.z)) return Nowhere;
  if (std::fabs(unit.GetRadius()) > LargeRadius || side_ == 0) return Large;
  return AxisCell(position.z, originZ_) * side_ + AxisCell(position.x, originX_);
}

void UnitScanIndex::File(std::int32_t slot, std::int32_t cell) {
  Entry& entry = entries_[static_cast<std::size_t>(slot)];
  std::vector<std::int32_t>& list = List(cell);
  // Grows but never shrinks here: a scan square that is too wide costs time, while one too narrow
  // would miss units.
  if (cell >= 0 && std::fabs(entry.Unit->GetRadius()) > maxRadius_) maxRadius_ = std::fabs(entry.Unit->GetRadius());
  entry.Cell = cell;
  entry.InCell = static_cast<std::int32_t>(list.size());
  list.push_back(slot);
}

void UnitScanIndex::Unfile(std::int32_t slot) {
  Entry& entry = entries_[static_cast<std::size_t>(slot)];
  std::vector<std::int32_t>& list = List(entry.Cell);
  // The last of the cell takes the place.
  const std::int32_t last = list.back();
  // Taking slot 4 out of {4, 7, 9} gives {9, 7}, and slot 9 now has InCell 0. When the slot is
  // itself the last, it just overwrites itself.
  list[static_cast<std::size_t>(entry.InCell)] = last;
  entries_[static_cast<std::size_t>(last)].InCell = entry.InCell;
  list.pop_back();
  entry.Cell = -1;
  entry.InCell = -1;
}

void UnitScanIndex::Enter(objects::Unit& unit, const quadtree::LeafRange& leaves) {
  if (unit.scanSlot_ < 0) {
    std::int32_t slot = 0;
    if (free_.empty()) {
      slot = static_cast<std::int32_t>(entries_.size());
      entries_.emplace_back();
    } else {
      slot = free_.back();
      free_.pop_back();
    }
    entries_[static_cast<std::size_t>(slot)].Unit = &unit;
    unit.scanSlot_ = slot;
    File(slot, CellOf(unit));
  }
  // Refreshed for a unit already filed too, whose cell stays as it was.
  entries_[static_cast<std::size_t>(unit.scanSlot_)].Leaves = leaves;
}

void UnitScanIndex::Leave(objects::Unit& unit) {
  const std::int32_t slot = unit.scanSlot_;
  if (slot < 0) return;
  Unfile(slot);
  unit.scanSlot_ = -1;
  free_.push_back(slot);
  // Last: the entry may hold the last reference.
  entries_[static_cast<std::size_t>(slot)].Unit.reset();
}

void UnitScanIndex::Move(objects::Unit& unit) {
  const std::int32_t slot = unit.scanSlot_;
  if (slot < 0) return;
  const std::int32_t cell = CellOf(unit);
  if (cell == entries_[static_cast<std::size_t>(slot)].Cell) return;
  Unfile(slot);
  File(slot, cell);
}

void UnitScanIndex::Resize(objects::Unit& unit) {
  const std::int32_t slot = unit.scanSlot_;
  if (slot < 0) return;
  // Filed again: a cell whose radius grew widens every scan's square, a large one leaves its cell.
  Unfile(slot);
  File(slot, CellOf(unit));
}

}  // namespace map
