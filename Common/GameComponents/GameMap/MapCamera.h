#pragma once
// The game camera over the map. The game session owns one, applies its settings, checks its bounds
// and updates it every frame; the player scrolls, zooms, turns and orbits it through the primitive
// moves below, which the session combines. It can fly smoothly to a new view, follow an object, and
// keeps scrolling with acceleration and deceleration while a direction key is held. Held keys reach
// it as camera commands (CameraCommand.h) through the tick queue, so replays move it at the same
// ticks; the camera steps its front command once per frame.
//
// The camera is presentation: it reads the frame time, the map and the followed object's position,
// and never writes simulation state. It keeps a widened copy of its view volume for the object
// culling, so objects just outside the view that cast shadows into it stay drawn. Main thread only.
#include <cstdint>
#include <list>

#include <boost/serialization/version.hpp>

#include "Engine/render/Camera.h"
#include "Foundation/math/Quaternion.h"
#include "GameComponents/GameMap/CameraCommand.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace map {

class GameMap;

// Limits and speeds of the map camera. Archive class version 1: "FovY", "MinZ", "MaxZ",
// "MoveSpeed", "RotateSpeed", "ZoomSpeed", "MinAltitude", "MaxAltitude", "MinAngle", "MaxAngle",
// "RealMaxAngle", "MinDistance", "MaxDistance", "MinDistance2", "MaxDistance2" (from version 1; an
// older record copies the first pair), "BorderSize", "Bounds". A newer version is refused.
struct MapCameraSettings {
  float FovY = 0.7853982f;         // vertical field of view, radians
  float MinZ = 1.0f;               // near clip distance
  float MaxZ = 512.0f;             // far clip distance
  float MoveSpeed = 200.0f;        // per second and per 100 units of altitude
  float RotateSpeed = 1.5707964f;  // radians per second
  float ZoomSpeed = 20.0f;         // dolly speed factor
  float MinAltitude = 0.0f;        // MinAltitude, MaxAltitude, RealMaxAngle and BorderSize are the
  float MaxAltitude = 1000.0f;     // session's bound checks; the camera reads none of them
  float MinDistance = 60.0f;       // zoom range, first pair
  float MaxDistance = 110.0f;
  float MinDistance2 = 60.0f;      // zoom range, second pair
  float MaxDistance2 = 110.0f;
  float MinAngle = 0.7853982f;     // pitch clamp: 45 degrees between Up and the world's up
  float MaxAngle = 1.3962634f;     // 80 degrees
  float RealMaxAngle = 1.3962634f; // the session's own settings give it; MaxAngle until then
  float BorderSize = 10.0f;
  std::int32_t Bounds = 26;        // ClampPitch works while bit 0x2 is set and bit 0x1 clear

  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);
};

// Where the camera is, as replays record it.
struct CameraPosition {
  math::vec3 Eye;
  math::vec3 Dir;
  math::vec3 Up;
  math::vec3 Right;
};

class MapCamera : public render::Camera {
 public:
  // Direction bits of the held and released masks and of the primitive moves.
  enum Direction : std::int32_t {
    MoveLeft = 0x4,      // along -Right
    MoveRight = 0x8,     // along +Right
    MoveForward = 0x10,  // forward on the ground (Dolly: towards the view)
    MoveBack = 0x20,
  };
  // Turn bits of RotateAbout, Pitch and Yaw.
  enum Turn : std::int32_t {
    PitchDown = 0x1,     // Pitch: negative about Right
    TurnPositive = 0x40, // RotateAbout: positive about the axis
    TurnNegative = 0x80,
  };
  enum FlightState : std::int32_t { NotFlying = 0, Flying = 1, Following = 2 };

  // Default settings, perspective from them with aspect 1, at (0, 10, 0) looking straight down with
  // up along +z.
  MapCamera();
  ~MapCamera() override;
  MapCamera(const MapCamera&) = delete;
  MapCamera& operator=(const MapCamera&) = delete;

  // ---- The bases' operations ---------------------------------------------------------------------
  // Each recomputes the heading afterwards.
  void SetView(const math::vec3& eye_, const math::vec3& dir_, const math::vec3& up_) override;
  void SetViewAngles(const math::vec3& target, float a, float b, float distance) override;
  // With Bounds bit 0x2 set and 0x1 clear, keeps the angle between Up and the world's up within
  // MinAngle and MaxAngle (negative when the turn from the world's up to Up goes against Right).
  void ClampPitch() override;
  // Rebuilds the view and its frustum, then the culling frustum.
  void UpdateFrustum() override;
  // Projection scale = height / tan(FovY / 2), aspect = width / height, frustum rebuilt. An empty
  // viewport changes nothing.
  void SetViewport(const render::Viewport& viewport) override;

  // ---- Settings ----------------------------------------------------------------------------------
  // Takes all the settings, then the perspective from them and the aspect.
  void ApplySettings(const MapCameraSettings& settings, float aspect);
  const MapCameraSettings& GetSettings() const { return Settings; }

  // ---- Primitive moves, each by dt seconds; each marks the camera changed ------------------------
  // h below is the altitude |eye.y|: scrolling grows with it and stops at 0.
  // Along +Right for MoveRight, -Right for any other bit: MoveSpeed x speed factor x 0.01 h x dt.
  void MoveSideways(std::int32_t bit, float dt);
  // Along the view's horizontal direction (Up's when looking straight up or down), forward for
  // MoveForward, back for any other bit: speed factor x MoveSpeed x dt x 0.01 h. Nothing when the
  // direction has no horizontal part.
  void MoveOnGround(std::int32_t bit, float dt);
  // Along Dir for MoveForward, back for any other bit: ZoomSpeed x 0.5 sqrt(h) x dt.
  void Dolly(std::int32_t bit, float dt);
  // Turns the axes about `axis` by RotateSpeed x dt, positive for TurnPositive; then ClampPitch.
  void RotateAbout(const math::vec3& axis, std::int32_t bit, float dt);
  // Turns Up and Dir about Right by RotateSpeed x dt, negative for PitchDown; then ClampPitch.
  void Pitch(std::int32_t bit, float dt);
  // About the world's up: negative for MoveLeft, positive otherwise.
  void Yaw(std::int32_t bit, float dt);
  // Yaw or pitch keeping the distance to `point`, the eye put back on the line through it.
  void OrbitYaw(std::int32_t bit, const math::vec3& point, float dt);
  void OrbitPitch(std::int32_t bit, const math::vec3& point, float dt);

  // The session saves the view before a move and restores it when its bound check fails.
  void SaveView();
  void RestoreView();
  void GetCameraPos(CameraPosition& out) const;

  // ---- Flights -----------------------------------------------------------------------------------
  // At once to the view (direction and up normalised); any flight or follow ends. Both let go of a
  // followed object.
  void JumpTo(const math::vec3& eye_, const math::vec3& direction, const math::vec3& up_);
  // Eases the eye and the orientation to the view over `duration` seconds (cosine easing); a
  // duration not above 0 arrives at the next update.
  void FlyTo(const math::vec3& eye_, const math::vec3& direction, const math::vec3& up_, float duration);
  // Keeps the object at its present distance along the view, axes unchanged, until it is gone:
  // released, dying, dead or off the map. The camera's own reference does not keep it followed.
  void Follow(const objects::GameObjectPtr& object);
  void StopFollow();
  std::int32_t GetFlightState() const { return flightState_; }  // For tests.
  const objects::GameObjectPtr& GetFollowedObject() const { return followed_; }  // For tests.

  // ---- Zoom range --------------------------------------------------------------------------------
  // The session passes the map's distance factor at the camera's ground point.
  void ApplyZoom(float x);
  // Re-anchors the zoom factor at the eye's distance to the point.
  void SetZoomFromPoint(const math::vec3& point);
  // Sets the zoom factor itself (a loaded game sets -1: no zoom anchored yet).
  void SetZoomFactor(float factor) { zoomFactor_ = factor; }
  // The next distance value: 0.4 of the way to the zoom factor's distance, or the value itself once
  // within 0.05 of the range.
  float EaseZoom(float value);
  float GetZoomFactor() const { return zoomFactor_; }  // For tests.
  float GetNearDistance() const { return nearDistance_; }
  float GetFarDistance() const { return farDistance_; }
  bool IsEasing() const { return easing_; }  // For tests.

  // ---- Held directions ---------------------------------------------------------------------------
  // The application lost the focus: no direction counts as held; the command list stays.
  void StopMoving();
  // After a saved game is loaded: no speed left.
  void ResetSpeed();
  // The session's one-off scroll step moves at the given speed and clears it again afterwards.
  void SetMoving(bool moving, float speedFactor) {
    moving_ = moving;
    speedFactor_ = speedFactor;
  }
  // What the move and stop commands do (CameraCommand.h): the command is done either way.
  void OnMoveCommand(std::int32_t mask, CameraCommand& command);
  void OnStopCommand(std::int32_t mask, CameraCommand& command);
  CameraCommandList& GetCommands() { return commands_; }
  float GetSpeedFactor() const { return speedFactor_; }  // For tests.
  bool IsMoving() const { return moving_; }  // For tests.
  bool IsAccelerating() const { return accelerating_; }  // For tests.
  std::int32_t GetHeldMask() const { return heldMask_; }  // For tests.
  std::int32_t GetReleasedMask() const { return releasedMask_; }  // For tests.

  // ---- The map's view ----------------------------------------------------------------------------
  // A view of the map for this camera under its Id (the next free id while the Id is negative, so a
  // loaded camera keeps its own), which becomes the Id. Returns it.
  std::int32_t RegisterView(GameMap& map);

  // ---- The frame ---------------------------------------------------------------------------------
  // Flight or follow, speed, held-direction moves, the frustum when changed, one step of the front
  // command. True when a direction moved the eye or the zoom is easing.
  bool Update(float dt);

  const math::frustrum& GetCullingFrustum() const { return cullingFrustum_; }
  // x and z of Right x the world's up: the horizontal forward direction.
  math::vec2 GetHeading() const { return heading_; }
  float GetProjectionScale() const { return projectionScale_; }  // For tests.

  // Archive form, class version 0: "RenderCamera" (the base), "Settings", "Id". A loaded camera
  // rebuilds its projection with aspect 1, its frustum and its heading.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

  MapCameraSettings Settings;
  std::int32_t Id = -1;  // the map's view id (GameMap::RegisterView)

 private:
  void UpdateHeading();
  void RebuildCullingFrustum();
  bool FollowedObjectGone() const;
  // Turns the vector about the axis by the angle, renormalised (zero when too short).
  static math::vec3 Turned(const math::vec3& v, const math::mat4x4& rotation);
  static math::quaternion OrientationOf(const math::vec3& dir_, const math::vec3& up_, const math::vec3& right_);

  float zoomFactor_ = 0.0f;
  bool easing_ = false;
  float nearDistance_ = 60.0f;
  float farDistance_ = 110.0f;
  math::frustrum cullingFrustum_;
  float projectionScale_ = 0.0f;

  std::int32_t flightState_ = NotFlying;
  math::vec3 targetEye_;
  math::vec3 targetDir_;
  math::vec3 targetUp_;
  math::quaternion targetOrientation_;
  float flightDuration_ = 0.0f;
  float flightElapsed_ = 0.0f;
  float flightRate_ = 0.0f;
  math::vec3 startEye_;
  math::quaternion startOrientation_;
  objects::GameObjectPtr followed_;
  float followDistance_ = 0.0f;

  CameraPosition saved_;
  math::vec2 heading_;

  float speedFactor_ = 0.0f;
  bool accelerating_ = false;
  CameraCommandList commands_;
  bool moving_ = false;
  std::int32_t heldMask_ = 0;
  std::int32_t releasedMask_ = 0;
};

// What a view culls objects with: a map camera's widened culling frustum, any other camera's own.
const math::frustrum& CullingFrustumOf(const math::BaseCamera& camera);

}  // namespace map

// In the header: a record's version is taken where it is written and read.
BOOST_CLASS_VERSION(map::MapCameraSettings, 1)
