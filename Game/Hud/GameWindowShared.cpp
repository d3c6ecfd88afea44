// Operations that the input reaches as well as the orders and the panels: the camera drag and the
// test of what may be selected.
#include <cmath>

#include "Engine/render/Renderer.h"
#include "Foundation/geometry/Primitives.h"
#include "Game/Session/Game.h"
#include "Game/Hud/GameWindow.h"
#include "Network/NetGame.h"
#include "Network/NetPacket.h"

namespace {

// Where the ray through the screen point meets the horizontal plane through the origin; false
// without a renderer or when the ray runs along the plane or away from it.
bool DragPlanePoint(const gui::Point& screen, math::vec3& point) {
  const render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return false;
  const render::Viewport viewport = renderer->GetViewport();
  if (viewport.Width <= 0 || viewport.Height <= 0) return false;
  const map::MapCamera& camera = Game::Instance().GetCamera();
  const float x = 2.0f * static_cast<float>(screen.x) / static_cast<float>(viewport.Width) - 1.0f;
  const float y = 2.0f * static_cast<float>(screen.y) / static_cast<float>(viewport.Height) - 1.0f;
  const math::vec3 local(x / camera.projection.m[0][0], -y / camera.projection.m[1][1], 1.0f);
  math::mat4x4 toWorld = camera.view;
  toWorld.Invert();
  const math::ray ray(math::Transform(math::vec3(), toWorld), math::TransformNormal(local, toWorld));
  if (std::fabs(ray.direction.y) < 1e-6f) return false;
  const float distance = -ray.origin.y / ray.direction.y;
  if (distance < 0.0f) return false;
  point = ray.origin + ray.direction * distance;
  return true;
}

}  // namespace

void GameWindow::MoveCameraByDrag(const gui::Point& point, const gui::Point& delta) {
  if (inputLocked_) return;
  math::vec3 now;
  math::vec3 before;
  if (!DragPlanePoint(point, now) || !DragPlanePoint(gui::Point{point.x - delta.x, point.y - delta.y}, before)) return;
  const math::vec3 offset = before - now;
  if (Game::Instance().MoveCamera(offset)) {
    RecordCameraOrder(NetCommand::CameraOffset, 0, 0, offset);
    UpdateCursorPoint();
  }
}

bool GameWindow::IsSelectable(const objects::GameObject& object) {
  return (object.GetOptions() & objects::options::Controllable) != 0 &&
         object.HasFlags(objects::flags::OwnControlled) && !object.HasFlags(objects::flags::Cargo);
}
