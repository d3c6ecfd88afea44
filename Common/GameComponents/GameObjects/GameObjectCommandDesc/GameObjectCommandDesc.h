#pragma once
// What a unit offers the game screen as an order: which order (its order id), what input it still
// needs, and how strongly it is offered. The game screen does not know which orders a unit accepts;
// it asks the unit for the context order under the cursor and for its order buttons, and builds the
// command and its NetCommand record from the descriptor it gets.
//
// Context descriptors know their arguments when they are made (the object and point under the
// cursor); order-button descriptors get them from the player's later click. Every command a
// descriptor builds is a human command in state New. A CreateCommand variant that the descriptor's
// kind does not serve raises common::failure: the game screen calls only the one that matches Kind,
// so the raise marks a programming error.
#include <cstdint>
#include <type_traits>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/common/NetCommand.h"
#include "Foundation/math/Vector.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"

namespace objects {

class GameObjectCommandDesc : public common::basic_counted, private boost::noncopyable {
 public:
  // The input an order needs.
  enum InputKind : std::int32_t {
    State = 0,          // none
    Object = 1,         // a target object
    Position = 2,       // one point
    MultiPosition = 3,  // one point per unit
    ObjectPosition = 4, // a target object and a point
  };

  GameObjectCommandDesc(std::int32_t kind, std::int32_t priority, std::int32_t commandId)
      : Kind(kind), Priority(priority), CommandId(commandId) {}

  std::int32_t Kind;
  // Among the context orders of the selected units the first of the highest priority wins.
  std::int32_t Priority;
  std::int32_t CommandId;
};

using GameObjectCommandDescPtr = boost::intrusive_ptr<GameObjectCommandDesc>;

// An order aimed at the object or ground under the cursor, its arguments stored.
class GameObjectContextCommandDesc : public GameObjectCommandDesc {
 public:
  using GameObjectCommandDesc::GameObjectCommandDesc;

  // The command aimed at the given point (one point per selected unit); only the multi-position kind.
  virtual GameObjectCommandPtr CreateCommand(const math::vec3& point);
  // The command with the stored arguments.
  virtual GameObjectCommandPtr CreateCommand() = 0;
  // The record for the unit with that id aimed at the point: parameter -1.
  virtual NetCommand MakeNetCommand(std::int32_t objectId, const math::vec3& point) const;
  // The record with the stored arguments.
  virtual NetCommand MakeNetCommand(std::int32_t objectId) const = 0;
};

using GameObjectContextCommandDescPtr = boost::intrusive_ptr<GameObjectContextCommandDesc>;

// An order button; its arguments come from the click.
class GameObjectOrderCommandDesc : public GameObjectCommandDesc {
 public:
  GameObjectOrderCommandDesc(std::int32_t kind, std::int32_t priority, std::int32_t commandId, bool enabled)
      : GameObjectCommandDesc(kind, priority, commandId), Enabled(enabled) {}

  virtual GameObjectCommandPtr CreateCommand(const GameObjectPtr& target, const math::vec3& point);
  virtual GameObjectCommandPtr CreateCommand(const math::vec3& point);
  virtual GameObjectCommandPtr CreateCommand(const GameObjectPtr& target);
  virtual GameObjectCommandPtr CreateCommand();

  // Shown but not usable when false.
  bool Enabled;
};

using GameObjectOrderCommandDescPtr = boost::intrusive_ptr<GameObjectOrderCommandDesc>;

namespace commanddesc {

// The record every descriptor starts from: the order and the unit, the rest unset.
NetCommand BaseRecord(std::int32_t commandId, std::int32_t objectId);

// The human commands the templates build, by the constructor each kind has.
template <class Command>
GameObjectCommandPtr Make() {
  if constexpr (std::is_constructible_v<Command, bool>) {
    return new Command(true);
  } else {
    return new Command(GameObjectPtr(), true);  // a target kind given without one (release the tow)
  }
}

template <class Command>
GameObjectCommandPtr Make(const math::vec3& point) {
  if constexpr (std::is_same_v<Command, MoveToCommand>) {
    return new Command(point, true, 0.0f);
  } else {
    return new Command(point, true);
  }
}

template <class Command>
GameObjectCommandPtr Make(const GameObjectPtr& target) {
  return new Command(target, true);
}

template <class Command>
GameObjectCommandPtr Make(const GameObjectPtr& target, const math::vec3& point) {
  return new Command(target, point, true);
}

}  // namespace commanddesc

// ---- Context descriptors --------------------------------------------------------------------------

template <class Command, std::int32_t Id>
class GameObjectContextCommandObjectDesc : public GameObjectContextCommandDesc {
 public:
  GameObjectContextCommandObjectDesc(std::int32_t priority, const GameObjectPtr& target)
      : GameObjectContextCommandDesc(Object, priority, Id), Target(target) {}

  using GameObjectContextCommandDesc::CreateCommand;
  using GameObjectContextCommandDesc::MakeNetCommand;
  GameObjectCommandPtr CreateCommand() override { return commanddesc::Make<Command>(Target); }
  NetCommand MakeNetCommand(std::int32_t objectId) const override {
    NetCommand record = commanddesc::BaseRecord(CommandId, objectId);
    record.parameter = Target ? Target->GetId() : -1;
    return record;
  }

  GameObjectPtr Target;
};

template <class Command, std::int32_t Id>
class GameObjectContextCommandMultiPositionDesc : public GameObjectContextCommandDesc {
 public:
  GameObjectContextCommandMultiPositionDesc(std::int32_t priority, const math::vec3& point)
      : GameObjectContextCommandDesc(MultiPosition, priority, Id), Point(point) {}

  using GameObjectContextCommandDesc::MakeNetCommand;
  GameObjectCommandPtr CreateCommand(const math::vec3& point) override { return commanddesc::Make<Command>(point); }
  GameObjectCommandPtr CreateCommand() override { return commanddesc::Make<Command>(Point); }
  NetCommand MakeNetCommand(std::int32_t objectId) const override {
    NetCommand record = commanddesc::BaseRecord(CommandId, objectId);
    record.x = Point.x;
    record.y = Point.y;
    record.z = Point.z;
    return record;
  }

  math::vec3 Point;
};

template <class Command, std::int32_t Id>
class GameObjectContextCommandObjectPositionDesc : public GameObjectContextCommandDesc {
 public:
  GameObjectContextCommandObjectPositionDesc(std::int32_t priority, const GameObjectPtr& target,
                                             const math::vec3& point)
      : GameObjectContextCommandDesc(ObjectPosition, priority, Id), Target(target), Point(point) {}

  using GameObjectContextCommandDesc::CreateCommand;
  using GameObjectContextCommandDesc::MakeNetCommand;
  GameObjectCommandPtr CreateCommand() override { return commanddesc::Make<Command>(Target, Point); }
  NetCommand MakeNetCommand(std::int32_t objectId) const override {
    NetCommand record = commanddesc::BaseRecord(CommandId, objectId);
    record.parameter = Target ? Target->GetId() : -1;
    record.x = Point.x;
    record.y = Point.y;
    record.z = Point.z;
    return record;
  }

  GameObjectPtr Target;
  math::vec3 Point;  // in the target's frame
};

// ---- Order buttons ------------------------------------------------------------------------------

template <class Command, std::int32_t Id>
class GameObjectOrderCommandStateDesc : public GameObjectOrderCommandDesc {
 public:
  GameObjectOrderCommandStateDesc(std::int32_t priority, bool enabled)
      : GameObjectOrderCommandDesc(State, priority, Id, enabled) {}

  using GameObjectOrderCommandDesc::CreateCommand;
  GameObjectCommandPtr CreateCommand() override { return commanddesc::Make<Command>(); }
};

template <class Command, std::int32_t Id>
class GameObjectOrderCommandObjectDesc : public GameObjectOrderCommandDesc {
 public:
  GameObjectOrderCommandObjectDesc(std::int32_t priority, bool enabled)
      : GameObjectOrderCommandDesc(Object, priority, Id, enabled) {}

  using GameObjectOrderCommandDesc::CreateCommand;
  GameObjectCommandPtr CreateCommand(const GameObjectPtr& target) override {
    return commanddesc::Make<Command>(target);
  }
};

template <class Command, std::int32_t Id>
class GameObjectOrderCommandPositionDesc : public GameObjectOrderCommandDesc {
 public:
  GameObjectOrderCommandPositionDesc(std::int32_t priority, bool enabled)
      : GameObjectOrderCommandDesc(Position, priority, Id, enabled) {}

  using GameObjectOrderCommandDesc::CreateCommand;
  GameObjectCommandPtr CreateCommand(const math::vec3& point) override { return commanddesc::Make<Command>(point); }
};

template <class Command, std::int32_t Id>
class GameObjectOrderCommandMultiPositionDesc : public GameObjectOrderCommandDesc {
 public:
  GameObjectOrderCommandMultiPositionDesc(std::int32_t priority, bool enabled)
      : GameObjectOrderCommandDesc(MultiPosition, priority, Id, enabled) {}

  using GameObjectOrderCommandDesc::CreateCommand;
  GameObjectCommandPtr CreateCommand(const math::vec3& point) override { return commanddesc::Make<Command>(point); }
};

template <class Command, std::int32_t Id>
class GameObjectOrderCommandObjectPositionDesc : public GameObjectOrderCommandDesc {
 public:
  GameObjectOrderCommandObjectPositionDesc(std::int32_t priority, bool enabled)
      : GameObjectOrderCommandDesc(ObjectPosition, priority, Id, enabled) {}

  using GameObjectOrderCommandDesc::CreateCommand;
  GameObjectCommandPtr CreateCommand(const GameObjectPtr& target, const math::vec3& point) override {
    return commanddesc::Make<Command>(target, point);
  }
};

// ---- The instances units offer ----------------------------------------------------------------------

using ConnectContextDesc = GameObjectContextCommandObjectDesc<ConnectCommand, 18>;
using BoardContextDesc = GameObjectContextCommandObjectDesc<BoardCommand, 20>;
using SupplyContextDesc = GameObjectContextCommandObjectDesc<SupplyCommand, 27>;
using HealContextDesc = GameObjectContextCommandObjectDesc<HealCommand, 28>;
using MoveToContextDesc = GameObjectContextCommandMultiPositionDesc<MoveToCommand, 14>;
using AttackPlaceContextDesc = GameObjectContextCommandMultiPositionDesc<AttackPlaceCommand, 17>;
// Recorded under the attack-object order's id: the secondary fire has none of its own.
using SecondaryFireToContextDesc = GameObjectContextCommandMultiPositionDesc<SecondaryFireToCommand, 16>;
using AttackObjectContextDesc = GameObjectContextCommandObjectPositionDesc<AttackObjectCommand, 16>;

using StopAllOrderDesc = GameObjectOrderCommandStateDesc<StopAllCommand, 7>;
// The release-tow button: a connect order without a target.
using ReleaseTowOrderDesc = GameObjectOrderCommandStateDesc<ConnectCommand, 19>;
using UnloadAllOrderDesc = GameObjectOrderCommandStateDesc<UnloadAllCommand, 23>;
using MineSearchOrderDesc = GameObjectOrderCommandStateDesc<MineSearchCommand, 25>;
using SupplyOrderDesc = GameObjectOrderCommandObjectDesc<SupplyCommand, 27>;
using HealOrderDesc = GameObjectOrderCommandObjectDesc<HealCommand, 28>;
using TurnToOrderDesc = GameObjectOrderCommandPositionDesc<TurnToCommand, 15>;
using MoveToOrderDesc = GameObjectOrderCommandMultiPositionDesc<MoveToCommand, 14>;
using AttackPlaceOrderDesc = GameObjectOrderCommandMultiPositionDesc<AttackPlaceCommand, 17>;
using MineOrderDesc = GameObjectOrderCommandMultiPositionDesc<MineCommand, 24>;
using AttackObjectOrderDesc = GameObjectOrderCommandObjectPositionDesc<AttackObjectCommand, 16>;

}  // namespace objects
