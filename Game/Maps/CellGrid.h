#pragma once
// The grid over the whole map that the minimap's strategic mode and the strategic map share: n x n
// cells, row-major, each holding the bits of the sides whose objects stand in it, tinted by them over
// the map picture and parted by pattern lines. The map is cut into about one cell per minimap view,
// and never into fewer than one.
#include <cstdint>
#include <vector>

#include "Foundation/math/Vector.h"
#include "Gui/GuiTypes.h"

namespace gui {
class BufferPool;
}
namespace render {
class EffectInstance;
}

class CellGrid {
 public:
  enum Bits : int { Own = 1, Enemy = 2 };
  // The tint of a cell by its bits: none, own, enemy, both.
  static constexpr std::uint32_t Colours[4] = {0xFFFFFFFFu, 0x0050FF64u, 0x00FF4020u, 0x00FFF046u};

  // The cells along a side for the map's size and the minimap view's: the view's share of the map,
  // rounded, and at least one, so a map smaller than half a view still has its one cell.
  static int SideFor(float mapSize, float viewSize);

  // n x n empty cells (none for n below 1).
  void Resize(int n);
  void Clear();
  int GetSide() const { return side_; }  // For tests.

  void Mark(int column, int row, int bits);
  void MarkOwn(int column, int row) { Mark(column, row, Own); }
  void MarkEnemy(int column, int row) { Mark(column, row, Enemy); }
  // The cell of a minimap point (0..1 across and down); a point on the far border belongs to the last
  // cell. False outside the map.
  bool CellOf(const math::vec2& point, int& column, int& row) const;
  void MarkAt(const math::vec2& point, int bits);

  // A cell's bits, 0 outside the grid.
  int At(int column, int row) const;
  std::uint32_t Colour(int column, int row) const { return Colours[At(column, row) & 3]; }

  // The lines between the cells, as fractions of the rectangle, in the pattern and colour.
  void DrawLines(gui::BufferPool& pool, const gui::Rect& rect, float z, int pattern, std::uint32_t colour) const;
  // Every cell as a square of the rectangle's width over n, row by row, tinted by its bits, with its
  // share of the map picture of the instance.
  void DrawCells(gui::BufferPool& pool, const gui::Rect& rect, float z, render::EffectInstance& instance) const;

 private:
  int side_ = 0;
  std::vector<int> cells_;
};
