#pragma once
// The button of one strategic object on the strategic map view: its pictogram from "pictos.dds" in
// the block of its side (own or allied, without owner, enemy), its name as the tool tip. A click on
// an own object's button chooses it for the map's orders; right clicks, moves and double clicks act
// as on the map beneath, so the map behaves the same over a button.
#include "Foundation/math/Vector.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "Gui/Button.h"

class StrategicMapWindow;

class UnitButton : public gui::FixedButton {
 public:
  UnitButton(const objects::GameObjectPtr& object, StrategicMapWindow* view);
  ~UnitButton() override;

  GUI_DECLARE_MESSAGE_MAP()
  std::wstring GetToolTipText() const override;
  void OnMouseHover(bool entered) override;
  void OnRButtonDown(const gui::Message& message) override;
  void OnMouseMove(const gui::Message& message) override;
  void OnLButtonDblClk(const gui::Message& message) override;
  // Toggles the pushed bit only; the click decides what stays.
  void Press() override;
  void OnClicked() override;

  // The pictogram of the object's side from the view's strip texture.
  void UpdateImageStrip();
  // Projects the object onto the view and moves the button there; shown only inside the map.
  void Place();
  // True when the object moved more than one world unit on an axis since the last placement.
  bool HasMoved() const;

  const objects::GameObjectPtr& GetObject() const { return object_; }
  bool IsPlacedVisible() const { return visible_; }
  const math::vec3& GetPlacedPosition() const { return position_; }

 private:
  objects::GameObjectPtr object_;
  math::vec3 position_;
  bool visible_ = true;
  StrategicMapWindow* view_;
};
