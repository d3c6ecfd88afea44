/*
 * Turns a viewport into a camera aspect and finds, by runtime cast, the camera part of a light.
 */
#include "Engine/render/Camera.h"

namespace render {

void Camera::SetViewport(const Viewport& viewport) {
  if (viewport.Width <= 0 || viewport.Height <= 0) return;
  SetAspect(static_cast<float>(viewport.Width) / static_cast<float>(viewport.Height));
}

Light::~Light() = default;

Camera* Light::GetCameraPart() { return dynamic_cast<Camera*>(this); }

}  // namespace render
