// Archive forms of the map camera and its settings.
#include <boost/serialization/base_object.hpp>

#include "Foundation/common/Serialization.h"
#include "GameComponents/GameMap/MapCamera.h"

namespace map {

// The calls run in record order for both loading and saving, and a binary archive stores no names,
// so moving or inserting a field makes existing binary records read into the wrong members.
template <class Archive>
void MapCameraSettings::serialize(Archive& archive, const unsigned int version) {
  using boost::serialization::make_nvp;
  common::CheckClassVersion(version, 1, "map::MapCameraSettings");
  archive& make_nvp("FovY", FovY);
  archive& make_nvp("MinZ", MinZ);
  archive& make_nvp("MaxZ", MaxZ);
  archive& make_nvp("MoveSpeed", MoveSpeed);
  archive& make_nvp("RotateSpeed", RotateSpeed);
  archive& make_nvp("ZoomSpeed", ZoomSpeed);
  archive& make_nvp("MinAltitude", MinAltitude);
  archive& make_nvp("MaxAltitude", MaxAltitude);
  archive& make_nvp("MinAngle", MinAngle);
  archive& make_nvp("MaxAngle", MaxAngle);
  archive& make_nvp("RealMaxAngle", RealMaxAngle);
  archive& make_nvp("MinDistance", MinDistance);
  archive& make_nvp("MaxDistance", MaxDistance);
  // A version 0 record holds no second pair, so loading one with distances 10 and 40 gives 10 and
  // 40 here as well. The copies need MinDistance and MaxDistance to have been read already.
  if (version >= 1) {
    archive& make_nvp("MinDistance2", MinDistance2);
    archive& make_nvp("MaxDistance2", MaxDistance2);
  } else if constexpr (Archive::is_loading::value) {
    // Records from before the second zoom range: the range does not change with the map.
    MinDistance2 = MinDistance;
    MaxDistance2 = MaxDistance;
  }
  archive& make_nvp("BorderSize", BorderSize);
  archive& make_nvp("Bounds", Bounds);
}

template <class Archive>
void MapCamera::serialize(Archive& archive, const unsigned int version) {
  using boost::serialization::make_nvp;
  common::CheckClassVersion(version, 0, "map::MapCamera");
  archive& make_nvp("RenderCamera", boost::serialization::base_object<render::Camera>(*this));
  archive& make_nvp("Settings", Settings);
  archive& make_nvp("Id", Id);
  // Runs on loading alone, after the base camera and Settings are in place. The aspect is set to 1
  // before the frustum and heading are recomputed, whatever the record held.
  if constexpr (Archive::is_loading::value) {
    SetAspect(1.0f);
    UpdateFrustum();
    UpdateHeading();
  }
}

// The template bodies are visible in this source file alone, so an archive type without a line
// below fails at link time.
#define MAP_CAMERA_ARCHIVE(Archive)                                          \
  template void MapCameraSettings::serialize(Archive&, const unsigned int); \
  template void MapCamera::serialize(Archive&, const unsigned int);

MAP_CAMERA_ARCHIVE(boost::archive::xml_woarchive)
MAP_CAMERA_ARCHIVE(common::xml_wiarchive)
MAP_CAMERA_ARCHIVE(boost::archive::binary_oarchive)
MAP_CAMERA_ARCHIVE(common::binary_iarchive)

}  // namespace map
