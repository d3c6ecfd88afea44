#pragma once
// The in-game screen: one full-window GUI window that exists while a mission runs. It starts the
// mission, runs the per-frame part of the game (the orders posted for the tick, camera smoothing,
// scripted movies, pause) and the per-tick part (the mission-end check after every thirtieth tick,
// however many ticks a frame runs, and the scripts' signals of each tick), draws the scene, turns the player's orders into queued
// order events and, when recording or networked, into command records, and executes the records that
// peers and replays send.
//
// Orders of units all take one road (IssueOrder): alone they run at once, in a network
// game they only travel and run at the tick of their packet on every machine, this one included, so an
// order given on one machine runs at the same tick everywhere. Camera orders act here at once and are
// only recorded.
//
// The owner window (the menu) is told what happens with Command messages whose control id is this
// window's: 1002 the saved game loaded, 1003 the panels made, 1000 the player asks for the menu, 1001
// the mission-result screen closed. The HUD panels are made from the GUI's dialog resources: a panel
// whose dialog the resources lack is left out, so every use of one checks that it exists.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/geometry/Primitives.h"
#include "Foundation/math/Vector.h"
#include "Game/Hud/OrderCircles.h"
#include "Game/Hud/SelectionFrame.h"
#include "Game/Hud/PanelHost.h"
#include "Game/Maps/MapHost.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/MissionObjective.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "Gui/Window.h"
#include "Gui/WindowManager.h"
#include "Input/GameAction.h"

struct NetCommand;
class Shell;
class MissionResultDialog;
namespace render {
class Renderer;
}

class StrategicMap;
class ButtonsDialog;
class StatisticDialog;
class MinimapDialog;
class IconPanel;

// The strategic map sees it as its MapHost, the HUD panels as their PanelHost.
class GameWindow : public gui::Window, public MapHost, public PanelHost {
  GUI_DECLARE_MESSAGE_MAP()

 public:
  // The control id its owner, the menu, gives it.
  static constexpr std::int32_t MenuControlId = 500;
  // Commands sent to the owner window.
  static constexpr std::int32_t CommandMenu = 1000;
  static constexpr std::int32_t CommandResultClosed = 1001;
  static constexpr std::int32_t CommandGameLoaded = 1002;
  static constexpr std::int32_t CommandPanelsCreated = 1003;
  // The mission-end check runs after each tick past this that is its multiple.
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

  // Unit option bit: the unit shows order circles.
  static constexpr std::uint32_t OptionShowsOrders = 0x8;

  // The owner receives the commands above; the shell is the application it asks for the window, the
  // input, the settings and a mission's end. This form makes the window visible over the renderer's
  // viewport, with the owner as its parent (screens and tests without the menu).
  explicit GameWindow(Shell& shell, gui::Window* owner = nullptr);
  // The menu's form: the window made with the parameters (the menu gives a hidden top-level window
  // over the client area, control id 500), then the owner made its owner.
  GameWindow(Shell& shell, gui::Window* owner, const gui::CreateParams& params);
  ~GameWindow() override;

  Shell& GetShell() const override { return shell_; }

  // Mission start: the clocks, the saved game named by the ini file's "Game"/"Name", the path grid,
  // the camera, the mission's start, the panels. False when the saved game did not load (the loader
  // reported it); a grid map that fails raises its error.
  bool Init();
  // The same with the saved game named here.
  bool Init(const std::wstring& name);
  // Once per frame, before drawing; nothing without a loaded mission. A result found by the ticks
  // of the frame before and not yet shown is shown first (the frame goes no further).
  void UpdateGame();
  // After each tick the game runs, a late frame's ticks one by one (the application's tick observer):
  // the scripts' "StartMovie" and "EndMovie" of the tick are taken in their order, and after each tick
  // past MissionEndInterval that is its multiple the mission's end is judged on the state of that tick
  // (CheckMissionEnd's rules), however many ticks the frame runs. A result found is kept for
  // ShowFoundResult; the check runs no more.
  void AfterTick(int tick);
  // The result found by AfterTick, shown (its screen run modally): after the ticks of the frame that
  // found it (StartDialog::TickGame), or at the next frame's update. False when none waits.
  bool ShowFoundResult();
  void Render(float depthFactor) override;
  void Draw(float depthFactor) { Render(depthFactor); }
  // The debug overlays the drawing ends with, as the player toggled them: the moving units' paths and
  // the path grid's cells in view.
  void DrawDebugOverlays(bool objectOverlays, bool gridOverlay);

  // True when a result was shown (the mission is over): this machine's player defeated, its enemies
  // all defeated, or a script's "Win" or "Defeat". A script's event whose value names a player (its
  // name or id) tells that side's outcome: this machine's player sees it as it is when it is that
  // player or its ally, else turned round, so the peers of a network game each see their own. The
  // scripts' events come set aside by the game (Game::ScreenSignals); the screen writes no event.
  bool CheckMissionEnd();
  // The outcome CheckMissionEnd would show (MissionResultDialog::Win or Defeat), or -1 when the mission
  // goes on; the scripts' events it looked at are taken.
  std::int32_t JudgeMissionEnd();
  // "StartMovie" and "EndMovie", set aside by the game, lock and free the input and the panels.
  void CheckMovieEvents();
  void TogglePause() override;
  void RequestMenu() override;
  // The HUD panels that the GUI's resources make; ShowPanels shows or hides those that exist.
  void CreatePanels();
  void DestroyPanels();
  void ShowPanels(bool show);
  void UpdateLayout();
  void UpdateHitMask() override { UpdateLayout(); }
  void OnShow(bool visible) override;
  // The end of a replayed command stream (the command EndReplayCommand with the
  // screen's own id): the screen closes as it does when the mission-result screen closes, and the
  // menu comes back, so a player watching a demo sees it is over.
  void OnReplayEnded(const gui::Message& message);

  // A received or replayed order (the network session's tick and the command replay call it).
  void ExecuteNetCommand(const NetCommand& command) override;

  // ---- Issuing orders (the selection's units; non-units are skipped)
  void IssueMoveTo(bool queue, const objects::GameObjectPtr& unit, const math::vec3& point);
  void IssueGroupMove(bool queue, const math::vec3& point) override;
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
  // From the minimap: the map's own point stands, whatever the cursor over the 3D view says.
  void AttackPlaceFromMap(const math::vec3& point) override;
  // The attack-place order at the point for every selected unit whose gun reaches it.
  void IssueAttackPlaceAt(const math::vec3& point);
  // The assault: the behaviours of the assault set on every selected unit, through its record.
  void IssueAssaultBehaviours();
  // The debug keys: the object's script function "Debug", an order as any other (it runs the shared
  // game's script), so every machine and every playback runs it at the same tick.
  void IssueScriptDebug(const objects::GameObject& object);
  // The key Ctrl+V: "Debug" of every selected object.
  void IssueSelectionDebug();

  // ---- Camera orders: act here at once, recorded when recording or networked
  // A replay's camera records are taken within these bounds (a record beyond them moves nothing):
  // steps of a zoom are held to MaxZoomSteps either way, a factor or an amount lies from 0 to
  // MaxCameraFactor (the player's own are 0.025), a point or an offset within MaxCameraCoordinate of
  // the origin on every axis.
  static constexpr std::int32_t MaxZoomSteps = 100;
  static constexpr float MaxCameraFactor = 1.0f;
  static constexpr float MaxCameraCoordinate = 1.0e6f;
  void StartCameraMove(std::int32_t bits);
  void StopCameraMove(std::int32_t bits);
  // Each step a wheel notch; held to MaxZoomSteps either way before anything else.
  void ZoomCamera(std::int32_t steps, float factor);
  void RotateCamera(std::int32_t dx, std::int32_t dy, float factor);
  // A drag of the mouse turns the camera by how far it moved, never by how many reports the mouse sent
  // on the way: a frame's movement is one turn about the point the camera looks at (dx pixels) and one
  // tilt (dy), each of DragStepFactor for every DragPixelsPerStep pixels and at most MaxCameraFactor,
  // each a RotateCamera of its own.
  static constexpr float DragStepFactor = 0.025f;
  static constexpr std::int32_t DragPixelsPerStep = 10;
  void TurnCameraByDrag(std::int64_t dx, std::int64_t dy);

  // ---- Context orders: a map click without an order mode gives the order the cursor offers
  void IssueContextOrder(const math::vec3& point);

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
  // The typed panels; none while the slot is empty.
  ButtonsDialog* GetButtonsPanel() const;
  StatisticDialog* GetStatisticsPanel() const;
  MinimapDialog* GetMinimapPanel() const;
  IconPanel* GetIconPanel() const;
  // The icon panel gets the single selected unit or house (or nothing) and shows while it has icons.
  void UpdateIconPanel();
  void SetPanel(Panel panel, std::unique_ptr<gui::Window> window);
  void ToggleMinimap() override;
  void ToggleButtonsPanel() override;
  // 2 shows the strategic map in place of this window, 1 goes back; nothing without the map.
  void ShowStrategicMap(int command) override;
  bool IsStrategicMapVisible() const;
  StrategicMap* GetStrategicMap() const;
  // The objective the strategic map chose at its start (the first active one); none without.
  const scripts::MissionObjectivePtr& GetCurrentObjective() const { return currentObjective_; }
  void SetCurrentObjective(const scripts::MissionObjectivePtr& objective) override { currentObjective_ = objective; }
  // The strategic map's briefing, once after Init with the game clock held. False when a quit ended it
  // (the program is closing and the mission never starts); true when its button did, or none ran.
  bool RunBriefing();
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
  // The press's capture ends with its release, and so does a drag still under way. A frame's actions
  // come before its messages: a click read in one frame has its press message after its release action
  // (which ends a drag and lets the capture go), and that capture would be kept, every later click on
  // a panel the battlefield's.
  void OnLButtonUp(const gui::Message& message);
  // Releases the capture when this window holds it.
  virtual void CancelCapture();

  // The point under the cursor, which the input keeps; orders aim at it.
  void SetCursorPoint(const math::vec3& point, bool valid) {
    cursorPoint_ = point;
    cursorPointValid_ = valid;
  }
  const math::vec3& GetCursorPoint() const { return cursorPoint_; }
  bool IsCursorPointValid() const { return cursorPointValid_; }
  // ---- The player's hands (GameWindowInput.cpp): actions, cursor, selection, groups, bookmarks
  static constexpr int BookmarkCount = 10;
  // A second press of a group key within this many seconds of game time centres the camera.
  static constexpr float GroupDoublePress = 0.4f;
  // Edge scrolling: the band along each border and the corner zone inside it, in pixels.
  static constexpr int EdgeBand = 5;
  static constexpr int EdgeCorner = 50;
  // Camera drag modes: none, rotating with the mouse, dragging the view.
  enum CameraDragMode : int { DragNone = 0, DragRotate = 1, DragMove = 2 };
  // The cursor owner while the edge scroll holds the cursor; panels use their own address.
  static const void* const EdgeScrollOwner;

  struct UnitGroup {
    std::vector<objects::GameObjectPtr> Members;
    float LastSelected = -1000.0f;  // game seconds of the last selection by its key
  };
  struct CameraBookmark {
    math::vec3 Eye;
    math::vec3 Direction;
    math::vec3 Up;
    bool Set = false;
  };

  // The window's input slot: every action of the table is taken out of the list, acted on or not.
  // Only while the window TakesInput are they acted on.
  void ProcessInput(input::GameActions& actions) override { OnGameActions(actions); }
  void OnGameActions(input::GameActions& actions);
  // Shown, and no modal screen runs (the mission's result, a message box, the briefing): a key or a
  // click meant for a screen in front, or one read just before that screen came, never acts behind it,
  // so that screen always answers its own buttons.
  bool TakesInput() const;
  // A drag of the selection frame under way ends where it is (a modal screen took the mouse).
  void OnCaptureLost() override;
  // The manager's raw mouse-move slot while the window is shown.
  void EdgeScroll(const gui::Point& point);
  void SetMousePosition(const gui::Point& point);
  // Keeps the mouse position the window manager routes here.
  void OnMouseMove(const gui::Message& message) override;
  // The system cursor position, in this window's client coordinates, then the cursor point.
  void SyncMousePosition();
  void UpdateCursorPoint();
  void UpdateHover();
  void UpdateMoveBlocked();
  void UpdateCursor();
  // cursor -1 refreshes the cursor; any other value sets it.
  void SetCursorOwner(const void* owner, int cursor);
  void ResetScrollState();
  math::ray ScreenToWorldRay(const gui::Point& point) const;
  void ClickSelect();
  void ToggleClickSelect();
  void SelectSimilar(bool add);
  void AssignGroup(int group);
  void SelectGroup(int group);
  void StoreCameraBookmark(int bookmark);
  void RecallCameraBookmark(int bookmark);
  // The group the object is in, -1 for none.
  int GroupIndexOf(const objects::GameObject& object) const override;
  // The program-wide edge-scroll state (the last point and the running camera bits) starts afresh:
  // each game screen does so as it is made.
  static void ResetEdgeScroll();

  // ---- The selection frame (SelectionFrame.cpp)
  void BeginFrameSelection(bool add);
  void UpdateFrameSelection();
  void EndMouseDrag();
  void FinishFrameSelection();
  const SelectionFrame& GetSelectionFrame() const { return selectionFrame_; }

  // ---- What is drawn over the scene (UnitOverlays.cpp)
  void DrawUnitOverlay(const objects::GameObjectPtr& object, float depthFactor);
  void DrawUnitIcons(float depthFactor);
  // Icons while Alt is held, then the bars of the selection and of the highlighted object.
  void DrawSelectionOverlays(float depthFactor);
  // The order circles through the label renderer, then the selection frame.
  void DrawLabelsAndFrame(float depthFactor);
  // The game's overlay scale: bar widths grow with it and shrink with the distance to the eye.
  static constexpr float OverlayScale = 100.0f;

  const gui::Point& GetMousePosition() const { return mousePosition_; }
  const math::ray& GetCursorRay() const { return cursorRay_; }
  const objects::GameObjectPtr& GetHighlighted() const { return highlighted_; }
  // The object the world highlight and labels show (its hover flag follows); a panel may point at one.
  void SetHighlighted(const objects::GameObjectPtr& object) override;
  const render::TexturePtr& GetUnitIconTexture() const override { return unitIcons_; }
  // The texture coordinates of the object's cell in the unit-icon texture; false without a texture.
  bool GetUnitIconCell(const objects::GameObject& object, math::vec2& uv0, math::vec2& uv1) const override;
  const objects::GameObjectPtr& GetObjectUnderCursor() const { return underCursor_; }
  const void* GetCursorOwner() const { return cursorOwner_; }
  int GetCameraDragMode() const { return cameraDragMode_; }
  bool IsMoveBlocked() const { return moveBlocked_; }
  const UnitGroup& GetGroup(int group) const { return groups_[static_cast<std::size_t>(group)]; }
  const std::vector<objects::GameObjectPtr>& GetGroupMembers(int group) const override { return GetGroup(group).Members; }
  const CameraBookmark& GetBookmark(int bookmark) const { return bookmarks_[static_cast<std::size_t>(bookmark)]; }
  bool ShowsObjectOverlays() const { return showObjectOverlays_; }
  bool ShowsGridOverlay() const { return showGridOverlay_; }
  void SetMouseInWindow(bool inside) { mouseInWindow_ = inside; }
  void SetInputLocked(bool locked) { inputLocked_ = locked; }
  void SetUnitIconTexture(const render::TexturePtr& texture) { unitIcons_ = texture; }

  // ---- Shared with the context orders and the panels, which declare the same (GameWindowShared.cpp)
  void MoveCameraByDrag(const gui::Point& point, const gui::Point& delta);
  const objects::GameObjectContextCommandDescPtr& GetContextCommand() const { return contextCommand_; }
  void SetContextCommand(const objects::GameObjectContextCommandDescPtr& command) { contextCommand_ = command; }
  // Selectable: option bit 0x2, controllable on its own (0x8000) and not inside a carrier (0x2000).
  static bool IsSelectable(const objects::GameObject& object);

  std::int32_t GetOrderMode() const override { return orderMode_; }
  void SetOrderMode(std::int32_t mode) override { orderMode_ = mode; }
  bool IsInputLocked() const { return inputLocked_; }
  void SetMoveBlocked(bool blocked) { moveBlocked_ = blocked; }
  bool IsPaused() const override { return paused_; }
  // Whether the statistics panel was last told that nothing is under the cursor.
  bool IsHoverInfoCleared() const { return hoverInfoCleared_; }
  bool IsMissionEndCheckEnabled() const { return missionEndCheck_; }
  // The tick whose state decided the result (its end found there), -1 before.
  int GetResultTick() const { return resultTick_; }
  // The mission-result screen once one was shown; null before.
  const MissionResultDialog* GetResultDialog() const { return resultDialog_.get(); }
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
  // The parameters of the one-argument form.
  static gui::CreateParams ViewportParams(gui::Window* owner);
  void ExecuteCameraCommand(const NetCommand& command);
  // Records a camera order when recording or networked (camera orders never travel to peers).
  static void RecordCameraOrder(std::int32_t id, std::int32_t objectId, std::int32_t parameter, const math::vec3& point);
  void ReleaseOrderButton();
  void AddOrderCircle(const objects::GameObject& unit, const math::vec3& point, std::uint32_t colour);
  // The object hit by the ray from the camera's eye through the cursor point; the null object when none.
  objects::GameObjectPtr PickUnderCursor() const;
  void IssueTargetOrder(std::int32_t id);
  // The result screen of the outcome found after `tick`, run modally; the owner told when it closes.
  void ShowResult(std::int32_t outcome, int tick);
  // Places the panels at the screen's bottom corners (the layout's second half).
  void PlacePanels();
  // Hides, takes down and deletes the panel of the slot.
  void DropPanel(Panel panel);
  // The drawing steps past the scene: the paused text and the warning of an unprepared map.
  void DrawScreenTexts(render::Renderer& renderer);

  Shell& shell_;
  gui::Window* owner_;
  std::int32_t orderMode_ = ModeNone;
  math::vec3 cursorPoint_;
  bool cursorPointValid_ = false;
  bool missionEndCheck_ = true;
  // A result found after a tick and not yet shown (-1: none), and the tick it was found at.
  std::int32_t foundOutcome_ = -1;
  int resultTick_ = -1;
  // The game clock's tick when the screen's texts were last drawn: a warning that blinks on odd ticks
  // shows in a frame that passed one.
  int lastDrawnTick_ = -1;
  bool moveBlocked_ = false;
  bool inputLocked_ = false;
  bool inputReplay_ = false;
  bool paused_ = false;
  int lastRunTick_ = 0;
  std::unique_ptr<OrderCircles> orderCircles_;
  std::unique_ptr<MissionResultDialog> resultDialog_;
  std::wstring pausedText_;

  // ---- The player's hands (GameWindowInput.cpp)
  // Hands the raw mouse moves to EdgeScroll.
  class EdgeScrollHandler : public gui::SpecialMouseMoveHandler {
   public:
    explicit EdgeScrollHandler(GameWindow& window) : window_(window) {}
    void OnRawMouseMove(std::int32_t x, std::int32_t y) override { window_.EdgeScroll(gui::Point{x, y}); }

   private:
    GameWindow& window_;
  };
  void HandleAction(const input::GameAction& action);
  // A click or a drag of the mouse table acts where the pointer was when it was read, and only on the
  // battlefield: the frame's moves reach this window after its actions, and the bindings follow the
  // hover a frame late, so a press read in one poll with the move that took the pointer onto a panel
  // is the panel's (while this window holds the capture, a drag's actions stay its own). False when
  // the action is not this window's; else the mouse position, the hover and the cursor point are the
  // action's.
  bool TakeMouseAction(const input::GameAction& action);
  // Whether the game window is the mouse-over window.
  bool IsMouseOver() const;
  // The cursor of the renderer's system cursors; nothing without a renderer.
  static void SetSystemCursor(int cursor);
  // After a selection changed: the first selected object to the statistics panel and the buttons
  // panel refreshed, once those panels exist.
  void SelectionChanged();
  // An order key (the actions 180 to 197) through the buttons panel, when it exists.
  void PressOrderKey(std::int32_t action);
  // The object under the cursor in the statistics panel, or once the null object.
  void ShowHoverInfo();
  // The statistics panel's window for the HUD's tool tips; none without the panel.
  gui::Window* GetToolTipWindow() const;
  // The strategic map over the screen follows the mission's state.
  void RefreshStrategicMap();
  // Whether the object's owner lets the current player select it: no owner, or the current player.
  static bool OwnedByCurrentPlayer(const objects::GameObject& object);

  int cameraDragMode_ = DragNone;
  // The movement of the frame's camera-turning drag actions so far, turned at once before any other
  // action of the frame and at its end.
  std::int64_t dragTurnX_ = 0;
  std::int64_t dragTurnY_ = 0;
  void TurnByPendingDrag();
  // True once the statistics panel was told that nothing is under the cursor.
  bool hoverInfoCleared_ = false;
  const void* cursorOwner_ = nullptr;
  gui::Point mousePosition_{};
  math::ray cursorRay_;
  objects::GameObjectPtr highlighted_;
  objects::GameObjectPtr underCursor_;
  std::array<UnitGroup, GroupCount> groups_;
  std::array<CameraBookmark, BookmarkCount> bookmarks_;
  bool showObjectOverlays_ = false;
  bool showGridOverlay_ = false;
  bool mouseInWindow_ = true;
  SelectionFrame selectionFrame_;
  render::TexturePtr unitIcons_;
  EdgeScrollHandler edgeScrollHandler_{*this};
  // Shared with the context orders, which declare the same.
  objects::GameObjectContextCommandDescPtr contextCommand_;
  std::array<std::unique_ptr<gui::Window>, PanelCount> panels_;
  // Which of the open or closed minimap and buttons panel shows when the panels show.
  bool minimapShown_ = true;
  bool buttonsShown_ = true;
  scripts::MissionObjectivePtr currentObjective_;
};
