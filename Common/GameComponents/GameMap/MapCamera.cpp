/*
 * Turns the player's held directions, timed flights and a followed object into the eye and axes of
 * a view over the map. Update drives it once a frame: a flight or follow places the eye first,
 * then the speed factor ramps up or down, then the held or released directions scroll, and at the
 * end the frustum is rebuilt if needed and the front command takes a step. That command reaches
 * back into OnMoveCommand or OnStopCommand, so the masks it sets take effect in the next Update.
 * The turning moves pass through ClampPitch, and rebuilding the frustum through UpdateFrustum also
 * renews the widened culling copy.
 */
#include "GameComponents/GameMap/MapCamera.h"

#include <cmath>

#include "Engine/render/Renderer.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/math/Scalar.h"
#include "Foundation/math/Transcendental.h"
#include "GameComponents/GameMap/GameMap.h"

namespace map {

namespace {

// Sides of the culling frustum move out by this much, and by up to 30 more on the light's side.
constexpr float CullingMargin = 10.0f;
constexpr float CullingShadowMargin = 30.0f;
constexpr float CullingLightThreshold = 0.2f;
// Speed factor per second while a direction is held, and its decay once released.
constexpr float SpeedGrowth = 3.0f;
constexpr float SpeedDecay = 4.5f;

float Altitude(const math::vec3& eye) { return std::fabs(eye.y); }

// Towards the scene light (the negated direction of its camera part); zero without one.
math::vec3 TowardsSceneLight() {
  render::Renderer* renderer = render::GetRenderer();
  if (!renderer) return math::vec3();
  render::Light* light = renderer->GetLightCamera();
  if (!light) return math::vec3();
  const render::Camera* part = light->GetCameraPart();
  if (!part) return math::vec3();
  return -part->dir;
}

}  // namespace

MapCamera::MapCamera() {
  SetPerspective(Settings.FovY, Settings.MinZ, Settings.MaxZ);
  SetAspect(1.0f);
  SetView(math::vec3(0.0f, 10.0f, 0.0f), math::vec3(0.0f, -1.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f));
  RebuildCullingFrustum();
}

MapCamera::~MapCamera() = default;

// ---- The bases' operations -----------------------------------------------------------------------------

void MapCamera::SetView(const math::vec3& eye_, const math::vec3& dir_, const math::vec3& up_) {
  // The base has to set the axes first, because UpdateHeading reads right.
  render::Camera::SetView(eye_, dir_, up_);
  UpdateHeading();
}

void MapCamera::SetViewAngles(const math::vec3& target, float a, float b, float distance) {
  render::Camera::SetViewAngles(target, a, b, distance);
  UpdateHeading();
}

// Taken from right instead of dir, so the heading survives a view straight down, where dir has no
// horizontal part. With right at (1, 0, 0) the cross product is (0, 0, 1) and the heading (0, 1).
void MapCamera::UpdateHeading() {
  const math::vec3 forward = math::Cross(right, math::AxisY);
  heading_ = math::vec2(forward.x, forward.z);
}

void MapCamera::ClampPitch() {
  // The default Bounds of 26 is 0x1A, which has 0x2 set and 0x1 clear, so clamping is on by
  // default.
  if ((Settings.Bounds & 0x2) == 0 || (Settings.Bounds & 0x1) != 0) return;
  math::vec3 axis;
  float pitch = math::AngleBetween(axis, math::AxisY, up);
  if (math::Dot(axis, right) < 0.0f) pitch = -pitch;
  float clamped = pitch;
  // With the default limits a pitch of 1.5 comes down to 1.396 and one of 0.5 goes up to 0.785. A
  // negative pitch lies below a positive MinAngle and so ends there too.
  if (pitch > Settings.MaxAngle) {
    clamped = Settings.MaxAngle;
  } else if (pitch < Settings.MinAngle) {
    clamped = Settings.MinAngle;
  } else {
    return;
  }
  math::mat4x4 rotation;
  // Up and dir are rebuilt from the level pose, not turned back by the excess, so both land
  // exactly on the limit. Right is the axis and stays as it is.
  rotation.RotationAxis(right, clamped);
  up = Turned(math::AxisY, rotation);
  dir = Turned(math::Cross(right, math::AxisY), rotation);
  changed = true;
  UpdateFrustum();
}

void MapCamera::UpdateFrustum() {
  render::Camera::UpdateFrustum();
  RebuildCullingFrustum();
}

void MapCamera::RebuildCullingFrustum() {
  // Starting again from the camera's own planes keeps the margins from adding up over repeated
  // rebuilds.
  cullingFrustum_ = *this;
  const math::vec3 light = TowardsSceneLight();
  for (math::plane& side : cullingFrustum_.planes) {
    // The planes' normals point into the volume: out is against them.
    const math::vec3 outward = -side.normal;
    const float k = math::Dot(light, math::Normalize(math::vec3(outward.x, 0.0f, outward.z)));
    // For a unit light direction, a side facing the light squarely (k = 1) moves out by 40, one at
    // k = 0.5 by 25, and one at k = 0.2 or less by 10. Without a light k is 0, which leaves the
    // plain margin.
    const float margin = k > CullingLightThreshold ? CullingShadowMargin * k + CullingMargin : CullingMargin;
    side.point += outward * margin;
  }
}

void MapCamera::SetViewport(const render::Viewport& viewport) {
  if (viewport.Width <= 0 || viewport.Height <= 0) return;
  // A viewport 1000 high with a field of view of 45 degrees gives 1000 / tan(22.5 degrees), about
  // 2414.
  projectionScale_ = static_cast<float>(viewport.Height) / math::Tan(fovY / 2.0f);
  SetAspect(static_cast<float>(viewport.Width) / static_cast<float>(viewport.Height));
  UpdateFrustum();
}

// ---- Settings --------------------------------------------------------------------------------------------

void MapCamera::ApplySettings(const MapCameraSettings& settings, float aspect_) {
  Settings = settings;
  SetPerspective(Settings.FovY, Settings.MinZ, Settings.MaxZ);
  SetAspect(aspect_);
}

// ---- Primitive moves -------------------------------------------------------------------------------------

math::vec3 MapCamera::Turned(const math::vec3& v, const math::mat4x4& rotation) {
  // Renormalising after each turn stops rounding errors from building up in the axes over many
  // frames.
  return math::Normalize(math::TransformNormal(v, rotation));
}

void MapCamera::MoveSideways(std::int32_t bit, float dt) {
  // At MoveSpeed 200, full speed factor, altitude 50 and dt 0.02 the step is 2 units.
  const float step = Settings.MoveSpeed * speedFactor_ * 0.01f * Altitude(eye) * dt;
  eye += right * (bit == MoveRight ? step : -step);
  changed = true;
}

void MapCamera::MoveOnGround(std::int32_t bit, float dt) {
  // Looking straight up or down the view has no horizontal part: Up's stands in for it.
  const math::vec3& along = math::Dot(dir, math::AxisY) >= 1.0f - math::Epsilon ? up : dir;
  // Dropping y and normalising again makes the ground speed independent of how steeply the camera
  // looks down.
  const math::vec3 flat = math::Normalize(math::vec3(along.x, 0.0f, along.z));
  const float step = speedFactor_ * Settings.MoveSpeed * dt * 0.01f * Altitude(eye);
  eye += flat * (bit == MoveForward ? step : -step);
  changed = true;
}

void MapCamera::Dolly(std::int32_t bit, float dt) {
  // The speed factor plays no part here, so a dolly has no ramp. At ZoomSpeed 20, altitude 100 and
  // dt 0.02 the step is 2 units.
  const float step = Settings.ZoomSpeed * 0.5f * std::sqrt(Altitude(eye)) * dt;
  eye += dir * (bit == MoveForward ? step : -step);
  changed = true;
}

void MapCamera::RotateAbout(const math::vec3& axis, std::int32_t bit, float dt) {
  const float angle = Settings.RotateSpeed * dt;
  math::mat4x4 rotation;
  rotation.RotationAxis(axis, bit == TurnPositive ? angle : -angle);
  // One matrix turns all three axes, which keeps them at right angles to each other; the eye stays
  // where it is.
  dir = Turned(dir, rotation);
  up = Turned(up, rotation);
  right = Turned(right, rotation);
  changed = true;
  ClampPitch();
}

void MapCamera::Pitch(std::int32_t bit, float dt) {
  const float angle = Settings.RotateSpeed * dt;
  math::mat4x4 rotation;
  rotation.RotationAxis(right, bit == PitchDown ? -angle : angle);
  up = Turned(up, rotation);
  dir = Turned(dir, rotation);
  changed = true;
  ClampPitch();
}

void MapCamera::Yaw(std::int32_t bit, float dt) {
  RotateAbout(math::AxisY, bit == MoveLeft ? TurnNegative : TurnPositive, dt);
  // The turn changes right, from which the heading is derived; with dt 0 nothing has turned.
  if (dt != 0.0f) UpdateHeading();
}

void MapCamera::OrbitYaw(std::int32_t bit, const math::vec3& point, float dt) {
  // Measured before the turn. Afterwards the eye is set back from the point along the new dir, so
  // the point ends up straight ahead even if it was off centre before.
  const float distance = math::Distance(eye, point);
  Yaw(bit == MoveLeft ? MoveRight : MoveLeft, dt);
  eye = point - dir * distance;
}

void MapCamera::OrbitPitch(std::int32_t bit, const math::vec3& point, float dt) {
  const float distance = math::Distance(eye, point);
  Pitch(bit == PitchDown ? 0x2 : PitchDown, dt);
  // Pitch has already clamped dir here, so the orbit stops at the pitch limits together with the
  // view.
  eye = point - dir * distance;
}

void MapCamera::SaveView() { GetCameraPos(saved_); }

void MapCamera::RestoreView() {
  eye = saved_.Eye;
  dir = saved_.Dir;
  up = saved_.Up;
  right = saved_.Right;
  changed = true;
}

void MapCamera::GetCameraPos(CameraPosition& out) const {
  out.Eye = eye;
  out.Dir = dir;
  out.Up = up;
  out.Right = right;
}

// ---- Flights ---------------------------------------------------------------------------------------------

void MapCamera::JumpTo(const math::vec3& eye_, const math::vec3& direction, const math::vec3& up_) {
  SetViewNormalized(eye_, direction, up_);
  changed = true;
  UpdateFrustum();
  flightState_ = NotFlying;
  followed_.reset();
}

// The rows are dir, up and minus right. Since right is up x dir, dir x up is minus right, and this
// order gives a proper rotation; with plus right it would be a mirror image, which no quaternion
// can express. Update reads dir and up back from rows 0 and 1, so the two must agree.
math::quaternion MapCamera::OrientationOf(const math::vec3& dir_, const math::vec3& up_, const math::vec3& right_) {
  const math::vec3 back = -right_;
  const math::mat4x4 axes(dir_.x, dir_.y, dir_.z, 0.0f,  //
                          up_.x, up_.y, up_.z, 0.0f,     //
                          back.x, back.y, back.z, 0.0f,  //
                          0.0f, 0.0f, 0.0f, 1.0f);
  math::quaternion q;
  q.FromMatrix(axes);
  q.Normalize();
  return q;
}

void MapCamera::FlyTo(const math::vec3& eye_, const math::vec3& direction, const math::vec3& up_, float duration) {
  flightDuration_ = duration;
  flightElapsed_ = 0.0f;
  flightRate_ = duration > 0.0f ? 1.0f / duration : 0.0f;
  // Starting from the present view lets a new flight take over from a running one without a jump.
  startEye_ = eye;
  startOrientation_ = OrientationOf(dir, up, right);
  // The target axes made orthonormal, so that they form a rotation.
  targetEye_ = eye_;
  targetDir_ = math::Normalize(direction);
  // up_ must not be parallel to the direction, or the cross product vanishes and the axes form no
  // rotation.
  const math::vec3 targetRight = math::Normalize(math::Cross(up_, targetDir_));
  targetUp_ = math::Cross(targetDir_, targetRight);
  targetOrientation_ = OrientationOf(targetDir_, targetUp_, targetRight);
  flightState_ = Flying;
  followed_.reset();
}

void MapCamera::Follow(const objects::GameObjectPtr& object) {
  followed_ = object;
  flightState_ = Following;
  // A null object is accepted: the next Update finds it gone and ends the follow.
  followDistance_ = object ? math::Distance(eye, object->GetCurrentPosition()) : 0.0f;
}

// The state stays Following until the next Update, which finds no object and sets it to NotFlying.
void MapCamera::StopFollow() { followed_.reset(); }

bool MapCamera::FollowedObjectGone() const {
  if (!followed_ || followed_->GetKind() == objects::KindNull) return true;
  const std::uint32_t flags = followed_->GetFlags();
  if ((flags & (objects::flags::Dying | objects::flags::Dead | objects::flags::RemovalQueued)) != 0) return true;
  // The held pointer can outlast the object's place on the map, so the map must still return this
  // same object for its id.
  return GameMap::Instance().GetObjectById(followed_->GetId()) != followed_;
}

// ---- Zoom range ------------------------------------------------------------------------------------------

void MapCamera::ApplyZoom(float x) {
  // x blends linearly from the first pair at 0 to the second at 1: near distances of 60 and 100
  // with x = 0.5 give 80. x is not clamped.
  nearDistance_ = Settings.MinDistance + (Settings.MinDistance2 - Settings.MinDistance) * x;
  farDistance_ = Settings.MaxDistance + (Settings.MaxDistance2 - Settings.MaxDistance) * x;
}

void MapCamera::SetZoomFromPoint(const math::vec3& point) {
  easing_ = false;
  const float range = farDistance_ - nearDistance_;
  // An empty range has one distance only: the near one.
  zoomFactor_ = range != 0.0f ? (math::Distance(eye, point) - nearDistance_) / range : 0.0f;
}

float MapCamera::EaseZoom(float value) {
  const float range = farDistance_ - nearDistance_;
  const float target = nearDistance_ + range * zoomFactor_;
  // With a range of 60 to 110 and a factor of 0.5 the target is 85. From 60 the calls return 70,
  // 76, 79.6, 81.76 and 83.06, and the next one stops there, being within 2.5.
  if (std::fabs(value - target) <= 0.05f * range) {
    easing_ = false;
    return value;
  }
  easing_ = true;
  return value + 0.4f * (target - value);
}

// ---- Held directions -------------------------------------------------------------------------------------

void MapCamera::StopMoving() {
  // The speed factor and the masks are left alone, so the camera still coasts to a halt in Update.
  moving_ = false;
  accelerating_ = false;
}

void MapCamera::ResetSpeed() {
  accelerating_ = false;
  speedFactor_ = 0.0f;
}

void MapCamera::OnMoveCommand(std::int32_t mask, CameraCommand& command) {
  command.State = CameraCommand::Done;
  if (mask == 0) return;
  moving_ = true;
  accelerating_ = true;
  // A new press ends the coasting of an earlier direction at once, while the speed already reached
  // carries over.
  releasedMask_ = 0;
  heldMask_ |= mask;
}

void MapCamera::OnStopCommand(std::int32_t mask, CameraCommand& command) {
  command.State = CameraCommand::Done;
  // True when this stop releases the last held direction. With 0x14 held, stopping 0x10 leaves 0x4
  // moving and ends 0x10 at once; stopping 0x4 then starts the coasting, and releasedMask_
  // remembers its direction because heldMask_ is emptied below.
  if ((heldMask_ & ~mask) == 0) {
    moving_ = false;
    accelerating_ = false;
    releasedMask_ = mask;
  }
  heldMask_ &= ~mask;
}

// ---- The map's view ----------------------------------------------------------------------------------

std::int32_t MapCamera::RegisterView(GameMap& map) {
  Id = map.RegisterView(this, Id);
  return Id;
}

// The result refers into the camera itself, so it is valid no longer than the camera and changes
// with its next rebuild.
const math::frustrum& CullingFrustumOf(const math::BaseCamera& camera) {
  const auto* mapCamera = dynamic_cast<const MapCamera*>(&camera);
  return mapCamera ? mapCamera->GetCullingFrustum() : camera;
}

// ---- The frame -------------------------------------------------------------------------------------------

bool MapCamera::Update(float dt) {
  if (flightState_ == Flying) {
    flightElapsed_ += dt;
    // Capping the time makes t exactly 1 on the last step, so the flight ends on the target and
    // not past it.
    if (flightElapsed_ > flightDuration_) flightElapsed_ = flightDuration_;
    // Over 2 seconds, t is about 0.15 after 0.5 seconds and 0.5 after 1 second, with a gentle
    // start and stop.
    const float t = flightDuration_ > 0.0f ? 0.5f - 0.5f * math::Cos(math::Pi * flightElapsed_ / flightDuration_) : 1.0f;
    const math::quaternion orientation = math::Slerp(startOrientation_, targetOrientation_, t);
    math::mat4x4 axes;
    axes.RotationQuaternion(orientation);
    const math::vec3 newDir(axes.m[0][0], axes.m[0][1], axes.m[0][2]);
    const math::vec3 newUp(axes.m[1][0], axes.m[1][1], axes.m[1][2]);
    SetView(startEye_ + (targetEye_ - startEye_) * t, newDir, newUp);
    UpdateFrustum();
    if (flightElapsed_ >= flightDuration_) flightState_ = NotFlying;
  } else if (flightState_ == Following) {
    if (FollowedObjectGone()) {
      flightState_ = NotFlying;
      followed_.reset();
    } else {
      // The eye is derived from dir on each update, so turning the view while following swings the
      // camera around the object.
      eye = followed_->GetCurrentPosition() - dir * followDistance_;
      changed = true;
      UpdateFrustum();
    }
  }

  if (accelerating_) {
    if (speedFactor_ < 1.0f) speedFactor_ += SpeedGrowth * dt;
    if (speedFactor_ > 1.0f) speedFactor_ = 1.0f;
  } else if (speedFactor_ > 0.0f) {
    speedFactor_ -= SpeedDecay * dt;
    if (speedFactor_ < 0.0f) {
      // The masks are kept until the speed runs out, since the coasting steps below still need
      // their directions.
      speedFactor_ = 0.0f;
      heldMask_ = 0;
      releasedMask_ = 0;
    }
  }

  bool moved = false;
  if (moving_ || speedFactor_ > 0.0f) {
    moved = true;
    // The speed was updated above, so a newly held direction already moves in its first frame.
    // Opposite directions held together cancel out, yet still count as moved.
    const std::int32_t directions = heldMask_ | releasedMask_;
    if (directions & MoveLeft) MoveSideways(MoveLeft, dt);
    if (directions & MoveRight) MoveSideways(MoveRight, dt);
    if (directions & MoveForward) MoveOnGround(MoveForward, dt);
    if (directions & MoveBack) MoveOnGround(MoveBack, dt);
  }

  if (IsChanged(false)) UpdateFrustum();

  if (!commands_.empty()) {
    // The step may take the command out of the list.
    const CameraCommandPtr front = commands_.front();
    front->Step(*this);
  }
  return moved || easing_;
}

}  // namespace map
