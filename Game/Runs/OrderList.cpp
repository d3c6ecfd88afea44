/*
 * Loads a list of timed orders, gives them through the game window as their ticks come up, and
 * logs at the end where the units got to. ReadEnvironment reads the bounded file and Parse checks
 * it and sorts it by tick, which BeforeFrame relies on: it walks forward from next_ and stops at
 * the first order not yet due. BeforeFrame also stores the object id in each move it gives, and
 * Report uses that id to find the unit again.
 */
#include "Game/Runs/OrderList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "Foundation/common/Log.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Runs/EnvironmentSwitch.h"
#include "Game/Runs/TickLimit.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"

namespace {

// The local player's units in the order of their ids.
std::vector<objects::GameObjectPtr> LocalUnits() {
  // Sorted in a copy, so the player's own list keeps its order. The list is built from the units
  // the player has now, so a place in it can mean another unit once one has left.
  std::vector<objects::GameObjectPtr> units = managers::ObjectManager::Instance().GetCurrentPlayer()->Units;
  std::sort(units.begin(), units.end(),
            [](const objects::GameObjectPtr& a, const objects::GameObjectPtr& b) { return a->GetId() < b->GetId(); });
  return units;
}

}  // namespace

void OrderList::ReadEnvironment(bool boundedRun) {
  *this = OrderList();
  const char* path = switches::Value(Variable);
  if (path == nullptr) return;
  if (!boundedRun) {
    std::fprintf(stderr, "tactics: %s ignored: orders are given only in bounded runs (%s)\n", Variable,
                 TickLimit::Variable);
    return;
  }
  const std::wstring file = switches::Shown(path);
  // A folder opens as a file here and reads as nothing: a run given one would play with no orders.
  std::error_code ignored;
  // With the error code passed in, a path that cannot be examined does not throw but counts as no
  // folder, and fopen below decides.
  if (std::filesystem::is_directory(path, ignored)) {
    throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" is a folder, not a file of orders") %
        switches::Shown(Variable) % file;
  }
  // Close-on-exec, as every descriptor of the program.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path, "rbe"), &std::fclose);
  if (!in) {
    throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" cannot be read") % switches::Shown(Variable) % file;
  }
  // One byte more than may be read tells a file too large from one just large enough, without reading
  // the rest (a device may never end).
  std::string text(MaxFileBytes + 1, '\0');
  std::size_t got = 0;
  // fread may return less than asked for, so reading goes on until the buffer is full or nothing
  // more comes. The zero that ends the loop can mean the end of the file or an error, hence the
  // ferror test after it.
  while (got < text.size()) {
    const std::size_t read = std::fread(text.data() + got, 1, text.size() - got, in.get());
    if (read == 0) break;
    got += read;
  }
  if (std::ferror(in.get()) != 0) {
    throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" cannot be read") % switches::Shown(Variable) % file;
  }
  text.resize(got);
  // The buffer has room for 262145 bytes: a file of exactly 262144 leaves the last one unfilled
  // and passes, a longer one fills it and is refused here.
  if (text.size() > MaxFileBytes) {
    throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" holds more than %d bytes") % switches::Shown(Variable) %
        file % static_cast<int>(MaxFileBytes);
  }
  Parse(text, file);
}

void OrderList::Parse(const std::string& text, const std::wstring& file) {
  orders_.clear();
  next_ = 0;
  // Taken over only once every line read: a refused file gives no orders at all.
  std::vector<Order> orders;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    Order order;
    std::string verb;
    std::string rest;
    fields >> order.tick >> verb >> order.unit;
    order.debug = verb == "debug";
    if (!order.debug) fields >> order.x >> order.z;
    // The fields are tested before the attempt to read rest, because that attempt is expected to
    // fail on a good line. "10 move 0 5 7" leaves nothing for rest and passes; "10 debug 0 5" is
    // refused, since the 5 is left over. A debug order's x and z stay 0 and so pass the finite
    // test.
    const bool whole = !fields.fail() && !(fields >> rest);
    if (!whole || (verb != "move" && !order.debug) || order.tick < 0 || order.unit < 0 || !std::isfinite(order.x) ||
        !std::isfinite(order.z)) {
      throw SwitchRefused(COMMON_HERE,
                          L"Environment variable %s: \"%s\", line %d is neither \"TICK move UNIT X Z\" nor \"TICK debug UNIT\"") %
          switches::Shown(Variable) % file % number;
    }
    // Tested before the order is added, so the 4096th is still taken and the next one refused.
    if (orders.size() == MaxOrders) {
      throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" holds more than %d orders") %
          switches::Shown(Variable) % file % static_cast<int>(MaxOrders);
    }
    orders.push_back(order);
  }
  // Stable, so orders of the same tick keep the order of their lines; when two of them move one
  // unit, the later line is given last and is the one Report compares with.
  std::stable_sort(orders.begin(), orders.end(), [](const Order& a, const Order& b) { return a.tick < b.tick; });
  orders_ = std::move(orders);
}

void OrderList::BeforeFrame(GameWindow* window) {
  if (next_ >= orders_.size()) return;
  Game& game = Game::Instance();
  if (!game.HasName() || window == nullptr) return;
  map::GameMap& map = map::GameMap::Instance();
  const std::vector<objects::GameObjectPtr> units = LocalUnits();
  // Orders for the coming tick are given now: with the epoch at 9, those of tick 10 and any
  // earlier ones still waiting are due, while tick 11 stops the loop. Skipped orders advance next_
  // too, so none is tried twice.
  for (; next_ < orders_.size() && orders_[next_].tick <= game.GetEpoch() + 1; ++next_) {
    Order& order = orders_[next_];
    if (static_cast<std::size_t>(order.unit) >= units.size() || units[static_cast<std::size_t>(order.unit)]->IsDyingOrDead()) {
      debug::LogFormat(common::format(L"Orders: no unit %d to %s at tick %d") % order.unit %
                       (order.debug ? L"debug" : L"move") % order.tick);
      continue;
    }
    if (order.debug) {
      map.SelectObject(units[static_cast<std::size_t>(order.unit)], map::GameMap::SelectOnly);
      window->IssueSelectionDebug();
      continue;
    }
    // The height stays 0 where the map has no ground height for the point.
    math::vec3 point(order.x, 0.0f, order.z);
    float height = 0.0f;
    if (map.GetGroundHeight(point, height)) point.y = height;
    // The id is kept because the unit's place in the list may shift before Report runs.
    order.id = units[static_cast<std::size_t>(order.unit)]->GetId();
    map.SelectObject(units[static_cast<std::size_t>(order.unit)], map::GameMap::SelectOnly);
    window->IssueGroupMove(false, point);
  }
}

void OrderList::Report() const {
  if (orders_.empty() || !Game::Instance().HasName()) return;
  const map::GameMap& map = map::GameMap::Instance();
  std::vector<int> reported;
  // The last order of each unit is where it was sent.
  for (auto order = orders_.rbegin(); order != orders_.rend(); ++order) {
    // Going backwards, the first order met for an id is its latest. An id of 0 marks debug orders
    // and moves that were never given, which have nothing to report.
    if (order->id == 0 || std::find(reported.begin(), reported.end(), order->id) != reported.end()) continue;
    reported.push_back(order->id);
    const objects::GameObjectPtr unit = map.GetObjectById(order->id);
    if (!unit || unit->GetId() == 0) {
      debug::LogFormat(common::format(L"Orders: unit %d is gone") % order->unit);
      continue;
    }
    const math::vec3 at = unit->CurrentState().GetPosition();
    debug::LogFormat(common::format(L"Orders: unit %d (%s) at %.1f %.1f, ordered to %.1f %.1f") % order->unit % unit->Name % at.x %
                     at.z % order->x % order->z);
  }
}
