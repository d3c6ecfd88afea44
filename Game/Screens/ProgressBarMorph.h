#pragma once
// The loading screen: while a mission loads, the menu lays this window over the whole client area and
// installs it as the current progress, so every long load reports here. Six pictures cross-fade into
// each other as the load advances, under a "loading" label and a progress bar. Each reported position
// draws and presents a whole frame, since the loader never returns to the message loop meanwhile.
#include <array>
#include <memory>

#include "Engine/render/RenderFwd.h"
#include "Foundation/geometry/Mesh.h"
#include "Gui/ProgressBar.h"

namespace render {
class TextureMorph2DEffectInstance;
}

class ProgressBarMorph : public gui::TextureProgressBar {
 public:
  static constexpr int PictureCount = 6;
  // Each picture stands alone for this much of the progress, then fades into the next for the rest of
  // its step.
  static constexpr float Step = 0.175f;
  static constexpr float Hold = 0.125f;
  // The range's upper end lies this far above what the loader announces, so the loader's own end
  // leaves the bar short of full; the menu fills it when the game screen is ready.
  static constexpr double RangeHeadroom = 1.1;
  static constexpr std::int32_t BarWidth = 168;

  ProgressBarMorph();
  ~ProgressBarMorph() override;

  // The pictures, the bar's images, the cross-fade and the background quad over the window.
  bool OnCreate() override;
  void Render(float depthFactor) override;

  // The upper end is max * 1.1; the position goes back to min. The caption (SetText) is kept, not
  // drawn.
  void SetRange(double minimum, double maximum) override;
  // The fraction, the pictures of the cross-fade, then a whole frame drawn and presented.
  bool SetPos(double position) override;

  // The fraction of the range reached, 0 to 1.
  float GetFraction() const { return fraction_; }
  // The pictures the background fades between now and how far; none before OnCreate.
  int GetFromPicture() const { return fromPicture_; }  // For tests.
  int GetToPicture() const { return toPicture_; }  // For tests.
  float GetCoefficient() const { return coefficient_; }  // For tests.
  const geometry::Mesh& GetQuad() const { return quad_; }  // For tests.
  const render::TextureMorph2DEffectInstance* GetMorph() const { return morph_.get(); }  // For tests.
  // The fill's right edge for the fraction: it grows to BarWidth pixels from the bar's left edge.
  static std::int32_t FillWidth(float fraction);

 private:
  // Picks the two pictures and the blend for the fraction.
  void UpdateMorph();
  void DrawFrame();

  std::unique_ptr<render::TextureMorph2DEffectInstance> morph_;
  std::array<render::TexturePtr, PictureCount> pictures_;
  render::TexturePtr label_;
  render::TexturePtr fill_;
  render::TexturePtr back_;
  geometry::Mesh quad_;
  float fraction_ = 0.0f;
  int fromPicture_ = 0;
  int toPicture_ = 0;
  float coefficient_ = 0.0f;
};
