// The mission camera: the session's camera controls over map::MapCamera, each checked against the
// camera's limits and undone when it breaks them, and the refresh of the visible terrain, the shadow
// light and the sound listener that follows every change. All of it is presentation: nothing here is
// read by a tick.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/sound/SoundManager.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/math/Scalar.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapLighting.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/ViewCache.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"

namespace {

// The reset view: 30 degrees from straight down, at 30 units, and the height the ray that finds the
// ground under the origin starts from.
constexpr float ResetAngle = 0.5236f;
constexpr float ResetDistance = 30.0f;
constexpr float ResetRayHeight = 1000.0f;
constexpr float FarDistance = 800.0f;
// The placement a reset of light and camera gives first: angles 50 and pi/2, distance 50 about the
// origin (the reset view then takes over).
constexpr float PlacementAngle = 50.0f;
constexpr float PlacementDistance = 50.0f;

}  // namespace

MainLight::MainLight() {
  Ambient = render::ColorValue(0.3f, 0.3f, 0.3f, 1.0f);
  Diffuse = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  Specular = render::ColorValue(0.0f, 0.0f, 0.0f, 1.0f);
  SetDirection(math::vec3(0.0f, -0.71f, -0.71f));
  // The stored camera looks along the light.
  if (math::Dot(Direction, Direction) > 0.0f) SetView(math::vec3(), Direction, Up);
}

// ---- The map view --------------------------------------------------------------------------------------

void Game::RegisterMapView() {
  camera_.RegisterView(map::GameMap::Instance());
  mapView_ = true;
  cameraMoved_ = true;
}

map::ViewCache* Game::GetMapView() {
  if (!mapView_) return nullptr;
  map::ViewCache* view = map::GameMap::Instance().FindCacheEntry(camera_.Id);
  // The map's views were dropped (a new map state) or the id now belongs to another camera.
  if (view == nullptr || view->Camera != &camera_) {
    mapView_ = false;
    return nullptr;
  }
  return view;
}

void Game::ApplyCameraChange() {
  if (!cameraMoved_) return;
  cameraMoved_ = false;
  if (map::ViewCache* view = GetMapView()) viewCenter_ = map::GameMap::Instance().GetCameraGroundPoint(*view);
}

math::vec3 Game::GetViewCenter() {
  ApplyCameraChange();
  if (map::ViewCache* view = GetMapView()) return view->CameraGroundPoint;
  return viewCenter_;
}

void Game::SetViewCenter(const math::vec3& point) {
  viewCenter_ = point;
  if (map::ViewCache* view = GetMapView()) view->CameraGroundPoint = point;
}

bool Game::UpdateView(bool refreshCache) {
  map::ViewCache* view = GetMapView();
  if (view == nullptr) return false;
  map::GameMap& map = map::GameMap::Instance();
  // A view that sees no object leaf has an empty height range; the map's fit takes its ground then.
  const bool changed = map::UpdateViewAndLight(map, *view, mainLight_);
  if (changed) UpdateListener();
  if (refreshCache) map.UpdatePatchCache();
  return changed;
}

void Game::UpdateListener() {
  if (!HasName()) return;
  // The sound thread reads the listener: it is written under the sound lock.
  sound::SoundManager::Instance().SetListener(camera_.eye, camera_.dir, camera_.up);
}

// ---- Limits ---------------------------------------------------------------------------------------------

bool Game::CheckCameraBounds() {
  const std::int32_t checks = camera_.Settings.Bounds;
  if (checks & CheckNothing) return true;
  if ((checks & CheckHeight) && !CheckCameraHeight((checks & CheckEaseHeight) != 0)) return false;
  if ((checks & CheckArea) && !CheckCameraArea()) return false;
  return true;
}

bool Game::CheckCameraHeight(bool ease) {
  map::GameMap& map = map::GameMap::Instance();
  math::vec3 hit;
  if (!map.IsLoaded() || !map.IntersectRay(math::ray(camera_.eye, camera_.dir), hit, map::RayAll)) return false;
  const float distance = math::Distance(camera_.eye, hit);
  float target = distance;
  if (distance < camera_.GetNearDistance()) {
    target = camera_.GetNearDistance();
  } else if (distance > camera_.GetFarDistance()) {
    target = camera_.GetFarDistance();
  } else if (ease) {
    target = camera_.EaseZoom(distance);
  }
  if (target != distance) {
    camera_.SetView(camera_.eye - camera_.dir * (target - distance), camera_.dir, camera_.up);
    camera_.UpdateFrustum();
  }
  return true;
}

bool Game::CheckCameraArea() {
  map::GameMap& map = map::GameMap::Instance();
  if (!map.IsLoaded()) return true;
  math::box inside = map::MapInfoData::Instance().MapBox;
  const float margin = camera_.Settings.BorderSize;
  inside.half.x = std::max(inside.half.x - margin, 0.0f);
  inside.half.z = std::max(inside.half.z - margin, 0.0f);
  map::VisibleArea area;
  area.Update(map, camera_);
  // The view's outline on the ground: its far corners on the level of the ground it sees. A corner
  // above the horizon meets no such level and sets no bound: what it sees beyond the map is sky.
  std::vector<math::vec3> outline;
  area.IntersectFarCorners(camera_, outline);
  float below[2] = {0.0f, 0.0f};
  float above[2] = {0.0f, 0.0f};
  const float reach = camera_.Settings.MaxZ;
  for (math::vec3 point : outline) {
    // A corner that grazes the horizon meets the level thousands of units away: the camera sees no
    // ground beyond its far clip, so the outline ends there.
    const math::vec2 away(point.x - camera_.eye.x, point.z - camera_.eye.z);
    const float distance = away.Length();
    if (distance > reach && distance > 0.0f) {
      point.x = camera_.eye.x + away.x * (reach / distance);
      point.z = camera_.eye.z + away.y * (reach / distance);
    }
    const math::vec2 outside = inside.OffsetOutside2D(point.x, point.z);
    const float axes[2] = {outside.x, outside.y};
    for (int axis = 0; axis < 2; ++axis) {
      below[axis] = std::min(below[axis], axes[axis]);
      above[axis] = std::max(above[axis], axes[axis]);
    }
  }
  float offset[2] = {0.0f, 0.0f};
  for (int axis = 0; axis < 2; ++axis) {
    // Out on both sides: the view is wider than the map and cannot be moved to fit.
    if (below[axis] < 0.0f && above[axis] > 0.0f) return false;
    offset[axis] = above[axis] > 0.0f ? above[axis] : below[axis];
  }
  if (offset[0] != 0.0f || offset[1] != 0.0f) {
    camera_.SetView(camera_.eye - math::vec3(offset[0], 0.0f, offset[1]), camera_.dir, camera_.up);
    camera_.UpdateFrustum();
    cameraMoved_ = true;
  }
  return true;
}

void Game::CheckOrUndo() {
  if (CheckCameraBounds()) return;
  camera_.RestoreView();
  camera_.UpdateFrustum();
}

void Game::ConstrainCamera() {
  if (CheckCameraBounds()) return;
  ResetCamera(true);
  UpdateView(true);
  CheckCameraBounds();
}

// ---- User motions ---------------------------------------------------------------------------------------

bool Game::MoveCamera(const math::vec3& offset) {
  if (cameraLocked_ || offset == math::vec3()) return false;
  camera_.SaveView();
  camera_.SetView(camera_.eye + offset, camera_.dir, camera_.up);
  camera_.UpdateFrustum();
  CheckOrUndo();
  cameraMoved_ = true;
  return true;
}

bool Game::ScrollCamera(float dx, float dy, float amount) {
  if (cameraLocked_ || (dx == 0.0f && dy == 0.0f)) return false;
  camera_.SetMoving(true, 1.0f);
  camera_.SaveView();
  if (dx != 0.0f) camera_.MoveSideways(dx > 0.0f ? map::MapCamera::MoveLeft : map::MapCamera::MoveRight, amount);
  if (dy != 0.0f) camera_.MoveOnGround(dy > 0.0f ? map::MapCamera::MoveForward : map::MapCamera::MoveBack, amount);
  camera_.UpdateFrustum();
  CheckOrUndo();
  camera_.SetMoving(false, 0.0f);
  cameraMoved_ = true;
  return true;
}

bool Game::ZoomCamera(float direction, float amount) {
  if (cameraLocked_ || direction == 0.0f) return false;
  camera_.SaveView();
  camera_.Dolly(direction > 0.0f ? map::MapCamera::MoveForward : map::MapCamera::MoveBack, amount);
  camera_.UpdateFrustum();
  CheckOrUndo();
  cameraMoved_ = true;
  UpdateCameraTarget();
  return true;
}

bool Game::RotateCamera(float a, float b, float amount) {
  if (cameraLocked_) return false;
  ApplyCameraChange();
  if (a == 0.0f && b == 0.0f) return false;
  const math::vec3 centre = GetViewCenter();
  if (a != 0.0f) {
    camera_.SaveView();
    camera_.OrbitYaw(a > 0.0f ? map::MapCamera::MoveLeft : map::MapCamera::MoveRight, centre, amount);
    camera_.UpdateFrustum();
    CheckOrUndo();
  }
  if (b != 0.0f) {
    camera_.SaveView();
    // Bit 2 tilts up, bit 1 (PitchDown) down.
    camera_.OrbitPitch(b > 0.0f ? 0x2 : map::MapCamera::PitchDown, centre, amount);
    camera_.UpdateFrustum();
    CheckOrUndo();
  }
  cameraMoved_ = true;
  return true;
}

bool Game::AdjustCamera(float seconds) {
  camera_.SaveView();
  const math::vec3 eye = camera_.eye;
  const math::vec3 dir = camera_.dir;
  // The camera reports its held-direction moves and zoom easing; a flight or a follow moves it too.
  const bool moved = camera_.Update(seconds);
  if (!moved && camera_.eye == eye && camera_.dir == dir) return false;
  CheckOrUndo();
  cameraMoved_ = true;
  return true;
}

// ---- Placements -----------------------------------------------------------------------------------------

void Game::LookAt(const math::vec3& point) {
  const math::vec3 centre = GetViewCenter();
  if (math::Distance(centre, point) <= math::Epsilon) return;
  const float distance = math::Distance(camera_.eye, centre);
  camera_.SetView(point - camera_.dir * distance, camera_.dir, camera_.up);
  camera_.UpdateFrustum();
  UpdateView(true);
  ConstrainCamera();
  cameraMoved_ = true;
  ApplyCameraChange();
}

void Game::SetCamera(const math::vec3& eye, const math::vec3& direction, const math::vec3& up) {
  camera_.SetViewNormalized(eye, direction, up);
  camera_.UpdateFrustum();
  UpdateView(true);
  ConstrainCamera();
  cameraMoved_ = true;
  ApplyCameraChange();
}

namespace {

enum class StartView { None, Bad, Good };

// What the record gives the player as its start camera.
StartView StartViewOf(const objects::Player& player) {
  const math::CameraPosition& start = player.DefaultCameraPosition;
  // All zeros: the record gives this player no camera of its own (records before version 4 never do).
  if (start.Dir.x == 0.0f && start.Dir.y == 0.0f && start.Dir.z == 0.0f) return StartView::None;
  const auto finite = [](const math::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  const bool view = finite(start.Eye) && finite(start.Dir) && finite(start.Up) &&
                    math::Length(math::Cross(start.Dir, start.Up)) > 1e-6f * math::Length(start.Dir) * math::Length(start.Up);
  return view ? StartView::Good : StartView::Bad;
}

}  // namespace

void Game::StartAtPlayerCamera() {
  const managers::ObjectManager& manager = managers::ObjectManager::Instance();
  // The scripts' view starts where the mission's player's camera starts, on every machine.
  SetScriptView(camera_.eye, camera_.dir, camera_.up);
  const objects::PlayerPtr mission = manager.GetMissionPlayer();
  if (mission && StartViewOf(*mission) == StartView::Good) {
    const math::CameraPosition& start = mission->DefaultCameraPosition;
    SetScriptView(start.Eye, start.Dir, start.Up);
  }
  const objects::PlayerPtr player = manager.GetCurrentPlayer();
  if (!player) return;
  const StartView view = StartViewOf(*player);
  if (view == StartView::None) return;
  if (view == StartView::Bad) {
    debug::LogFormat(common::format(L"Mission \"%s\": the start camera of the player \"%s\" is no view; the mission's camera stays") %
                     name_ % player->Name);
    return;
  }
  const math::CameraPosition& start = player->DefaultCameraPosition;
  SetCamera(start.Eye, start.Dir, start.Up);
}

void Game::SetScriptView(const math::vec3& eye, const math::vec3& dir, const math::vec3& up) {
  // Normalised as the camera normalises what it is given.
  math::BaseCamera view;
  view.SetViewNormalized(eye, dir, up);
  scriptView_ = {view.eye, view.dir, view.up};
}

int Game::KeepCameraForScripts() {
  const int number = ++cameraSaves_;
  keptCameras_.push_back({number, scriptView_, {camera_.eye, camera_.dir, camera_.up}});
  if (keptCameras_.size() > KeptCameras) keptCameras_.pop_front();
  return number;
}

bool Game::RestoreKeptCamera(int number, const ScriptView& view) {
  const auto same = [](const math::vec3& a, const math::vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  for (const KeptCamera& kept : keptCameras_) {
    if (kept.number != number) continue;
    if (!same(kept.scripts.eye, view.eye) || !same(kept.scripts.dir, view.dir) || !same(kept.scripts.up, view.up)) return false;
    scriptView_ = kept.scripts;
    camera_.SetViewNormalized(kept.camera.eye, kept.camera.dir, kept.camera.up);
    camera_.UpdateFrustum();
    cameraMoved_ = true;
    return true;
  }
  return false;
}

void Game::RefreshCamera(bool check) {
  ApplyCameraChange();
  camera_.ApplyZoom(map::GameMap::Instance().GetDistance().Sample(GetViewCenter()));
  if (check) CheckCameraBounds();
}

void Game::UpdateCameraTarget() { camera_.SetZoomFromPoint(GetViewCenter()); }

void Game::ResetCamera(bool refresh) {
  camera_.SetViewAngles(math::vec3(), ResetAngle, math::HalfPi, ResetDistance);
  camera_.UpdateFrustum();
  map::GameMap& map = map::GameMap::Instance();
  if (map.GetFlags() & map::GameMap::Loaded) {
    UpdateView(true);
    math::vec3 ground;
    if (map.IntersectRay(math::ray(math::vec3(0.0f, ResetRayHeight, 0.0f), math::vec3(0.0f, -1.0f, 0.0f)), ground,
                         map::RayAll)) {
      camera_.SetViewAngles(ground, ResetAngle, math::HalfPi, ResetDistance);
      camera_.UpdateFrustum();
      CheckCameraBounds();
      cameraMoved_ = true;
    }
  }
  if (refresh) {
    cameraMoved_ = true;
    ApplyCameraChange();
  }
}

void Game::ResetLightAndCamera() {
  mainLight_ = MainLight();
  camera_.SetPerspective(math::Pi * 0.25f, camera_.Settings.MinZ, FarDistance);
  camera_.SetAspect(1.0f);
  camera_.SetViewAngles(math::vec3(), PlacementAngle, math::HalfPi, PlacementDistance);
  ResetCamera(false);
}

void Game::UpdateCameraFrame(float seconds, bool ownMotion) {
  if (ownMotion) {
    RefreshCamera(true);
    AdjustCamera(seconds);
  }
  UpdateView(true);
  // A decal that lands on ground in view joins the drawn batches at once.
  map::GameMap::Instance().BuildPendingDecals(clock_.DeltaSeconds(), true);
  ApplyCameraChange();
}

render::ColorValue Game::GetClearColor() const {
  if (!HasName() || !fog_.Enable || !map::GameMap::Instance().IsLoaded()) return render::ColorValue{};
  render::ColorValue colour = fog_.Color;
  colour.a = 1.0f;
  return colour;
}
