#pragma once
// One tick's state of an object: its placement and the tick the state belongs to. Every object keeps
// two, the current state everybody reads during a tick and the next state the simulation writes; each
// leaf's state class extends this record with its own per-tick fields.
#include "GameComponents/GameObjects/GameObject/Transformation.h"

namespace objects {

class StateWriter;

struct GameObjectState : Transformation {
  int Tick = 0;
};

// Writes the state into a state check. Leaf states that add fields give an overload of their own
// (which writes this part first); until they do, their states are checked by this part.
void WriteState(StateWriter& out, const GameObjectState& state);

}  // namespace objects
