#pragma once
// The in-game screen: one full-window GUI window that exists while a mission runs. It starts the
// mission, runs the per-frame part of the game (the orders posted for the tick, camera smoothing, the
// mission-end check, scripted movies, pause), draws the scene, turns the player's orders into queued
// order events and, when recording or networked, into command records, and executes the records that
// peers and replays send.
//
// Orders of units all take one road (GameNetHooks::IssueOrder): alone they run at once, in a network
// game they only travel and run at the tick of their packet on every machine, this one included, so an
// order given on one machine runs at the same tick everywhere. Camera orders act here at once and are
// only recorded.
//
// The owner window (the menu) is told what happens with Command messages whose control id is this
// window's: 1002 the saved game loaded, 1003 the panels made, 1000 the player asks for the menu, 1001
// the mission-result screen closed. The HUD panels come later; every use of one checks that it exists.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/math/Vector.h"
#include "Game/OrderCircles.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "Gui/Window.h"

struct NetCommand;
class MissionResultDialog;
namespace render {
class Renderer;
}

class GameWindow : public gui::Window {
 public:
  // Commands sent to the owner window.
  static constexpr std::int32_t CommandMenu = 1000;
  static constexpr std::int32_t CommandResultClosed = 1001;
  static constexpr std::int32_t CommandGameLoaded = 1002;
  static constexpr std::int32_t CommandPanelsCreated = 1003;
  // The mission-end check runs on ticks past this that are its multiples.
  static constexpr int MissionEndInterval = 30;
  static constexpr int TicksPerSecond = 10;
  static constexpr int FrameTimeCount = 40;
  static constexpr std::int32_t PausedTextId = 2000;
  static constexpr const wchar_t* PausedFont = L"arial_20";
  static constexpr std::uint32_t PausedColour = 0x80ffff00;
  static constexpr const wchar_t* UnpreparedMapText = L"Map is not prepared to use in game";
  static constexpr int UnpreparedMapX = 200;
  static constexpr int UnpreparedMapY = 10;
  static constexpr std::uint32_t UnpreparedMapColour = 0xffff0000;

  // Order modes (the active order button).
  enum OrderMode : std::int32_t {
    ModeNone = 0,
    ModeMove = 1,
    ModeAttackObject = 2,
    ModeAssault = 3,
    ModeAttackPlace = 4,
    ModeTurn = 5,
    ModeMine = 9,
    ModeSupply = 10,
    ModeHeal = 11,
  };
  // Unit option bit: the unit shows order circles.
  static constexpr std::uint32_t OptionShowsOrders = 0x8;

  // The owner receives the commands above; none in the program until the menu is a window.
  explicit GameWindow(gui::Window* owner = nullptr);
  ~GameWindow() override;

  // Mission start: the clocks, the saved game named by the ini file's "Game"/"Name", the path grid,
  // the camera, the mission's start, the panels. False when the saved game did not load (the loader
  // reported it); a grid map that fails raises its error.
  bool Init();
  // The same with the saved game named here.
  bool Init(const std::wstring& name);
  // Once per frame, before drawing; nothing without a loaded mission.
  void UpdateGame();
  void Render(float depthFactor) override;
  void Draw(float depthFactor) { Render(depthFactor); }
  // The debug overlays the drawing ends with, as the player toggled them: the moving units' paths and
  // the path grid's cells in view.
  void DrawDebugOverlays(bool objectOverlays, bool gridOverlay);

  // True when a result was shown (the mission is over).
  bool CheckMissionEnd();
  void CheckMovieEvents();
  void TogglePause();
  void RequestMenu();
  // The HUD panels (none exist yet); ShowPanels shows or hides those that do.
  void CreatePanels();
  void DestroyPanels();
  void ShowPanels(bool show);
  void UpdateLayout();
  void UpdateHitMask() override { UpdateLayout(); }
  void OnShow(bool visible) override;

  // A received or replayed order (the network session's tick and the command replay call it).
  void ExecuteNetCommand(const NetCommand& command) override;

  // ---- Issuing orders (the selection's units; non-units are skipped)
  void IssueMoveTo(bool queue, const objects::GameObjectPtr& unit, const math::vec3& point);
  void IssueGroupMove(bool queue, const math::vec3& point);
  void IssueAttackObject(bool queue);
  void IssueAttackPlace(const math::vec3& point, bool queue);
  void IssueTurnTo();
  void IssueMine();
  void IssueSupply();
  void IssueHeal();
  void ExecuteOrderMode(const math::vec3& point);
  void CancelOrderMode();
  void IssueQueuedOrder();
  void OnMapClick(const math::vec3& point);
  void AttackPlaceFromMap(const math::vec3& point);
  // The assault: the behaviours of the assault set on every selected unit, through its record.
  void IssueAssaultBehaviours();

  // ---- Camera orders: act here at once, recorded when recording or networked
  void StartCameraMove(std::int32_t bits);
  void StopCameraMove(std::int32_t bits);
  void ZoomCamera(std::int32_t steps, float factor);
  void RotateCamera(std::int32_t dx, std::int32_t dy, float factor);
  // Drags the ground under the cursor: the camera moves by what lies between the ground points under
  // the mouse position and under the position the mouse came from (point - delta).
  void MoveCameraByDrag(const gui::Point& point, const gui::Point& delta);

  // ---- Context orders: a map click without an order mode gives the order the cursor offers
  void IssueContextOrder(const math::vec3& point);
  // The order the selection offers at the cursor, chosen as the cursor moves; none for no order.
  const objects::GameObjectContextCommandDescPtr& GetContextCommand() const { return contextCommand_; }
  void SetContextCommand(const objects::GameObjectContextCommandDescPtr& command) { contextCommand_ = command; }

  // ---- The HUD panels, by slot. The HUD makes them in CreatePanels; SetPanel puts one in (the window
  // owns it, as a child). Every use of a slot checks that it holds a panel.
  enum Panel : int {
    PanelMinimap,
    PanelClosedMinimap,
    PanelStatistics,
    PanelButtons,
    PanelClosedButtons,
    PanelIcons,
    PanelStrategicMap,
    PanelCount,
  };
  // The picture control of the open minimap that the statistics panel overlaps.
  static constexpr std::int32_t MinimapPictureId = 1037;
  gui::Window* GetPanel(Panel panel) const { return panels_[panel].get(); }
  void SetPanel(Panel panel, std::unique_ptr<gui::Window> window);
  void ToggleMinimap();
  void ToggleButtonsPanel();
  // 2 shows the strategic map in place of this window, 1 goes back; nothing without the map.
  void ShowStrategicMap(int command);
  bool IsStrategicMapVisible() const;
  // The strategic map's briefing, once after Init with the game clock held.
  void RunBriefing();
  // Takes the Tab key (not Alt+Tab, which is the desktop's): it opens the strategic map.
  bool PreTranslateMessage(const gui::Message& message) override;
  // The HUD refresh after each game update: groups and panels lose what died, the selection what can
  // no longer be selected.
  void RefreshGroups();
  void PruneSelection();
  // Drops the members a unit group may no longer hold: the dying and dead, and those that stopped
  // being the current player's (option bit 0x8).
  static void PruneGroupMembers(std::vector<objects::GameObjectPtr>& members);
  // ---- Input bindings and capture: the game's mouse bindings while the mouse is over the window, its
  // keyboard scheme while the window is active; a left press captures the mouse.
  void OnMouseHover(bool entered) override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnLButtonDown(const gui::Message& message) override;
  // Releases the capture when this window holds it.
  virtual void CancelCapture();
  // Selectable: option bit 0x2, controllable on its own (0x8000) and not inside a carrier (0x2000).
  static bool IsSelectable(const objects::GameObject& object);

  // The point under the cursor, which the input keeps; orders aim at it.
  void SetCursorPoint(const math::vec3& point, bool valid) {
    cursorPoint_ = point;
    cursorPointValid_ = valid;
  }
  const math::vec3& GetCursorPoint() const { return cursorPoint_; }
  bool IsCursorPointValid() const { return cursorPointValid_; }
  // Kept by the input as the cursor moves; nothing to recompute yet.
  void UpdateCursorPoint() {}
  void UpdateCursor() {}

  std::int32_t GetOrderMode() const { return orderMode_; }
  void SetOrderMode(std::int32_t mode) { orderMode_ = mode; }
  bool IsInputLocked() const { return inputLocked_; }
  void SetMoveBlocked(bool blocked) { moveBlocked_ = blocked; }
  bool IsPaused() const { return paused_; }
  bool IsMissionEndCheckEnabled() const { return missionEndCheck_; }
  void SetInputReplay(bool replay) { inputReplay_ = replay; }
  int GetLastRunTick() const { return lastRunTick_; }
  const OrderCircles& GetOrderCircles() const { return *orderCircles_; }
  // Average frame time of the last 40 frames (always divided by 40).
  float GetAverageFrameTime() const;
  const std::wstring& GetPausedText() const { return pausedText_; }

  // The frame-time ring's index is one for the program. For tests.
  static void ResetFrameTimes();

 private:
  void SendOwnerCommand(std::int32_t code);
  void ExecuteCameraCommand(const NetCommand& command);
  // Records a camera order when recording or networked (camera orders never travel to peers).
  static void RecordCameraOrder(std::int32_t id, std::int32_t objectId, std::int32_t parameter, const math::vec3& point);
  void ReleaseOrderButton();
  void AddOrderCircle(const objects::GameObject& unit, const math::vec3& point, std::uint32_t colour);
  // The object hit by the ray from the camera's eye through the cursor point; the null object when none.
  objects::GameObjectPtr PickUnderCursor() const;
  void IssueTargetOrder(std::int32_t id);
  void ShowResult(std::int32_t outcome, const wchar_t* event);
  // Places the panels at the screen's bottom corners (the layout's second half).
  void PlacePanels();
  // Hides, takes down and deletes the panel of the slot.
  void DropPanel(Panel panel);
  // The drawing steps past the scene: the paused text and the warning of an unprepared map.
  void DrawScreenTexts(render::Renderer& renderer);

  gui::Window* owner_;
  std::int32_t orderMode_ = ModeNone;
  math::vec3 cursorPoint_;
  bool cursorPointValid_ = false;
  bool missionEndCheck_ = true;
  bool moveBlocked_ = false;
  bool inputLocked_ = false;
  bool inputReplay_ = false;
  bool paused_ = false;
  int lastRunTick_ = 0;
  std::unique_ptr<OrderCircles> orderCircles_;
  std::unique_ptr<MissionResultDialog> resultDialog_;
  std::wstring pausedText_;
  objects::GameObjectContextCommandDescPtr contextCommand_;
  std::array<std::unique_ptr<gui::Window>, PanelCount> panels_;
  // Which of the open or closed minimap and buttons panel shows when the panels show.
  bool minimapShown_ = true;
  bool buttonsShown_ = true;
};
