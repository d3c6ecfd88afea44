#pragma once
// How the program ends: its exit status, one for each kind of end that whoever started it (a script,
// a launcher, a service, a test) may act on. README.md of this folder and Game/Manual.md list them.
// A crash ends the program by its signal instead (a shell reads 128 + the signal's number), after the
// crash writer's dump and its line on standard error.
//
// An error that reaches the entry (ApplicationMain) ends the program with the status of its kind: an
// ExitError carries its own, a refused switch is RunFailed, and any other takes the status of the step
// the application was in when it came (GameApplication::GetFailureStatus): the window and the renderer
// Display, the network's start Network, a join JoinRefused, the rest of start-up DataOrSettings, the
// loop Error.
#include <string>

#include "Foundation/common/Exception.h"

struct ExitStatus {
  // A game played, or the program left by the player (a close request, Ctrl+Q, a quit signal, a join
  // left), or a bounded run that ran its ticks.
  static constexpr int Played = 0;
  // A run for tests or tools did not do what it was asked: a testing switch refused, a bounded run
  // that ended before its ticks or whose mission did not start.
  static constexpr int RunFailed = 1;
  // Start-up failed for the data or the settings: no data tree where the program started, a setting of
  // VRK.ini it cannot take, a file of the tree it cannot read, a folder it must write that it cannot.
  static constexpr int DataOrSettings = 2;
  // The window, its display or the renderer could not be made.
  static constexpr int Display = 3;
  // The network game could not start: the port to host on is held by another program, or the network
  // cannot be used.
  static constexpr int Network = 4;
  // A join refused for good: the host runs another version of the program's network protocol (or
  // another mission); joining again changes nothing.
  static constexpr int JoinRefused = 5;
  // Any other error that ended the program once it was running.
  static constexpr int Error = 6;
};

// An error that ends the program with the given status. Its message is shown as it stands (it is no
// format text).
class ExitError : public common::exception {
 public:
  ExitError(int status, const std::wstring& message) : common::exception(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};
