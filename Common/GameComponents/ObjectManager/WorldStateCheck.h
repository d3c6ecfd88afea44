#pragma once
// The state check of a whole mission: the object manager's id counters, every player, the visibility
// map and every object on the map, in that fixed order. What two runs of the same mission and orders
// compare after each tick; the session's tick queue is the caller's to add.
namespace objects {

class StateWriter;

void WriteWorldStateCheck(StateWriter& out);

}  // namespace objects
