#pragma once
// Held camera keys as commands. The game screen turns a scroll key going down into a move command and
// the key going up into a stop command, wraps each in a camera event and queues it on the tick driver
// like an order; at the next tick the event posts its command into the camera's command list, and the
// camera steps its front command once per frame. So a replay that records ticks moves the camera at
// the same ticks. Only a command's Execute changes the camera's held and released masks. Main thread
// only.
#include <cstdint>
#include <list>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"

namespace map {

class MapCamera;
class CameraCommand;

using CameraCommandPtr = boost::intrusive_ptr<CameraCommand>;
using CameraCommandList = std::list<CameraCommandPtr>;

class CameraCommand : public common::basic_counted {
 public:
  enum CommandState : std::int32_t { New = 0, Running = 1, Cancelled = 2, Done = 3, Failed = 4 };

  CameraCommand() = default;
  ~CameraCommand() override;
  CameraCommand(const CameraCommand&) = delete;
  CameraCommand& operator=(const CameraCommand&) = delete;

  // Into the camera's list by the order post modes: Replace cancels every queued command and
  // appends, Front puts it first, Append last; any other mode posts nothing, nor does a list that
  // holds objects::GameObjectCommand::MaxListLength commands. The list holds it.
  virtual void Post(MapCamera& camera, std::int32_t mode);
  // Out of the camera's list (every entry of it).
  virtual void Finish(MapCamera& camera);
  virtual void Execute(MapCamera& camera) = 0;

  // One frame of the front command: New executes and becomes Running whatever Execute set; Running
  // executes; Cancelled executes once more and finishes; Done and Failed finish.
  void Step(MapCamera& camera);

  std::int32_t State = New;
};

// A command over direction bits (MapCamera::Direction).
class CameraBaseMoveCommand : public CameraCommand {
 public:
  explicit CameraBaseMoveCommand(std::int32_t mask) : Mask(mask) {}
  std::int32_t Mask;
};

// A direction key went down.
class CameraMoveCommand : public CameraBaseMoveCommand {
 public:
  using CameraBaseMoveCommand::CameraBaseMoveCommand;
  void Execute(MapCamera& camera) override;
};

// A direction key went up.
class CameraStopCommand : public CameraBaseMoveCommand {
 public:
  using CameraBaseMoveCommand::CameraBaseMoveCommand;
  void Execute(MapCamera& camera) override;
};

// A camera command waiting in the tick driver's queue with the orders, posted with them in queue
// order. It is an order event without an object: the camera stands in the object's place (not
// owned; the session's camera outlives its tick driver's queue), and `Command` (the camera command,
// hiding the event's object command, which stays empty) is held until the event goes.
class CameraEvent : public objects::GameObjectEvent {
 public:
  CameraEvent(MapCamera* camera, CameraCommandPtr command, std::int32_t mode);
  ~CameraEvent() override;

  // The command posts itself into the camera's list with the mode.
  void Post() override;

  MapCamera* Camera;
  CameraCommandPtr Command;
};

using CameraEventPtr = boost::intrusive_ptr<CameraEvent>;

}  // namespace map
