#pragma once
// Archive forms of the math records. They are plain values: written without class information and
// never tracked, so an archive holds just their fields.
#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/tracking.hpp>

#include "Foundation/math/Color.h"
#include "Foundation/math/LinearFunc.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/math/Quaternion.h"
#include "Foundation/math/Random.h"
#include "Foundation/math/Vector.h"

#define MATH_VALUE_RECORD(type)                                                  \
  BOOST_CLASS_IMPLEMENTATION(type, boost::serialization::object_serializable) \
  BOOST_CLASS_TRACKING(type, boost::serialization::track_never)

MATH_VALUE_RECORD(math::vec2)
MATH_VALUE_RECORD(math::vec3)
MATH_VALUE_RECORD(math::vec4)
MATH_VALUE_RECORD(math::quaternion)
MATH_VALUE_RECORD(math::color4)
MATH_VALUE_RECORD(math::mat4x4)
MATH_VALUE_RECORD(math::RandomGenerator)
// A curve holds nothing but its base, which has class information (as do its nodes and their list).
MATH_VALUE_RECORD(math::LinearFunc<float>)
MATH_VALUE_RECORD(math::LinearFunc<math::color4>)

namespace math {

// A generator is saved with the game that owns it, so a loaded game draws on where it left off.
template <class Archive>
void serialize(Archive& ar, RandomGenerator& generator, const unsigned int) {
  std::uint32_t seed = generator.GetSeed();
  std::uint32_t calls = generator.GetCalls();
  ar& boost::serialization::make_nvp("Seed", seed);
  ar& boost::serialization::make_nvp("Calls", calls);
  generator.SetSeed(seed);
  generator.SetCalls(calls);
}

template <class Archive>
void serialize(Archive& ar, vec2& v, const unsigned int) {
  ar& boost::serialization::make_nvp("X", v.x);
  ar& boost::serialization::make_nvp("Y", v.y);
}

template <class Archive>
void serialize(Archive& ar, vec3& v, const unsigned int) {
  ar& boost::serialization::make_nvp("X", v.x);
  ar& boost::serialization::make_nvp("Y", v.y);
  ar& boost::serialization::make_nvp("Z", v.z);
}

template <class Archive>
void serialize(Archive& ar, vec4& v, const unsigned int) {
  ar& boost::serialization::make_nvp("X", v.x);
  ar& boost::serialization::make_nvp("Y", v.y);
  ar& boost::serialization::make_nvp("Z", v.z);
  ar& boost::serialization::make_nvp("W", v.w);
}

template <class Archive>
void serialize(Archive& ar, quaternion& q, const unsigned int) {
  ar& boost::serialization::make_nvp("X", q.x);
  ar& boost::serialization::make_nvp("Y", q.y);
  ar& boost::serialization::make_nvp("Z", q.z);
  ar& boost::serialization::make_nvp("W", q.w);
}

template <class Archive>
void serialize(Archive& ar, color4& c, const unsigned int) {
  ar& boost::serialization::make_nvp("R", c.r);
  ar& boost::serialization::make_nvp("G", c.g);
  ar& boost::serialization::make_nvp("B", c.b);
  ar& boost::serialization::make_nvp("A", c.a);
}

// The sixteen floats in row order, in one element.
template <class Archive>
void serialize(Archive& ar, mat4x4& m, const unsigned int) {
  auto data = boost::serialization::make_array(&m.m[0][0], 16);
  ar& boost::serialization::make_nvp("data", data);
}

// A curve: its base "BasicFunc", holding "Nodes", each node "x" (time) then "y" (value).
template <class Archive, class T>
void serialize(Archive& ar, FuncNode<T>& node, const unsigned int) {
  ar& boost::serialization::make_nvp("x", node.x);
  ar& boost::serialization::make_nvp("y", node.y);
}

template <class Archive, class T>
void serialize(Archive& ar, BasicFunc<T>& func, const unsigned int) {
  ar& boost::serialization::make_nvp("Nodes", func.Nodes);
}

template <class Archive, class T>
void serialize(Archive& ar, LinearFunc<T>& func, const unsigned int) {
  ar& boost::serialization::make_nvp("BasicFunc", static_cast<BasicFunc<T>&>(func));
}

}  // namespace math
