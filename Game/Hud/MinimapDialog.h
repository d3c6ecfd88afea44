#pragma once
// The minimap panel of the game screen's lower left corner, in the two forms the game window swaps:
// open, with the map picture (TacticalMapWindow), its mode button, the strategic-map button and the
// hide button; collapsed, a single button that opens it again.
#include <cstdint>

#include "Game/Hud/PanelDialog.h"
#include "Game/Hud/TacticalMapWindow.h"
#include "Gui/Button.h"
#include "Gui/Label.h"

class MinimapDialog : public PanelDialog {
 public:
  static constexpr std::int32_t ResourceId = 2;
  static constexpr std::int32_t HideId = 1017;
  static constexpr std::int32_t StrategicMapId = 1005;
  static constexpr std::int32_t MapId = 1031;
  static constexpr std::int32_t PictureId = 1037;
  // The ids the mode button's two items broadcast.
  static constexpr std::int32_t TacticalModeCommand = 32006;
  static constexpr std::int32_t StrategicModeCommand = 32007;

  explicit MinimapDialog(gui::Window* parent);
  ~MinimapDialog() override;

  GUI_DECLARE_MESSAGE_MAP()
  // The controls, then the map picture for the game window.
  void OnInitDialog() override;
  void AttachControls() override;
  // Along the screen's left edge: the x of the point is not used.
  void SetPanelPosition(const gui::Point& point) override;
  virtual void OnHide(const gui::Message& message);
  virtual void OnStrategicMode(const gui::Message& message);
  virtual void OnTacticalMode(const gui::Message& message);
  virtual void OnStrategicMap(const gui::Message& message);

  // The map key: tactical to strategic and back, without a sound.
  void ToggleMapMode();

  TacticalMapWindow& GetMap() { return map_; }
  gui::Button& GetHideButton() { return hide_; }
  gui::Button& GetStrategicMapButton() { return strategicMap_; }

 private:
  gui::Button hide_;
  gui::Button strategicMap_;
  TacticalMapWindow map_;
  gui::Picture picture_;
};

class ClosedMinimapDialog : public PanelDialog {
 public:
  static constexpr std::int32_t ResourceId = 5;
  static constexpr std::int32_t OpenId = 1025;

  explicit ClosedMinimapDialog(gui::Window* parent);
  ~ClosedMinimapDialog() override;

  GUI_DECLARE_MESSAGE_MAP()
  void AttachControls() override;
  void SetPanelPosition(const gui::Point& point) override;
  virtual void OnOpen(const gui::Message& message);

  gui::Button& GetOpenButton() { return open_; }

 private:
  gui::Button open_;
};
