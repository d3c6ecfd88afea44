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
// a hostile peer. A record whose point is not finite, that names a unit that is missing, not a unit
// or someone else's, or a target its sender may not name (an attack on its own side, a hook-up,
// boarding, loading, supply or heal of the enemy's, an unload of what is not aboard:
// objects::TargetRule, which the unit holds to as well, whoever gives the order), is refused and
// skipped before any part of it is done, and so is every order of a player beyond
// network::NetGame::MaxOrdersPerTick in one tick (its camera orders counted apart, as many), and an
// order that would add to its unit's full list when it is posted (one that replaces the list's orders
// is taken): every peer and every replay skips the same records, so they stay in step.
// Refusals reach the log at most once a second for each player and reason, with their count
// (network::OrderRefusals): a flood of orders never floods the log.
//
// What a player's packet may ask of this machine: orders to its own units (or to units of no player),
// and no more. Camera orders act on the machine that gives them alone: one that names another player
// than this machine's own (a peer's, which an honest program never sends) is refused, and never
// reaches this machine's camera. The debug order runs the script of the sender's own objects in a
// network game (any object's for player 0, the player of a single-player game and of its replays).
//
// What an order costs is bounded, so that a flood of any kind at the packet's bounds costs the host a
// small multiple of a quiet tick: beside the orders a tick carries, the orders that call a script at
// once (the debug order's `Debug`, the default behaviours' setter) call it at most once a tick for
// each object, as its `Main` runs once a tick; a repeat is refused. The work is counted (GetWork).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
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

  // The work orders did since the program began, counted as it is done: the orders run (queued, or
  // done at once), the orders refused, and the script functions orders called (Debug, the default
  // behaviours' setter). It only rises; a bounded run's work log writes it tick by tick.
  struct Work {
    std::uint64_t run = 0;
    std::uint64_t refused = 0;
    std::uint64_t scriptCalls = 0;
  };
  Work GetWork() const;

  // The session player whose camera orders this machine runs: its own player in a network game, 0
  // (the single player, and its replays) otherwise.
  static std::int32_t LocalPlayer();

  struct Refusals;

 private:
  // Counted for the command's player and the reason; the first of its kind is logged with `why`.
  bool Refuse(const NetCommand& command, const wchar_t* reason, const wchar_t* why);
  // The same for an order whose target its sender's side may not name (objects::TargetRule).
  bool RefuseTarget(const NetCommand& command);
  // Counts an order of its player's tick, camera orders apart; false beyond the bound.
  bool CountOrder(const NetCommand& command, std::int32_t tick);
  // An order that calls the object's script at once: the first of its kind for the object this tick.
  bool FirstScriptCall(const NetCommand& command);

  std::function<TickDriver&()> driver_;
  std::int32_t lastUnitTick_ = -1;
  // The orders of each session player in the tick `countedTick_`, and apart its camera orders.
  std::int32_t countedTick_ = -1;
  std::map<std::pair<std::int32_t, bool>, int> counted_;
  // The objects and order kinds whose script an order called in the tick `countedTick_`.
  std::set<std::pair<std::int32_t, std::int32_t>> scripted_;
  // Shared with the orders queued for the next tick, which may be refused when they are posted.
  std::shared_ptr<Refusals> refusals_;
  // Shared with the orders queued for the next tick, whose work is done when they are posted.
  std::shared_ptr<Work> work_;
};
