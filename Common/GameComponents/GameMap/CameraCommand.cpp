#include "GameComponents/GameMap/CameraCommand.h"

#include <utility>

#include "GameComponents/GameMap/MapCamera.h"

namespace map {

CameraCommand::~CameraCommand() = default;

void CameraCommand::Post(MapCamera& camera, std::int32_t mode) {
  CameraCommandList& list = camera.GetCommands();
  // A replay may hold camera records by the thousand in one tick; the camera steps one command a
  // frame, so a full list takes no more.
  if (list.size() >= objects::GameObjectCommand::MaxListLength) return;
  switch (mode) {
    case objects::GameObjectCommand::Replace:
      for (const CameraCommandPtr& queued : list) queued->State = Cancelled;
      list.push_back(this);
      break;
    case objects::GameObjectCommand::Front:
      list.push_front(this);
      break;
    case objects::GameObjectCommand::Append:
      list.push_back(this);
      break;
    default:
      break;
  }
}

void CameraCommand::Finish(MapCamera& camera) {
  camera.GetCommands().remove_if([this](const CameraCommandPtr& entry) { return entry.get() == this; });
}

void CameraCommand::Step(MapCamera& camera) {
  // Finish drops the list's reference, which may be the last one.
  const CameraCommandPtr self(this);
  switch (State) {
    case New:
      Execute(camera);
      State = Running;
      break;
    case Running:
      Execute(camera);
      break;
    case Cancelled:
      Execute(camera);
      Finish(camera);
      break;
    case Done:
    case Failed:
      Finish(camera);
      break;
    default:
      break;
  }
}

void CameraMoveCommand::Execute(MapCamera& camera) { camera.OnMoveCommand(Mask, *this); }

void CameraStopCommand::Execute(MapCamera& camera) { camera.OnStopCommand(Mask, *this); }

CameraEvent::CameraEvent(MapCamera* camera, CameraCommandPtr command, std::int32_t mode)
    : objects::GameObjectEvent(nullptr, nullptr, mode), Camera(camera), Command(std::move(command)) {}

CameraEvent::~CameraEvent() = default;

void CameraEvent::Post() {
  if (Camera && Command) Command->Post(*Camera, Mode);
}

}  // namespace map
