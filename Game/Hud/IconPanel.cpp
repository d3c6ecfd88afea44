/*
 * Keeps a row of icon buttons in step with the members of one shown object and turns a right click
 * on an icon into an unload request. Update drives it: a changed object or cargo leads to Rebuild,
 * which fills the row through AddIcon and sizes it with Layout, and then each icon is enabled or
 * disabled. Show has to succeed first, as Rebuild makes nothing while the panel is inactive. A
 * clicked icon leaves the row at once but waits in retired_ until the next Update, because its own
 * handler is still running. Pictures and highlighting go through the PanelHost, and both are
 * skipped without one.
 */
#include "Game/Hud/IconPanel.h"

#include <algorithm>

#include "Engine/render/Renderer.h"
#include "Foundation/common/NetCommand.h"
#include "Game/Session/Game.h"
#include "Game/Session/LocalOrders.h"
#include "Game/Hud/PanelHost.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "Gui/BufferPool.h"
#include "Gui/Message.h"
#include "Gui/WindowManager.h"
#include "Network/NetGame.h"

namespace {

// An object with id 0 counts as nothing, just like a null pointer.
bool IsShownObject(const objects::GameObjectPtr& object) { return object && object->GetId() != 0; }

}  // namespace

// ---- IconButton

GUI_BEGIN_MESSAGE_MAP(IconButton, gui::Button)
  GUI_MESSAGE_ENTRY(gui::MsgRButtonUp, 0, 0, IconButton, OnRightClick)
GUI_END_MESSAGE_MAP()

IconButton::IconButton(IconPanel* panel, objects::GameObjectPtr member, int kind)
    : kind_(kind), panel_(panel), member_(std::move(member)) {}

IconButton::~IconButton() {
  if (GetHandle() != 0) Destroy();
}

gui::Rect IconButton::HealthBar() const {
  const gui::Rect& r = GetWindowRect();
  const float maximum = member_ ? member_->GetMaxHealth() : 0.0f;
  // A member without a maximum has no bar rather than a division by zero.
  if (!(maximum > 0.0f)) return gui::Rect{r.left + 1, r.bottom - 3, r.left + 1, r.bottom - 1};
  // The share is clamped, so health above the maximum cannot push the bar past the icon. An icon
  // 40 wide at 30 of 120 health gives 38 * 0.25 = 9.5, cut to 9 pixels.
  const float share = std::clamp(member_->GetHealth() / maximum, 0.0f, 1.0f);
  const auto width = static_cast<std::int32_t>(static_cast<float>(r.Width() - 2) * share);
  return gui::Rect{r.left + 1, r.bottom - 3, r.left + 1 + width, r.bottom - 1};
}

void IconButton::Render(float depthFactor) {
  gui::BufferPool& pool = gui::WindowManager::Instance().GetBufferPool();
  // Shade and bar use offsets of a quarter and a half of one depth step, so the three layers get
  // different depths without reaching that of a window one step away.
  const float z = static_cast<float>(GetDepth()) * depthFactor;
  PanelHost* window = panel_ != nullptr ? panel_->GetHost() : nullptr;
  math::vec2 uv0;
  math::vec2 uv1;
  if (window != nullptr && member_ && window->GetUnitIconCell(*member_, uv0, uv1)) {
    pool.AddTexturedRect(GetWindowRect(), z, window->GetUnitIconTexture(), uv0, uv1);
  }
  if (!IsEnabled()) pool.AddColorRect(GetWindowRect(), z - 0.25f * depthFactor, DisabledShade);
  const gui::Rect bar = HealthBar();
  if (bar.right > bar.left) pool.AddColorRect(bar, z - 0.5f * depthFactor, HealthColour);
  // Highlighting is part of drawing: it is repeated on each draw while the mouse is over the icon.
  if (panel_ != nullptr && IsMouseOver()) panel_->SetHighlighted(member_);
}

void IconButton::OnRightClick(const gui::Message&) {
  if (IsEnabled() && panel_ != nullptr) panel_->OnIconClicked(*this);
}

// ---- IconPanel

IconPanel::IconPanel(gui::Window* parent) : gui::Dialog(parent), host_(dynamic_cast<PanelHost*>(parent)) {}

IconPanel::~IconPanel() {
  if (GetHandle() != 0) Destroy();
  // The icons hold a plain pointer to this panel, so they are deleted while it still exists.
  icons_.clear();
  retired_.clear();
}

void IconPanel::Show() {
  // Cleared first, so a failed Create leaves the panel inactive.
  active_ = false;
  // A child of the screen it serves (none without one).
  Create(gui::WindowStyle::Child, gui::Rect{}, dynamic_cast<gui::Window*>(host_), ControlId);
  if (GetHandle() == 0) return;
  active_ = true;
  SetCreated(true);
  OnInitDialog();
}

void IconPanel::SetPanelPosition(const gui::Point& point) {
  anchor_ = point;
  SetPosition(0, anchor_.x, anchor_.y - GetRect().Height(), gui::WindowPos::KeepSize);
}

void IconPanel::Render(float depthFactor) {
  gui::WindowManager::Instance().GetBufferPool().AddColorRect(GetWindowRect(),
                                                              static_cast<float>(GetDepth()) * depthFactor,
                                                              BackgroundColour);
}

bool IconPanel::Update(const objects::GameObjectPtr& object) {
  retired_.clear();
  const bool cargoChanged = IsShownObject(object) && object->TakeCargoChanged();
  // Without a rebuild the answer comes from the icons still held: once the last one has been
  // clicked away, the next call returns false.
  bool any = !icons_.empty();
  if (object != shown_ || cargoChanged) {
    shown_ = object;
    any = Rebuild();
  }
  for (const std::unique_ptr<IconButton>& icon : icons_) {
    const objects::GameObjectPtr& member = icon->GetMember();
    // Crew icons stay disabled while passengers remain. With two crew and one passenger, clicking
    // the passenger brings the count to 0 and the next Update can enable the crew. Garrison icons
    // are of the Crew kind too, but a house counts no passengers, so they do not wait.
    const bool crewWaits = icon->GetKind() == IconButton::Crew && passengerCount_ > 0;
    const int soldier = (member->GetFlags() & objects::flags::Soldier) != 0 ? 1 : 0;
    icon->Enable(!crewWaits && IsShownObject(shown_) && shown_->CanUnload(soldier));
  }
  return any;
}

bool IconPanel::Rebuild() {
  if (!active_) return false;
  for (const std::unique_ptr<IconButton>& icon : icons_) icon->Destroy();
  icons_.clear();
  DestroyChildren();
  passengerCount_ = 0;
  const render::Renderer* renderer = render::GetRenderer();
  // Icons are 32 pixels only at a viewport width of exactly 1024; other widths, and a missing
  // renderer, give 40.
  iconSize_ = renderer != nullptr && renderer->GetViewport().Width == 1024 ? 32 : 40;
  if (IsShownObject(shown_) && shown_->GetKind() == objects::KindUnit) {
    if (const auto* unit = dynamic_cast<const objects::Unit*>(shown_.get())) {
      // Crew go in before passengers, so they stand at the left of the row.
      for (const objects::GameObjectPtr& member : unit->GetCrew().Members()) AddIcon(member, IconButton::Crew);
      for (const objects::GameObjectPtr& member : unit->GetPassengers().Members()) {
        AddIcon(member, IconButton::Passenger);
        ++passengerCount_;
      }
    }
  } else if (IsShownObject(shown_) && shown_->GetKind() == objects::KindHouse) {
    if (const auto* house = dynamic_cast<const objects::House*>(shown_.get())) {
      for (auto it = house->GarrisonBegin(); it != house->GarrisonEnd(); ++it) AddIcon(*it, IconButton::Crew);
    }
  }
  Layout();
  return !icons_.empty();
}

void IconPanel::AddIcon(const objects::GameObjectPtr& member, int kind) {
  auto icon = std::make_unique<IconButton>(this, member, kind);
  // The new icon is not in icons_ yet, so the size is its index. With spacing 1 and size 40 the
  // third icon starts at 1 + 2 * 41 = 83. Layout uses the same formula, and the two must agree.
  const std::int32_t x = spacing_ + static_cast<std::int32_t>(icons_.size()) * (spacing_ + iconSize_);
  icon->Create(gui::WindowStyle::Child | gui::WindowStyle::Visible,
               gui::Rect{x, spacing_, x + iconSize_, spacing_ + iconSize_}, this, 0);
  icons_.push_back(std::move(icon));
}

void IconPanel::Layout() {
  for (std::size_t i = 0; i < icons_.size(); ++i) {
    const std::int32_t x = spacing_ + static_cast<std::int32_t>(i) * (spacing_ + iconSize_);
    icons_[i]->SetPosition(0, x, spacing_, gui::WindowPos::KeepSize);
  }
  const auto n = static_cast<std::int32_t>(icons_.size());
  // Three icons of 40 with spacing 1 make a panel 1 + 3 * 41 = 124 wide and 42 high. Taking the
  // height from the anchor keeps the bottom edge in place.
  const std::int32_t width = spacing_ + n * (spacing_ + iconSize_);
  const std::int32_t height = iconSize_ + 2 * spacing_;
  SetWindowPos(0, anchor_.x, anchor_.y - height, width, height, 0);
}

void IconPanel::OnIconClicked(IconButton& icon) {
  const objects::GameObjectPtr member = icon.GetMember();
  if (IsShownObject(shown_) && member) {
    if (shown_->GetKind() == objects::KindUnit) {
      NetCommand record;
      record.id = NetCommand::UnloadOne;
      record.objectId = shown_->GetId();
      record.parameter = member->GetId();
      IssueOrder(record);
    } else {
      // Order records speak only of units: a house's garrison can be ordered out only in a game that
      // is neither shared nor recorded, or peers and replays would go their own way.
      network::NetGame& session = network::NetGame::Instance();
      if (!session.IsNetworkedOrRecording() && !session.IsPlayback()) {
        Game::Instance().GetTickDriver().QueueEvent(
            new objects::GameObjectEvent(shown_, new objects::UnloadCommand(member, true), 0));
      }
    }
  }
  const auto found = std::find_if(icons_.begin(), icons_.end(),
                                  [&icon](const std::unique_ptr<IconButton>& held) { return held.get() == &icon; });
  if (found == icons_.end()) return;
  // The count has to follow the row, since Update holds the crew back by it until the next Rebuild
  // counts afresh.
  if (icon.GetKind() == IconButton::Passenger) --passengerCount_;
  // The click runs in the icon's own handler: its window goes now, the object at the next update.
  std::unique_ptr<IconButton> gone = std::move(*found);
  icons_.erase(found);
  gone->Destroy();
  retired_.push_back(std::move(gone));
  // Closes the gap at once: the icons to the right move one slot left and the panel narrows by one
  // slot.
  Layout();
}

void IconPanel::SetHighlighted(const objects::GameObjectPtr& object) {
  if (host_ != nullptr) host_->SetHighlighted(object);
}
