#pragma once
// The orders of a bounded run (TickLimit), for the end-to-end tests and measurements of network games,
// where each machine gives its own: with TACTICS_ORDERS=FILE in the environment, the program gives
// this machine's player the file's orders at their ticks, as the player would through the game
// screen: the unit is selected and the move order given to the selection (GameWindow::IssueGroupMove),
// so it travels as any order does and runs on every peer at the tick of its packet.
//
// The file is read only in bounded runs (TickLimit): in any other run the variable is ignored, with a
// notice on the standard error, so that it never replaces a player's selection. It may hold at most
// MaxFileBytes bytes and MaxOrders orders; a larger one (a device that never ends, a file of a
// million orders) is refused with a failure naming the variable, the file and the bound.
//
// One order a line: "TICK move UNIT X Z": at TICK (the first frame whose next tick is TICK or later),
// the unit with the place UNIT among the local player's units in the order of their ids (from 0) moves
// to the ground point under X, Z; "TICK debug UNIT": the unit is selected alone and the debug key of
// the selection pressed (Ctrl+V: its script's "Debug", an order as the move is). Empty lines and lines
// starting with '#' are skipped; anything else is refused with a failure naming the variable, the file
// and the line. An order whose unit does not exist (any more) is logged and skipped.
//
// When the run ends, each ordered unit's place is logged: "Orders: unit UNIT (NAME) at X Z, ordered to
// X Z", so that a test sees whether the orders counted.
#include <cstddef>
#include <string>
#include <vector>

class GameWindow;

class OrderList {
 public:
  static constexpr const char* Variable = "TACTICS_ORDERS";
  static constexpr std::size_t MaxFileBytes = 256 * 1024;
  static constexpr std::size_t MaxOrders = 4096;

  struct Order {
    int tick = 0;
    int unit = 0;
    float x = 0.0f;
    float z = 0.0f;
    // "debug": no point.
    bool debug = false;
    // The object id of the unit once the move was given; 0 before, and for debug orders.
    int id = 0;
  };

  // Reads the file the variable names; nothing when it is unset or empty, or when the run is not
  // bounded.
  void ReadEnvironment(bool boundedRun);
  // Reads orders from text; file names the source in failures.
  void Parse(const std::string& text, const std::wstring& file);
  const std::vector<Order>& GetOrders() const { return orders_; }  // For tests.

  // Before a frame: the orders now due are given through the game screen (once the mission runs and
  // has one; none: nothing is due yet).
  void BeforeFrame(GameWindow* window);
  // At the end of the run: where the ordered units stand.
  void Report() const;

  // Back to no orders. For tests.
  void Reset() { *this = OrderList(); }

 private:
  std::vector<Order> orders_;
  std::size_t next_ = 0;
};
