#pragma once
// One input of the camera target: a saved map camera ("Camera": the view, its settings and its view
// id) read through both readers. A camera that loads must take a few frames of held scrolling, a
// flight, the zoom easing and the pitch clamp, whatever numbers it holds.
#include <string>

#include "GameComponents/GameMap/MapCamera.h"
#include "RecordReaders.h"

namespace fuzz {

inline void FlyLoadedCamera(map::MapCamera& camera) {
  const boost::intrusive_ptr<map::CameraMoveCommand> move(
      new map::CameraMoveCommand(map::MapCamera::MoveRight | map::MapCamera::MoveForward));
  move->Post(camera, 2);
  camera.ApplyZoom(0.5f);
  camera.SetZoomFromPoint(math::vec3());
  float distance = camera.GetNearDistance();
  for (int frame = 0; frame < 4; ++frame) {
    camera.Update(0.1f);
    distance = camera.EaseZoom(distance);
  }
  camera.ClampPitch();
  camera.OrbitYaw(map::MapCamera::MoveLeft, math::vec3(), 0.1f);
  camera.OrbitPitch(map::MapCamera::PitchDown, math::vec3(), 0.1f);
  camera.FlyTo(math::vec3(0.0f, 100.0f, 0.0f), math::vec3(0.0f, -1.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f), 0.2f);
  camera.Update(0.1f);
  camera.Update(0.2f);
  if (camera.GetFlightState() != map::MapCamera::NotFlying) Finding("a flight outlasted its duration");
}

inline void ReadCameraRecord(const std::string& bytes) {
  ReadWithBoth<map::MapCamera>(bytes, "Camera", FlyLoadedCamera);
}

}  // namespace fuzz
