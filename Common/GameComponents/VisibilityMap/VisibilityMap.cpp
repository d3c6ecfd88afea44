/*
 * Keeps, for each grid cell and player slot, a count of the observers whose sight circle covers
 * the cell; a cell is visible while its count is not zero. An observer stores its circle as row
 * runs, and each change adds or subtracts exactly those runs, so the counts stay balanced.
 * SetObserver and RemoveObserver only start a growth or a shrink, which Update carries out step by
 * step. Changes to the viewing slot set dirty_, and UpdateFogTexture then redraws the fog. Init
 * has to size the grid before observers or the fog texture are made.
 */
#include "GameComponents/VisibilityMap/VisibilityMap.h"

#include <algorithm>
#include <cstdint>

#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderTypes.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Fnv1a.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"

namespace map {

namespace {

constexpr std::int32_t SlotsPerCell = VisibilityMap::SlotCount;
// Fog texel value per seen cell among a texel's five cells: 5 x 51 = 255.
constexpr std::int32_t FogStep = 51;

// Truncation towards zero, held to a range no grid reaches, the same on every machine.
std::int32_t ToCell(float value) {
  // Written as a negated comparison so that NaN ends up here too, instead of reaching the cast,
  // which is undefined for it.
  if (!(value > -1.0e8f)) return -100000000;
  if (value > 1.0e8f) return 100000000;
  return static_cast<std::int32_t>(value);
}

// The counter of a slot at a cell inside the grid.
std::size_t CounterIndex(std::int32_t dimension, std::int32_t x, std::int32_t y, std::int32_t slot) {
  // The counters of one cell lie side by side, and rows follow each other. On a grid 128 wide,
  // cell (3, 2) is number 3 + 128 * 2 = 259, and its counters start at 259 * SlotsPerCell.
  const auto cell = static_cast<std::size_t>(x) + static_cast<std::size_t>(dimension) * static_cast<std::size_t>(y);
  return cell * SlotsPerCell + static_cast<std::size_t>(slot);
}

}  // namespace

VisibilityMap::VisibilityMap() = default;

VisibilityMap::~VisibilityMap() { Clear(); }

void VisibilityMap::Init(float mapSize) {
  cellSize_ = 16;
  // Must remain 1 / cellSize_; 0.0625 is exact in binary, so the scaling adds no rounding of its
  // own.
  inverseCellSize_ = 0.0625f;
  const float cells = mapSize * inverseCellSize_;
  // A side no grid can have (negative, huge, not a number) gives no cells.
  dimension_ = cells >= 1.0f && cells < 65536.0f ? static_cast<std::int32_t>(cells) : 0;
  halfMapSize_ = mapSize * 0.5f;
  cells_.assign(static_cast<std::size_t>(dimension_) * static_cast<std::size_t>(dimension_) * SlotsPerCell, 0);
}

void VisibilityMap::Clear() {
  observers_.clear();
  // The index holds pointers into observers_, so the two have to be emptied together.
  observerIndex_.entries.clear();
  growing_.clear();
  shrinking_.clear();
  for (objects::PlayerPtr& slot : slots_) slot.reset();
}

void VisibilityMap::Reset() {
  cells_.assign(static_cast<std::size_t>(dimension_) * static_cast<std::size_t>(dimension_) * SlotsPerCell, 0);
  // Observers registered while the mission loaded keep their circles: zeroed counters under them
  // would go negative at their first move and count as seen.
  for (const auto& [id, observer] : observers_) ApplyRuns(observer.Runs, observer.Slot, 1);
  viewingSlot_ = GetPlayerSlot(managers::ObjectManager::Instance().GetCurrentPlayer());
  // Set without a comparison, because all counters were rebuilt and the viewing slot may be
  // another one.
  dirty_ = true;
  UpdateFogTexture();
}

// ---- Slots -----------------------------------------------------------------------------------------

std::int32_t VisibilityMap::FindPlayerSlot(const objects::Player& player) const {
  for (std::int32_t slot = 0; slot < SlotCount; ++slot) {
    if (slots_[static_cast<std::size_t>(slot)].get() == &player) return slot;
  }
  return -1;
}

// Slots are handed out in order of first request and are given back only by Clear, so at most
// SlotCount different players fit between two clears.
std::int32_t VisibilityMap::GetPlayerSlot(const objects::PlayerPtr& player) {
  const std::int32_t held = FindPlayerSlot(*player);
  if (held >= 0) return held;
  for (std::int32_t slot = 0; slot < SlotCount; ++slot) {
    if (!slots_[static_cast<std::size_t>(slot)]) {
      slots_[static_cast<std::size_t>(slot)] = player;
      return slot;
    }
  }
  throw common::failure(COMMON_HERE, L"Too many players");
}

void VisibilityMap::SetViewingPlayer(const objects::PlayerPtr& player) {
  const std::int32_t slot = GetPlayerSlot(player);
  if (slot != viewingSlot_) {
    viewingSlot_ = slot;
    // Only requests a redraw; the texture changes at the next UpdateFogTexture.
    dirty_ = true;
  }
}

// ---- Cells and footprints -----------------------------------------------------------------------------

void VisibilityMap::CellOf(const math::vec3& position, std::int32_t& x, std::int32_t& y) const {
  // The world's origin lies in the middle of the map, so half the side is added first. On a side
  // of 2048, x = 100 gives 1124 / 16 = 70.25, hence cell 70.
  x = ToCell((position.x + halfMapSize_) * inverseCellSize_);
  y = ToCell((position.z + halfMapSize_) * inverseCellSize_);
}

std::int32_t VisibilityMap::GetCounter(std::int32_t x, std::int32_t y, std::int32_t slot) const {
  // Outside the grid, or for a slot such as the -1 of an unknown player, the count is 0.
  if (x < 0 || y < 0 || x >= dimension_ || y >= dimension_ || slot < 0 || slot >= SlotCount) return 0;
  return cells_[CounterIndex(dimension_, x, y, slot)];
}

// Fills the list with one run per row, in ascending order as ApplyChange needs, each with its
// right end excluded. Radius 3 gives half-widths 3, 3, 2, 1 for row offsets 0 to 3, so rows of 3,
// 5, 7, 7, 7, 5 and 3 cells. Runs are not clipped to the grid; AddToRow does that.
void VisibilityMap::BuildRuns(std::int32_t x, std::int32_t y, std::int32_t radius, std::vector<Run>& runs) {
  runs.clear();
  if (radius <= 0) {
    runs.push_back({y, x, x + 1});
    return;
  }
  // The midpoint circle's octant gives each row offset its half-width; the other octants mirror it.
  std::vector<std::int32_t> halfWidth(static_cast<std::size_t>(radius) + 1, 0);
  std::int32_t px = 0;
  std::int32_t py = radius;
  std::int32_t d = 3 - 2 * radius;
  while (py >= px) {
    // Each step describes two mirrored points: row px reaches out to py, and row py to px. A row
    // can be met several times, so the widest value is kept.
    halfWidth[static_cast<std::size_t>(px)] = std::max(halfWidth[static_cast<std::size_t>(px)], py);
    halfWidth[static_cast<std::size_t>(py)] = std::max(halfWidth[static_cast<std::size_t>(py)], px);
    if (px < py) {
      // A negative d keeps the row; otherwise the circle steps one cell inwards.
      if (d < 0) {
        d += 4 * px + 6;
      } else {
        d += 4 * (px - py) + 10;
        --py;
      }
    }
    ++px;
  }
  runs.reserve(static_cast<std::size_t>(2 * radius + 1));
  for (std::int32_t dy = -radius; dy <= radius; ++dy) {
    const std::int32_t w = halfWidth[static_cast<std::size_t>(dy < 0 ? -dy : dy)];
    runs.push_back({y + dy, x - w, x + w + 1});
  }
}

void VisibilityMap::ApplyRuns(const std::vector<Run>& runs, std::int32_t slot, std::int32_t delta) {
  bool changed = false;
  for (const Run& run : runs) AddToRow(run.Y, run.Left, run.Right, slot, delta, changed);
  if (changed && slot == viewingSlot_) dirty_ = true;
}

// Clips to the grid at the last moment, so callers may pass runs that lie partly or wholly
// outside. As long as the grid keeps its size, adding and later subtracting the same run touches
// the same cells. An empty or reversed range does nothing, which ApplyChange relies on.
void VisibilityMap::AddToRow(std::int32_t y, std::int32_t left, std::int32_t right, std::int32_t slot,
                             std::int32_t delta, bool& changed) {
  if (y < 0 || y >= dimension_) return;
  left = std::max(left, 0);
  right = std::min(right, dimension_);
  if (left >= right) return;
  std::int32_t* cell = cells_.data() + CounterIndex(dimension_, left, y, slot);
  for (std::int32_t i = left; i < right; ++i, cell += SlotsPerCell) *cell += delta;
  changed = true;
}

void VisibilityMap::ApplyChange(const std::vector<Run>& from, const std::vector<Run>& to, std::int32_t slot) {
  // Both lists run by ascending row: on a row both cover, only the cells that one covers and the
  // other does not change, so a small move or a growing circle touches just its edges.
  bool changed = false;
  auto a = from.begin();
  auto b = to.begin();
  while (a != from.end() || b != to.end()) {
    if (b == to.end() || (a != from.end() && a->Y < b->Y)) {
      AddToRow(a->Y, a->Left, a->Right, slot, -1, changed);
      ++a;
    } else if (a == from.end() || b->Y < a->Y) {
      AddToRow(b->Y, b->Left, b->Right, slot, 1, changed);
      ++b;
    } else {
      // With the old run at 2 to 7 and the new one at 3 to 8, right ends excluded, only cell 2
      // loses one and cell 7 gains one; the other two ranges come out empty. Runs that do not
      // overlap are subtracted and added whole.
      const std::int32_t y = a->Y;
      AddToRow(y, a->Left, std::min(a->Right, b->Left), slot, -1, changed);
      AddToRow(y, std::max(a->Left, b->Right), a->Right, slot, -1, changed);
      AddToRow(y, b->Left, std::min(b->Right, a->Left), slot, 1, changed);
      AddToRow(y, std::max(b->Left, a->Right), b->Right, slot, 1, changed);
      ++a;
      ++b;
    }
  }
  if (changed && slot == viewingSlot_) dirty_ = true;
}

void VisibilityMap::Resize(Observer& observer, std::int32_t radius) {
  std::vector<Run> old;
  // BuildRuns clears the list it fills, so the old circle is moved out first for the comparison.
  old.swap(observer.Runs);
  observer.Current = radius;
  BuildRuns(observer.X, observer.Y, radius, observer.Runs);
  ApplyChange(old, observer.Runs, observer.Slot);
}

// ---- Observers ---------------------------------------------------------------------------------------

void VisibilityMap::SetObserver(std::int32_t id, const objects::PlayerPtr& player, float sightRadius,
                                const math::vec3& position) {
  const std::int32_t slot = GetPlayerSlot(player);
  // Registered still (shrinking after a remove): its old circle goes at once, or the observer would
  // be forgotten when the shrink ends and the object would see nothing.
  if (observers_.count(id) != 0) Forget(id);
  Observer& observer = observers_[id];
  CellOf(position, observer.X, observer.Y);
  // A circle twice the grid's side covers it from anywhere inside: a larger sight changes nothing.
  observer.Radius = std::clamp(ToCell(sightRadius * inverseCellSize_), 0, 2 * dimension_ + 1);
  observer.Current = 0;
  observer.Slot = slot;
  // The circle starts as the single cell the observer stands on, and Update widens it from there.
  BuildRuns(observer.X, observer.Y, 0, observer.Runs);
  growing_.insert(id);
  ApplyRuns(observer.Runs, slot, 1);
}

void VisibilityMap::Forget(std::int32_t id) {
  const auto found = observers_.find(id);
  if (found == observers_.end()) return;
  // Has to come before the erasures, as the stored runs are the only record of which counters this
  // observer raised.
  ApplyRuns(found->second.Runs, found->second.Slot, -1);
  growing_.erase(id);
  shrinking_.erase(id);
  observerIndex_.entries.erase(id);
  observers_.erase(found);
}

VisibilityMap::Observer* VisibilityMap::IndexedObserver(std::int32_t id) {
  const auto indexed = observerIndex_.entries.find(id);
  if (indexed != observerIndex_.entries.end()) return indexed->second;
  const auto found = observers_.find(id);
  if (found == observers_.end()) return nullptr;
  // Caches the address of the entry, which is why Forget and Clear must remove it along with the
  // observer. An unknown id is not cached, so it is found once it has been registered.
  observerIndex_.entries.emplace(id, &found->second);
  return &found->second;
}

void VisibilityMap::UpdateObserverPosition(std::int32_t id, const math::vec3& position) {
  Observer* const indexed = IndexedObserver(id);
  if (!indexed) return;
  Observer& observer = *indexed;
  std::int32_t x = 0;
  std::int32_t y = 0;
  CellOf(position, x, y);
  // A move within one cell changes no counter and ends here.
  if (x == observer.X && y == observer.Y) return;
  const std::int32_t dx = x - observer.X;
  const std::int32_t dy = y - observer.Y;
  // The circle keeps its shape, so its runs are shifted instead of rebuilt. They are stored
  // unclipped, which lets a circle cut off at the map edge become whole again when the observer
  // moves back inside.
  std::vector<Run> moved = observer.Runs;
  for (Run& run : moved) {
    run.Y += dy;
    run.Left += dx;
    run.Right += dx;
  }
  observer.X = x;
  observer.Y = y;
  ApplyChange(observer.Runs, moved, observer.Slot);
  observer.Runs.swap(moved);
}

// The observer stays registered and goes on seeing while its circle shrinks; Update forgets it at
// the end.
void VisibilityMap::RemoveObserver(std::int32_t id) {
  if (observers_.count(id) == 0) return;
  growing_.erase(id);
  shrinking_.insert(id);
}

void VisibilityMap::Update(std::int32_t n) {
  // Must come out above zero: with a step of 0 no radius changes, so every growth would count as
  // finished and every shrinking observer would be forgotten at once.
  const std::int32_t step = radiusStep_ * n;
  for (auto it = growing_.begin(); it != growing_.end();) {
    Observer& observer = observers_[*it];
    const std::int32_t radius = std::max(std::min(observer.Current + step, observer.Radius), 0);
    // With a step of 2 and a target of 5, the radius goes 2, 4, 5; the fourth call finds no change
    // and takes the observer off the growing set.
    if (radius == observer.Current) {
      it = growing_.erase(it);
      continue;
    }
    Resize(observer, radius);
    ++it;
  }
  for (auto it = shrinking_.begin(); it != shrinking_.end();) {
    const std::int32_t id = *it;
    Observer& observer = observers_[id];
    const std::int32_t radius = std::min(std::max(observer.Current - step, 0), observer.Radius);
    // With a step of 2, a radius of 5 goes 3, 1, 0, and the observer is forgotten by the fourth
    // call, having kept its own cell until then.
    if (radius != observer.Current) {
      Resize(observer, radius);
      ++it;
      continue;
    }
    // Advanced first, because Forget erases this id from the set being walked.
    ++it;
    Forget(id);
  }
}

const VisibilityMap::Observer* VisibilityMap::FindObserver(std::int32_t id) const {
  const auto found = observers_.find(id);
  return found == observers_.end() ? nullptr : &found->second;
}

std::int32_t VisibilityMap::GetObserverRadius(std::int32_t id) const {
  const auto found = observers_.find(id);
  // A radius of 0 belongs to a registered observer, so -1 marks an unknown id. This is the current
  // radius, not the target.
  return found == observers_.end() ? -1 : found->second.Current;
}

bool VisibilityMap::IsVisible(const math::vec3& position, const objects::Player& player) const {
  std::int32_t x = 0;
  std::int32_t y = 0;
  CellOf(position, x, y);
  if (x < 0 || y < 0 || x >= dimension_ || y >= dimension_) return false;
  // Only looks the slot up: a player that never had an observer sees nothing and does not use up a
  // slot by asking.
  const std::int32_t slot = FindPlayerSlot(player);
  return slot >= 0 && GetCounter(x, y, slot) != 0;
}

void VisibilityMap::WriteStateCheck(objects::StateWriter& out) const {
  out.Put(dimension_);
  out.Put(static_cast<std::uint32_t>(observers_.size()));
  for (const auto& [id, observer] : observers_) {
    out.Put(id);
    out.Put(observer.X);
    out.Put(observer.Y);
    out.Put(observer.Current);
    out.Put(observer.Slot);
    out.Put(shrinking_.count(id) != 0);
  }
  // A digest of the counters, a word each: the grid is too large to write whole after every tick.
  common::Fnv1a hash;
  for (const std::int32_t counter : cells_) hash.PutWord(static_cast<std::uint32_t>(counter));
  const std::uint64_t digest = hash.Value();
  out.Put(static_cast<std::uint32_t>(digest));
  out.Put(static_cast<std::uint32_t>(digest >> 32));
}

// ---- Fog texture ---------------------------------------------------------------------------------------

void VisibilityMap::CreateFogTexture() {
  // Without cells there is nothing to draw, and UpdateFogTexture then returns early. Otherwise the
  // texture has one texel per cell.
  if (dimension_ <= 0) return;
  const render::TextureDesc description(render::TexturePlain, render::UsageDynamic, dimension_, dimension_, 1, 1,
                                        render::FormatA8R8G8B8);
  fogTexture_ = new render::Texture(description);
}

void VisibilityMap::ReleaseFogTexture() { fogTexture_.reset(); }

void VisibilityMap::UpdateFogTexture() {
  // While there is no texture to write to, dirty_ stays set, so the redraw happens once there is
  // one.
  if (!dirty_ || !fogTexture_ || !fogTexture_->GetImpl() || dimension_ <= 0) return;
  render::_TextureImpl& impl = *fogTexture_->GetImpl();
  render::SurfaceData surface;
  impl.Lock(surface, 2, render::SurfaceSelector());
  auto* bytes = static_cast<std::uint8_t*>(surface.Data);
  // Which cells the viewing slot sees, with a border of the edge cells repeated (neighbours outside
  // the grid are clamped into it).
  const std::int32_t side = dimension_ + 2;
  // The border makes the array two cells wider and higher than the grid, so the sum over the
  // neighbours below needs no edge tests.
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
  for (std::int32_t y = -1; y <= dimension_; ++y) {
    const std::int32_t cy = std::clamp(y, 0, dimension_ - 1);
    for (std::int32_t x = -1; x <= dimension_; ++x) {
      const std::int32_t cx = std::clamp(x, 0, dimension_ - 1);
      seen[static_cast<std::size_t>((y + 1) * side + x + 1)] = GetCounter(cx, cy, viewingSlot_) != 0 ? 1 : 0;
    }
  }
  const std::int32_t width = std::min(surface.Width, dimension_);
  const std::int32_t height = std::min(surface.Height, dimension_);
  for (std::int32_t y = 0; y < height && bytes != nullptr; ++y) {
    std::uint8_t* texel = bytes + static_cast<std::ptrdiff_t>(y) * surface.Pitch;
    // Skips the border row and the border column to reach cell (0, y).
    const std::uint8_t* centre = seen.data() + static_cast<std::ptrdiff_t>(y + 1) * side + 1;
    for (std::int32_t x = 0; x < width; ++x, texel += 4, ++centre) {
      // Counts the cell and its four direct neighbours, which softens the fog's edge: a seen cell
      // with two seen neighbours gives 3 * 51 = 153.
      const std::int32_t count = centre[0] + centre[-1] + centre[1] + centre[side] + centre[-side];
      // Only the first of the texel's four bytes is written; the others keep what the locked
      // surface holds.
      texel[0] = static_cast<std::uint8_t>(FogStep * count);
    }
  }
  surface.Modified = 1;
  impl.Unlock(surface);
  dirty_ = false;
}

}  // namespace map
