#pragma once
// The map view of the strategic map. In the units tab it draws the whole map under a grid whose cells
// are tinted by the units in them, the player's unit groups as small icons and, as child buttons, every
// strategic object; an own object's button chooses that unit, and a right click on the map gives it
// the order chosen with the dialog's order buttons. In the objectives tab it draws the briefing picture
// with every objective's icon and name; a click on an icon chooses that objective. A double click
// looks there with the camera and closes the map.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/render/RenderFwd.h"
#include "Foundation/math/Vector.h"
#include "Game/Maps/CellGrid.h"
#include "Game/Maps/UnitButton.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/MissionObjective.h"
#include "Gui/Window.h"

class MapHost;
class MiniMapView;
class StrategicMiniMapEffectInstance;

class StrategicMapWindow : public gui::Window, public UnitButton::View {
 public:
  // What the view asks of the strategic map screen it is part of.
  class Owner {
   public:
    // The briefing is up: a double click does not close the map.
    virtual bool IsBriefing() const = 0;
    virtual bool IsObjectivesTab() const = 0;
    // The order button chosen, 0 for none.
    virtual std::int32_t GetSelectedOrder() const = 0;
    // The chosen order was given: no order button stays chosen.
    virtual void DropOrder() = 0;
    virtual void UpdateOrderButtons(const objects::GameObjectPtr& object) = 0;
    virtual scripts::MissionObjectivePtr GetSelectedObjective() const = 0;
    // None clears the choice.
    virtual void SelectObjective(const scripts::MissionObjectivePtr& objective) = 0;

   protected:
    ~Owner() = default;
  };

  enum CursorState : std::int32_t { CursorNone = 0, CursorMoveTo = 1, CursorAttackObject = 2, CursorAttackPlace = 3,
                                    CursorUnload = 4 };
  static constexpr float MarkerInterval = 0.15f;
  static constexpr std::int32_t MarkerSize = 14;
  static constexpr std::int32_t ObjectiveIconSize = 32;
  static constexpr std::uint32_t OwnColour = 0xFF00FF00;
  static constexpr std::uint32_t EnemyColour = 0xFFFF0000;
  static constexpr std::uint32_t OtherColour = 0xFFBCBC00;
  static constexpr std::uint32_t PauseColour = 0x80FFFF00;
  static constexpr std::uint32_t DefaultGridColour = 0xFFBFBFBF;  // (0.75, 0.75, 0.75, 1.0) packed
  static constexpr std::int32_t PauseTextId = 2000;

  StrategicMapWindow();
  ~StrategicMapWindow() override;

  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void OnMouseHover(bool entered) override;
  void OnMove() override;
  void OnLButtonDown(const gui::Message& message) override;
  void OnRButtonDown(const gui::Message& message) override;
  void OnTimer(const gui::Message& message) override;
  void OnMouseMove(const gui::Message& message) override;
  std::int32_t UpdateDepth(std::int32_t next) override;
  void OnLButtonDblClk(const gui::Message& message) override;

  void Init(MapHost* gameWindow, Owner* owner);
  void RefreshUnitButtons();
  void PruneUnitButtons();
  void SelectUnitButton(UnitButton* button) override;
  void SetHovered(UnitButton* button) override;
  gui::Window& GetViewWindow() override { return *this; }
  void UpdateCursorState();
  void ShowUnitButtons(bool unitsTab);
  // Whether the dialog shows its objectives tab (the briefing picture instead of the units).
  bool ShowsObjectives() const override;

  // The objective's icon rectangle in screen pixels; false when it answers no position on the map.
  bool GetObjectiveIconRect(scripts::MissionObjective& objective, gui::Rect& rect) const;
  // The minimap point (0..1) of a world point and back.
  math::vec2 WorldToMap(const math::vec3& point) const override;
  // The packed ARGB of "GridColor"'s four floats (R, G, B, A in 0..1).
  static std::uint32_t PackGridColour(const float rgba[4]);  // For tests.

  const std::vector<std::unique_ptr<UnitButton>>& GetUnitButtons() const { return unitButtons_; }
  UnitButton* FindUnitButton(const objects::GameObject& object) const;
  const objects::GameObjectPtr& GetSelectedObject() const { return selected_; }
  const objects::GameObjectPtr& GetHoveredObject() const { return hovered_; }  // For tests.
  std::int32_t GetCursorState() const { return cursorState_; }  // For tests.
  std::int32_t GetPictogramSize() const override { return pictogramSize_; }
  std::int32_t GetGroupIconSize() const { return groupIconSize_; }  // For tests.
  const render::TexturePtr& GetPictograms() const override { return pictograms_; }
  const render::TexturePtr& GetObjectiveIcons() const { return objectiveIcons_; }
  const render::TexturePtr& GetBriefingPicture() const { return briefing_; }
  const render::TexturePtr& GetMarkerTexture() const { return marker_; }
  std::int32_t GetMarkerFrame() const { return markerFrame_; }
  const CellGrid& GetCells() const { return cells_; }
  std::uint32_t GetGridColour() const { return gridColour_; }
  std::int32_t GetPatternId() const { return patternId_; }
  const std::wstring& GetPauseText() const { return pauseText_; }
  // The point the last mouse message left (client pixels) and the world point under it.
  void SetMousePoint(const gui::Point& point);
  const math::vec3& GetMouseWorldPoint() const { return mouseWorld_; }  // For tests.

 private:
  // The orders that right clicks give, through the one road of local orders.
  void GiveOrder();
  void SetMarker(const render::TexturePtr& texture);
  void RenderUnits(float depthFactor);
  void RenderObjectives(float depthFactor);
  void RenderMarker(float depthFactor);
  void ApplyCursor() const;

  gui::Point mouse_{};
  math::vec3 mouseWorld_;
  std::int32_t cursorState_ = CursorNone;
  std::array<std::int32_t, 5> depthSlots_{};
  std::unique_ptr<StrategicMiniMapEffectInstance> cellInstance_;
  std::unique_ptr<MiniMapView> view_;
  CellGrid cells_;
  MapHost* gameWindow_ = nullptr;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  float xScale_ = 0.0f;
  float yScale_ = 0.0f;
  gui::Rect markerRect_{};
  std::int32_t markerFrame_ = -1;
  render::TexturePtr marker_;
  render::TexturePtr moveMarker_;
  render::TexturePtr attackMarker_;
  std::int32_t markerTimer_ = -1;
  std::uint32_t gridColour_ = DefaultGridColour;
  std::int32_t patternId_ = 0;
  std::vector<std::unique_ptr<UnitButton>> unitButtons_;
  std::int32_t pictogramSize_ = 32;
  std::int32_t pictogramHalf_ = 16;
  std::int32_t groupIconSize_ = 20;
  std::int32_t groupIconHalf_ = 10;
  render::TexturePtr pictograms_;
  render::TexturePtr objectiveIcons_;
  render::TexturePtr briefing_;
  objects::GameObjectPtr selected_;
  objects::GameObjectPtr hovered_;
  Owner* owner_ = nullptr;
  std::wstring pauseText_;
};
