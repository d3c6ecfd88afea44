#pragma once
// What a unit offers the game screen as an order: which order (its order id), what input it still
// needs, and how strongly it is offered. The game screen builds the command from it.
#include <cstdint>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>

#include "Foundation/common/Counted.h"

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

}  // namespace objects
