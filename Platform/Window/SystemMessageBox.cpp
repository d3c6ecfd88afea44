// The system's message box on SDL, shown by a process of its own.
#include "Platform/Window/SystemMessageBox.h"

#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Debug/Sinks.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Window/MessageBoxDisplay.h"
#include "Platform/Window/Window.h"

namespace platform {
namespace {

// A box of the MessageBox type word, shown by this process: its buttons left to right, the default
// one on Enter, the close answer on Escape, its icon bits choosing SDL's kind of box. The button
// pressed; the close answer for a box closed without one; 0 when SDL shows none.
int ShowBoxHere(const std::string& title, const std::string& message, unsigned type) {
  constexpr unsigned IconStop = 0x10;
  constexpr unsigned IconExclamation = 0x30;
  const unsigned icon = type & 0xF0u;
  const Uint32 kind = icon == IconStop ? SDL_MESSAGEBOX_ERROR
                      : icon == IconExclamation ? SDL_MESSAGEBOX_WARNING
                                                : SDL_MESSAGEBOX_INFORMATION;
  const int returnKey = DefaultAnswer(type);
  const int escapeKey = CloseAnswer(type);
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (const int id : MessageBoxButtons(type)) {
    static const std::map<int, const char*> names = {{IDOK, "OK"},       {IDCANCEL, "Cancel"}, {IDABORT, "Abort"},
                                                     {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}, {IDYES, "Yes"},
                                                     {IDNO, "No"}};
    Uint32 flags = 0;
    if (id == returnKey) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (id == escapeKey) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back(SDL_MessageBoxButtonData{flags, id, names.at(id)});
  }
  // SDL's box puts each line of its text on one line, however long: wrapped here to fit the screen.
  bool answered = false;
  const std::string fitted = FitBoxTextToDisplay(message, &answered);
  const SDL_MessageBoxData data{kind | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT, nullptr, title.c_str(), fitted.c_str(),
                                static_cast<int>(buttons.size()), buttons.data(), nullptr};
  // SDL's box makes a connection of its own, which a display busy with other clients may turn away for
  // a moment as well: on a display that answered the layout's, it is tried again a few times.
  for (int attempt = 1;; ++attempt) {
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) == 0) return pressed > 0 ? pressed : escapeKey;
    if (!answered) return 0;
    if (attempt == BoxDisplayAttempts) {
      std::fprintf(stderr, "The message box could not be shown (%d tries): %s\n", BoxDisplayAttempts, SDL_GetError());
      return 0;
    }
    PauseBeforeTry(attempt);
  }
}

// The box in a process of its own. SDL shows its box on X from a copy of the calling process made by
// fork alone: a copy of a program whose other threads (the renderer's, the sound's, the network's)
// run on holds every lock one of them held at that moment (the C library's locale lock behind an
// error text, say), and may wait for it for ever, the program waiting with it. So the box is shown
// by a new image of this program, started with the box in its environment; the program's main hands
// it to ServeMessageBoxProcess before anything else runs, so it has no other thread, and it ends with
// the button in its exit status.
constexpr const char* BoxTypeVariable = "PLATFORM_MESSAGE_BOX_TYPE";
constexpr const char* BoxTitleVariable = "PLATFORM_MESSAGE_BOX_TITLE";
constexpr const char* BoxTextVariable = "PLATFORM_MESSAGE_BOX_TEXT";
// The process that shows the box: the box goes when it does.
constexpr const char* BoxOwnerVariable = "PLATFORM_MESSAGE_BOX_OWNER";
// The exit status of a box's process is this plus the button pressed: any other status (the process
// could not start, or failed) is a box not shown.
constexpr int BoxExitBase = 64;
constexpr int MaxButtonId = 32;

// Whether this program's main has served its boxes (ServeMessageBoxProcess): only then is a new
// image of it a box rather than a second copy of the program.
std::atomic<bool> boxesServed{false};

// The box's process while it is up, for a close asked from another thread; it leads a process group
// of its own, the box's processes and no other. Its id is forgotten before the process is reaped, so
// no other group that comes to carry the same id is ever ended.
struct BoxProcess {
  std::mutex lock;
  pid_t id = 0;
  bool closed = false;
};

BoxProcess& CurrentBox() {
  static BoxProcess box;
  return box;
}

// The answer of the box's process; 0 when it showed no box; -1 when it was closed (CloseSdlMessageBox).
int ShowBox(const std::wstring& text, const std::wstring& caption, unsigned type) {
  if (!boxesServed.load()) return 0;
  std::vector<std::string> box = {std::string(BoxTypeVariable) + "=" + std::to_string(type),
                                  std::string(BoxTitleVariable) + "=" + WideToUtf8Lossy(caption),
                                  std::string(BoxTextVariable) + "=" + WideToUtf8Lossy(text),
                                  std::string(BoxOwnerVariable) + "=" + std::to_string(::getpid())};
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
  for (std::string& variable : box) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::string name = "message-box";
  char* arguments[] = {name.data(), nullptr};
  // A process group of its own: SDL shows the box from a copy of the box's process, which a close
  // ends with it.
  posix_spawnattr_t attributes;
  if (::posix_spawnattr_init(&attributes) != 0) return 0;
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  // The box keeps the standard streams and nothing else of this program: not a listener, a stream or a
  // file of it, which a box that outlived the program would hold on (every descriptor is opened
  // close-on-exec as well; this also covers the ones libraries open).
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) {
    ::posix_spawnattr_destroy(&attributes);
    return 0;
  }
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  BoxProcess& current = CurrentBox();
  pid_t child = 0;
  {
    std::lock_guard<std::mutex> guard(current.lock);
    const int spawned = ::posix_spawn(&child, "/proc/self/exe", &actions, &attributes, arguments, environment.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return 0;
    current.id = child;
    current.closed = false;
  }
  // Waited for without reaping it: until it is reaped its id stays its own, and a close may still end it.
  siginfo_t ended{};
  while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) == -1 && errno == EINTR) {
  }
  bool closed = false;
  {
    std::lock_guard<std::mutex> guard(current.lock);
    current.id = 0;
    closed = current.closed;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) == -1) {
    if (errno != EINTR) return closed ? -1 : 0;
  }
  if (closed) return -1;
  if (!WIFEXITED(status)) return 0;
  const int code = WEXITSTATUS(status);
  return code > BoxExitBase && code <= BoxExitBase + MaxButtonId ? code - BoxExitBase : 0;
}

// A box closed from outside answers as one closed without a button.
int Answer(int shown, unsigned type) { return shown == -1 ? CloseAnswer(type) : shown; }

// The box's processes (the box's and SDL's copy of it), all of its group and only they.
void EndBoxGroup(int /*signal*/) { ::kill(0, SIGKILL); }

// In a box's process: it goes when the program that showed it goes, however that ends (killed, say):
// nobody would read its answer. The signal comes when the thread that started the box ends, which
// waits for the box while it is up.
void EndWithOwner(const char* owner) {
  if (owner == nullptr || ::getpgrp() != ::getpid()) return;
  struct sigaction action {};
  action.sa_handler = &EndBoxGroup;
  ::sigaction(SIGTERM, &action, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Gone before the signal was asked for: no signal will come.
  if (::getppid() != static_cast<pid_t>(std::strtol(owner, nullptr, 10))) EndBoxGroup(SIGTERM);
}

}  // namespace

void ServeMessageBoxProcess() {
  const char* type = std::getenv(BoxTypeVariable);
  if (type == nullptr) {
    boxesServed = true;
    return;
  }
  EndWithOwner(std::getenv(BoxOwnerVariable));
  const char* title = std::getenv(BoxTitleVariable);
  const char* text = std::getenv(BoxTextVariable);
  const int pressed = ShowBoxHere(title != nullptr ? title : "", text != nullptr ? text : "",
                                  static_cast<unsigned>(std::strtoul(type, nullptr, 10)));
  std::_Exit(pressed > 0 && pressed <= MaxButtonId ? BoxExitBase + pressed : 0);
}

void CloseSdlMessageBox() {
  BoxProcess& current = CurrentBox();
  std::lock_guard<std::mutex> guard(current.lock);
  if (current.id == 0) return;
  current.closed = true;
  ::kill(-current.id, SIGKILL);
}

int ShowMessageBoxProcess(const std::wstring& text, const std::wstring& caption, unsigned type) {
  return Answer(ShowBox(text, caption, type), type);
}

int ShowSdlMessageBox(const std::wstring& text, const std::wstring& caption, unsigned type) {
  // A driver asked for by name that draws nowhere has no box to show either.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return 0;
  return Answer(ShowBox(text, caption, type), type);
}

}  // namespace platform
