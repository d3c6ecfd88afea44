/*
 * Draws the strategic map's view and turns mouse input on it into orders. Init must run first: it
 * loads the textures, starts the marker timer and makes the MiniMapView that converts between
 * world positions and map fractions. Mouse events store the point under the cursor; from it, the
 * selected unit, the hovered object and the owner's chosen order, UpdateCursorState works out what
 * a right click would do, and GiveOrder sends just that. On the objectives tab the view draws the
 * briefing picture with its icons instead, and left clicks choose objectives.
 */
#include "Game/Maps/StrategicMapWindow.h"

#include <algorithm>
#include <cmath>

#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Localization.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/NetCommand.h"
#include "Game/Base/Shell.h"
#include "Game/Maps/MapHost.h"
#include "Game/Maps/MiniMapEffects.h"
#include "Game/Maps/MiniMapView.h"
#include "Game/Maps/UnitButton.h"
#include "Game/Session/Game.h"
#include "Game/Session/LocalOrders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Gui/BufferPool.h"
#include "Gui/Message.h"
#include "Gui/Resource.h"
#include "Gui/ResourceManager.h"
#include "Gui/WindowManager.h"

namespace {

constexpr std::uint32_t NameColour = 0xFFFFFFFF;
constexpr const wchar_t* PauseFont = L"arial_20";

// A texture of the GUI's resource folder; while no folder is set, by its name alone. Never null: a
// file that does not load leaves a texture that draws as none.
render::TexturePtr StrategicGuiTexture(const wchar_t* name) {
  const poly::PolyContext& folder = gui::ResourceManager::Instance().GetFolder();
  return folder.GetPointer() ? render::TexturePtr(new render::Texture(name, folder.Confined()))
                             : gui::LoadResourceTexture(name);
}

// Both borders count as inside. The (-1, -1) that WorldToMap returns without a view fails this
// test, so such a point is treated as off the map.
bool InsideMap(const math::vec2& point) {
  return point.x >= 0.0f && point.x <= 1.0f && point.y >= 0.0f && point.y <= 1.0f;
}

// The selection and hover fields are cleared to the null game object, so a pointer test is not
// enough: id 0 also means no object.
bool IsReal(const objects::GameObjectPtr& object) { return object && object->GetId() != 0; }

// Either flag is enough, so an object leaves the map display as soon as it starts dying.
bool IsGone(const objects::GameObject& object) {
  return (object.GetFlags() & (objects::flags::Dying | objects::flags::Dead)) != 0;
}

math::vec3 MapObjectPosition(const objects::GameObject& object) { return object.CurrentState().GetPosition(); }

// Half-texel texture coordinates of a pixel position in a texture of the size (0 along an empty axis).
float TexelCoord(float pixel, std::int32_t size) {
  return size > 0 ? pixel / static_cast<float>(size) + 0.5f / static_cast<float>(size) : 0.0f;
}

gui::BufferPool& Pool() { return gui::WindowManager::Instance().GetBufferPool(); }

}  // namespace

// ---- the view

GUI_BEGIN_MESSAGE_MAP(StrategicMapWindow, gui::Window)
  GUI_MESSAGE_ENTRY(gui::MsgRButtonDown, 0, 0, StrategicMapWindow, OnRButtonDown)
  GUI_MESSAGE_ENTRY(gui::MsgLButtonDown, 0, 0, StrategicMapWindow, OnLButtonDown)
  GUI_MESSAGE_ENTRY(gui::MsgLButtonDblClk, 0, 0, StrategicMapWindow, OnLButtonDblClk)
  GUI_MESSAGE_ENTRY(gui::MsgTimer, 0, 0, StrategicMapWindow, OnTimer)
  GUI_MESSAGE_ENTRY(gui::MsgMouseMove, 0, 0, StrategicMapWindow, OnMouseMove)
GUI_END_MESSAGE_MAP()

StrategicMapWindow::StrategicMapWindow() = default;

StrategicMapWindow::~StrategicMapWindow() {
  // The buttons are children: they leave the tree before their objects go.
  for (const std::unique_ptr<UnitButton>& button : unitButtons_) {
    // A handle of 0 means the button has no window to destroy.
    if (button->GetHandle() != 0) button->Destroy();
  }
  unitButtons_.clear();
}

std::uint32_t StrategicMapWindow::PackGridColour(const float rgba[4]) { return MiniMapGrid::PackColour(rgba); }

// Sets up the view for a game window and its owner. It may run again: the old timer is killed, the
// view is rebuilt, and the selection and hover are cleared, while the cell effect instance is kept
// and only given the new view's texture.
void StrategicMapWindow::Init(MapHost* gameWindow, Owner* owner) {
  gameWindow_ = gameWindow;
  owner_ = owner;
  moveMarker_ = new render::Texture(L"Cursors/circle_green.dds");
  attackMarker_ = new render::Texture(L"Cursors/circle_red.dds");
  // Without this a second Init would leave the earlier timer running beside the new one.
  if (markerTimer_ != -1) KillTimer(markerTimer_);
  markerTimer_ = SetTimer(MarkerInterval);
  const render::Renderer* renderer = render::GetRenderer();
  // Only a viewport exactly 1024 wide gets the small icons: 24 and 16 pixels, with halves 12 and
  // 8. Other widths, or no renderer, give 32 and 20, with halves 16 and 10.
  const bool narrow = renderer != nullptr && renderer->GetViewport().Width == 1024;
  pictogramSize_ = narrow ? 24 : 32;
  groupIconSize_ = narrow ? 16 : 20;
  pictogramHalf_ = pictogramSize_ / 2;
  groupIconHalf_ = groupIconSize_ / 2;
  view_ = std::make_unique<MiniMapView>(MiniMapView::WholeMap);
  if (!cellInstance_) cellInstance_ = std::make_unique<StrategicMiniMapEffectInstance>();
  // An empty texture stands in when the view has none, so the effect is not handed a null pointer.
  cellInstance_->SetTexture(view_->GetTexture() ? view_->GetTexture() : render::TexturePtr(new render::Texture()));
  pictograms_ = StrategicGuiTexture(L"pictos.dds");
  objectiveIcons_ = StrategicGuiTexture(L"objectives.dds");
  // The grid's side follows from the map size and the view size, so this has to come after the
  // view is made.
  cells_.Resize(CellGrid::SideFor(map::MapInfoData::Instance().MapSize, view_->GetViewSize()));

  // Without a game window the grid settings are read with an empty file name.
  const MiniMapGrid grid = MiniMapGrid::Read(gameWindow_ != nullptr ? gameWindow_->GetShell().GetIniFileName() : std::wstring());
  gridColour_ = grid.colour;
  patternId_ = grid.pattern;

  selected_ = objects::GetNullGameObject();
  hovered_ = objects::GetNullGameObject();
  briefing_ = Game::Instance().GetBriefingTexture();
  // RenderObjectives draws this texture without a test, so it must not stay null.
  if (!briefing_) briefing_ = new render::Texture();
  pauseText_ = common::Localization::Instance().GetText(PauseTextId);
}

// Gives the view five depth slots around its children: slot 0 before them, slots 1 to 4 after
// them. If next is 10 and the children end at 15, the slots are 10, 15, 16, 17 and 18, and 19 is
// returned. Lower numbers lie in front, which is why the briefing picture uses slot 3 and its
// icons slot 2.
std::int32_t StrategicMapWindow::UpdateDepth(std::int32_t next) {
  depthSlots_[0] = next;
  const std::int32_t end = gui::Window::UpdateDepth(next + 1);
  for (std::int32_t i = 1; i < 5; ++i) depthSlots_[static_cast<std::size_t>(i)] = end + i - 1;
  return end + 4;
}

// Caches the reciprocals that turn client pixels into map fractions. An empty axis gets 0, which
// avoids a division by zero and maps its points to fraction 0.
void StrategicMapWindow::OnMove() {
  width_ = GetRect().Width();
  height_ = GetRect().Height();
  xScale_ = width_ > 0 ? 1.0f / static_cast<float>(width_) : 0.0f;
  yScale_ = height_ > 0 ? 1.0f / static_cast<float>(height_) : 0.0f;
  gui::Window::OnMove();
}

math::vec2 StrategicMapWindow::WorldToMap(const math::vec3& point) const {
  return view_ ? view_->WorldToMap(point) : math::vec2(-1.0f, -1.0f);
}

// A view without an owner behaves as if the units tab were up.
bool StrategicMapWindow::ShowsObjectives() const { return owner_ != nullptr && owner_->IsObjectivesTab(); }

// Compares object addresses, not ids. The result is null if the object has no button yet, and
// otherwise stays valid until PruneUnitButtons or the destructor drops the button.
UnitButton* StrategicMapWindow::FindUnitButton(const objects::GameObject& object) const {
  for (const std::unique_ptr<UnitButton>& button : unitButtons_) {
    if (button->GetObject().get() == &object) return button.get();
  }
  return nullptr;
}

// ---- unit buttons

void StrategicMapWindow::RefreshUnitButtons() {
  // Only a new button calls for the mouse update at the end; moving or redrawing existing ones
  // does not.
  bool created = false;
  for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetObjects()) {
    if ((object->GetFlags() & objects::flags::Strategic) == 0) continue;
    if (UnitButton* button = FindUnitButton(*object)) {
      button->UpdateImageStrip();
      if (button->HasMoved()) button->Place();
      continue;
    }
    auto button = std::make_unique<UnitButton>(object, this);
    // The rectangle only sets the size here; Place then puts the button at its object's position.
    button->Create(gui::WindowStyle::Child | gui::WindowStyle::Visible,
                   gui::Rect{0, 0, pictogramSize_, pictogramSize_}, this, 0);
    button->UpdateImageStrip();
    button->Place();
    unitButtons_.push_back(std::move(button));
    created = true;
  }
  // A new button may appear under a cursor that is standing still, so the window under the mouse
  // is looked up again from its last position, and the cursor state after it.
  if (!created) return;
  gui::WindowManager& manager = gui::WindowManager::Instance();
  manager.UpdateMouseOver(manager.GetLastMousePosition());
  UpdateCursorState();
}

// Removes the buttons of dying and dead objects. The selection and hover are cleared before the
// button is erased, so neither keeps pointing at an object that has left the map.
void StrategicMapWindow::PruneUnitButtons() {
  for (auto it = unitButtons_.begin(); it != unitButtons_.end();) {
    UnitButton& button = **it;
    if (!IsGone(*button.GetObject())) {
      ++it;
      continue;
    }
    // A chosen unit that died takes its orders with it.
    if (selected_ == button.GetObject()) SelectUnitButton(nullptr);
    if (hovered_ == button.GetObject()) hovered_ = objects::GetNullGameObject();
    if (button.GetHandle() != 0) button.Destroy();
    // Erasing returns the next element, so the iterator moves on only in the branch that keeps its
    // button.
    it = unitButtons_.erase(it);
  }
}

// Keeps at most one unit button pushed and makes its object the selection. Null releases them all.
// The button must already have its new state: one that has just been released clears the
// selection.
void StrategicMapWindow::SelectUnitButton(UnitButton* button) {
  for (const std::unique_ptr<UnitButton>& other : unitButtons_) {
    if (other.get() != button) other->SetState(0);
  }
  selected_ = button != nullptr && button->IsPushed() ? button->GetObject() : objects::GetNullGameObject();
  // The owner gets an empty pointer for no selection, not the null game object that is stored
  // here.
  if (owner_ != nullptr) owner_->UpdateOrderButtons(IsReal(selected_) ? selected_ : objects::GameObjectPtr());
}

// The hovered object decides between moving and attacking, so the state and the cursor image are
// worked out again at once instead of at the next mouse move.
void StrategicMapWindow::SetHovered(UnitButton* button) {
  hovered_ = button != nullptr ? button->GetObject() : objects::GetNullGameObject();
  UpdateCursorState();
  ApplyCursor();
}

void StrategicMapWindow::ShowUnitButtons(bool unitsTab) {
  for (const std::unique_ptr<UnitButton>& button : unitButtons_) {
    // The tab alone does not decide: a button whose place is not visible is treated on the units
    // tab as it is on the objectives tab.
    if (button->GetHandle() != 0) button->ShowWindow(unitsTab && button->IsPlacedVisible() ? 2 : 1);
  }
}

// ---- the cursor and the orders

void StrategicMapWindow::SetMousePoint(const gui::Point& point) {
  mouse_ = point;
  if (view_) {
    mouseWorld_ = view_->MapToWorld(static_cast<float>(point.x) * xScale_, static_cast<float>(point.y) * yScale_);
  }
}

// Decides what a right click would do, starting from nothing, so each early return leaves no
// action. It needs a real selection of kind 0 that is a Unit, and an unlocked camera. It reads
// mouseWorld_ and hovered_, which must be current when it is called.
void StrategicMapWindow::UpdateCursorState() {
  cursorState_ = CursorNone;
  if (Game::Instance().IsCameraLocked() || !IsReal(selected_) || selected_->GetKind() != 0) return;
  auto* unit = dynamic_cast<objects::Unit*>(selected_.get());
  if (unit == nullptr) return;
  const std::int32_t order = owner_ != nullptr ? owner_->GetSelectedOrder() : 0;
  const bool hoveredReal = IsReal(hovered_);
  const bool hoveredEnemy = hoveredReal && (hovered_->GetOptions() & objects::options::Enemy) != 0;
  const auto canMoveThere = [&] { return unit->CanMove() && unit->IsPassable(mouseWorld_); };
  // With no order chosen the hovered object picks the action: an enemy leads on to the attack
  // tests below, while open ground or a non-enemy means a move.
  if (order == 0 && !hoveredEnemy) {
    if (canMoveThere()) cursorState_ = CursorMoveTo;
    return;
  }
  // An explicit order 1 stays a move even over an enemy, unlike order 0.
  if (order == 1) {
    if (canMoveThere()) cursorState_ = CursorMoveTo;
    return;
  }
  // Order 6 depends only on the unit having passengers; the point under the cursor is not tested.
  if (order == 6) {
    if (!unit->GetPassengers().IsEmpty()) cursorState_ = CursorUnload;
    return;
  }
  // Orders other than 0, 1, 2 and 6 have no action on the map, so they leave the state at none.
  if (order != 0 && order != 2) return;
  if (!unit->CanFire()) return;
  // An enemy in the gun's reach is attacked as an object. A hovered non-enemy is fired at only
  // under order 2, and then as a place. With nothing hovered, the ground point itself must be
  // targetable.
  if (hoveredReal) {
    if (hoveredEnemy) {
      if (unit->CanGunTargetPoint(MapObjectPosition(*hovered_), 0)) cursorState_ = CursorAttackObject;
    } else if (order == 2) {
      cursorState_ = CursorAttackPlace;
    }
  } else if (unit->CanGunTargetPoint(mouseWorld_, 0)) {
    cursorState_ = CursorAttackPlace;
  }
}

// The second test relies on the order of the enum: the states from CursorAttackObject upwards
// share the aiming cursor.
void StrategicMapWindow::ApplyCursor() const {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return;
  if (cursorState_ == CursorMoveTo) {
    renderer->SetCursor(MapHost::CursorMove);
  } else if (cursorState_ >= CursorAttackObject) {
    renderer->SetCursor(MapHost::CursorAimActive);
  } else {
    renderer->SetCursor(MapHost::CursorStandard);
  }
}

// The message carries screen coordinates, hence the conversion. Without data the last known point
// stays in use and only the state is evaluated again.
void StrategicMapWindow::OnMouseMove(const gui::Message& message) {
  if (message.data) {
    gui::Point point{message.data->x, message.data->y};
    ScreenToClient(point);
    SetMousePoint(point);
  }
  UpdateCursorState();
  ApplyCursor();
}

// Leaving the view restores the standard cursor image but keeps cursorState_, which is worked out
// again on the next entry.
void StrategicMapWindow::OnMouseHover(bool entered) {
  gui::Window::OnMouseHover(entered);
  if (entered) {
    UpdateCursorState();
    ApplyCursor();
  } else if (render::Renderer* renderer = render::GetRenderer()) {
    renderer->SetCursor(MapHost::CursorStandard);
  }
}

// The rectangle is fixed in screen coordinates now, so the marker stays where the order was given
// while the mouse moves on. Frame 0 restarts an animation that is still running.
void StrategicMapWindow::SetMarker(const render::TexturePtr& texture) {
  marker_ = texture;
  const gui::Rect client{mouse_.x - MarkerSize / 2, mouse_.y - MarkerSize / 2, mouse_.x + MarkerSize / 2,
                         mouse_.y + MarkerSize / 2};
  markerRect_ = ClientRectToScreen(client);
  markerFrame_ = 0;
}

// Turns cursorState_ into one network command for the selected unit. The caller makes sure that
// the selection is real. With no action it returns before anything is sent or marked.
void StrategicMapWindow::GiveOrder() {
  NetCommand record;
  record.objectId = selected_->GetId();
  math::vec3 point = mouseWorld_;
  switch (cursorState_) {
    case CursorMoveTo:
      record.id = NetCommand::MoveTo;
      record.parameter = 0;
      break;
    case CursorAttackObject:
      // The aim travels in the target's own frame, as every attack order's does: its box's centre.
      record.id = NetCommand::AttackObject;
      // This state is set only while an enemy is hovered, so hovered_ is a real object here.
      record.parameter = hovered_->GetId();
      point = hovered_->GetLocalBoundingBox().centre;
      break;
    case CursorAttackPlace:
    case CursorUnload:
      // Unloading travels as the same command as an attack on a place, with the point under the
      // cursor as its target.
      record.id = NetCommand::AttackPlace;
      record.parameter = 1;
      break;
    default:
      return;
  }
  record.x = point.x;
  record.y = point.y;
  record.z = point.z;
  IssueOrder(record);
  // Only a move gets the green marker; attacks and unloading share the red one.
  SetMarker(cursorState_ == CursorMoveTo ? moveMarker_ : attackMarker_);
}

// The state is refreshed from the click's own position before the order goes out, so that it does
// not act on an older mouse point. The chosen order is dropped afterwards even if nothing could be
// done, since GiveOrder needs it still in force.
void StrategicMapWindow::OnRButtonDown(const gui::Message& message) {
  if (message.data) {
    gui::Point point{message.data->x, message.data->y};
    ScreenToClient(point);
    SetMousePoint(point);
    UpdateCursorState();
  }
  if (IsReal(selected_) && selected_->GetKind() == 0) GiveOrder();
  if (owner_ != nullptr) owner_->DropOrder();
}

// Gives the icon's square in screen coordinates, centred on the objective. It returns false and
// leaves rect alone if there is no view, the objective has no position, or the position is off the
// map.
bool StrategicMapWindow::GetObjectiveIconRect(scripts::MissionObjective& objective, gui::Rect& rect) const {
  math::vec3 position;
  if (!view_ || !objective.GetPosition(position)) return false;
  const math::vec2 point = view_->WorldToMap(position);
  if (!InsideMap(point)) return false;
  const gui::Rect& window = GetWindowRect();
  const std::int32_t x = static_cast<std::int32_t>(point.x * static_cast<float>(width_)) + window.left;
  const std::int32_t y = static_cast<std::int32_t>(point.y * static_cast<float>(height_)) + window.top;
  rect = gui::Rect{x - ObjectiveIconSize / 2, y - ObjectiveIconSize / 2, x + ObjectiveIconSize / 2,
                   y + ObjectiveIconSize / 2};
  return true;
}

// On the units tab a press on the view itself clears the unit selection. On the objectives tab it
// selects the first objective in the player's list whose icon is hit, so that one wins where icons
// overlap; a miss clears the choice.
void StrategicMapWindow::OnLButtonDown(const gui::Message& message) {
  if (!ShowsObjectives()) {
    SelectUnitButton(nullptr);
    return;
  }
  if (owner_ == nullptr || !message.data) return;
  const objects::PlayerPtr player = objects::GetCurrentPlayer();
  if (!player) return;
  // No conversion to client coordinates here: the icon rectangles are in screen coordinates too.
  const gui::Point point{message.data->x, message.data->y};
  for (const scripts::MissionObjectivePtr& objective : player->MissionObjectives) {
    gui::Rect rect;
    if (!objective || !GetObjectiveIconRect(*objective, rect)) continue;
    if (point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom) {
      owner_->SelectObjective(objective);
      return;
    }
  }
  owner_->SelectObjective(nullptr);
}

void StrategicMapWindow::OnLButtonDblClk(const gui::Message& message) {
  // During the briefing or while the camera is locked, a double click must not move the camera.
  if ((owner_ != nullptr && owner_->IsBriefing()) || Game::Instance().IsCameraLocked() || !view_) return;
  if (message.data) {
    gui::Point point{message.data->x, message.data->y};
    ScreenToClient(point);
    // JumpCamera takes map fractions, so only the pixel position is updated and mouseWorld_ is
    // left as it was.
    mouse_ = point;
  }
  view_->JumpCamera(static_cast<float>(mouse_.x) * xScale_, static_cast<float>(mouse_.y) * yScale_);
  if (gameWindow_ != nullptr) gameWindow_->ShowStrategicMap(1);
}

void StrategicMapWindow::OnTimer(const gui::Message& message) {
  const auto* timer = dynamic_cast<const gui::DefTimerData*>(message.data.get());
  if (timer != nullptr && timer->timerId != markerTimer_) return;
  // -1 means no marker is running. The count also goes on while the objectives tab is up; the next
  // units drawing then finds it past 6 and drops the marker.
  if (markerFrame_ != -1) ++markerFrame_;
}

// ---- drawing

void StrategicMapWindow::Render(float depthFactor) {
  // The drawing methods below use view_ without a test and rely on this one.
  if (!view_) return;
  if (ShowsObjectives()) {
    RenderObjectives(depthFactor);
  } else {
    RenderUnits(depthFactor);
  }
  render::Renderer* renderer = render::GetRenderer();
  if (renderer != nullptr && gameWindow_ != nullptr && gameWindow_->IsPaused()) {
    const gui::Rect& r = GetWindowRect();
    int width = 0;
    int height = 0;
    renderer->GetTextExtentFont(pauseText_, PauseFont, width, height);
    // The text is centred by its measured size: between left 100 and right 900, a text 200 wide
    // starts at (1000 - 200) / 2 = 400. Slot 0 puts it in front of the buttons.
    renderer->DrawTextFont(pauseText_, PauseFont,
                           math::vec3(static_cast<float>((r.left + r.right - width) / 2),
                                      static_cast<float>((r.top + r.bottom - height) / 2),
                                      static_cast<float>(depthSlots_[0]) * depthFactor),
                           PauseColour);
  }
}

// Draws the grid lines, then one dot per ordinary object, then the group icons, and marks the
// occupied cells on the way. The cells are cleared before the marking and drawn after it, so they
// show this frame's positions only.
void StrategicMapWindow::RenderUnits(float depthFactor) {
  gui::BufferPool& pool = Pool();
  const gui::Rect& r = GetWindowRect();
  const auto z = [&](int slot) { return static_cast<float>(depthSlots_[static_cast<std::size_t>(slot)]) * depthFactor; };
  cells_.DrawLines(pool, r, z(0), patternId_, gridColour_);
  const auto pixel = [&](const math::vec2& p) {
    return gui::Point{r.left + static_cast<std::int32_t>(static_cast<float>(r.Width()) * p.x),
                      r.top + static_cast<std::int32_t>(static_cast<float>(r.Height()) * p.y)};
  };
  const auto dot = [&](const gui::Point& p, std::uint32_t colour) {
    pool.AddColorRect(gui::Rect{p.x - 1, p.y - 1, p.x + 1, p.y + 1}, z(2), colour);
  };
  cells_.Clear();
  for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetObjects()) {
    if (IsGone(*object)) continue;
    // Group members are left to the loop over the groups, which gives them icons; otherwise they
    // would be drawn twice.
    if (gameWindow_ != nullptr && gameWindow_->GroupIndexOf(*object) >= 0) continue;
    const math::vec2 point = view_->WorldToMap(MapObjectPosition(*object));
    if (!InsideMap(point)) continue;
    const std::uint32_t options = object->GetOptions();
    std::uint32_t colour = OtherColour;
    if ((options & objects::options::Own) != 0) {
      cells_.MarkAt(point, CellGrid::Own);
      colour = OwnColour;
    } else if ((options & objects::options::Enemy) != 0) {
      // An enemy that is not visible is skipped before its cell is marked, so neither a dot nor a
      // cell gives it away.
      if ((object->GetFlags() & objects::flags::Visible) == 0) continue;
      cells_.MarkAt(point, CellGrid::Enemy);
      colour = EnemyColour;
    }
    // Strategic objects have a button of their own, so they mark their cell but get no dot.
    if ((object->GetFlags() & objects::flags::Strategic) != 0) continue;
    dot(pixel(point), colour);
  }
  if (gameWindow_ != nullptr) {
    const gui::Size texture = GetTextureSize(pictograms_);
    for (int g = 0; g < MapHost::GroupCount; ++g) {
      // The list starts empty for each group: only icons of the same group give way to one
      // another.
      std::vector<gui::Rect> drawn;
      for (const objects::GameObjectPtr& member : gameWindow_->GetGroupMembers(g)) {
        const math::vec2 point = view_->WorldToMap(MapObjectPosition(*member));
        cells_.MarkAt(point, CellGrid::Own);
        const gui::Point p = pixel(point);
        const gui::Rect icon{p.x - groupIconHalf_, p.y - groupIconHalf_, p.x - groupIconHalf_ + groupIconSize_,
                             p.y - groupIconHalf_ + groupIconSize_};
        // The comparisons are strict, so icons that merely touch, such as 90 to 110 and 110 to
        // 130, are both drawn. A member whose icon would overlap an earlier one shrinks to a dot.
        const bool overlaps = std::any_of(drawn.begin(), drawn.end(), [&icon](const gui::Rect& other) {
          return icon.left < other.right && other.left < icon.right && icon.top < other.bottom &&
                 other.top < icon.bottom;
        });
        if (overlaps) {
          pool.AddColorRect(gui::Rect{p.x - 1, p.y - 1, p.x + 1, p.y + 1}, z(2), OwnColour);
          continue;
        }
        drawn.push_back(icon);
        // The right-most column of the strip holds one icon per group.
        const float size = static_cast<float>(groupIconSize_);
        // Group 2 with 16-pixel icons reads rows 32 to 48 of the last 16 columns.
        const math::vec2 uv0(TexelCoord(static_cast<float>(texture.cx) - size, texture.cx),
                             TexelCoord(static_cast<float>(g) * size, texture.cy));
        const math::vec2 uv1(TexelCoord(static_cast<float>(texture.cx), texture.cx),
                             TexelCoord(static_cast<float>(g + 1) * size, texture.cy));
        pool.AddTexturedRect(icon, z(1), pictograms_, uv0, uv1);
      }
    }
  }
  if (cellInstance_) cells_.DrawCells(pool, r, z(2), *cellInstance_);
  RenderMarker(depthFactor);
}

// Plays the marker's four images forwards and back: frames 0 to 6 show images 0, 1, 2, 3, 2, 1, 0,
// and frame 7 ends it.
void StrategicMapWindow::RenderMarker(float depthFactor) {
  if (markerFrame_ == -1 || !marker_) return;
  if (markerFrame_ > 6) {
    markerFrame_ = -1;
    return;
  }
  const std::int32_t image = markerFrame_ > 3 ? 6 - markerFrame_ : markerFrame_;
  // The images lie in a two by two sheet: image 2 starts at (0, 0.5) and image 3 at (0.5, 0.5).
  const math::vec2 uv0(static_cast<float>(image % 2) * 0.5f, static_cast<float>(image / 2) * 0.5f);
  Pool().AddTexturedRect(markerRect_, static_cast<float>(depthSlots_[0]) * depthFactor, marker_, uv0,
                         uv0 + math::vec2(0.5f, 0.5f));
}

void StrategicMapWindow::RenderObjectives(float depthFactor) {
  gui::BufferPool& pool = Pool();
  const gui::Rect& r = GetWindowRect();
  // The picture is drawn before the player is looked up, so it shows even without one.
  pool.AddTexturedRect(r, static_cast<float>(depthSlots_[3]) * depthFactor, briefing_, math::vec2(0.0f, 0.0f),
                       math::vec2(1.0f, 1.0f));
  const objects::PlayerPtr player = objects::GetCurrentPlayer();
  if (!player) return;
  const scripts::MissionObjectivePtr chosen = owner_ != nullptr ? owner_->GetSelectedObjective() : nullptr;
  const gui::Size texture = GetTextureSize(objectiveIcons_);
  render::Renderer* renderer = render::GetRenderer();
  const float z = static_cast<float>(depthSlots_[2]) * depthFactor;
  const render::TextClipRect clip{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                                  static_cast<float>(r.bottom)};
  for (const scripts::MissionObjectivePtr& objective : player->MissionObjectives) {
    gui::Rect icon;
    if (!objective || objective->State == scripts::MissionObjective::Disabled) continue;
    if (!GetObjectiveIconRect(*objective, icon)) continue;
    // Each state takes two 32-pixel columns, the plain icon and then the chosen one. State 1
    // starts at 64, or at 96 if the objective is chosen.
    const float column = static_cast<float>(objective->State * 64 + (objective == chosen ? 32 : 0));
    const float row = static_cast<float>(objective->IconId * ObjectiveIconSize);
    pool.AddTexturedRect(icon, z, objectiveIcons_,
                         math::vec2(TexelCoord(column, texture.cx), TexelCoord(row, texture.cy)),
                         math::vec2(TexelCoord(column + 32.0f, texture.cx), TexelCoord(row + 32.0f, texture.cy)));
    // Without a renderer the icons still go to the pool; only the names are left out.
    if (renderer == nullptr) continue;
    int width = 0;
    int height = 0;
    renderer->GetTextExtentFont(objective->Name, GetFontName(), width, height);
    // The name is centred under the icon and cut at the view's edges, so that a long one near the
    // border does not run over the dialog.
    renderer->DrawTextClipped(objective->Name, GetFontName(),
                              math::vec3(static_cast<float>((icon.left + icon.right - width) / 2),
                                         static_cast<float>(icon.bottom), z),
                              clip, NameColour);
  }
}
