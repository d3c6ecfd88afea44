// Operations that the context orders and the HUD panels also reach, in the least form the input
// needs of them.
#include "Game/Game.h"
#include "Game/GameWindow.h"
#include "GameComponents/GameMap/GameMap.h"
#include "Network/NetGame.h"
#include "Network/NetPacket.h"

namespace {

// Where the ray meets the horizontal plane through the origin; false when it runs along it or away.
bool GroundPlaneHit(const math::ray& ray, math::vec3& point) {
  const math::plane ground(math::vec3(), math::vec3(0.0f, 1.0f, 0.0f));
  return ground.IntersectRay(point, ray) == math::PlaneIntersection::Point;
}

}  // namespace

void GameWindow::MoveCameraByDrag(const gui::Point& point, const gui::Point& delta) {
  if (inputLocked_) return;
  math::vec3 first;
  math::vec3 second;
  if (!GroundPlaneHit(ScreenToWorldRay(point), first)) return;
  if (!GroundPlaneHit(ScreenToWorldRay(gui::Point{point.x - delta.x, point.y - delta.y}), second)) return;
  const math::vec3 offset = second - first;
  if (!Game::Instance().MoveCamera(offset)) return;
  network::NetGame& session = network::NetGame::Instance();
  if (session.GetMode() == network::NetGame::ModeRecord) {
    NetCommand record;
    record.id = NetCommand::CameraOffset;
    record.x = offset.x;
    record.y = offset.y;
    record.z = offset.z;
    session.QueueCommand(record);
  }
  UpdateCursorPoint();
}
