#pragma once
// One simulation tick of the object model, in a fixed order, so every peer of a lockstep game computes
// the same result: the queued orders are posted, the map drops the objects removed during the tick
// before, every object of kinds 0 to 5 takes over its next state and then lives (in the map's set
// order: units, transient objects, ground objects, bridges, houses, ruins and stands; trees are never
// ticked), then the players live, then the script groups run their "Main" (in name order), and the sound thread learns of the new tick. The game session owns
// one driver and runs it for every tick the network lets run. Main thread only.
#include <cstdint>
#include <limits>
#include <vector>

#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"

class TickDriver {
 public:
  TickDriver() = default;
  TickDriver(const TickDriver&) = delete;
  TickDriver& operator=(const TickDriver&) = delete;

  // Runs the tick; a tick not newer than the last one run is ignored.
  void Update(std::int32_t tick);
  // Mission start: every placed object is started and takes over its state once (trees included),
  // then the players start, then every script group runs its "Initialize". An object whose start
  // throws (a rail car without rails) stops the mission's load: it is logged as
  // "ObjectInitError: <name> (...)" and the failure goes on to the caller.
  void Reset();
  // Posts the events the game screen queued for the frame, in order.
  void RunPendingEvents();

  // Orders for the start of the next tick, posted in queue order.
  void QueueEvent(const objects::GameObjectEventPtr& event) { tickQueue_.push_back(event); }
  // Orders the game screen posts at the first frame of the next tick, outside the tick.
  void QueueFrameEvent(const objects::GameObjectEventPtr& event) { frameQueue_.push_back(event); }  // For tests.

  std::int32_t GetLastTick() const { return lastTick_; }
  std::size_t GetQueuedEventCount() const { return tickQueue_.size(); }  // For tests.
  const std::vector<objects::GameObjectEventPtr>& GetQueuedEvents() const { return tickQueue_; }  // For tests.

 private:
  static void PostAll(std::vector<objects::GameObjectEventPtr>& queue);

  std::int32_t lastTick_ = std::numeric_limits<std::int32_t>::min();
  std::vector<objects::GameObjectEventPtr> tickQueue_;
  std::vector<objects::GameObjectEventPtr> frameQueue_;
};
