#pragma once
// The state check of the simulation: every synchronised value of every object, written in a fixed
// order into a byte string. Two runs of the same orders must give the same bytes after every tick;
// floats are written by their bits, so even a difference in the last bit shows. Presentation state
// (render transforms, seen counts, camera views) is never written.
#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/math/Matrix.h"

namespace objects {

class StateWriter {
 public:
  void Put(std::int32_t value);
  void Put(std::uint32_t value);
  void Put(float value);
  void Put(bool value) { Put(static_cast<std::int32_t>(value ? 1 : 0)); }
  void Put(const std::wstring& text);
  void Put(const math::vec3& v);
  void Put(const math::mat4x4& m);

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // A 64-bit FNV-1a digest of the bytes, for logs and for comparing runs in different processes.
  std::uint64_t Digest() const { return Digest(bytes_); }
  static std::uint64_t Digest(const std::vector<std::uint8_t>& bytes);
  void Clear() { bytes_.clear(); }

 private:
  void PutRaw(std::uint32_t bits);

  std::vector<std::uint8_t> bytes_;
};

}  // namespace objects
