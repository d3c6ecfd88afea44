// The system's message box on a real display (run under xvfb-run: "platform_message_box_display"):
// SDL's box in its own process, with a quit signal coming while it is on the screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Platform/Debug/Sinks.h"
#include "Platform/Window/SystemMessageBox.h"
#include "Platform/Window/Window.h"

namespace {

using namespace platform;

bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return display != nullptr && *display != '\0' && (driver == nullptr || std::string(driver) == "x11");
}

// The test's connection to the display, open from its start to its end. An X server whose last client
// goes resets itself, and a connection opened while it does fails at once: between two boxes (the
// first one gone, the test's look for it ended) the box's process and the test's look for the next
// box would both meet a server in its reset. Held open, this connection keeps the server from ever
// having no client.
class DisplayConnection {
 public:
  // Tries within the bound: a server that is starting refuses for a while too.
  explicit DisplayConnection(std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
      connection_ = xcb_connect(nullptr, nullptr);
      if (xcb_connection_has_error(connection_) == 0 || std::chrono::steady_clock::now() >= until) break;
      xcb_disconnect(connection_);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~DisplayConnection() { xcb_disconnect(connection_); }
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

  bool Ok() const { return xcb_connection_has_error(connection_) == 0; }

  struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  Rect Screen() const {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    return Rect{0, 0, screen->width_in_pixels, screen->height_in_pixels};
  }
  // Where the shown top-level window of that name stands on the screen, once it comes within the time;
  // none (width 0) when it does not.
  Rect WindowPlace(const std::string& name, std::chrono::seconds bound) {
    Rect place;
    if (!WindowComes(name, bound)) return place;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const xcb_window_t window = found_;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root, 0, 0), nullptr);
    if (geometry != nullptr && origin != nullptr) place = Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    std::free(geometry);
    std::free(origin);
    return place;
  }

  // Whether a shown top-level window of that name (_NET_WM_NAME) comes on the display within the time.
  bool WindowComes(const std::string& name, std::chrono::seconds bound) {
    if (!Ok()) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const xcb_atom_t nameAtom = Intern("_NET_WM_NAME");
    const xcb_atom_t utf8 = Intern("UTF8_STRING");
    const auto until = std::chrono::steady_clock::now() + bound;
    bool found = Shown(root, name, nameAtom, utf8);
    while (!found && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      found = Shown(root, name, nameAtom, utf8);
    }
    return found;
  }

 private:
  xcb_atom_t Intern(const char* atom) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(atom), atom), nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return value;
  }

  bool Shown(xcb_window_t root, const std::string& name, xcb_atom_t nameAtom, xcb_atom_t utf8) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
    if (tree == nullptr) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    bool found = false;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      xcb_get_property_reply_t* property = xcb_get_property_reply(
          connection_, xcb_get_property(connection_, 0, children[i], nameAtom, utf8, 0, 256), nullptr);
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
      found = property != nullptr && attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
              std::string(static_cast<const char*>(xcb_get_property_value(property)),
                          static_cast<std::size_t>(xcb_get_property_value_length(property))) == name;
      if (found) found_ = children[i];
      std::free(property);
      std::free(attributes);
    }
    std::free(tree);
    return found;
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t found_ = 0;
};

// A process of the test's own, started while the box is up, that has nothing to do with the box.
pid_t StartBystander() {
  char name[] = "sleep";
  char time[] = "600";
  char* arguments[] = {name, time, nullptr};
  pid_t child = 0;
  return ::posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ) == 0 ? child : 0;
}

// A quit signal while the box is on the screen (its window, named by its caption, is shown: the sign
// waited for, within a bound only a box that never comes reaches) closes it as a close request on it
// would: it answers the close answer of its type, not its default button. Only the box's process is
// ended; another process the program started while the box was up goes on.
TEST(SdlMessageBoxDisplay, AQuitSignalClosesTheBoxWithItsCloseAnswerAndEndsNoOtherProcess) {
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run by platform_message_box_display)";
  DisplayConnection display(std::chrono::seconds(120));
  ASSERT_TRUE(display.Ok()) << "no connection to the display " << std::getenv("DISPLAY");
  ResetWindowSystem();
  InstallQuitSignals();
  struct Case {
    unsigned type;
    int onQuit;
  };
  const Case cases[] = {{MB_YESNO, IDNO}, {MB_OKCANCEL | MB_ICONSTOP, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::wstring caption = L"Quit question " + std::to_wstring(c.type);
    pid_t bystander = 0;
    bool seen = false;
    std::thread quitter([&] {
      seen = display.WindowComes("Quit question " + std::to_string(c.type), std::chrono::seconds(120));
      bystander = StartBystander();
      ::kill(::getpid(), SIGTERM);
    });
    const int answer = ShowSystemMessageBox(nullptr, L"A quit signal closes this box.", caption, c.type);
    quitter.join();
    EXPECT_TRUE(seen) << "the box never showed (are the X server's core fonts installed?)";
    EXPECT_EQ(answer, c.onQuit);
    ASSERT_NE(bystander, 0);
    int status = 0;
    EXPECT_EQ(::waitpid(bystander, &status, WNOHANG), 0) << "the bystander was ended with the box";
    ::kill(bystander, SIGKILL);
    ::waitpid(bystander, &status, 0);
    // The signal still ends the program once the box is gone.
    Message message;
    EXPECT_TRUE(PeekMessage(message, nullptr, 0, 0, PM_REMOVE) && message.id == WM_QUIT);
  }
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
  ResetWindowSystem();
}

// A box of a long text (as the program's start-up errors are) on the smallest screen the game runs at:
// its lines wrapped, the box no wider than five eighths of the screen, grown in height to hold them, and
// all of it on the screen. A short text keeps its one line.
TEST(SdlMessageBoxDisplay, ALongTextWrapsAndTheBoxStaysOnTheScreen) {
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run by platform_message_box_display)";
  DisplayConnection display(std::chrono::seconds(120));
  ASSERT_TRUE(display.Ok()) << "no connection to the display " << std::getenv("DISPLAY");
  ResetWindowSystem();
  std::wstring longText = L"The folder /tmp/a-data-tree-on-a-read-only-mount cannot be written (Read-only file system).";
  while (longText.size() < 1500) longText += L" The program keeps its players' profiles, its scripts' files and its log there.";
  const DisplayConnection::Rect screen = display.Screen();
  DisplayConnection::Rect shortBox;
  for (const std::wstring& text : {std::wstring(L"A short text."), longText}) {
    SCOPED_TRACE(text.size());
    const std::string caption = "Fit " + std::to_string(text.size());
    DisplayConnection::Rect place;
    std::thread closer([&] {
      place = display.WindowPlace(caption, std::chrono::seconds(120));
      CloseSdlMessageBox();
    });
    const int answer = ShowSystemMessageBox(nullptr, text, std::wstring(caption.begin(), caption.end()), MB_OK);
    closer.join();
    EXPECT_EQ(answer, IDOK);
    ASSERT_GT(place.width, 0) << "the box never showed (are the X server's core fonts installed?)";
    EXPECT_GE(place.x, 0);
    EXPECT_GE(place.y, 0);
    EXPECT_LE(place.x + place.width, screen.width);
    EXPECT_LE(place.y + place.height, screen.height);
    if (text.size() < 100) {
      shortBox = place;
    } else {
      EXPECT_LE(place.width, screen.width * 5 / 8);
      // Five lines or more.
      EXPECT_GT(place.height, shortBox.height * 2);
    }
  }
  ResetWindowSystem();
}

}  // namespace
