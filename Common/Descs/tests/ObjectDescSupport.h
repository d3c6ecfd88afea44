#pragma once
// Helpers of the object descriptor tests: a captured log, models made in memory, script views.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/common/Log.h"
#include "Models/ModelCache.h"
#include "Descs/descs/BasicDesc.h"
#include "LuaTestState.h"

namespace objects::testing {

// Sends the log to a file of its own for the life of the object.
class LogCapture {
 public:
  LogCapture() : path_(std::filesystem::temp_directory_path() / ("descs-log-" + std::to_string(::getpid()) + ".txt")) {
    debug::LogFile::Instance().Reset();
    debug::LogFile::Instance().Open(path_.wstring());
  }
  ~LogCapture() {
    debug::LogFile::Instance().Reset();
    std::filesystem::remove(path_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  int Count(const std::string& line) const {
    const std::string text = Text();
    int count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
  }

 private:
  std::filesystem::path path_;
};

// The names a model offers to descriptors; the test fills them, the library makes the model.
struct ModelNames {
  std::wstring ModelName;
  std::vector<std::wstring> LocatorNames;
  std::vector<std::wstring> AnimationNames;
  std::vector<std::wstring> FrameGroupNames;
};

// A model with the locators, animation tracks and frame groups of the names, in their order.
inline models::ModelPtr MakeModel(const ModelNames& names) {
  models::ModelPtr model(new models::Model(names.ModelName));
  for (const std::wstring& name : names.LocatorNames) {
    model->Locators.emplace_back();
    model->Locators.back().Name = name;
  }
  for (const std::wstring& name : names.AnimationNames) {
    model->Animation.Tracks.emplace_back();
    model->Animation.Tracks.back().Name = name;
  }
  for (const std::wstring& name : names.FrameGroupNames) {
    model->Groups.emplace_back();
    model->Groups.back().Name = name;
  }
  return model;
}

// Models served to the model cache by file name for the life of the object, made from their names
// when first asked for.
class ModelLibrary {
 public:
  ModelLibrary() {
    models::ModelCache::Instance().Clear();
    previous_ = models::ModelCache::Instance().SetLoader([this](const std::wstring& name) {
      const auto found = models_.find(name);
      return found != models_.end() ? MakeModel(found->second) : models::ModelPtr();
    });
  }
  ~ModelLibrary() {
    models::ModelCache::Instance().SetLoader(previous_);
    models::ModelCache::Instance().Clear();
  }
  ModelLibrary(const ModelLibrary&) = delete;
  ModelLibrary& operator=(const ModelLibrary&) = delete;

  ModelNames& Add(const std::wstring& fileName, const std::wstring& modelName) {
    ModelNames& names = models_[fileName];
    names.ModelName = modelName;
    return names;
  }

 private:
  std::map<std::wstring, ModelNames> models_;
  models::ModelCacheImpl::Loader previous_;
};

// A descriptor's script table as the global "d" of a script state: scripts change it, then the
// descriptor reads it back.
class ScriptView {
 public:
  explicit ScriptView(descs::BasicDesc& desc) : desc_(desc) {
    EXPECT_EQ(desc_.PushToLua(lua.state, L"view.dsc"), 1);
    lua_setglobal(lua.state.GetState(), "d");
  }
  void Run(const std::string& text) { lua.Run(text); }
  std::string Eval(const std::string& expression) { return lua.Eval(expression); }
  double Number(const std::string& expression) { return std::stod(lua.Eval(expression)); }
  void ReadBack() {
    lua_State* L = lua.state.GetState();
    lua_settop(L, 0);
    lua_getglobal(L, "d");
    desc_.FromLua(lua.state);
    EXPECT_EQ(lua_gettop(L), 1) << "the stack is left as it was";
    lua_settop(L, 0);
  }

  descs::testing::LuaTestState lua;

 private:
  descs::BasicDesc& desc_;
};

}  // namespace objects::testing
