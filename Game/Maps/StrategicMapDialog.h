#pragma once
// The strategic map: a full-screen dialog over the game window with two tabs. The objectives tab shows
// the briefing picture with the objectives' icons, the list of the player's objectives and the chosen
// one's description, and plays the briefing sound; the units tab shows the whole map with the unit
// groups and a button per strategic object, and order buttons that order the chosen strategic unit.
// At mission start the same dialog runs modally as the briefing, which only its own button ends.
#include <cstdint>
#include <vector>

#include "Game/Maps/ObjectiveList.h"
#include "Game/Maps/StrategicMapWindow.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "Gui/Button.h"
#include "Gui/Dialog.h"
#include "Gui/Label.h"
#include "Gui/ScrollBar.h"

class MapHost;

class StrategicMap : public gui::Dialog, public StrategicMapWindow::Owner {
 public:
  static constexpr std::int32_t ResourceId = 12;
  enum ControlId : std::int32_t {
    LabelId = 1072,
    ToolTipLabelId = 1073,
    UnitLabelId = 1069,
    CloseId = 1070,
    BriefingId = 1112,
    SoundId = 1110,
    ObjectivesPictureId = 1111,
    ObjectivesTabId = 1052,
    UnitsTabId = 1054,
    MapViewId = 1071,
    ObjectiveListId = 1087,
    DescriptionId = 1088,
    DescriptionScrollId = 1089,
    UnitsPictureId = 1074,
    UnitsScrollId = 1075,
    StopId = 1064,
  };
  static constexpr int OrderCount = 7;
  // The order buttons' control ids, by order id 1 to 7.
  static constexpr std::int32_t OrderIds[OrderCount] = {1066, 1067, 1068, 1065, 1076, 1085, 1086};
  // The descriptor pictogram row of the units that take order 6.
  static constexpr std::int32_t TransportPictogram = 5;

  // A toggle that reacts on the press: pressing it, pushed or not, notifies the dialog at once; only
  // the dialog releases it.
  class TabButton : public gui::FixedButton {
   public:
    GUI_DECLARE_MESSAGE_MAP()
    void OnLButtonDown(const gui::Message& message) override;
    void OnLButtonUp(const gui::Message& message) override;
    void OnLButtonDblClk(const gui::Message& message) override;
  };
  class OrderButton : public gui::FixedButton {
   public:
    explicit OrderButton(std::int32_t order) : order_(order) {}
    std::int32_t GetOrder() const { return order_; }

   private:
    std::int32_t order_;
  };
  struct ObjectiveEntry {
    scripts::MissionObjectivePtr objective;
    std::int32_t state = 0;
  };

  // The parent is the game window; the dialog is top-level all the same.
  explicit StrategicMap(gui::Window* gameWindow);
  ~StrategicMap() override;

  GUI_DECLARE_MESSAGE_MAP()
  void OnShow(bool visible) override;
  bool PreTranslateMessage(const gui::Message& message) override;
  void OnInitDialog() override;
  void AttachControls() override;
  // The map has no OK or Cancel: Enter and Escape never end the briefing, which only its button ends.
  void OnOK() override;
  void OnCancel() override;

  virtual void OnClose(const gui::Message& message);
  virtual void OnBriefingDone(const gui::Message& message);
  virtual void OnOrderButton(const gui::Message& message);
  virtual void OnStop(const gui::Message& message);
  virtual void OnUnitsTab(const gui::Message& message);
  virtual void OnObjectivesTab(const gui::Message& message);
  virtual void OnObjectiveClicked(const gui::Message& message);
  virtual void OnObjectiveChanged(const gui::Message& message);
  virtual void OnSoundButton(const gui::Message& message);
  virtual void OnDialogKey(const gui::Message& message);

  // The modal briefing at mission start; the result of the run. Once a frame of the run has drawn the
  // map and gone to the screen, the log says "Briefing shown": whoever watches the program (its
  // player's tests) knows from then on that the briefing is up and takes its button.
  std::uint32_t RunBriefing();
  void Render(float depthFactor) override;
  void OnIdle() override;
  void Refresh();
  void PruneUnitButtons();
  void RefreshObjectives();
  // None clears the selection and shows the list with an empty description.
  void SelectObjective(const scripts::MissionObjectivePtr& objective) override;
  void UpdateOrderButtons(const objects::GameObjectPtr& object) override;
  void SelectOrder(OrderButton* button);
  void DropOrder() override { SelectOrder(nullptr); }
  void StopSelected();
  void PlayBriefingSound(bool on);
  void ShowObjectivesTab();
  void ShowUnitsTab();
  // The list in place of the description (a click on the description).
  void ShowObjectiveList();
  // The objective of the list's selected row; none without a selection.
  scripts::MissionObjectivePtr GetSelectedObjective() const override;

  MapHost* GetGameWindow() const { return gameWindow_; }
  std::int32_t GetSelectedOrder() const override { return selectedOrder_; }
  bool IsBriefing() const override { return briefing_; }
  bool IsSoundOn() const { return soundFlag_; }  // For tests.
  bool IsObjectivesTab() const override { return objectivesTab_.IsPushed(); }
  StrategicMapWindow& GetMapView() { return mapView_; }
  ObjectiveListBox& GetObjectiveList() { return objectiveList_; }  // For tests.
  ObjectiveDescription& GetDescription() { return description_; }
  OrderButton& GetOrderButton(std::int32_t order) { return *orderGroup_[static_cast<std::size_t>(order - 1)]; }
  gui::Button& GetStopButton() { return stop_; }  // For tests.
  gui::Button& GetCloseButton() { return close_; }  // For tests.
  gui::Button& GetBriefingButton() { return briefingButton_; }  // For tests.
  gui::FixedButton& GetSoundButton() { return sound_; }  // For tests.
  TabButton& GetObjectivesTab() { return objectivesTab_; }  // For tests.
  TabButton& GetUnitsTab() { return unitsTab_; }  // For tests.
  gui::Label& GetUnitLabel() { return unitLabel_; }  // For tests.
  gui::Label& GetToolTipLabel() { return toolTipLabel_; }  // For tests.
  const std::vector<ObjectiveEntry>& GetSnapshot() const { return snapshot_; }  // For tests.

 private:
  void ShowControl(gui::Window& control, bool show);

  bool soundFlag_ = false;
  // The game window as a window, and as what the map asks of it.
  gui::Window* screen_;
  MapHost* gameWindow_;
  gui::Label label_;
  gui::Label toolTipLabel_;
  gui::Label unitLabel_;
  gui::Button close_;
  gui::Button briefingButton_;
  gui::FixedButton sound_;
  gui::Picture objectivesPicture_;
  TabButton objectivesTab_;
  TabButton unitsTab_;
  StrategicMapWindow mapView_;
  ObjectiveListBox objectiveList_;
  ObjectiveDescription description_;
  gui::ScrollBar descriptionScroll_;
  OrderButton orders_[OrderCount] = {OrderButton(1), OrderButton(2), OrderButton(3), OrderButton(4),
                                     OrderButton(5), OrderButton(6), OrderButton(7)};
  gui::Picture unitsPicture_;
  gui::ScrollBar unitsScroll_;
  std::vector<OrderButton*> orderGroup_;
  gui::Button stop_;
  std::int32_t selectedOrder_ = 0;
  bool briefing_ = false;
  // A frame of the briefing drew the map, and the log said so.
  bool briefingDrawn_ = false;
  bool briefingShown_ = false;
  std::vector<ObjectiveEntry> snapshot_;
};
