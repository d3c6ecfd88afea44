#include "Scripts/LuaChunk.h"

#include "Scripts/LuaApi.h"
#include "Scripts/ScriptBudgets.h"

namespace scripts {

const char* StringChunkReader::Read(lua_State*, std::size_t& size) {
  if (done_) {
    size = 0;
    return nullptr;
  }
  done_ = true;
  size = length_;
  return text_;
}

std::string ShowChunkName(const char* chunkName) {
  if (chunkName == nullptr) return "?";
  if (*chunkName == '@' || *chunkName == '=') return chunkName + 1;
  return chunkName;
}

namespace {

// Passes the blocks of another reader through, refusing the text when its first byte marks a
// precompiled chunk. The script engine looks at that one byte to choose its undumper.
struct GuardedReader {
  ChunkReader& reader;
  const char* chunkName;
  bool checked = false;

  static const char* Read(lua_State* state, void* data, std::size_t* size) {
    auto& self = *static_cast<GuardedReader*>(data);
    const char* block = self.reader.Read(state, *size);
    if (block == nullptr || *size == 0) {
      *size = 0;
      return nullptr;
    }
    // Compiling costs by the text's bytes, charged before the block is read: a chunk past the budget
    // stops while it loads, the budget's error its load error.
    ChargeInstructions(state, static_cast<double>(*size) * ChunkByteCost);
    if (!self.checked) {
      self.checked = true;
      if (block[0] == LUA_SIGNATURE[0]) {
        // Raised inside the engine's protected load: it becomes the load's error.
        lua_pushfstring(state, "%s: precompiled chunks are not accepted", ShowChunkName(self.chunkName).c_str());
        lua_error(state);
      }
    }
    return block;
  }
};

}  // namespace

int LoadChunk(lua_State* state, ChunkReader& reader, const char* chunkName) {
  GuardedReader guard{reader, chunkName};
  return lua_load(state, &GuardedReader::Read, &guard, chunkName);
}

}  // namespace scripts
