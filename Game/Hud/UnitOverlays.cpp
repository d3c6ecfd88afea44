// What the game screen draws over the scene for the player: status bars over selected and hovered
// units (and over the garrison of a selected house), unit icons while Alt is held, the order circles and the selection frame. Bars and icons are
// flat rectangles of the GUI's draw buffers at the window's depth; the circles are labels.
#include <algorithm>
#include <cmath>
#include <string>

#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"
#include "Game/Session/Game.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Session/LabelRender.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "Gui/WindowManager.h"
#include "Platform/Window/Window.h"

namespace {

constexpr std::uint32_t FrameGrey = 0xff808080;
constexpr std::uint32_t HealthRed = 0xffbc0000;
constexpr std::uint32_t HealthYellow = 0xffbcbc00;
constexpr std::uint32_t HealthGreen = 0xff00bc00;
constexpr std::uint32_t AmmoColour = 0xffffd802;
constexpr std::uint32_t SecondAmmoColour = 0xffffff00;
constexpr std::uint32_t FuelColour = 0xffff9205;
constexpr std::uint32_t ExperienceColour = 0xffff00ff;
constexpr std::uint32_t GroupTextColour = 0xffffffff;
constexpr const wchar_t* GroupFont = L"arial_08";
constexpr int IconCell = 21;
constexpr std::uint8_t AltKey = 18;

// A fill of a bar; a maximum of 0 or less gives an empty fill.
float Ratio(float value, float maximum) {
  // Written as a negation so that a NaN maximum also gives an empty fill.
  if (!(maximum > 0.0f)) return 0.0f;
  return std::clamp(value / maximum, 0.0f, 1.0f);
}

// One row of the stack: its fill from 0 to 1, its colour and its height in pixels.
struct Bar {
  float Fill;
  std::uint32_t Colour;
  int Height;
};

// Both limits belong to the better colour: of a maximum of 200, 65 is red, 99 yellow and 100
// green.
std::uint32_t HealthColour(float health, float maximum) {
  if (health < 0.33f * maximum) return HealthRed;
  if (health < 0.5f * maximum) return HealthYellow;
  return HealthGreen;
}

// The bars of an owned object, top to bottom.
std::vector<Bar> OwnedBars(const objects::GameObject& object) {
  std::vector<Bar> bars;
  const auto* unit = dynamic_cast<const objects::Unit*>(&object);
  const std::int32_t maxAmmo = object.GetMaxAmmo();
  // The object's own ammunition wins; only when its maximum is below 1 are a unit's two separate
  // stores looked at, each with a bar if it has a maximum.
  if (maxAmmo >= 1) {
    bars.push_back({Ratio(static_cast<float>(object.GetAmmo()), static_cast<float>(maxAmmo)), AmmoColour, 2});
  } else if (unit != nullptr) {
    if (unit->GetMaxAmmo1() > 0) {
      bars.push_back({Ratio(static_cast<float>(unit->GetAmmo1()), static_cast<float>(unit->GetMaxAmmo1())), AmmoColour, 2});
    }
    if (unit->GetMaxAmmo2() > 0) {
      bars.push_back(
          {Ratio(static_cast<float>(unit->GetAmmo2()), static_cast<float>(unit->GetMaxAmmo2())), SecondAmmoColour, 2});
    }
  }
  if (object.GetMaxFuel() > 0.0f) bars.push_back({Ratio(object.GetFuel(), object.GetMaxFuel()), FuelColour, 2});
  const float experience = unit != nullptr ? unit->GetExperience() : 0.0f;
  // Added without a condition, so the stack is never empty; an object that is not a Unit shows it
  // with no fill.
  bars.push_back({Ratio(experience, objects::Unit::MaxExperience), ExperienceColour, 2});
  const float maxHealth = object.GetMaxHealth();
  if (maxHealth > 0.0f) {
    bars.push_back({Ratio(object.GetHealth(), maxHealth), HealthColour(object.GetHealth(), maxHealth), 3});
  }
  return bars;
}

// Whether the Alt key is down now.
bool AltHeld() {
  std::uint8_t keys[256] = {};
  // Bit 0x80 of a key's byte tells that it is down; the low bit is the toggle state and must not
  // count. A failed query reads as not held.
  return platform::GetKeyboardState(keys) && (keys[AltKey] & 0x80) != 0;
}

}  // namespace

// Returns without drawing for a null object, an id of 0 or another kind, so callers need not check
// first. Otherwise it projects a point near the unit to the screen and draws either one health bar
// or the full stack there.
void GameWindow::DrawUnitOverlay(const objects::GameObjectPtr& object, float depthFactor) {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr || !object || object->GetId() == 0 || object->GetKind() != objects::KindUnit) return;
  const map::MapCamera& camera = Game::Instance().GetCamera();
  const math::mat4x4& transform = object->GetRenderTransform();
  const math::vec3 position(transform.m[3][0], transform.m[3][1], transform.m[3][2]);
  // The camera's up vector, reversed and flattened to the ground, moves the anchor towards the
  // lower edge of the screen while keeping the unit's height.
  const math::vec3 away(-camera.up.x, 0.0f, -camera.up.z);
  math::vec3 anchor = position + math::Normalize(away) * object->GetBarScale();
  renderer->ProjectToScreen(anchor);
  const float distance = math::Distance(camera.eye, position);
  const int barLength = object->GetDesc() ? object->GetDesc()->HealthBarSize : 0;
  // The bar shrinks with distance: a size of 10 gives a half width of 1 pixel at a distance of
  // OverlayScale and half that at twice the distance. A distance of 0 gives no width instead of a
  // division by zero.
  const float half = distance > 0.0f ? static_cast<float>(barLength) * 0.1f * (OverlayScale / distance) : 0.0f;

  const float z = static_cast<float>(GetDepth()) * depthFactor;
  gui::BufferPool& pool = gui::WindowManager::Instance().GetBufferPool();
  const int left = static_cast<int>(std::lround(anchor.x - half));
  const int right = static_cast<int>(std::lround(anchor.x + half));
  // Taken from the rounded ends, so that a full bar ends exactly at right: with left 100 and width
  // 20, a fill of 0.5 ends at 110 and one of 1 at 120.
  const int width = right - left;
  const int y = static_cast<int>(std::lround(anchor.y));
  const auto fillTo = [left, width](float fill) { return left + static_cast<int>(std::lround(fill * static_cast<float>(width))); };

  const std::uint32_t options = object->GetOptions();
  const bool enemy = (options & objects::options::Enemy) != 0;
  // Enemies and objects of owner 0 show health alone, not their ammunition, fuel or experience.
  // This bar hangs down from y, whereas the stack below ends at y.
  if (enemy || object->GetOwnerId() == 0) {
    // The health alone; a maximum of 0 shows an empty bar.
    const gui::Rect frame{left, y, right, y + 3};
    pool.AddColorFrame(frame, z, FrameGrey);
    const float fill = Ratio(object->GetHealth(), object->GetMaxHealth());
    pool.AddColorRect(gui::Rect{left, y, fillTo(fill), y + 3}, z, enemy ? HealthRed : HealthYellow);
    return;
  }

  const std::vector<Bar> bars = OwnedBars(*object);
  int height = 0;
  for (const Bar& bar : bars) height += bar.Height;
  // The heights are summed first so that the stack grows upwards from the anchor: three rows of 2
  // and the health row of 3 start 9 pixels above y.
  const int top = y - height;
  // One pixel larger on each side, so that the fills do not cover the frame.
  pool.AddColorFrame(gui::Rect{left - 1, top - 1, right + 1, y + 1}, z, FrameGrey);
  int row = top;
  for (const Bar& bar : bars) {
    pool.AddColorRect(gui::Rect{left, row, fillTo(bar.Fill), row + bar.Height}, z, bar.Colour);
    row += bar.Height;
  }
  // A negative index means no group. The number stands above the frame, its right end in line with
  // the frame's, which is why its extent is measured first.
  const int group = GroupIndexOf(*object);
  if (group >= 0) {
    const std::wstring text = std::to_wstring(group);
    int textWidth = 0;
    int textHeight = 0;
    renderer->GetTextExtentFont(text, GroupFont, textWidth, textHeight);
    renderer->DrawTextFont(text, GroupFont, math::vec3(static_cast<float>(right + 1 - textWidth),
                                                       static_cast<float>(top - 1 - textHeight), z),
                           GroupTextColour);
  }
}

bool GameWindow::GetUnitIconCell(const objects::GameObject& object, math::vec2& uv0, math::vec2& uv1) const {
  const gui::Size size = gui::Window::GetTextureSize(unitIcons_);
  const float w = static_cast<float>(size.cx);
  const float h = static_cast<float>(size.cy);
  // A texture without a size would divide by zero below; the caller then draws no icon.
  if (!(w > 0.0f) || !(h > 0.0f)) return false;
  const int index = std::max(0, object.GetDesc() ? object.GetDesc()->IconIndex : 0);
  // The icons are stacked in the texture's last 21 columns, moved by half a texel. For a texture
  // 64 wide and 210 high, index 2 spans u from 43.5/64 to 64.5/64 and v from 42.5/210 to 63.5/210.
  // A missing description or negative index takes the first icon.
  uv0 = math::vec2((w - static_cast<float>(IconCell)) / w + 0.5f / w, static_cast<float>(IconCell * index) / h + 0.5f / h);
  uv1 = math::vec2(1.0f + 0.5f / w, static_cast<float>(IconCell * (index + 1)) / h + 0.5f / h);
  return true;
}

void GameWindow::DrawUnitIcons(float depthFactor) {
  render::Renderer* renderer = render::GetRenderer();
  map::ViewCache* view = Game::Instance().GetMapView();
  if (renderer == nullptr || view == nullptr) return;
  const float z = static_cast<float>(GetDepth()) * depthFactor;
  gui::BufferPool& pool = gui::WindowManager::Instance().GetBufferPool();
  const auto visit = [&](const objects::GameObjectPtr& object) {
    // Enemies get their health bar instead of an icon, and only while visible, so holding Alt does
    // not reveal hidden ones.
    if ((object->GetOptions() & objects::options::Enemy) != 0) {
      if ((object->GetFlags() & objects::flags::Visible) != 0) DrawUnitOverlay(object, depthFactor);
      return;
    }
    math::vec2 uv0;
    math::vec2 uv1;
    if ((object->GetFlags() & objects::flags::Soldier) == 0 || !GetUnitIconCell(*object, uv0, uv1)) return;
    math::vec3 top = object->GetTopPoint();
    renderer->ProjectToScreen(top);
    const int x = static_cast<int>(std::lround(top.x));
    const int y = static_cast<int>(std::lround(top.y));
    // The icon stands on the projected top point, centred on it and reaching 21 pixels up.
    pool.AddTexturedRect(gui::Rect{x - 10, y - IconCell, x + 10, y}, z, unitIcons_, uv0, uv1);
  };
  for (const objects::GameObjectPtr& object : view->MovingSet) visit(object);
  for (const objects::GameObjectPtr& object : view->StaticSet) visit(object);
}

void GameWindow::DrawSelectionOverlays(float depthFactor) {
  if (AltHeld()) DrawUnitIcons(depthFactor);
  const std::vector<objects::GameObjectPtr> selection = map::GameMap::Instance().GetSelection();
  for (const objects::GameObjectPtr& object : selection) {
    DrawUnitOverlay(object, depthFactor);
    // A selected house marks the soldiers at its fire positions.
    if (const auto* house = dynamic_cast<const objects::House*>(object.get())) {
      for (auto member = house->GarrisonBegin(); member != house->GarrisonEnd(); ++member) {
        DrawUnitOverlay(*member, depthFactor);
      }
    }
  }
  // Nothing may be highlighted; DrawUnitOverlay returns on an empty pointer.
  DrawUnitOverlay(highlighted_, depthFactor);
}

void GameWindow::DrawLabelsAndFrame(float depthFactor) {
  // The circles are labels, so their Draw comes before the label renderer's Render.
  orderCircles_->Draw(Game::Instance().GetCamera().dir);
  managers::LabelRender::Instance().Render();
  selectionFrame_.Draw(static_cast<float>(GetDepth()) * depthFactor);
}
