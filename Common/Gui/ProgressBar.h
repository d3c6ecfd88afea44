#pragma once
// Progress bars: windows that are also the progress interface long loads and saves report through. The
// base holds the range, the value and the bar rectangle; the texture kind draws its background and a
// proportional part of the bar image, the colour kind a plain bar, the masked kind the bar image tinted
// by a colour. Reporting a position draws the whole GUI at once, so a loading loop refreshes it.
#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/common/Progress.h"
#include "Foundation/math/Color.h"
#include "Gui/Window.h"

namespace gui {

class TextureVColorModEffectInstance;

class BaseProgressBar : public Window, public virtual common::BasicProgress {
 public:
  enum : std::uint32_t { StyleVertical = 0x200000 };

  BaseProgressBar();
  ~BaseProgressBar() override;

  GUI_DECLARE_MESSAGE_MAP()
  // Draws nothing: the kinds draw.
  void Render(float depthFactor) override;
  // Takes the other bar's image and offsets and computes the bar rectangle inside the window.
  void Assign(Window* other) override;

  // Both stored; the value goes back to the minimum.
  void SetRange(double minimum, double maximum) override;
  void SetText(const std::wstring& text) override { caption_ = text; }
  // Outside the range: the nearer end, and false without drawing; inside: the GUI is drawn, true.
  bool SetPos(double position) override;
  // The value goes back to the minimum.
  void Refresh() override { value_ = minimum_; }
  void Finish(int) override {}

  // Clamped into the range; nothing drawn.
  void SetProgress(float value);
  void SetOffsets(std::int32_t x, std::int32_t y);
  // The bar image and the window's background image, in pixels of the window texture.
  void SetBarCoords(const Rect& bar, const Rect& background);

  float GetValue() const { return value_; }
  float GetMinimum() const { return minimum_; }
  float GetMaximum() const { return maximum_; }
  const Rect& GetBarRect() const { return barRect_; }  // For tests.
  const TexCoords& GetBarCoords() const { return barCoords_; }
  const std::wstring& GetText() const { return caption_; }

 protected:
  // The filled part in screen pixels and the bar image's coordinates stretched over it.
  void FilledPart(Rect& rect, TexCoords& coords) const;

  float minimum_ = 0.0f;
  float maximum_ = 100.0f;
  float value_ = 0.0f;
  Rect barRect_;
  TexCoords barCoords_;
  std::wstring caption_;
  std::int32_t offsetX_ = 0;
  std::int32_t offsetY_ = 0;
};

class TextureProgressBar : public BaseProgressBar {
 public:
  void Render(float depthFactor) override;
};

class ColorProgressBar : public BaseProgressBar {
 public:
  void Render(float depthFactor) override;
  void SetBarColor(const math::color4& color) { color_ = color; }
  const math::color4& GetBarColor() const { return color_; }

 protected:
  math::color4 color_{1.0f, 0.0f, 0.0f, 1.0f};
};

class MaskedProgressBar : public ColorProgressBar {
 public:
  MaskedProgressBar();
  ~MaskedProgressBar() override;

  void Render(float depthFactor) override;
  void Assign(Window* other) override;

 private:
  std::unique_ptr<TextureVColorModEffectInstance> instance_;
};

}  // namespace gui
