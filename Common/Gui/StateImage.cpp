/*
 * Cuts a horizontal strip of a texture into five state cells and queues one of them as a textured
 * rectangle in the window manager's buffer pool. SetTexture does the arithmetic once and stores
 * pixel sizes and texture coordinates; Draw only looks up a cell, so a changed rectangle needs
 * another SetTexture. Clear releases the texture but leaves the cell sizes as they were.
 */
#include "Gui/StateImage.h"

#include "Engine/render/Texture.h"
#include "Gui/BufferPool.h"
#include "Gui/TextureMath.h"
#include "Gui/Window.h"
#include "Gui/WindowManager.h"

namespace gui {

StateImage::StateImage() = default;
StateImage::StateImage(const render::TexturePtr& texture, const Rect& rect) { SetTexture(texture, rect); }
StateImage::~StateImage() = default;
StateImage::StateImage(const StateImage& other) = default;
StateImage& StateImage::operator=(const StateImage& other) = default;

void StateImage::SetTexture(const render::TexturePtr& texture, const Rect& rect) {
  texture_ = texture;
  const Size size = Window::GetTextureSize(texture_);
  // For example, left 10 and right 113 give cells 20 wide; the last spans 90 to 110.
  cellWidth_ = (rect.right - rect.left) / CellCount;
  cellHeight_ = rect.bottom - rect.top;
  const float top = HalfTexelCoord(rect.top, size.cy);
  const float bottom = HalfTexelCoord(rect.bottom, size.cy);
  for (int i = 0; i < CellCount; ++i) {
    Cell& cell = cells_[static_cast<std::size_t>(i)];
    cell.left = HalfTexelCoord(rect.left + i * cellWidth_, size.cx);
    cell.right = HalfTexelCoord(rect.left + (i + 1) * cellWidth_, size.cx);
    cell.top = top;
    cell.bottom = bottom;
  }
}

void StateImage::Clear() { texture_.reset(); }

void StateImage::Draw(const Point& point, float z, int state) const {
  if (!texture_ || state < 0 || state >= CellCount) return;
  const Cell& cell = cells_[static_cast<std::size_t>(state)];
  const Rect rect{point.x, point.y, point.x + cellWidth_, point.y + cellHeight_};
  WindowManager::Instance().GetBufferPool().AddTexturedRect(rect, z, texture_, math::vec2(cell.left, cell.top),
                                                            math::vec2(cell.right, cell.bottom));
}

}  // namespace gui
