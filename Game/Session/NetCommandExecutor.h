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
// or someone else's, is written to the log and skipped before any part of it is done: every peer and
// every replay skips the same records, so they stay in step.
#include <cstdint>
#include <functional>
#include <utility>

#include "GameComponents/GameObjects/GameObject/GameObject.h"

struct NetCommand;
class TickDriver;

class NetCommandExecutor {
 public:
  // Orders go on the tick driver `driver` gives when they run: the session's, which a new session
  // replaces.
  explicit NetCommandExecutor(std::function<TickDriver&()> driver) : driver_(std::move(driver)) {}

  // Session player ids: 0 is the player of a single-player game and of its replays; in a network
  // game the host (id 1) plays "Player" and whoever joined plays "Enemy".
  static constexpr std::int32_t HostPlayerId = 1;

  // The mission player a session player id stands for; the null player when there is none.
  static objects::PlayerPtr PlayerOf(std::int32_t sessionPlayer);

  // Runs the order at the executed tick; false when it was skipped (and logged) or did nothing.
  bool Execute(const NetCommand& command, std::int32_t tick);

  // Camera orders: the game window's. Empty: they are dropped.
  std::function<void(const NetCommand&)> CameraOrders;

  // Back to the state at start-up, camera orders dropped.
  void Reset() {
    lastUnitTick_ = -1;
    CameraOrders = nullptr;
  }

 private:
  std::function<TickDriver&()> driver_;
  std::int32_t lastUnitTick_ = -1;
};
