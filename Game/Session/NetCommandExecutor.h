#pragma once
// What a received, replayed or locally given order does to the mission: the unit it names is looked
// up and checked, and the order is rebuilt and queued on the game's tick driver for the start of the
// next tick. While a command replay plays back the unit also becomes the selection (the first order of
// a tick replaces it, later ones of the same tick add to it), so the viewer sees whom the recorded
// player ordered. Camera orders (ids 1 to 6) go to the camera slot, which the game window fills;
// without one they do nothing.
//
// The order's player is the one the session stamped from the connection the order came on, never what
// its sender wrote, so the check that the unit belongs to that player (or to no player) holds against
// a hostile peer. A record whose point is not finite, or that names a unit that is missing, not a unit
// or someone else's, is refused and skipped before any part of it is done, and so is every order of a
// player beyond network::NetGame::MaxOrdersPerTick in one tick (its camera orders counted apart, as
// many), and an order whose unit's list is full when it is posted: every peer and every replay skips
// the same records, so they stay in step.
// Refusals reach the log at most once a second for each player and reason, with their count
// (network::OrderRefusals): a flood of orders never floods the log.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "GameComponents/GameObjects/GameObject/GameObject.h"

struct NetCommand;
class TickDriver;

class NetCommandExecutor {
 public:
  // Orders go on the tick driver `driver` gives when they run: the session's, which a new session
  // replaces.
  explicit NetCommandExecutor(std::function<TickDriver&()> driver);

  // Session player ids: 0 is the player of a single-player game and of its replays; in a network
  // game the host (id 1) plays "Player" and whoever joined plays "Enemy".
  static constexpr std::int32_t HostPlayerId = 1;

  // The mission player a session player id stands for; the null player when there is none.
  static objects::PlayerPtr PlayerOf(std::int32_t sessionPlayer);

  NetCommandExecutor(const NetCommandExecutor&) = delete;
  NetCommandExecutor& operator=(const NetCommandExecutor&) = delete;
  ~NetCommandExecutor();

  // Runs the order at the executed tick; false when it was skipped (and counted) or did nothing.
  bool Execute(const NetCommand& command, std::int32_t tick);
  // After each tick: the counts of refused orders to the log, once a second at most for each player
  // and reason; among them the posts a full list refused to the mission's own orders (its scripts,
  // its units' logic).
  void EndTick();

  // Camera orders: the game window's. Empty: they are dropped.
  std::function<void(const NetCommand&)> CameraOrders;

  // The mission ends: what the log has still to count is written, and the next mission's orders are
  // counted afresh.
  void EndMission();
  // Back to the state at start-up, camera orders dropped, after EndMission.
  void Reset();

  // The orders refused since the last Reset, for tests.
  std::uint64_t GetRefusedCount() const;

  struct Refusals;

 private:
  // Counted for the command's player and the reason; the first of its kind is logged with `why`.
  bool Refuse(const NetCommand& command, const wchar_t* reason, const wchar_t* why);
  // Counts an order of its player's tick, camera orders apart; false beyond the bound.
  bool CountOrder(const NetCommand& command, std::int32_t tick);

  std::function<TickDriver&()> driver_;
  std::int32_t lastUnitTick_ = -1;
  // The orders of each session player in the tick `countedTick_`, and apart its camera orders.
  std::int32_t countedTick_ = -1;
  std::map<std::pair<std::int32_t, bool>, int> counted_;
  // Shared with the orders queued for the next tick, which may be refused when they are posted.
  std::shared_ptr<Refusals> refusals_;
};
