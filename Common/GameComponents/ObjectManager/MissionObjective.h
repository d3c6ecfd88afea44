#pragma once
// One goal of a player: a name, the texts of the objective list and the briefing, an icon, a state
// (active, disabled, completed, failed) and an optional script of its own that checks the goal and
// changes the state through its "objective" object. Each tick the player runs its objectives; an
// active objective's "Main" runs every Timeout ticks, with a phase drawn from the objective's own
// generator so that the objectives' scripts spread over the ticks alike on every peer. Objectives
// are saved with their player. Main thread only.
//
// The script's "OnGetPosition" (where the maps draw the objective) runs at the mission's start and
// after every tick, as part of the tick: the maps draw its last answer and never run the script, so
// whatever the script does when asked (its globals, its generator) is the same on every peer and in
// every replay, however many frames each one draws.
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/math/Random.h"
#include "Foundation/math/Vector.h"
#include "Scripts/LuaState.h"

namespace objects {
class Player;
using PlayerPtr = boost::intrusive_ptr<Player>;
}  // namespace objects

namespace scripts {

class MissionObjective : public common::basic_counted, private boost::noncopyable {
 public:
  enum StateValue : std::int32_t { Active = 0, Disabled = 1, Completed = 2, Failed = 3 };
  // Bits of Hooks.
  enum HookBit : std::int32_t { HookMain = 1, HookGetPosition = 2 };

  // Numbers 0 (state Active), the neutral player, generator seed 1, no script state.
  MissionObjective();
  ~MissionObjective() override;

  // A fresh script state from Script with the objective as the global "objective" and the chunk run
  // as "MissionObjective(<Name>)"; none for an empty script. A set-up that throws is logged and leaves
  // no state, but keeps Script for the next save.
  void SetupScript();
  // Mission start: the phase (NextRun), the script's "Initialize", which hooks the script defines,
  // then the position.
  void Initialize();
  // Every tick: "Main" when the tick has reached NextRun and the objective is active; then the position.
  void Tick(std::int32_t tick);
  // The position the script's "OnGetPosition" gave at the mission's start or the last tick; false
  // without a script, the hook or a position. Runs no script.
  bool GetPosition(math::vec3& position) const;
  // Player's end of mission: no script state, Disabled, the neutral player.
  void Shutdown();
  void SetPlayer(const objects::PlayerPtr& player);
  const objects::PlayerPtr& GetPlayer() const { return Player; }
  // Pushes the objective as an object of the script class "MissionObjective"; 1.
  int PushToScript(LuaState& state);

  // Record of class version 3: "Type", "State", "Id", "Name", "Text", "Script", "Timeout" (seconds),
  // "IconId", "BriefText", each from the version that brought it. Loading sets the script up.
  template <class Archive>
  void save(Archive& ar, unsigned version) const;
  template <class Archive>
  void load(Archive& ar, unsigned version);
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

 private:
  // Asks the script's "OnGetPosition" for the position.
  void UpdatePosition();

 public:

  std::int32_t Type = 0;
  std::int32_t State = Active;
  objects::PlayerPtr Player;
  std::int32_t Id = 0;
  std::int32_t IconId = 0;
  std::int32_t Hooks = 0;
  std::wstring Name;
  std::wstring Text;
  std::wstring BriefText;
  std::wstring Script;
  std::int32_t Timeout = 0;  // ticks between runs of "Main"
  std::int32_t NextRun = 0;
  // The last answer of "OnGetPosition", and whether there was one.
  math::vec3 Position;
  bool HasPosition = false;
  math::RandomGenerator Random{1};
  LuaState ScriptState;
};

using MissionObjectivePtr = boost::intrusive_ptr<MissionObjective>;

}  // namespace scripts

BOOST_CLASS_VERSION(scripts::MissionObjective, 3)
