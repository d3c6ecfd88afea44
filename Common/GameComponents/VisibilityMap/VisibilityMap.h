#pragma once
// The players' sight over the map: a grid of 16-unit cells with one counter per player slot, each the
// number of observers' sight circles covering the cell, and the fog-of-war texture made from the
// viewing player's counters. The map owns it, sizes it when a map is built and clears it when the map
// goes; the map tells it where every moved object went, the units register and remove their
// observers.
//
// Circles grow from the centre cell to their radius and shrink back one cell of radius per step
// (Update, once per tick), so sight appears and fades gradually. Only footprint changes touch cells,
// as the rows (runs) of the old and new circle: standing observers cost nothing per tick. Everything
// here is part of the simulation and runs in id order, so every peer sees the same cells; only the
// texture is presentation. Main thread only.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Engine/render/RenderFwd.h"
#include "Foundation/math/Vector.h"

namespace objects {
class Player;
class StateWriter;
using PlayerPtr = boost::intrusive_ptr<Player>;
}  // namespace objects

namespace map {

class VisibilityMap {
 public:
  static constexpr int SlotCount = 8;

  // One row of a footprint: cells [Left, Right) of row Y.
  struct Run {
    std::int32_t Y;
    std::int32_t Left;
    std::int32_t Right;
  };
  struct Observer {
    std::int32_t X = 0;  // centre cell
    std::int32_t Y = 0;
    std::int32_t Radius = 0;   // target, cells
    std::int32_t Current = 0;  // cells
    std::int32_t Slot = 0;
    std::vector<Run> Runs;
  };

  VisibilityMap();
  ~VisibilityMap();
  VisibilityMap(const VisibilityMap&) = delete;
  VisibilityMap& operator=(const VisibilityMap&) = delete;

  // Cells of 16 units over the map's side, every counter 0.
  void Init(float mapSize);
  // Forgets every observer and player slot (slots 0 to 7 free again); the counters stay.
  void Clear();
  // Mission start: the counters hold only the circles of the observers registered so far (none: all
  // 0), the current player's view is shown and the texture refilled at once.
  void Reset();

  // Registers the object as an observer of the player with a circle growing from the position's cell
  // to the sight radius (world units). An id still registered (its circle shrinking after a remove,
  // an owner change, leaving a carrier) first takes its whole footprint off its old slot, then is
  // registered afresh. Raises common::failure "Too many players" for a ninth player, grid unchanged.
  void SetObserver(std::int32_t id, const objects::PlayerPtr& player, float sightRadius, const math::vec3& position);
  // The observer follows its object; ids without an observer are ignored.
  void UpdateObserverPosition(std::int32_t id, const math::vec3& position);
  // The circle starts shrinking; the observer is forgotten once it has gone. Unknown ids are ignored.
  void RemoveObserver(std::int32_t id);
  // Every growing and shrinking circle moves n cells of radius.
  void Update(std::int32_t n);

  // Whether the player sees the cell under the position: false outside the grid and for a player
  // without a slot.
  bool IsVisible(const math::vec3& position, const objects::Player& player) const;
  // The player's slot, the smallest free one on first use; "Too many players" when none is left.
  std::int32_t GetPlayerSlot(const objects::PlayerPtr& player);
  // The slot the player holds, -1 for none; takes no slot.
  std::int32_t FindPlayerSlot(const objects::Player& player) const;
  // The texture shows this player's view from now on.
  void SetViewingPlayer(const objects::PlayerPtr& player);

  // ---- Fog texture (presentation) ------------------------------------------------------------------
  // A dimension x dimension A8R8G8B8 texture of one level through the renderer (none for no grid).
  void CreateFogTexture();
  void ReleaseFogTexture();
  // Refills the texture's blue channel when a counter of the viewing slot changed: 51 per seen cell
  // among the texel's cell and its four neighbours (clamped into the grid).
  void UpdateFogTexture();
  const render::TexturePtr& GetFogTexture() const { return fogTexture_; }
  bool IsDirty() const { return dirty_; }

  // ---- Queries for tests, benchmarks and the state check ------------------------------------------
  std::int32_t GetDimension() const { return dimension_; }
  std::int32_t GetCellSize() const { return cellSize_; }
  std::int32_t GetViewingSlot() const { return viewingSlot_; }  // For tests.
  // The counter of a slot at a cell; 0 outside the grid.
  std::int32_t GetCounter(std::int32_t x, std::int32_t y, std::int32_t slot) const;
  const std::vector<std::int32_t>& GetCells() const { return cells_; }
  bool HasObserver(std::int32_t id) const { return observers_.count(id) != 0; }  // For tests.
  // The observer's current radius in cells, -1 for none.
  std::int32_t GetObserverRadius(std::int32_t id) const;  // For tests.
  std::size_t GetObserverCount() const { return observers_.size(); }  // For tests.
  // The observer of the id (also while its circle fades), or null.
  const Observer* FindObserver(std::int32_t id) const;  // For tests.
  // Whether the observer's circle is fading away.
  bool IsFading(std::int32_t id) const { return shrinking_.count(id) != 0; }  // For tests.
  // The synchronised values for the state check: the observers with their circles and a digest of
  // every counter.
  void WriteStateCheck(objects::StateWriter& out) const;

 private:
  void CellOf(const math::vec3& position, std::int32_t& x, std::int32_t& y) const;
  // The rows of a circle of the radius around the centre cell.
  static void BuildRuns(std::int32_t x, std::int32_t y, std::int32_t radius, std::vector<Run>& runs);
  // Adds delta to the slot's counters under the runs, clamped into the grid.
  void ApplyRuns(const std::vector<Run>& runs, std::int32_t slot, std::int32_t delta);
  // The footprint changes from one run list to the other.
  void ApplyChange(const std::vector<Run>& from, const std::vector<Run>& to, std::int32_t slot);
  void AddToRow(std::int32_t y, std::int32_t left, std::int32_t right, std::int32_t slot, std::int32_t delta,
                bool& changed);
  // Grows or shrinks the circle to the radius.
  void Resize(Observer& observer, std::int32_t radius);
  void Forget(std::int32_t id);

  // ---- Synchronised state: equal on every peer ---------------------------------------------------
  std::int32_t dimension_ = 0;
  std::int32_t cellSize_ = 16;
  float inverseCellSize_ = 1.0f;
  float halfMapSize_ = 0.0f;
  std::vector<std::int32_t> cells_;  // (x + dimension * y) * 8 + slot
  std::int32_t radiusStep_ = 1;
  std::map<std::int32_t, Observer> observers_;
  // Every object that moves asks for its observer each tick: a hashed index to the map's entries
  // (whose places stay put until erased) answers without the tree walk. Lookups only, never iterated,
  // and a copy starts empty so it never points into another map.
  struct ObserverIndex {
    ObserverIndex() = default;
    ObserverIndex(const ObserverIndex&) {}
    ObserverIndex& operator=(const ObserverIndex&) {
      entries.clear();
      return *this;
    }
    std::unordered_map<std::int32_t, Observer*> entries;
  };
  ObserverIndex observerIndex_;
  Observer* IndexedObserver(std::int32_t id);
  std::set<std::int32_t> growing_;
  std::set<std::int32_t> shrinking_;
  std::array<objects::PlayerPtr, SlotCount> slots_;  // null: free

  // ---- Presentation state: the local player's view -----------------------------------------------
  bool dirty_ = false;
  std::int32_t viewingSlot_ = 0;
  render::TexturePtr fogTexture_;
};

}  // namespace map
