/*
 * Cuts a square map into side_ by side_ cells and keeps an int of bits for each in one row-major
 * vector. Resize must come first, because a new grid has side 0 and ignores marks. Mark and MarkAt
 * then add bits, Clear empties the cells but keeps the size, and DrawCells turns the bits into
 * tints through Colour.
 */
#include "Game/Maps/CellGrid.h"

#include <algorithm>
#include <cmath>

#include "Gui/BufferPool.h"

int CellGrid::SideFor(float mapSize, float viewSize) {
  // The map's parameters are checked when read: its size is finite and bounded.
  const float share = viewSize > 0.0f ? std::floor(mapSize / viewSize + 0.5f) : 1.0f;
  // For a map of 1300 and a view of 512, 2.54 + 0.5 floors to 3 cells; a map of 200 gives 0.39 +
  // 0.5, which floors to 0 and is raised to 1.
  return share >= 1.0f ? static_cast<int>(share) : 1;
}

void CellGrid::Resize(int n) {
  side_ = std::max(n, 0);
  // Resizing drops the old marks, since a cell's index depends on the side.
  cells_.assign(static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_), 0);
}

void CellGrid::Clear() { std::fill(cells_.begin(), cells_.end(), 0); }

void CellGrid::Mark(int column, int row, int bits) {
  if (column < 0 || row < 0 || column >= side_ || row >= side_) return;
  // Bits are added, not replaced, so a cell marked Own (1) and then Enemy (2) holds 3 and takes
  // the fourth tint.
  cells_[static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * static_cast<std::size_t>(side_)] |= bits;
}

bool CellGrid::CellOf(const math::vec2& point, int& column, int& row) const {
  // The range test is written positively and then negated so that a NaN coordinate, which fails
  // every comparison, is refused before the casts below.
  if (side_ <= 0 || !(point.x >= 0.0f && point.x <= 1.0f && point.y >= 0.0f && point.y <= 1.0f)) return false;
  const float n = static_cast<float>(side_);
  // With 4 cells, 0.6 gives 2, while 1.0 gives 4 and is pulled back to 3.
  column = std::min(static_cast<int>(point.x * n), side_ - 1);
  row = std::min(static_cast<int>(point.y * n), side_ - 1);
  return true;
}

void CellGrid::MarkAt(const math::vec2& point, int bits) {
  int column = 0;
  int row = 0;
  if (CellOf(point, column, row)) Mark(column, row, bits);
}

int CellGrid::At(int column, int row) const {
  if (column < 0 || row < 0 || column >= side_ || row >= side_) return 0;
  return cells_[static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * static_cast<std::size_t>(side_)];
}

void CellGrid::DrawLines(gui::BufferPool& pool, const gui::Rect& rect, float z, int pattern,
                         std::uint32_t colour) const {
  // Starts at 1 and stops before side_, so only inner borders are drawn: 4 cells give lines at
  // 0.25, 0.5 and 0.75, and a single cell gives none.
  for (int i = 1; i < side_; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(side_);
    pool.AddPatternLine(pattern, math::vec2(f, 0.001f), math::vec2(f, 0.999f), rect, z, colour);
    pool.AddPatternLine(pattern, math::vec2(0.001f, f), math::vec2(0.999f, f), rect, z, colour);
  }
}

void CellGrid::DrawCells(gui::BufferPool& pool, const gui::Rect& rect, float z, render::EffectInstance& instance) const {
  if (side_ <= 0) return;
  const float n = static_cast<float>(side_);
  // The width alone sets the cell size; in a rectangle that is not square the rows end above or
  // below its bottom edge.
  const float size = static_cast<float>(rect.right - rect.left) / n;
  for (int row = 0; row < side_; ++row) {
    for (int column = 0; column < side_; ++column) {
      const float x0 = static_cast<float>(rect.left) + size * static_cast<float>(column);
      const float y0 = static_cast<float>(rect.top) + size * static_cast<float>(row);
      const float u0 = static_cast<float>(column) / n;
      const float v0 = static_cast<float>(row) / n;
      const float u1 = static_cast<float>(column + 1) / n;
      const float v1 = static_cast<float>(row + 1) / n;
      const std::uint32_t colour = Colour(column, row);
      const gui::PatternVertex quad[4] = {{x0, y0, z, colour, u0, v0},
                                          {x0 + size, y0, z, colour, u1, v0},
                                          {x0 + size, y0 + size, z, colour, u1, v1},
                                          {x0, y0 + size, z, colour, u0, v1}};
      pool.AddQuad(instance, quad);
    }
  }
}
