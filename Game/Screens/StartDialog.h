#pragma once
// The main menu, the program's root screen: the dialog of resource 1, built once at start-up and kept
// for the whole run. It shows the main page and its sub-pages, starts a mission (the loading screen,
// the game screen, the briefing), hides while the mission runs and comes back as the in-game menu
// with the game clock held, forwards the per-frame game update, opens the settings and exit screens,
// and makes sure a player profile exists.
//
// The game screen is a top-level window of its own (control id 500) whose owner is the menu: it tells
// the menu with Command messages 1000 (the player asks for the menu), 1001 (the mission-result screen
// closed), 1002 (the saved game loaded) and 1003 (the panels made). The menu holds the only pointers
// to the game screen and, while a mission loads, to the loading screen.
//
// However a game ends (the result screen answered, a new game or the farewell asked for, its session
// lost, its replay run out), its screen is ended through the window manager: out of sight and input at
// once, the modal loops it runs (the result screen, the briefing, a script's box) ended, and destroyed
// with its mission only at the safe point, where no call of its own can be on the stack. What needs the
// old game gone (a new mission, the farewell, the notice why it ended) comes at that point too.
#include <cstdint>
#include <memory>
#include <string>

#include "Gui/Button.h"
#include "Gui/Dialog.h"
#include "Gui/GuiTypes.h"
#include "Gui/Label.h"

class GameWindow;
class ProgressBarMorph;
class StrangerDialog;
class SettingsDialog;
class Shell;
class NewProfileDialog;

class StartDialog : public gui::Dialog {
 public:
  static constexpr std::int32_t ResourceId = 1;
  // The main page's buttons, then the resume button.
  static constexpr std::int32_t MainButtonIds[6] = {1000, 1096, 1001, 1097, 1002, 1003};
  // The sub-pages' buttons, 1099 to 1109.
  static constexpr std::int32_t FirstPageButtonId = 1099;
  static constexpr int PageButtonCount = 11;
  static constexpr std::int32_t MainPictureId = 1090;
  static constexpr std::int32_t PagePictureId = 1098;
  enum Page : std::int32_t { PageMain = 0, PageGame = 1, PageOptions = 2, PageMore = 3 };
  static constexpr const wchar_t* MenuMusic = L"music/brief01.ogg";

  // The shell is the application it asks for the window, the settings, the profile and a mission's
  // start and end; the game screen and the settings screen it makes get it too.
  explicit StartDialog(Shell& shell);
  // The game screen goes first (and the mission with it), then the controls.
  ~StartDialog() override;

  GUI_DECLARE_MESSAGE_MAP()
  // The typed controls attached, then the main page laid out: the buttons that lead nowhere yet
  // disabled for good, the sub-pages' controls hidden.
  void OnInitDialog() override;
  void AttachControls() override;
  // Becoming visible starts the menu music in the front-end slot (nothing when that slot plays).
  void OnShow(bool visible) override;
  bool IsShown() const { return IsVisible(); }

  // Centres the menu in the application's client area and lays the game screen over all of it.
  void FitToClient();

  // Kept for the game screen: leaving the window also stops its edge scrolling.
  void SetMouseInWindow(bool inside);
  bool IsMouseInWindow() const { return mouseInWindow_; }

  // Each frame, before drawing: the game screen's frame, while it exists.
  void UpdateGame();
  // Each frame, after presenting: the game's due ticks, unless its clock is paused or no mission is
  // loaded, then the game screen's refresh of groups and selection, then the result its ticks found
  // (GameWindow::AfterTick), shown within the frame that ran the tick that decided it.
  void TickGame();
  // After each tick the game runs (the application's tick observer): the game screen's step of the
  // tick, while the screen exists.
  void AfterTick(int tick);

  // The mission about to start (or running) is driven by recorded input.
  void SetGameReplayMode();
  bool IsGameReplayMode() const { return replayMode_; }

  // With no remembered profile: the first folder of "Players/" that holds a readable profile becomes
  // the application's profile, and its name is remembered in the ini file. Folders whose names are not
  // profile names, and profiles that do not read, are skipped with a line in the log. With none, the
  // new-profile screen asks for a name that cannot be cancelled (not while recorded input or commands
  // play: nobody is there to type).
  void SelectFirstProfile();

  // Shows the controls of the page (0 main, 1 game, 2 and 3 further pages) and hides the others.
  void SetPage(int page);
  int GetPage() const { return page_; }

  // Starts the mission named by the ini file's "Game"/"Name": see StartMission.
  void StartGame();
  // Loads the named game folder under the loading screen and starts it: the briefing on a held game
  // clock, the application's mission, the game screen shown. A load that fails (reported by the
  // loader) leaves no mission: the menu comes back, and false tells the caller. A game that ends while
  // it starts (its network session lost) ends as EndGame says, without a briefing; the program's
  // close ends the start where it is. With a game still here (or ended and not yet gone) that game
  // ends, and the new one starts at the safe point, once it is gone (false now).
  bool StartMission(const std::wstring& name);
  // The in-game menu goes and the game screen comes back; one hold of the game clock is released.
  void ResumeGame();
  // The game screen's codes.
  void OnGameMenu();
  void OnGameEnded();
  void OnLoadingAlmostDone();
  void OnLoadingDone();
  // The settings screen, modally; the profile it leaves is remembered in the ini file.
  void OnSettings();
  // The farewell screen, modally, then the program quits; with a game, the game ends and the farewell
  // comes once it is gone.
  void OnExit();
  // The game screen ends (the window manager destroys it, and the mission with it, at the safe point);
  // the menu comes back on its game page (at once, or when a start under way is over), and `why`, when
  // it says something, is told the player in a message box over it once the game is gone (not in a
  // replay or a run that steps its clocks: nobody is there to answer it).
  void EndGame(const std::wstring& why = std::wstring());

  // The game screen while a mission runs; the only pointer to it.
  GameWindow* GetGameWindow() const { return gameWindow_.get(); }
  // The loading screen while a mission loads.
  ProgressBarMorph* GetLoadingScreen() const { return loading_.get(); }
  // The typed control of the id (the buttons of both tables and the two pictures); none for others.
  gui::Window* GetControl(std::int32_t id);

 private:
  Shell& shell_;

  // Message-map slots.
  void OnPageButton(const gui::Message& message);
  void OnStartButton(const gui::Message&) { StartGame(); }
  void OnSettingsButton(const gui::Message&) { OnSettings(); }
  void OnExitButton(const gui::Message&) { OnExit(); }
  void OnResumeButton(const gui::Message&) { ResumeGame(); }
  void OnNothing(const gui::Message&) {}
  void OnGameMenuCode(const gui::Message&) { OnGameMenu(); }
  void OnGameEndedCode(const gui::Message&) { OnGameEnded(); }
  void OnLoadingAlmostDoneCode(const gui::Message&) { OnLoadingAlmostDone(); }
  void OnLoadingDoneCode(const gui::Message&) { OnLoadingDone(); }

  // A game screen is here, or one ended and not yet gone.
  bool GameGoing() const;
  // StartMission's work, with no game left.
  bool LaunchMission(const std::wstring& name);
  // Shows or hides the menu once it exists (a menu whose resource is missing never shows).
  void ShowMenu(bool show);
  // The loading screen leaves the progress holder and goes.
  void DropLoadingScreen();
  void RememberProfile();
  void SetLoadingPosition(double share);

  gui::Button mainButtons_[6];
  gui::Button pageButtons_[PageButtonCount];
  gui::Picture mainPicture_;
  gui::Picture pagePicture_;
  std::unique_ptr<GameWindow> gameWindow_;
  std::unique_ptr<ProgressBarMorph> loading_;
  std::unique_ptr<StrangerDialog> exitScreen_;
  std::unique_ptr<SettingsDialog> settings_;
  std::unique_ptr<NewProfileDialog> firstProfile_;
  std::int32_t page_ = PageMain;
  bool mouseInWindow_ = false;
  bool replayMode_ = false;
};
