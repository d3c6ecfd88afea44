#pragma once
// Sources of chunk text and the one way chunks are compiled. The script engine does not verify
// precompiled chunks, and a crafted one can read and write any memory: every load refuses them.
#include <cstddef>
#include <string>

struct lua_State;

namespace scripts {

// A source of chunk text: each read gives the next block, an empty block at the end.
class ChunkReader {
 public:
  virtual ~ChunkReader() = default;
  virtual const char* Read(lua_State* state, std::size_t& size) = 0;
};

// The whole text once.
class StringChunkReader : public ChunkReader {
 public:
  explicit StringChunkReader(const char* text, std::size_t length) : text_(text), length_(length), done_(length == 0) {}
  explicit StringChunkReader(const std::string& text) : StringChunkReader(text.data(), text.size()) {}
  const char* Read(lua_State* state, std::size_t& size) override;

 private:
  const char* text_;
  std::size_t length_;
  bool done_;
};

// Compiles the reader's text as one chunk under the chunk name. Returns the script engine's load status
// with the compiled function, or the error message, on the stack top. A chunk whose text starts with
// the precompiled-chunk mark (ESC) is refused with a message.
int LoadChunk(lua_State* state, ChunkReader& reader, const char* chunkName);

// The displayed form of a chunk name in messages ("@file" shows as "file").
std::string ShowChunkName(const char* chunkName);

}  // namespace scripts
