/*
 * Draws the loading picture and bar, and presents frames itself while a load is under way.
 * OnCreate loads the textures and builds the background quad once. After that each SetPos turns
 * the position into a fraction, lets UpdateMorph pick the pictures and blend, and has DrawFrame
 * render the windows. SetRange must come before SetPos, since the fraction is measured against its
 * limits.
 */
#include "Game/Screens/ProgressBarMorph.h"

#include <algorithm>
#include <cmath>

#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureMorph2DEffect.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/math/Scalar.h"
#include "Foundation/math/Vector.h"
#include "Game/Base/ErrorMessage.h"
#include "Gui/BufferPool.h"
#include "Gui/Resource.h"
#include "Gui/WindowManager.h"

namespace {

constexpr std::uint32_t QuadFormat = 258;  // position, one pair of texture coordinates
constexpr float QuadDepth = 0.5f;

}  // namespace

// Defined here, where the effect's type is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
ProgressBarMorph::ProgressBarMorph() = default;
ProgressBarMorph::~ProgressBarMorph() = default;

bool ProgressBarMorph::OnCreate() {
  label_ = gui::LoadResourceTexture(L"GUI/Loaders/loading.tga");
  fill_ = gui::LoadResourceTexture(L"GUI/Loaders/progresbar.tga");
  back_ = gui::LoadResourceTexture(L"GUI/Loaders/progresbar_back.tga");
  // The pictures are only looks: a machine whose effect files lack the cross-fade still loads the
  // mission, under the label and the bar alone.
  try {
    morph_ = std::make_unique<render::TextureMorph2DEffectInstance>();
  } catch (const std::exception& error) {
    debug::LogFormat(common::format(L"Loading screen without its pictures (%s)") % ErrorMessage(error));
  }
  for (int i = 0; i < PictureCount; ++i) {
    pictures_[static_cast<std::size_t>(i)] = gui::LoadResourceTexture((common::format(L"GUI/Loaders/z_%d.jpg") % i).str());
  }
  const gui::Rect& rect = GetWindowRect();
  // Four corners and six indices make two triangles. The window's rectangle is read only here, so
  // the quad does not follow a later move or resize.
  quad_.Create(QuadFormat, geometry::TriangleList, 4, 6);
  const float left = static_cast<float>(rect.left);
  const float top = static_cast<float>(rect.top);
  const float right = static_cast<float>(rect.right);
  const float bottom = static_cast<float>(rect.bottom);
  const math::vec3 corners[4] = {{left, top, QuadDepth}, {right, top, QuadDepth}, {right, bottom, QuadDepth},
                                 {left, bottom, QuadDepth}};
  const math::vec2 uvs[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    quad_.vertices.Element<math::vec3>(i, geometry::SlotPosition) = corners[i];
    quad_.vertices.Element<math::vec2>(i, geometry::SlotTexCoord0) = uvs[i];
  }
  quad_.indices.SetTriangle(0, 0, 1, 2);
  quad_.indices.SetTriangle(1, 2, 3, 0);
  quad_.UpdateDrawRange();
  UpdateMorph();
  return true;
}

void ProgressBarMorph::SetRange(double minimum, double maximum) {
  minimum_ = static_cast<float>(minimum);
  // A range of 0 to 100 becomes 0 to 110, so position 100 gives a fraction of about 0.91. The
  // fraction drawn changes only at the next SetPos.
  maximum_ = static_cast<float>(maximum * RangeHeadroom);
  value_ = minimum_;
}

bool ProgressBarMorph::SetPos(double position) {
  value_ = static_cast<float>(position);
  // A range the loader got wrong (empty or reversed) or a position outside it shows as the nearer end
  // instead of a picture past the six.
  const float range = maximum_ - minimum_;
  const float fraction = range > 0.0f ? (value_ - minimum_) / range : 0.0f;
  fraction_ = std::clamp(fraction, 0.0f, 1.0f);
  UpdateMorph();
  DrawFrame();
  return true;
}

void ProgressBarMorph::UpdateMorph() {
  // At fraction 0.5, 0.5 / 0.175 is about 2.86, so picture 2 is the base; the remainder 0.15 is
  // 0.025 past the hold, and times 20 gives a blend of 0.5 towards picture 3. The factor 20 is 1 /
  // (Step - Hold).
  const int segment = std::min(static_cast<int>(fraction_ * (1.0f / Step)), PictureCount - 1);
  const float remainder = std::fmod(fraction_, Step);
  coefficient_ = remainder > Hold + math::Epsilon ? (remainder - Hold) * 20.0f : 0.0f;
  fromPicture_ = segment;
  // The last picture starts at 5 * 0.175 = 0.875, and the 0.125 left is just its hold, so it is
  // paired with itself.
  toPicture_ = segment < PictureCount - 1 ? segment + 1 : PictureCount - 1;
  if (!morph_) return;
  morph_->From = pictures_[static_cast<std::size_t>(fromPicture_)];
  morph_->To = pictures_[static_cast<std::size_t>(toPicture_)];
  morph_->Coefficient = coefficient_;
}

void ProgressBarMorph::DrawFrame() {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return;
  renderer->Clear(render::Renderer::ClearColor | render::Renderer::ClearDepth | render::Renderer::ClearStencil,
                  render::ColorValue(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
  renderer->BeginScene();
  gui::WindowManager::Instance().Render();
  renderer->EndScene();
  renderer->Present();
}

std::int32_t ProgressBarMorph::FillWidth(float fraction) {
  // The minus signs cancel and the cast drops part pixels: 0.5 gives 84, 0.91 gives 152.
  return -static_cast<std::int32_t>(fraction * -static_cast<float>(BarWidth));
}

void ProgressBarMorph::Render(float) {
  render::Renderer* renderer = render::GetRenderer();
  if (morph_ && renderer != nullptr) renderer->DrawGeometryMesh(quad_, *morph_);
  const gui::Rect& rect = GetWindowRect();
  // The layout counts on a window whose left and top are 0. With a bottom of 768 the label starts
  // at 600 and the bar at 623.
  const std::int32_t cx = (rect.right - rect.left) / 2;
  const std::int32_t height = rect.bottom;
  gui::BufferPool& pool = gui::WindowManager::Instance().GetBufferPool();
  const math::vec2 origin(0.0f, 0.0f);
  const std::int32_t labelTop = height - static_cast<std::int32_t>(static_cast<float>(height) * 0.22f);
  pool.AddTexturedRect(gui::Rect{cx - 93, labelTop, cx + 94, labelTop + 18}, 0.0f, label_, origin, math::vec2(1.0f, 1.0f));
  const std::int32_t barTop = height - static_cast<std::int32_t>(static_cast<float>(height) * 0.19f);
  pool.AddTexturedRect(gui::Rect{cx - 84, barTop, cx + 84, barTop + 20}, 0.1f, back_, origin, math::vec2(1.0f, 1.0f));
  // The texture is cut at the same fraction as the rectangle, so the fill is uncovered from the
  // left rather than squeezed.
  pool.AddTexturedRect(gui::Rect{cx - 84, barTop, cx - 84 + FillWidth(fraction_), barTop + 20}, 0.0f, fill_, origin,
                       math::vec2(fraction_, 1.0f));
}
