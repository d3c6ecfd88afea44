#pragma once
// The button of one strategic object on the strategic map view: its pictogram from "pictos.dds" in
// the block of its side (own or allied, without owner, enemy), its name as the tool tip. A click on
// an own object's button chooses it for the map's orders; right clicks, moves and double clicks act
// as on the map beneath, so the map behaves the same over a button.
#include <cstdint>

#include "Engine/render/RenderFwd.h"
#include "Foundation/math/Vector.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "Gui/Button.h"

class UnitButton : public gui::FixedButton {
 public:
  // What a button asks of the map view it stands on (the strategic map's view).
  class View {
   public:
    virtual std::int32_t GetPictogramSize() const = 0;
    // The pictograms' strip texture.
    virtual const render::TexturePtr& GetPictograms() const = 0;
    // A world point as a fraction of the view, (0, 0) to (1, 1) inside it.
    virtual math::vec2 WorldToMap(const math::vec3& point) const = 0;
    virtual bool ShowsObjectives() const = 0;
    virtual void SetHovered(UnitButton* button) = 0;
    // None: no unit is chosen.
    virtual void SelectUnitButton(UnitButton* button) = 0;
    // The view's window, which takes the right clicks and moves a button passes on.
    virtual gui::Window& GetViewWindow() = 0;
    virtual void OnLButtonDblClk(const gui::Message& message) = 0;

   protected:
    ~View() = default;
  };

  UnitButton(const objects::GameObjectPtr& object, View* view);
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
  View* view_;
};
