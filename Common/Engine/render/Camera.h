#pragma once
// The renderer's scene camera and light. The game's map camera and its directional light derive from
// them; the renderer reads the camera's view, projection and view-projection matrices, and takes the
// camera part of the shadow-casting light for the shadow pass.
#include "Engine/render/RenderTypes.h"
#include "Foundation/geometry/BaseCamera.h"

namespace render {

class Camera : public math::BaseCamera {
 public:
  Camera() = default;
  // Takes the viewport's aspect (width / height) and rebuilds the projection; an empty viewport
  // changes nothing.
  virtual void SetViewport(const Viewport& viewport);

  // Archive form: "BaseCamera" (the base). Defined for the four archives of the data files.
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// A light with its colours. The shadow-casting light the renderer is given is also a Camera.
class Light {
 public:
  Light() = default;
  Light(const ColorValue& ambient, const ColorValue& diffuse, const ColorValue& specular)
      : Ambient(ambient), Diffuse(diffuse), Specular(specular) {}
  virtual ~Light();

  // The camera part of the light, none for a light without one.
  Camera* GetCameraPart();

  // Archive form: "Ambient", "Diffuse", "Specular".
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  ColorValue Ambient;
  ColorValue Diffuse;
  ColorValue Specular;
};

}  // namespace render
