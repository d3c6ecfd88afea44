#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Foundation/common/Fnv1a.h"

namespace {

// The published values of the bytes' digest: replays, saved checks and the network's packets carry it.
TEST(Fnv1a, BytesGiveThePublishedDigests) {
  struct Case {
    std::string bytes;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {"", 0xcbf29ce484222325ull},
      {"a", 0xaf63dc4c8601ec8cull},
      {"foobar", 0x85944171f73967e8ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(common::Fnv1aOf(c.bytes.data(), c.bytes.size()), c.digest);
    // Fed in pieces, the same.
    common::Fnv1a pieces;
    for (const char byte : c.bytes) pieces.PutBytes(&byte, 1);
    EXPECT_EQ(pieces.Value(), c.digest);
  }
}

// A word goes in whole: its digest is not that of its bytes, and stays what the state checks always had.
TEST(Fnv1a, AWordIsOneStep) {
  common::Fnv1a words;
  words.PutWord(0x01020304u);
  words.PutWord(0xffffffffu);
  EXPECT_EQ(words.Value(), 0x04c2cce1f11b9604ull);
  const unsigned char bytes[] = {4, 3, 2, 1, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(common::Fnv1aOf(bytes, sizeof bytes), 0x8a8e4b80f29e3ee1ull);
  // A word below 256 is its one byte.
  common::Fnv1a small;
  small.PutWord('a');
  EXPECT_EQ(small.Value(), 0xaf63dc4c8601ec8cull);
}

}  // namespace
