/*
 * Compares two vectors component by component; the tolerance applies to each component, not to the
 * distance between them.
 */
#pragma once
#include <gtest/gtest.h>

#include "Foundation/math/Vector.h"

namespace mathtest {

inline void ExpectVec3Near(const math::vec3& actual, const math::vec3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace mathtest
