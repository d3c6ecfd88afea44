#pragma once
// The main menu, parent of every screen. The application builds it at start-up, fits it to the client
// area, tells it whether the mouse is over the window, and drives the game through it each frame:
// UpdateGame before drawing, TickGame after presenting.
//
// For now it is the menu without its screens: it shows no controls, picks the first profile found
// when none is remembered (creating one needs the new-profile screen), and runs the loaded game's
// ticks.
#include <memory>
#include <string>

#include "Gui/GuiTypes.h"

class GameWindow;

class StartDialog {
 public:
  StartDialog();
  ~StartDialog();
  StartDialog(const StartDialog&) = delete;
  StartDialog& operator=(const StartDialog&) = delete;

  // Showing the menu starts its music in the front-end slot (nothing when that slot already plays).
  void Show();
  void Close() { shown_ = false; }
  bool IsShown() const { return shown_; }

  // Places the menu over the application's client area.
  void FitToClient();
  const gui::Rect& GetPlacement() const { return placement_; }

  void SetMouseInWindow(bool inside) { mouseInWindow_ = inside; }
  bool IsMouseInWindow() const { return mouseInWindow_; }

  // Each frame, before drawing: while a mission runs, the game screen's frame.
  void UpdateGame();
  // Each frame, after presenting: the game's due ticks, unless its clock is paused or no mission is
  // loaded.
  void TickGame();

  // The mission about to start is played back from recorded input.
  void SetGameReplayMode() { replayMode_ = true; }
  bool IsGameReplayMode() const { return replayMode_; }

  // With no remembered profile: the first folder of "Players/" that holds a readable profile becomes
  // the application's profile, and its name is remembered in the ini file. Folders whose names are not
  // profile names, and profiles that do not read, are skipped with a line in the log.
  void SelectFirstProfile();

  // Starts the mission named by the ini file's "Game"/"Name": see StartMission.
  void StartGame();
  // Loads the game folder of that name and starts it: the menu hides and the application's mission
  // begins. A load that fails (reported by the loader) leaves no mission: the main menu stays, and
  // false tells the caller.
  bool StartMission(const std::wstring& name);
  // The game screen goes, and the mission with it.
  void EndGame();
  // The game screen while a mission runs; the only pointer to it.
  GameWindow* GetGameWindow() const { return gameWindow_.get(); }

 private:
  bool shown_ = false;
  bool mouseInWindow_ = false;
  bool replayMode_ = false;
  gui::Rect placement_;
  std::unique_ptr<GameWindow> gameWindow_;
};
