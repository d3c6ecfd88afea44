#pragma once
// The mission session: one process-wide object holding the loaded mission, its clocks and its view,
// advancing the simulation in ticks of 0.1 s. The application drives its clocks every frame (the
// game clock of managers::TimeManager and the session's own clock), in fixed steps while frames are
// captured, unloads it at shut-down and reads "Common.ini" through it at start-up.
//
// Each due tick runs only once the lockstep network session lets it: while a peer lags the game clock
// is held where it stood, so every machine simulates the same ticks in the same order.
//
// The session also owns the mission camera and the map's view for it (GameCamera.cpp): the screens,
// the minimap, replays and the mission script's table "game" (GameScript.cpp) move it, each motion
// checked against the camera's limits. The camera is presentation only: no tick reads it.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "Engine/render/Camera.h"
#include "Foundation/common/ArchiveFwd.h"
#include "Foundation/common/Singleton.h"
#include "Foundation/common/Timer.h"
#include "Foundation/math/Vector.h"
#include "Foundation/poly/PolyContext.h"
#include "Game/Session/NetCommandExecutor.h"
#include "GameComponents/GameMap/MapCamera.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "Scripts/LuaState.h"

class TickDriver;

namespace map {
struct ViewCache;
}

// The scene's directional light with the camera the shadow map is drawn from. Record: "Light" (the
// colours), "Camera" (the light's camera, whose direction is the light's); defined for the binary archives.
struct MainLight : render::DirLight {
  // Ambient (0.3, 0.3, 0.3, 1), diffuse white, no specular, direction normalise(0, -0.71, -0.71).
  MainLight();

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

class Shell;

class Game {
 public:
  static constexpr const wchar_t* CommonIniName = L"Common.ini";

  static Game& Instance();

  // The application the session runs in, set by the application as it starts; without one (tests of
  // the session alone) nothing is played back and a script's message goes to the program's own box.
  void SetShell(Shell* shell) { shell_ = shell; }
  Shell* GetShell() const { return shell_; }

  // Back to the state of a new session. For tests.
  void Reset();

  // A mission is loaded.
  bool HasName() const { return !name_.empty(); }
  const std::wstring& GetName() const { return name_; }
  // What a network game's join compares of the loaded mission beside its name: the digest of the data
  // its load read, from LoadSavedGame to the end of StartMission (MissionDataDigest), made once, when
  // first asked for. 0 without a mission.
  std::uint64_t GetDataDigest();

  // Runs the ticks that are due on the game clock, each once the network session allows it; none
  // while a message box of the mission script is up.
  void Update();
  // The mission script's message: logged, and shown to the player in the GUI's modal message box with
  // the game clock held (without the GUI's box, in the program's own). A played-back or bounded run,
  // which nobody watches, only logs it.
  void ShowScriptMessage(const std::wstring& text);
  // The clocks start, the epoch goes to -1, the visibility and the objects start, then the mission
  // script's "Initialize" runs. An object that cannot start (a rail car without rails) stops the
  // mission's load: it is logged as the loader logs one that cannot be set up, and its failure goes
  // on to the caller, which reports it and starts no mission.
  void StartMission();
  // With a loaded script: "Initialize", then "MainAI" stands in for a missing "Main".
  void RunStartScripts();

  // The events by which scripts signal the game screens. At the end of the mission's start and of
  // every tick they leave the event table, which the scripts read, for the screen, which takes them
  // at its next frame (scripts::EventTable::TakeAside): so the scripts of every machine and every
  // playback find them gone at the same tick, however the frames fall.
  static constexpr const wchar_t* ScreenSignals[] = {L"StartMovie", L"EndMovie", L"Win", L"Defeat"};

  // The scripts' own state as every check covers it (the tick packets', the replays', the bounded
  // runs' check log): the memory each script state of the game holds (scripts::LuaState::StatesDigest),
  // the script events (scripts::EventTable::Digest), the generators the states draw from
  // (scripts::LuaState::GeneratorsDigest), the files a shared game's scripts wrote
  // (scripts::ScriptFilesDigest) and what the scripts changed in the game through the bindings beyond
  // that (scripts::LuaState::ChangesDigest: an object's flags, an order, a group ...). The same on every
  // machine and in every playback that ran the same game; each part a sum kept as it changes, so the
  // digest costs nothing that grows with the game.
  static std::uint64_t ScriptsDigest();
  // What the scripts hold, value by value (scripts::LuaState::ValuesDigest: every value each script
  // state holds, its tables, upvalues, functions, userdata and coroutines, kept by the script engine as
  // they change), as it stands; 0 without a mission. The tick packets, the replays and the bounded runs'
  // check log check it beside ScriptsDigest at every tick, so a value that parts is named at the tick
  // it parted in. Reading it costs nothing, whatever the scripts hold.
  std::uint64_t ScriptValuesDigest() const;

  // The mission script's state (holding the table "game") and whether a script was loaded into it;
  // only then are the mission hooks called.
  scripts::LuaState& GetScriptState() { return scriptState_; }
  bool HasScripts() const { return scripts_; }
  void SetScriptsLoaded(bool loaded) { scripts_ = loaded; }  // For tests.

  TickDriver& GetTickDriver() { return *tickDriver_; }
  // The last tick simulated, -1 before the first; the tick driver runs tick epoch + 1, which is the
  // game clock's executed tick that objects read.
  int GetEpoch() const { return epoch_; }

  // Asked before each due tick whether it may run; by default the network session's lockstep step.
  using TickGate = std::function<bool(int)>;
  void SetTickGate(TickGate gate) { tickGate_ = std::move(gate); }  // For tests.
  // Told the number of each tick once it has run, a late frame's ticks one by one.
  using TickObserver = std::function<void(int)>;
  void SetTickObserver(TickObserver observer) { tickObserver_ = std::move(observer); }
  // A bounded run's ticks: epochs 0 to ticks - 1 run, never one more, however late a frame is (a late
  // frame runs what is due up to the bound); 0 (the default) leaves the run unbounded.
  void SetTickLimit(int ticks) { tickLimit_ = ticks; }
  // The game clock, then the own clock, read their time.
  void UpdateTimers();
  // Both clocks move on by exactly the given seconds (fixed-step mode).
  void StepTimers(float seconds);
  // Puts both clocks into (or out of) stepping by StepTimers only.
  void SetFixedStep(bool fixed);

  // Opens "Games/" + name through the confined root (made with create). A name with a ".." component
  // comes from a screen or saved data and is refused (common::access_violation_error) before any
  // folder is opened or made, leaving the session as it was.
  void SetGameFolder(const std::wstring& name, bool create = false);
  const poly::PolyContext& GetGameFolder() const { return folder_; }
  // The game folder's "Script.lua", when it is a file there, run in the mission script state under the
  // chunk name "@Games/<name>/Script.lua"; then the mission hooks are called. Without it they are not.
  // Read failures propagate; a script that does not run raises common::failure naming the file.
  void LoadMissionScript();

  // In a network game the mission's rules may not depend on which machine runs them: the object
  // table's "IsHumanPlayer" answers the owner's human-controlled mark (not whether the owner is this
  // machine's player), and both "Player" and "Enemy" are human-controlled. Set as soon as the
  // mission's players are read, before any script of the mission runs; off otherwise.
  void ApplyNetworkRules();
  // Who this machine plays: "Player", but "Enemy" on a machine that joined a network game (networked
  // and not hosting); it becomes current and human-controlled. The mission's player, whose view every
  // machine's scripts read, is "Player" on both (or the record's current player without one). The
  // network rules are applied first.
  void ChooseLocalPlayer();
  // The camera starts where the mission's record puts it for this machine's player (its default camera
  // position), when the record gives one (a non-zero view direction); otherwise the mission's camera
  // stays. So each side of a network game starts over its own units.
  void StartAtPlayerCamera();

  // Reads the open game folder into the session: "Game.dat" (map name, camera, light, fog, the object
  // manager's ids and players), "Script.lua", the map, the objects, the local player, "Mission.dat" and
  // "Splines.dat", whose splines become the map's rail lines (none without the file). A failure is logged with the
  // file it concerns, the session is cleared, and false tells the caller there is no mission to start.
  bool LoadGameFolder();
  // SetGameFolder, then LoadGameFolder; a refused name is reported like any other load failure. No
  // name, or that of no mission folder, is reported with where the name is set (the settings file's
  // [Game] "Name") and the missions there are (MissionNames.h); no name, with the keys of [Game] the
  // program does not read as well.
  bool LoadSavedGame(const std::wstring& name);
  // Loads the map folder of that name. A map that fails is logged as "Unable to load map (%s)" and
  // its error raised again.
  void SetMapName(const std::wstring& name);
  const std::wstring& GetMapName() const { return mapName_; }

  map::MapCamera& GetCamera() { return camera_; }
  MainLight& GetMainLight() { return mainLight_; }
  render::FogParameters& GetFog() { return fog_; }
  // What a frame is cleared to: with a mission under fog, the fog's colour, so that the far view
  // fades into the same sky the horizon shows; black otherwise.
  render::ColorValue GetClearColor() const;

  // The record of "Game.dat", root "Game", class version 1: "MapName", "MainCamera", "MainLight",
  // "FogParameters", "ObjectManager"; version 0 also carried "LabelRender" and "LuaScript", read and
  // dropped. Defined for the binary archives.
  template <class Archive>
  void save(Archive& archive, unsigned version) const;
  template <class Archive>
  void load(Archive& archive, unsigned version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  // Unloads the mission.
  void Clear();
  // As Clear, but keeps the game name and folder; reads "Common.ini" again and stops both clocks.
  void ResetForLoad();
  // What a mission leaves in the process-wide managers, released.
  void ReleaseManagers();

  // "Common.ini", section "Common", key "XmlFiles" (default true): whether descriptor files are XML;
  // then the descriptor cache, the object classes and the renderer's restore handler are set up.
  void LoadCommonSettings();
  bool UsesXmlFiles() const { return xmlFiles_; }  // For tests.

  // ---- The mission camera (GameCamera.cpp) -------------------------------------------------------
  // Check flags of the camera's settings (Bounds).
  enum CameraChecks : std::int32_t {
    CheckNothing = 0x01,   // every position is accepted
    CheckHeight = 0x08,    // the distance along the view ray to the terrain stays within the zoom range
    CheckArea = 0x10,      // the visible area stays inside the map, less the border
    CheckEaseHeight = 0x20 // with CheckHeight: the distance eases towards the zoom target
  };

  // The ground point the camera looks at (recomputed first when the camera moved), and setting it.
  math::vec3 GetViewCenter();
  void SetViewCenter(const math::vec3& point);
  // The mission camera stops moving (the application lost focus).
  void StopCameraMoving() { camera_.StopMoving(); }

  // The user's motions: each is refused (false) while the script lock is on or when it asks for no
  // motion; a motion that breaks the camera's limits is undone but still counts as done.
  bool MoveCamera(const math::vec3& offset);
  bool ScrollCamera(float dx, float dy, float amount);
  bool ZoomCamera(float direction, float amount);
  bool RotateCamera(float a, float b, float amount);
  // One frame of the camera's own motion (flight, follow, held directions); true when it moved.
  bool AdjustCamera(float seconds);
  // Placements that the lock does not stop (minimap clicks, scripts, replays): the camera looks at
  // the point from its present distance and direction; or takes the view. Then the visible terrain is
  // refreshed and the camera kept within its limits.
  void LookAt(const math::vec3& point);
  void SetCamera(const math::vec3& eye, const math::vec3& direction, const math::vec3& up);
  // Applies a pending change and refits the zoom range to the map's distance factor under the ground
  // point; with check also the limits.
  void RefreshCamera(bool check);
  // The map view streams what it sees; when that changed, the shadow light is refitted and the sound
  // listener moved. With refreshCache the patch cache pass runs too. True when the visible set changed.
  bool UpdateView(bool refreshCache);
  // The zoom target is anchored at the present distance to the ground point.
  void UpdateCameraTarget();
  // The ground point is recomputed when the camera moved since it was last read.
  void ApplyCameraChange();
  // True when the camera is acceptable; the height and area checks may correct it in place.
  bool CheckCameraBounds();
  bool CheckCameraHeight(bool ease);
  bool CheckCameraArea();
  // After a placement that breaks the limits: back to the reset view.
  void ConstrainCamera();
  // 30 degrees down at 30 units from the origin, or from the ground under it when a map is loaded.
  void ResetCamera(bool refresh);
  // The light to its defaults, the camera's projection to its defaults, then ResetCamera.
  void ResetLightAndCamera();
  // The camera's part of the game window's frame, before drawing: unless an input replay drives the
  // camera (ownMotion false), RefreshCamera (true) and AdjustCamera by the averaged frame time; then
  // UpdateView (true), the map's pending decals by the game clock's last frame time, and
  // ApplyCameraChange.
  void UpdateCameraFrame(float seconds, bool ownMotion = true);
  // With a mission, the sound listener takes the camera's place and orientation.
  void UpdateListener();

  // The map's view for the camera: registered when a map loads, null without one.
  void RegisterMapView();
  map::ViewCache* GetMapView();

  void SetCameraMoved() { cameraMoved_ = true; }
  bool IsCameraMoved() const { return cameraMoved_; }  // For tests.
  // The script lock: while on, the user's camera motions do nothing.
  void SetCameraLocked(bool locked) { cameraLocked_ = locked; }
  bool IsCameraLocked() const { return cameraLocked_; }

  // The view the mission script's "CameraSave" answers, the same on every machine and in every
  // playback: the one the scripts last gave the camera ("CameraAt", "CameraRestore"), else the one the
  // mission's record gives, before each machine's player's own start. The camera itself is each
  // player's (it starts over the player's units, the player moves it) and no script reads it.
  struct ScriptView {
    math::vec3 eye;
    math::vec3 dir;
    math::vec3 up;
  };
  const ScriptView& GetScriptView() const { return scriptView_; }
  // The scripts placed the camera: their view becomes the one given (direction and up normalised).
  void SetScriptView(const math::vec3& eye, const math::vec3& dir, const math::vec3& up);
  // A "CameraSave": this machine's camera is kept with the scripts' view, under a number that the
  // same save has on every machine (the last KeptCameras saves are kept).
  int KeepCameraForScripts();
  // A "CameraRestore" of the save of that number whose view (the table's positions) is still the one it
  // was given: this machine's camera goes back to where it was then, the scripts' view to the saved
  // one; false, nothing done, when the save is not kept or its view was changed.
  bool RestoreKeptCamera(int number, const ScriptView& view);
  static constexpr std::size_t KeptCameras = 16;

  // "briefing.dds" of the game folder when it is a file there, else the map's minimap picture.
  render::TexturePtr GetBriefingTexture();

  // A failed load is shown in a message box (the default) or only logged.
  void SetMessageBoxes(bool show) { messageBoxes_ = show; }  // For tests.
  bool ShowsMessageBoxes() const { return messageBoxes_; }
  // A load failure in a message box (with the message-box flag) or in the log.
  void ReportLoadError(const std::wstring& text) const;
  // The table "game" (and the global functions) in the mission script state.
  void RegisterScriptFunctions();

  // The last due tick was refused by the network session.
  bool IsWaiting() const { return waiting_; }

  // What received and replayed orders do to the mission.
  NetCommandExecutor& GetNetCommandExecutor() { return netCommands_; }

  common::Timer& GetClock() { return clock_; }

 private:
  friend struct Loki::CreateUsingNew<Game>;
  friend class boost::serialization::access;
  class Reinstancer;

  Game();
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  void ResetLight();
  // Restores the saved view when the camera breaks its limits.
  void CheckOrUndo();

  bool AllowTick(int tick);
  void CallMissionHook(const char* name);
  void SetScreenSignalsAside();
  // What Clear and ResetForLoad both drop: the tick driver's queue, the script hooks, the managers'
  // mission content, the waypoints and the map.
  void UnloadMission();

  std::unique_ptr<Reinstancer> reinstancer_;
  std::wstring name_;
  std::wstring mapName_;
  map::MapCamera camera_;
  ScriptView scriptView_;
  struct KeptCamera {
    int number = 0;
    ScriptView scripts;
    ScriptView camera;
  };
  std::deque<KeptCamera> keptCameras_;
  int cameraSaves_ = 0;
  MainLight mainLight_;
  render::FogParameters fog_;
  poly::PolyContext folder_{boost::intrusive_ptr<poly::PolyContext::Impl>()};
  common::Timer clock_;
  bool xmlFiles_ = true;
  bool waiting_ = false;
  bool scripts_ = false;
  bool cameraMoved_ = true;
  bool cameraLocked_ = false;
  bool messageBoxes_ = true;
  bool mapView_ = false;
  // Message boxes of the mission script running now: their loops run frames, but no tick.
  int scriptBoxes_ = 0;
  Shell* shell_ = nullptr;
  int epoch_ = -1;
  int tickLimit_ = 0;
  math::vec3 viewCenter_;
  std::unique_ptr<TickDriver> tickDriver_;
  TickGate tickGate_;
  TickObserver tickObserver_;
  scripts::LuaState scriptState_{true};
  NetCommandExecutor netCommands_;
  // The files the mission's load read (poly::ReadJournal), and their digest once made.
  std::vector<std::string> missionFiles_;
  bool missionFilesComplete_ = true;
  std::optional<std::uint64_t> dataDigest_;
};

BOOST_CLASS_VERSION(Game, 1)
