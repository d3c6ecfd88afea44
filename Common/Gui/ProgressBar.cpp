/*
 * Turns a value within a range into a partly filled bar. SetRange, SetPos and SetProgress only
 * change the value and its limits; at drawing time FilledPart converts them into a screen
 * rectangle and image coordinates, which the Render of each kind passes to the window manager's
 * buffer pool. The bar rectangle itself is computed in Assign, relative to the window.
 */
#include "Gui/ProgressBar.h"

#include <algorithm>

#include "Gui/BufferPool.h"
#include "Gui/Button.h"
#include "Gui/GuiEffects.h"
#include "Gui/WindowManager.h"

namespace gui {

GUI_BEGIN_MESSAGE_MAP(BaseProgressBar, Window)
GUI_END_MESSAGE_MAP()

BaseProgressBar::BaseProgressBar() = default;
BaseProgressBar::~BaseProgressBar() = default;

void BaseProgressBar::Render(float) {}

void BaseProgressBar::Assign(Window* other) {
  Window::Assign(other);
  if (auto* bar = dynamic_cast<BaseProgressBar*>(other)) {
    barCoords_ = bar->barCoords_;
    offsetX_ = bar->offsetX_;
    offsetY_ = bar->offsetY_;
  }
  barRect_.left += offsetX_;
  barRect_.top += offsetY_;
  // Measured from the window's own top left corner: a window of 200 by 20 with offsets 4 and 2
  // gives 196 and 18.
  barRect_.right = GetRect().Width() - offsetX_;
  barRect_.bottom = GetRect().Height() - offsetY_;
}

void BaseProgressBar::SetRange(double minimum, double maximum) {
  minimum_ = static_cast<float>(minimum);
  maximum_ = static_cast<float>(maximum);
  value_ = minimum_;
}

// With the range 0 to 100, a position of 120 stores 100 and returns false, while exactly 100
// counts as inside and draws.
bool BaseProgressBar::SetPos(double position) {
  value_ = static_cast<float>(position);
  if (value_ > maximum_) {
    value_ = maximum_;
    return false;
  }
  if (value_ < minimum_) {
    value_ = minimum_;
    return false;
  }
  WindowManager::Instance().Render();
  return true;
}

void BaseProgressBar::SetProgress(float value) { value_ = std::min(std::max(value, minimum_), maximum_); }

// Leaves the bar rectangle as it is; the offsets take effect at the next Assign.
void BaseProgressBar::SetOffsets(std::int32_t x, std::int32_t y) {
  offsetX_ = x;
  offsetY_ = y;
}

// The bar's coordinates are computed from the current texture, so that must be set beforehand.
void BaseProgressBar::SetBarCoords(const Rect& bar, const Rect& background) {
  barCoords_ = HalfTexelCoords(GetTexture(), bar);
  SetTexCoordsFromPixels(background);
}

void BaseProgressBar::FilledPart(Rect& rect, TexCoords& coords) const {
  // An empty range shows an empty bar.
  const float range = maximum_ - minimum_;
  const float f = range != 0.0f ? (value_ - minimum_) / range : 0.0f;
  rect = barRect_;
  coords = barCoords_;
  if ((GetStyle() & StyleVertical) != 0) {
    // A vertical bar keeps its bottom edge and grows upwards: from 2 to 18 at a quarter, the top
    // becomes 18 - 4 = 14.
    rect.top = barRect_.bottom - static_cast<std::int32_t>(static_cast<float>(barRect_.bottom - barRect_.top) * f);
    coords.v1 = barCoords_.v0 + (barCoords_.v1 - barCoords_.v0) * f;
  } else {
    // A horizontal bar keeps its left edge: from 4 to 196 at a quarter, the right edge becomes 4 +
    // 48 = 52. Fractions of a pixel are cut off, so a small value may fill nothing.
    rect.right = barRect_.left + static_cast<std::int32_t>(static_cast<float>(barRect_.right - barRect_.left) * f);
    coords.u1 = barCoords_.u0 + (barCoords_.u1 - barCoords_.u0) * f;
  }
  // Only the caller's copy moves to screen pixels; the stored rectangle stays relative to the
  // window.
  const Rect& screen = GetWindowRect();
  rect.left += screen.left;
  rect.right += screen.left;
  rect.top += screen.top;
  rect.bottom += screen.top;
}

void TextureProgressBar::Render(float depthFactor) {
  RenderBackground(depthFactor);
  Rect rect;
  TexCoords uv;
  FilledPart(rect, uv);
  WindowManager::Instance().GetBufferPool().AddTexturedRect(rect, static_cast<float>(GetDepth()) * depthFactor,
                                                           GetTexture(), math::vec2(uv.u0, uv.v0),
                                                           math::vec2(uv.u1, uv.v1));
}

// The image coordinates go unused, and no background is drawn behind the unfilled part.
void ColorProgressBar::Render(float depthFactor) {
  Rect rect;
  TexCoords uv;
  FilledPart(rect, uv);
  WindowManager::Instance().GetBufferPool().AddColorRect(rect, static_cast<float>(GetDepth()) * depthFactor,
                                                        color_.ToARGB());
}

MaskedProgressBar::MaskedProgressBar() : instance_(new TextureVColorModEffectInstance()) {}
// Defined here, where the effect instance is a complete type, as the unique_ptr needs in order to
// delete it.
MaskedProgressBar::~MaskedProgressBar() = default;

void MaskedProgressBar::Render(float depthFactor) {
  Rect rect;
  TexCoords uv;
  FilledPart(rect, uv);
  WindowManager::Instance().GetBufferPool().AddModulatedRect(rect, static_cast<float>(GetDepth()) * depthFactor,
                                                            *instance_, color_.ToARGB(), math::vec2(uv.u0, uv.v0),
                                                            math::vec2(uv.u1, uv.v1));
}

void MaskedProgressBar::Assign(Window* other) {
  ColorProgressBar::Assign(other);
  // The instance carries the texture for drawing, so it is refreshed after the base Assign has
  // finished with the window.
  instance_->SetTexture(GetTexture());
}

}  // namespace gui
