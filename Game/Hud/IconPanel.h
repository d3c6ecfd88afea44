#pragma once
// The row of crew and passenger icons of the one selected unit (or of a house's garrison), above the
// screen's bottom edge beside the minimap. Each icon shows the member's unit icon and a health bar;
// pointing at one highlights the member in the world, a right click on an enabled one unloads it
// (a unit's through its order record, so peers and replays see it).
#include <cstdint>
#include <memory>
#include <vector>

#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "Gui/Button.h"
#include "Gui/Dialog.h"

class PanelHost;
class IconPanel;

class IconButton : public gui::Button {
 public:
  enum Kind : int { Passenger = 1, Crew = 8 };
  static constexpr std::uint32_t HealthColour = 0xBF00BC00u;
  static constexpr std::uint32_t DisabledShade = 0x80000000u;

  IconButton(IconPanel* panel, objects::GameObjectPtr member, int kind);
  ~IconButton() override;

  GUI_DECLARE_MESSAGE_MAP()
  // The member's icon (shaded while disabled), its health bar; pointing at it highlights the member.
  void Render(float depthFactor) override;
  // On the release of the right button: an enabled icon unloads its member.
  virtual void OnRightClick(const gui::Message& message);

  // The bar under the icon for the member's health, in screen pixels; empty without a maximum.
  gui::Rect HealthBar() const;

  int GetKind() const { return kind_; }
  const objects::GameObjectPtr& GetMember() const { return member_; }

 private:
  int kind_;
  IconPanel* panel_;
  objects::GameObjectPtr member_;
};

class IconPanel : public gui::Dialog {
 public:
  static constexpr std::int32_t ControlId = 25;
  static constexpr std::uint32_t BackgroundColour = 0xFFAAAAAAu;

  explicit IconPanel(gui::Window* parent);
  ~IconPanel() override;

  // The grey background; the icons draw themselves as its children.
  void Render(float depthFactor) override;
  // Made as an empty child of the game window; active once that worked.
  void Show() override;
  // The anchor is the panel's left and bottom edge: rebuilt rows grow upwards from it.
  virtual void SetPanelPosition(const gui::Point& point);

  // Every frame with the single selected unit or house (or nothing): rebuilds the row when the object
  // or its cargo changed, then enables the icons. True when there are icons to show.
  bool Update(const objects::GameObjectPtr& object);
  // The icons of the shown object; true when it made any. Nothing before Show.
  bool Rebuild();
  // Unloads the icon's member and takes the icon out of the row at once.
  void OnIconClicked(IconButton& icon);
  // The member becomes the game window's highlighted object.
  void SetHighlighted(const objects::GameObjectPtr& object);

  bool IsActive() const { return active_; }
  const objects::GameObjectPtr& GetShown() const { return shown_; }
  const std::vector<std::unique_ptr<IconButton>>& GetIcons() const { return icons_; }  // For tests.
  int GetPassengerCount() const { return passengerCount_; }  // For tests.
  int GetIconSize() const { return iconSize_; }
  const gui::Point& GetAnchor() const { return anchor_; }
  PanelHost* GetHost() const { return host_; }

 private:
  void AddIcon(const objects::GameObjectPtr& member, int kind);
  // The icons at their slots, the panel sized round them and placed on the anchor.
  void Layout();

  bool active_ = false;
  objects::GameObjectPtr shown_;
  std::vector<std::unique_ptr<IconButton>> icons_;
  // Icons taken out by their own click, deleted at the next update.
  std::vector<std::unique_ptr<IconButton>> retired_;
  PanelHost* host_;
  gui::Point anchor_;
  int passengerCount_ = 0;
  int iconSize_ = 32;
  int spacing_ = 1;
};
