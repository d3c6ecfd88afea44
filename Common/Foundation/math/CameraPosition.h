#pragma once
// Where a camera stands and looks: its position ("Eye"), view direction ("Dir") and up vector ("Up").
// Players keep one as the place their camera starts from; saved games store it with them.
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/math/MathArchive.h"
#include "Foundation/math/Vector.h"

namespace common {
void CheckClassVersion(unsigned int fileVersion, unsigned int knownVersion, const char* className);
}  // namespace common

namespace math {

struct CameraPosition {
  vec3 Eye;
  vec3 Dir;
  vec3 Up;
};

// Version 1 holds "Eye", "Dir", "Up"; a record of version 0 holds nothing and loads as all zeros.
template <class Archive>
void serialize(Archive& ar, CameraPosition& position, const unsigned int version) {
  common::CheckClassVersion(version, 1, "math::CameraPosition");
  if (version == 0) {
    position = CameraPosition();
    return;
  }
  ar& boost::serialization::make_nvp("Eye", position.Eye);
  ar& boost::serialization::make_nvp("Dir", position.Dir);
  ar& boost::serialization::make_nvp("Up", position.Up);
}

}  // namespace math

BOOST_CLASS_VERSION(math::CameraPosition, 1)
