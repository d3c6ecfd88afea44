/*
 * Flattens typed values into 32-bit words appended to bytes_; every Put overload ends in PutRaw.
 * The bytes carry no field names or type tags, so the order of the calls is the format, and both
 * sides of a comparison must write in the same order.
 */
#include "GameComponents/GameObjects/GameObject/StateWriter.h"

#include <cstring>

#include "Foundation/common/Fnv1a.h"
#include "GameComponents/GameObjects/GameObject/GameObjectState.h"

namespace objects {

void StateWriter::PutRaw(std::uint32_t bits) {
  // Little-endian whatever the host, so digests compare across machines.
  for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(bits >> shift));
}

void StateWriter::Put(std::int32_t value) { PutRaw(static_cast<std::uint32_t>(value)); }

void StateWriter::Put(std::uint32_t value) { PutRaw(value); }

void StateWriter::Put(float value) {
  std::uint32_t bits = 0;
  // Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000, written 00
  // 00 80 3F. Zero and minus zero compare equal as floats but give different bytes.
  std::memcpy(&bits, &value, sizeof bits);
  PutRaw(bits);
}

void StateWriter::Put(const std::wstring& text) {
  // The length goes first so that neighbouring texts cannot run together: "ab","c" and "a","bc"
  // differ. An empty text still writes four zero bytes.
  Put(static_cast<std::uint32_t>(text.size()));
  for (wchar_t c : text) PutRaw(static_cast<std::uint32_t>(c));
}

void StateWriter::Put(const math::vec3& v) {
  Put(v.x);
  Put(v.y);
  Put(v.z);
}

void StateWriter::Put(const math::mat4x4& m) {
  for (const auto& row : m.m) {
    for (float value : row) Put(value);
  }
}

std::uint64_t StateWriter::Digest(const std::vector<std::uint8_t>& bytes) {
  return common::Fnv1aOf(bytes.data(), bytes.size());
}

void WriteState(StateWriter& out, const GameObjectState& state) {
  out.Put(state.Matrix);
  // Inverse, Normal and Yaw are stored beside Matrix and can be set apart from it, so they are
  // written too: a difference in them shows even where the matrices agree.
  out.Put(state.Inverse);
  out.Put(state.Normal);
  out.Put(state.Yaw);
  out.Put(state.Tick);
}

}  // namespace objects
