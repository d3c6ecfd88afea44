/*
 * Keeps a map button in step with its game object and turns its input into calls on the view.
 * Place stores the world position it used, and HasMoved measures against that stored point, so the
 * two work as a pair. The view is held by plain pointer and used without a check, so it must
 * outlive the button.
 */
#include "Game/Maps/UnitButton.h"

#include <algorithm>
#include <cmath>

#include "Descs/objects/GameObjectDesc.h"
#include "GameComponents/ObjectManager/Player.h"

GUI_BEGIN_MESSAGE_MAP(UnitButton, gui::FixedButton)
  GUI_MESSAGE_ENTRY(gui::MsgMouseMove, 0, 0, UnitButton, OnMouseMove)
  GUI_MESSAGE_ENTRY(gui::MsgRButtonDown, 0, 0, UnitButton, OnRButtonDown)
  GUI_MESSAGE_ENTRY(gui::MsgLButtonDblClk, 0, 0, UnitButton, OnLButtonDblClk)
GUI_END_MESSAGE_MAP()

UnitButton::UnitButton(const objects::GameObjectPtr& object, View* view)
    : object_(object), view_(view) {}

UnitButton::~UnitButton() {
  // The window goes here because virtual calls made from a base destructor no longer reach this
  // class's overrides.
  if (GetHandle() != 0) Destroy();
}

std::wstring UnitButton::GetToolTipText() const { return object_ ? object_->Name : std::wstring(); }

void UnitButton::OnMouseHover(bool entered) {
  gui::FixedButton::OnMouseHover(entered);
  view_->SetHovered(entered ? this : nullptr);
}

void UnitButton::OnRButtonDown(const gui::Message& message) { view_->GetViewWindow().OnRButtonDown(message); }
void UnitButton::OnMouseMove(const gui::Message& message) { view_->GetViewWindow().OnMouseMove(message); }
void UnitButton::OnLButtonDblClk(const gui::Message& message) { view_->OnLButtonDblClk(message); }

void UnitButton::Press() { gui::FixedButton::Press(); }

void UnitButton::OnClicked() {
  gui::FixedButton::OnClicked();
  if ((object_->GetOptions() & objects::options::Own) != 0) {
    view_->SelectUnitButton(this);
    return;
  }
  // Only own units take the map's orders.
  view_->SelectUnitButton(nullptr);
  // The base click has already run, so the button is released explicitly; otherwise it could stay
  // pushed with no unit chosen.
  Uncheck(false);
}

void UnitButton::UpdateImageStrip() {
  const std::int32_t size = view_->GetPictogramSize();
  const objects::GameObjectDescPtr& desc = object_->GetDesc();
  // A missing description or a negative index falls back to row 0.
  const std::int32_t row = desc ? std::max(desc->StrategicIconIndex, 0) : 0;
  const objects::PlayerPtr owner = object_->GetOwnerPlayer();
  std::int32_t block = 0;
  // Enemy is tested first, so an enemy object without an owner still gets block 2, not 1.
  if ((object_->GetOptions() & objects::options::Enemy) != 0) {
    block = 2;
  } else if (!owner || owner->Id == 0) {
    block = 1;
  }
  if (GetTexture() != view_->GetPictograms()) SetTexture(view_->GetPictograms());
  // Each side's block is five pictograms wide. With size 32, an enemy in row 3 gets left 320, top
  // 96, right 480, bottom 128.
  SetImageStrip(gui::Rect{block * 5 * size, row * size, (block + 1) * 5 * size, (row + 1) * size});
}

void UnitButton::Place() {
  position_ = object_->CurrentState().GetPosition();
  const math::vec2 point = view_->WorldToMap(position_);
  const gui::Rect& map = view_->GetViewWindow().GetRect();
  const std::int32_t half = view_->GetPictogramSize() / 2;
  // The fraction gives the centre and half a pictogram is taken off for the corner: 0.5 on a map
  // 800 wide with size 32 gives 400 - 16 = 384.
  SetPosition(0, static_cast<std::int32_t>(point.x * static_cast<float>(map.Width())) - half,
              static_cast<std::int32_t>(point.y * static_cast<float>(map.Height())) - half, gui::WindowPos::KeepSize);
  visible_ = point.x > 0.0f && point.x < 1.0f && point.y > 0.0f && point.y < 1.0f;
  // On the objectives tab a point inside the map leaves the window's state alone, so placing a
  // button does not bring it up over the briefing picture.
  if (!visible_) {
    ShowWindow(1);
  } else if (!view_->ShowsObjectives()) {
    ShowWindow(2);
  }
}

// Small steps add up, because the comparison is with the last placement and not with the last
// check.
bool UnitButton::HasMoved() const {
  const math::vec3 now = object_->CurrentState().GetPosition();
  return std::fabs(now.x - position_.x) > 1.0f || std::fabs(now.y - position_.y) > 1.0f ||
         std::fabs(now.z - position_.z) > 1.0f;
}
