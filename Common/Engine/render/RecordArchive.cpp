// Archive forms of the renderer records the game stores: the camera, the light and the fog.
#include <boost/serialization/base_object.hpp>

#include "Engine/render/Camera.h"
#include "Engine/render/RenderArchive.h"
#include "Foundation/geometry/GeometryArchive.h"

namespace render {

template <class Archive>
void Camera::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "render::Camera");
  // base_object hands over the base part and also registers the base and derived relation with
  // Boost, which a plain cast would not do.
  ar& boost::serialization::make_nvp("BaseCamera", boost::serialization::base_object<math::BaseCamera>(*this));
}

template <class Archive>
void Light::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "render::Light");
  // Just these three colours pass through the archive, in this order.
  ar& boost::serialization::make_nvp("Ambient", Ambient);
  ar& boost::serialization::make_nvp("Diffuse", Diffuse);
  ar& boost::serialization::make_nvp("Specular", Specular);
}

template <class Archive>
void FogParameters::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "render::FogParameters");
  // The stored order differs from the order of the struct's members: Formula comes first, although
  // Start is declared first. Keep it, as binary data is read back by position. Values are taken as
  // read, with no range check on Formula or Mode.
  ar& boost::serialization::make_nvp("Formula", Formula);
  ar& boost::serialization::make_nvp("Mode", Mode);
  ar& boost::serialization::make_nvp("RangeBased", RangeBased);
  ar& boost::serialization::make_nvp("Enable", Enable);
  ar& boost::serialization::make_nvp("Color", Color);
  ar& boost::serialization::make_nvp("Start", Start);
  ar& boost::serialization::make_nvp("End", End);
  ar& boost::serialization::make_nvp("Density", Density);
}

// The serialize bodies are visible only in this source, so each record needs its instantiations
// here for other sources to link.
RENDER_INSTANTIATE_SERIALIZE(Camera)
RENDER_INSTANTIATE_SERIALIZE(Light)
RENDER_INSTANTIATE_SERIALIZE(FogParameters)

}  // namespace render
