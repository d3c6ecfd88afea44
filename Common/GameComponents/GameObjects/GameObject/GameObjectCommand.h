#pragma once
// Orders as objects. Whoever gives an order (the player through the game screen, a peer, a script, the
// unit's own logic) builds a command and posts it into one of the four command lists of its object;
// once per tick the object runs the front command of a list, which calls the object's handler for its
// kind, and a command its handler set done or failed leaves the list at the next run. Commands are
// created, posted and run on the main thread only. No operation here throws.
//
// What an order costs does not grow with the orders given before it: a list holds at most
// MaxListLength commands (a post that would add to a full list is refused, as a dead object refuses
// one), and a Replace cancels only the commands that may still wait or run, never again the ones it
// cancelled before, which wind down one after another ahead of the new one all the same. A Replace is
// taken however full the list: it makes room by dropping the commands it replaces that never ran
// (they have nothing to wind down), so that a full list never keeps its unit from a new order. What is
// left are commands that ran and wind down, a few at most: only the front command of a list runs, and
// once cancelled it leaves within a run or two.
#include <cstddef>
#include <cstdint>
#include <list>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

namespace objects {

class GameObject;
class GameObjectCommand;
class Player;

using GameObjectCommandPtr = boost::intrusive_ptr<GameObjectCommand>;

// A command list, in posting order, read as a std::list of command pointers is read; it changes only
// through its own operations, which keep where its commands that may still wait or run (New or
// Running) can be: among the first `front_` or the last `back_` entries. An entry comes in there
// (posted at either end, or run at the front, whose handler may set it Running again), and removing
// entries only moves the others towards the ends; so a Replace cancels those two stretches and no
// more. This holds while a command is in the lists of one object only and only its own handler, run
// at the front of its list, sets it New or Running; every command of the game is so made.
class CommandList {
 public:
  using value_type = GameObjectCommandPtr;
  using const_iterator = std::list<GameObjectCommandPtr>::const_iterator;
  using iterator = const_iterator;

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const GameObjectCommandPtr& front() const { return entries_.front(); }
  const GameObjectCommandPtr& back() const { return entries_.back(); }

  void push_back(GameObjectCommandPtr command);
  void push_front(GameObjectCommandPtr command);
  // Every entry of the command: the front or back entry alone at once, as a command that ends is
  // taken from the front of its list, anything else by walking the list.
  void remove(const GameObjectCommandPtr& command);
  void clear();

  // Cancels every command of the list that has not ended, walking only those that may still wait or
  // run.
  void CancelAll();
  // Takes out every command that never ran (its handler was never called: it has nothing to wind
  // down) and cancels the others, walking the whole list: a Replace into a full list.
  void DropUnrunAndCancelAll();
  // Runs the front command once (GameObjectCommand::Update); false when the list is empty.
  bool RunFront(GameObject& object);
  // How many entries CancelAll has walked in all, for tests.
  std::size_t GetCancelWalk() const { return walked_; }
  // How many entries the operations of every list of the process have visited (CancelAll, remove and
  // clear), for the count of the work orders cause. Main thread only, as every list is.
  static std::uint64_t GetWalkCount();

 private:
  std::list<GameObjectCommandPtr> entries_;
  std::size_t front_ = 0;
  std::size_t back_ = 0;
  // Counts the CancelAll calls: a run that saw one knows its command's place was forgotten.
  std::size_t cancels_ = 0;
  std::size_t walked_ = 0;
};

class GameObjectCommand : public common::basic_counted {
 public:
  enum CommandState : std::int32_t {
    New = 0,        // posted; its handler has not started it
    Running = 1,    // the handler accepted it and works on it
    Cancelled = 2,  // a newer order replaced it; the handler winds it down
    Done = 3,
    Failed = 4,     // refused, impossible, or not supported by the object
  };

  enum PostMode : std::int32_t {
    Replace = 0,  // cancel every command of the target list, then append
    Front = 1,    // put before the front command, which resumes after this one
    Append = 2,
  };

  enum class PostResult {
    Posted,
    Refused,   // a dead object, a human order to a unit changing mode, an unknown mode
    ListFull,  // the target list holds MaxListLength commands, and the post would add to it
  };

  // The most commands a list holds: far more than a player gives by hand (a Replace the player gives
  // leaves the one before to wind down for two ticks), so that only a flood reaches it.
  static constexpr std::size_t MaxListLength = 1024;

  explicit GameObjectCommand(bool isHuman) : IsHuman(isHuman) {}
  // A copy is a new command: state New, same kind, parameters and origin.
  GameObjectCommand(const GameObjectCommand& other) : common::basic_counted(), IsHuman(other.IsHuman) {}
  GameObjectCommand& operator=(const GameObjectCommand&) = delete;

  // Puts the command into its list of the object. Refused silently for an object that takes no more
  // commands, for a human command to a unit that is changing mode, and when it would add to a full
  // list (Front, Append; a Replace is taken, CommandList::DropUnrunAndCancelAll); a mode other than the
  // three posts nothing (with command logging on, the start line is written all the same). Nothing in
  // the game tells a refused post from one never made: only its result does. A command that nobody
  // else holds (fresh from `new`) is deleted when it is refused.
  virtual PostResult Post(GameObject& object, std::int32_t mode);
  // How many posts a full list refused in this process, whoever made them: for the log.
  static std::uint64_t GetListFullCount();
  virtual GameObjectCommandPtr Clone() const = 0;
  // Takes every entry of this command out of its list of the object.
  virtual void Finish(GameObject& object);
  virtual void LogStart(GameObject& object);
  virtual void LogFinished(GameObject& object);
  // Calls the object's handler of the kind with this command and the kind's parameters.
  virtual void Execute(GameObject& object) = 0;
  // Whether the order may name its target when it acts for `side` on `object` (TargetRule): always for
  // kinds without a target.
  virtual bool MayNameTarget(const Player& side, const GameObject& object) const;

  // One step, run by the owner of the list on its front command: New, Running and Cancelled commands
  // execute, Done and Failed ones finish.
  void Update(GameObject& object);
  bool HasEnded() const { return State == Done || State == Failed; }
  // A command that has ended stays ended: cancelling it would run its handler a second time.
  void Cancel() {
    if (!HasEnded()) State = Cancelled;
  }

  std::int32_t State = New;
  bool IsHuman;

 private:
  friend class CommandList;
  // The list entries that hold this command (in the lists of one object, as every command is).
  std::uint32_t listEntries_ = 0;
  // Its handler has been called (Update): it may have begun something that its wind-down undoes.
  bool ran_ = false;

 protected:
  // The list of the object this command's kinds go into.
  virtual CommandList& TargetList(GameObject& object) const;
};

// Kinds of the state list: behaviour, transport and supply orders, run by the object every tick.
class StateBaseCommand : public GameObjectCommand {
 public:
  using GameObjectCommand::GameObjectCommand;

 protected:
  CommandList& TargetList(GameObject& object) const override;
};

// Kinds of the movement list, run by the unit's movement update.
class MoveBaseCommand : public GameObjectCommand {
 public:
  using GameObjectCommand::GameObjectCommand;

 protected:
  CommandList& TargetList(GameObject& object) const override;
};

// Kinds of the attack list: attacks, mines and mine searches, run by the unit's gun update.
class AttackBaseCommand : public GameObjectCommand {
 public:
  using GameObjectCommand::GameObjectCommand;

 protected:
  CommandList& TargetList(GameObject& object) const override;
};

// Runs the front command of a list once: it executes, or leaves the list when it is done or failed.
// The command is held for the step, so a handler that empties the list does not free it under itself.
// Returns whether the list had a command.
bool RunFrontCommand(GameObject& object, CommandList& list);

}  // namespace objects
