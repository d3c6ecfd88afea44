#pragma once
// A strip of five equal cells of a texture, one per state of a control (normal, hover, pressed,
// disabled, checked and the like), drawn through the window manager's buffer pool.
//
// A texture without a back-end implementation reads as 0 x 0: every coordinate along an axis of size
// 0 is 0 then, never a division by 0.
#include <array>
#include <cstdint>

#include "Engine/render/RenderFwd.h"
#include "Gui/GuiTypes.h"

namespace gui {

class StateImage {
 public:
  static constexpr int CellCount = 5;

  // The texture coordinates of one cell: left u, top v, right u, bottom v, with half-texel offsets.
  struct Cell {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
  };

  StateImage();
  // SetTexture.
  StateImage(const render::TexturePtr& texture, const Rect& rect);
  ~StateImage();
  StateImage(const StateImage& other);
  StateImage& operator=(const StateImage& other);

  // Takes the texture and cuts the pixel rectangle into five cells side by side, each a fifth of its
  // width (rounded toward zero) and its full height; pixels left over at the right belong to no cell.
  void SetTexture(const render::TexturePtr& texture, const Rect& rect);
  // Drops the texture; drawing then draws nothing.
  void Clear();
  // The cell of the state (0 to 4) at the point, its size the cell's, at the depth z. Nothing for
  // another state or without a texture.
  void Draw(const Point& point, float z, int state) const;

  std::int32_t GetCellWidth() const { return cellWidth_; }
  std::int32_t GetCellHeight() const { return cellHeight_; }
  const render::TexturePtr& GetTexture() const { return texture_; }
  const Cell& GetCell(int state) const { return cells_[static_cast<std::size_t>(state)]; }

 private:
  std::int32_t cellWidth_ = 0;
  std::int32_t cellHeight_ = 0;
  render::TexturePtr texture_;
  std::array<Cell, CellCount> cells_{};
};

}  // namespace gui
