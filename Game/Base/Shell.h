#pragma once
// What the screens, the game window, its maps and the mission session ask of the application: the
// window they draw in, the player's input, the settings file and profile, a mission's start and end,
// a notice for the player and the way out. The application hands itself to them as this when it makes
// them (the session gets it at the application's start), so that none of them reaches for the
// application, which includes them all.
#include <functional>
#include <string>

#include "Gui/GuiTypes.h"
#include "Platform/Window/Messages.h"

class GameProfile;
namespace gui {
class Window;
}
namespace input {
class UserInput;
}

class Shell {
 public:
  // The application's states, each with its own frame routine:
  //   0 normal play, 1 with the command stream recorded, 2 with input and camera recorded,
  //   3 recorded commands played back, 4 recorded input played back, 5 and 6 as 3 and 4 with each frame
  //   captured to an image file at a fixed frame rate.
  enum AppState {
    StateNormal = 0,
    StateRecordCommands = 1,
    StateRecordInput = 2,
    StatePlayCommands = 3,
    StatePlayInput = 4,
    StateCaptureCommands = 5,
    StateCaptureInput = 6,
  };

  virtual int GetAppState() const = 0;
  // A played-back run, or a bounded run that steps its clocks: nobody is there to answer a screen.
  virtual bool IsUnattended() const = 0;

  virtual platform::WindowHandle GetWindow() const = 0;
  virtual const gui::Rect& GetClientRect() const = 0;
  virtual input::UserInput* GetUserInput() const = 0;
  // Base folder + '/' + "VRK.ini".
  virtual std::wstring GetIniFileName() const = 0;
  virtual GameProfile& GetProfile() = 0;
  // 0: the farewell screen's own lifetime.
  virtual float GetFarewellSeconds() const = 0;

  // A mission is loaded: in a network game this player's tick 0 packet goes out now and on every frame
  // until the first tick is asked for (a briefing's modal loop runs frames too), so the seat is kept
  // however long the player reads the briefing.
  virtual void OfferFirstPacket() = 0;
  // The menu starts a mission: states 2 to 6 switch to their own frame routine.
  virtual void BeginMission() = 0;
  // The game window ends one.
  virtual void EndMission() = 0;
  // The game ends from outside its screens (its replay ran out, its network session was lost): the
  // menu ends its game screen and comes back, and `why`, when it says something, is told the player.
  // False when the menu has no game screen to end.
  virtual bool EndGame(const std::wstring& why) = 0;
  // A notice for the player, logged ("Message: TEXT") and shown unless nobody is there to answer it (a
  // replay, a run that steps its clocks): in the GUI's message box over the parent where frames run
  // (`hold` is taken while it is up), else in the program's own box. Without a parent the notice is the
  // game screen's while there is one: it ends with the game.
  virtual void TellPlayer(const std::wstring& text, gui::Window* parent,
                          const std::function<void(bool)>& hold = nullptr) = 0;
  // Fills the client area with a solid colour.
  virtual void ClearWindow() = 0;
  // Posts the quit message (exit code 0).
  virtual void Quit() = 0;

 protected:
  ~Shell() = default;
};
