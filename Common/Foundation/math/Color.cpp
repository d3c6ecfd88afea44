#include "Foundation/math/Color.h"

namespace math {

namespace {

std::uint32_t ChannelByte(float channel) {
  const float scaled = channel * 255.0f;
  // Outside the range of int the conversion would be undefined; such a channel has no meaningful byte.
  if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
  return static_cast<std::uint32_t>(static_cast<int>(scaled)) & 0xffu;
}

}  // namespace

std::uint32_t color4::ToARGB() const {
  return ChannelByte(a) << 24 | ChannelByte(r) << 16 | ChannelByte(g) << 8 | ChannelByte(b);
}

bool color4::IsNear(const color4& other, float tolerance) const {
  return Equals(r, other.r, tolerance) && Equals(g, other.g, tolerance) && Equals(b, other.b, tolerance) &&
         Equals(a, other.a, tolerance);
}

}  // namespace math
