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
  // A block of bytes as little-endian words of four, the last one to three bytes one by one: a quarter
  // of PutBytes' steps for a long block (another value than PutBytes gives).
  constexpr void PutBlock(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
      PutWord(std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 | std::uint32_t{bytes[i + 2]} << 16 |
              std::uint32_t{bytes[i + 3]} << 24);
    }
    for (; i < size; ++i) value_ = (value_ ^ bytes[i]) * Prime;
  }
  constexpr std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_ = Basis;
};

// A 64-bit value mixed so that every bit of it reaches every bit of the result (the finalizer of
// splitmix64): for digests kept as sums of parts, whose parts must not cancel or line up.
constexpr std::uint64_t Spread(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// The digest of a block of bytes.
inline std::uint64_t Fnv1aOf(const void* data, std::size_t size) {
  Fnv1a hash;
  hash.PutBytes(data, size);
  return hash.Value();
}

}  // namespace common
