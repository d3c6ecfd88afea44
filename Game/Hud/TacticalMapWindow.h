#pragma once
// The map picture of the open minimap panel. Tactical mode: the map texture around the point the
// camera looks at, turned with the camera, darkened by the war fog. Strategic mode: the whole map with
// a grid whose cells are tinted by the units in them. Both show the units as dots, the camera's view
// outline, a marker where the player last ordered from the map, and blinking markers at the player's
// active objectives. A left click moves the camera there, a right click orders the selection there
// (through the game window's order path, so peers and replays see records).
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/render/Texture.h"
#include "Game/Maps/CellGrid.h"
#include "Game/Maps/MiniMapEffects.h"
#include "Game/Maps/MiniMapView.h"
#include "Gui/Window.h"

class PanelHost;

class TacticalMapWindow : public gui::Window {
 public:
  enum Mode : int { Tactical = 0, Strategic = 1 };
  static constexpr std::uint32_t OwnColour = 0xFF00FF00u;
  static constexpr std::uint32_t EnemyColour = 0xFFFF0000u;
  static constexpr std::uint32_t OtherColour = 0xFFBCBC00u;
  static constexpr std::uint32_t PointColour = 0xFFCCCCCCu;
  static constexpr std::uint32_t OutlineColour = 0xFFFFFFFFu;
  static constexpr float MarkerInterval = 0.15f;
  static constexpr float ObjectiveInterval = 5.0f;
  static constexpr int MarkerLastFrame = 6;
  static constexpr int ObjectiveFrames = 23;

  // A dot or one bar of a strategic point's plus, in screen pixels, with its depth slot.
  struct Mark {
    gui::Rect rect;
    std::uint32_t colour;
    int slot;
  };

  TacticalMapWindow();
  ~TacticalMapWindow() override;
  TacticalMapWindow(const TacticalMapWindow&) = delete;
  TacticalMapWindow& operator=(const TacticalMapWindow&) = delete;

  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void OnLButtonDown(const gui::Message& message) override;
  void OnRButtonDown(const gui::Message& message) override;
  void OnTimer(const gui::Message& message) override;
  void OnMouseMove(const gui::Message& message) override;
  // Five slots for the drawing's layers in front of the window itself.
  std::int32_t UpdateDepth(std::int32_t next) override;

  // Textures, timers, the view and the cell grid for the game window's mission; tactical mode.
  void Init(PanelHost* host);
  void SetMode(int mode);
  // The objective markers blink at once and then every 5 s again.
  void RestartObjectiveBlink();
  // "GridColor" and "PatternID" of the section "StrategicMap"; a bad value is logged and its default
  // taken.
  void ReadGridSettings(const std::wstring& iniFile);

  // What Render draws of the objects within the rectangle: the dots and pluses, in the map's object
  // order. In strategic mode it also fills the cell grid.
  std::vector<Mark> CollectMarks(const gui::Rect& rect);
  // The camera's view outline clipped to the picture, in the rectangle's pixels.
  std::vector<math::vec2> OutlinePoints(const gui::Rect& rect);

  // The strategic mode's cells, filled by every CollectMarks in that mode.
  const CellGrid& GetCells() const { return cells_; }

  int GetMode() const { return mode_; }
  MiniMapView* GetView() const { return view_.get(); }
  const std::int32_t* GetDepthSlots() const { return depthSlots_; }  // For tests.
  int GetMarkerFrame() const { return markerFrame_; }
  const gui::Point& GetMarkerPoint() const { return markerPoint_; }  // For tests.
  const render::TexturePtr& GetMarkerTexture() const { return marker_; }
  const render::TexturePtr& GetMoveMarker() const { return moveMarker_; }  // For tests.
  const render::TexturePtr& GetBombardmentMarker() const { return bombardmentMarker_; }  // For tests.
  std::int32_t GetMarkerTimer() const { return markerTimer_; }  // For tests.
  std::int32_t GetObjectiveTimer() const { return objectiveTimer_; }  // For tests.
  float GetObjectiveStart() const { return objectiveStart_; }  // For tests.
  std::uint32_t GetGridColour() const { return gridColour_; }
  int GetPatternId() const { return patternId_; }

 private:
  // The client point of a mouse message as a fraction of the window; false without a usable size.
  bool NormalisedPoint(const gui::Message& message, float& u, float& v) const;
  void DrawBackground(const gui::Rect& rect, float depthFactor);
  void DrawMarkers(const gui::Rect& rect, float depthFactor);

  std::unique_ptr<MiniMapEffectInstance> mapInstance_;
  std::unique_ptr<StrategicMiniMapEffectInstance> strategicInstance_;
  std::unique_ptr<MiniMapView> view_;
  std::int32_t depthSlots_[5] = {};
  int mode_ = Tactical;
  CellGrid cells_;
  PanelHost* host_ = nullptr;
  render::TexturePtr marker_;
  render::TexturePtr moveMarker_;
  render::TexturePtr bombardmentMarker_;
  render::TexturePtr objectiveMarker_;
  std::int32_t markerTimer_ = -1;
  std::int32_t objectiveTimer_ = -1;
  gui::Point markerPoint_;
  int markerFrame_ = -1;
  std::uint32_t gridColour_ = 0xFFBFBFBFu;
  int patternId_ = 0;
  float objectiveStart_ = -1.0f;
};
