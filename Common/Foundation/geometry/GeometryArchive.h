#pragma once
// Archive forms of the geometry records. A box is a plain value (no class information); the view
// volume and the camera are records with class information. The aspect, the planes, the corners and
// the matrices are not stored: whoever loads a camera rebuilds its projection and its frustum.
#include <boost/serialization/base_object.hpp>

#include "Foundation/geometry/BaseCamera.h"
#include "Foundation/math/MathArchive.h"

MATH_VALUE_RECORD(math::box)

namespace math {

template <class Archive>
void serialize(Archive& ar, box& b, const unsigned int) {
  ar& boost::serialization::make_nvp("Origin", b.centre);
  ar& boost::serialization::make_nvp("Size", b.half);
}

template <class Archive>
void serialize(Archive& ar, frustrum& f, const unsigned int) {
  ar& boost::serialization::make_nvp("FovY", f.fovY);
  ar& boost::serialization::make_nvp("Height", f.height);
  ar& boost::serialization::make_nvp("ZNear", f.zNear);
  ar& boost::serialization::make_nvp("ZFar", f.zFar);
}

template <class Archive>
void serialize(Archive& ar, BaseCamera& c, const unsigned int) {
  ar& boost::serialization::make_nvp("frustrum", boost::serialization::base_object<frustrum>(c));
  ar& boost::serialization::make_nvp("Eye", c.eye);
  ar& boost::serialization::make_nvp("Dir", c.dir);
  ar& boost::serialization::make_nvp("Up", c.up);
  ar& boost::serialization::make_nvp("Right", c.right);
}

}  // namespace math
