#pragma once
// The mission session: one process-wide object holding the loaded mission, its clocks and its view,
// advancing the simulation in ticks of 0.1 s. The application drives its clocks every frame (the
// game clock of managers::TimeManager and the session's own clock), in fixed steps while frames are
// captured, unloads it at shut-down and reads "Common.ini" through it at start-up.
//
// So far it holds the clocks, the view centre, the waiting flag and the descriptor-file choice;
// loading and running missions, the map and the camera come with the session's own work. Until then
// no mission is ever loaded.
#include <memory>
#include <string>

#include "Foundation/common/Singleton.h"
#include "Foundation/common/Timer.h"
#include "Foundation/math/Vector.h"

class Game {
 public:
  static constexpr const wchar_t* CommonIniName = L"Common.ini";

  static Game& Instance();

  // Back to the state of a new session. For tests.
  void Reset();

  // A mission is loaded.
  bool HasName() const { return !name_.empty(); }
  const std::wstring& GetName() const { return name_; }

  // Runs the ticks that are due on the game clock.
  void Update();
  // The game clock, then the own clock, read their time.
  void UpdateTimers();
  // Both clocks move on by exactly the given seconds (fixed-step mode).
  void StepTimers(float seconds);
  // Puts both clocks into (or out of) stepping by StepTimers only.
  void SetFixedStep(bool fixed);

  // Unloads the mission.
  void Clear();
  // What a mission leaves in the process-wide managers, released.
  void ReleaseManagers();

  // "Common.ini", section "Common", key "XmlFiles" (default true): whether descriptor files are XML;
  // then the descriptor cache, the object classes and the renderer's restore handler are set up.
  void LoadCommonSettings();
  bool UsesXmlFiles() const { return xmlFiles_; }

  // The ground point the camera looks at.
  math::vec3 GetViewCenter() const { return viewCenter_; }
  void SetViewCenter(const math::vec3& point) { viewCenter_ = point; }
  // The mission camera stops moving (the application lost focus).
  void StopCameraMoving() {}

  // The last due tick was refused by the network session.
  bool IsWaiting() const { return waiting_; }

  common::Timer& GetClock() { return clock_; }

 private:
  friend struct Loki::CreateUsingNew<Game>;
  class Reinstancer;

  Game();
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  std::unique_ptr<Reinstancer> reinstancer_;
  std::wstring name_;
  common::Timer clock_;
  bool xmlFiles_ = true;
  bool waiting_ = false;
  math::vec3 viewCenter_;
};
