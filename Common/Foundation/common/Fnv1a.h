#pragma once
// FNV-1a, 64 bits: the program's one digest that tells data apart (a mission's data, the state checks
// of the lockstep, the event table, the script bindings). Quick and good at telling runs apart; no
// guard against a forger. Its values go into replays, saved checks and the network's packets, so they
// never change: a caller feeds it bytes, or 32-bit words whole (each word XORed in at once, one
// multiplication a word), and always the same way.
#include <cstddef>
#include <cstdint>

namespace common {

class Fnv1a {
 public:
  static constexpr std::uint64_t Basis = 14695981039346656037ull;
  static constexpr std::uint64_t Prime = 1099511628211ull;

  // Each byte in order: the digest of the bytes.
  constexpr void PutBytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * Prime;
  }
  // The word in one step, not its four bytes (another value): for digests of values read as words.
  constexpr void PutWord(std::uint32_t word) { value_ = (value_ ^ word) * Prime; }
  constexpr std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_ = Basis;
};

// The digest of a block of bytes.
inline std::uint64_t Fnv1aOf(const void* data, std::size_t size) {
  Fnv1a hash;
  hash.PutBytes(data, size);
  return hash.Value();
}

}  // namespace common
