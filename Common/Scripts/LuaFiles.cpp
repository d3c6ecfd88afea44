#include <memory>
#include <string>

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContext.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaChunk.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaText.h"
#include "Scripts/LuaValueFile.h"
#include "Scripts/ScriptFiles.h"

namespace scripts {

namespace {

// Reads a file of the virtual file system block by block. Script files are named by data and by
// scripts: the path is confined to the mounts (no "..", no way out through a link, not the whole
// machine) and read among what the game's scripts read (ScriptFiles). Opening raises the file
// system's failures.
class FileChunkReader : public ChunkReader {
 public:
  explicit FileChunkReader(const std::wstring& path)
      : stream_(ScriptFiles().OpenStream(poly::PolyPath(path), poly::PolyStreamDefs::Read)) {}

  const char* Read(lua_State*, std::size_t& size) override {
    const int count = stream_.Read(buffer_, sizeof buffer_);
    size = count > 0 ? static_cast<std::size_t>(count) : 0;
    return size != 0 ? buffer_ : nullptr;
  }

 private:
  poly::PolyStream stream_;
  char buffer_[16384];
};

// Compiles the file at the path. File-system failures become the load's error message, naming the
// file as the script named it (not by its place on this machine): they must not cross into the
// script engine.
int LoadFile(lua_State* state, const std::wstring& path, const std::string& chunkName) {
  std::string failure;
  try {
    std::unique_ptr<FileChunkReader> reader;
    WithScriptPath(path, [&] { reader = std::make_unique<FileChunkReader>(path); });
    return LoadChunk(state, *reader, chunkName.c_str());
  } catch (const common::exception& e) {
    failure = NarrowText(e.message());
  } catch (const std::exception& e) {
    failure = e.what();
  }
  lua_pushfstring(state, "%s: %s", ShowChunkName(chunkName.c_str()).c_str(), failure.c_str());
  return LUA_ERRFILE;
}

}  // namespace

bool RunFile(lua_State* state, const std::wstring& path) {
  const std::string chunkName = "@" + NarrowText(path);
  RunScope scope(state, chunkName.c_str());
  int status = LoadFile(state, path, chunkName);
  if (status == 0) status = lua_pcall(state, 0, LUA_MULTRET, 0);
  LuaState::ReportError(state, status);
  return status == 0;
}

int LuaDoFile(lua_State* state) {
  if (lua_type(state, 1) != LUA_TSTRING) {
    lua_pushstring(state, "Invalid parameter");
    LuaState::ReportError(state, LUA_ERRRUN);
    return 0;
  }
  const std::wstring path = WideText(ToNarrowString(state, 1));
  lua_settop(state, 0);
  RunFile(state, path);
  return lua_gettop(state);
}

int LuaLoadFile(lua_State* state) {
  if (lua_type(state, 1) != LUA_TSTRING) return 0;
  const std::string bytes = ToNarrowString(state, 1);
  if (LoadFile(state, WideText(bytes), "@" + bytes) != 0) {
    lua_pop(state, 1);
    return 0;
  }
  return 1;
}

}  // namespace scripts
