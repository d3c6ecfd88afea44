#pragma once
// Orders as objects. Whoever gives an order (the player through the game screen, a peer, a script, the
// unit's own logic) builds a command and posts it into one of the four command lists of its object;
// once per tick the object runs the front command of a list, which calls the object's handler for its
// kind, and a command its handler set done or failed leaves the list at the next run. Commands are
// created, posted and run on the main thread only. No operation here throws.
#include <cstdint>
#include <list>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

namespace objects {

class GameObject;
class GameObjectCommand;

using GameObjectCommandPtr = boost::intrusive_ptr<GameObjectCommand>;
// A command list, in posting order.
using CommandList = std::list<GameObjectCommandPtr>;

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

  explicit GameObjectCommand(bool isHuman) : IsHuman(isHuman) {}
  // A copy is a new command: state New, same kind, parameters and origin.
  GameObjectCommand(const GameObjectCommand& other) : common::basic_counted(), IsHuman(other.IsHuman) {}
  GameObjectCommand& operator=(const GameObjectCommand&) = delete;

  // Puts the command into its list of the object. Refused silently for an object that takes no more
  // commands, and for a human command to a unit that is changing mode; a mode other than the three
  // posts nothing (with command logging on, the start line is written all the same).
  virtual void Post(GameObject& object, std::int32_t mode);
  virtual GameObjectCommandPtr Clone() const = 0;
  // Takes every entry of this command out of its list of the object.
  virtual void Finish(GameObject& object);
  virtual void LogStart(GameObject& object);
  virtual void LogFinished(GameObject& object);
  // Calls the object's handler of the kind with this command and the kind's parameters.
  virtual void Execute(GameObject& object) = 0;

  // One step, run by the owner of the list on its front command: New, Running and Cancelled commands
  // execute, Done and Failed ones finish.
  void Update(GameObject& object);
  // A command that has ended stays ended: cancelling it would run its handler a second time.
  void Cancel() {
    if (State != Done && State != Failed) State = Cancelled;
  }

  std::int32_t State = New;
  bool IsHuman;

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
