/*
 * Supplies effect tests with input files and captures what the effect code sends to its state
 * manager. Includes builds a callback that looks in a map before the fixture folder, so a test can
 * mix its own sources with files on disk. RecordingStateManager turns state calls into text lines,
 * appended to log in call order, and keeps the values of the latest constant upload apart from the
 * log. Tests make their calls first and then query the log with Count and Has, or read it
 * directly.
 */
#pragma once
// Helpers of the effect framework's tests: fixture files, an include callback over a map of files,
// and a state manager that records every call as a line ("SetRenderState 14 0").
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Fx/Effect.h"
#include "Platform/Fx/EffectStateManager.h"

namespace fx_test {

// Binary mode keeps line endings as they are on disk. A file that can't be opened gives an empty
// string and no error, so a misspelt name shows up only in later checks.
inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/fx/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Includes from the fixture folder, and from `extra` first.
inline fx::IncludeCallback Includes(std::map<std::string, std::string> extra = {}) {
  // The map is captured by value, so the callback can outlive the argument it was built from.
  return [extra](const std::string& name, std::string& contents, std::string& error) {
    const auto found = extra.find(name);
    if (found != extra.end()) {
      // An entry in the map wins over a fixture of the same name, even when its contents are
      // empty.
      contents = found->second;
      return true;
    }
    std::ifstream in(std::string(TEST_DATA_DIR) + "/fx/" + name, std::ios::binary);
    // Unlike ReadFixture, a missing file is reported, so the caller can tell it from an empty one.
    if (!in) {
      error = "no such file";
      return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    contents = s.str();
    return true;
  };
}

// The test owns this object. AddRef and Release count nothing and never delete it, so it must live
// as long as the effect code uses it.
class RecordingStateManager final : public fx::EffectStateManager {
 public:
  std::vector<std::string> log;
  std::vector<float> lastFloats;  // the data of the last float-constant call
  // The data of the last integer or bool constant call, as both pass through I.
  std::vector<std::int32_t> lastInts;

  // Counts lines by how they begin, so "SetVertexShader" also counts the SetVertexShaderConstantF
  // lines. A blank at the end, as in "SetVertexShader ", limits it to the one call.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : log) n += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
  }
  // Compares the whole line, numbers included.
  bool Has(const std::string& line) const {
    for (const std::string& l : log)
      if (l == line) return true;
    return false;
  }

  gfx::Result QueryInterface(const void*, void**) override { return gfx::ResultFail; }
  std::uint32_t AddRef() override { return 0; }
  std::uint32_t Release() override { return 0; }
  // Of the matrix only m[3][0] is logged, cut to a whole number, so 5.7 is logged as 5. That is
  // enough to tell matrices apart if a test gives each its own non-negative value there.
  gfx::Result SetTransform(gfx::TransformState s, const gfx::Matrix* m) override {
    Line("SetTransform", s, static_cast<std::uint32_t>(m->m[3][0]));
    return gfx::ResultOk;
  }
  // The contents of materials and lights are not logged; a fixed 0 fills the place of the second
  // number.
  gfx::Result SetMaterial(const gfx::Material*) override { return Line("SetMaterial", 0, 0); }
  gfx::Result SetLight(std::uint32_t i, const gfx::Light*) override { return Line("SetLight", i, 0); }
  gfx::Result LightEnable(std::uint32_t i, bool e) override { return Line("LightEnable", i, e ? 1 : 0); }
  gfx::Result SetRenderState(gfx::RenderState s, std::uint32_t v) override { return Line("SetRenderState", s, v); }
  gfx::Result SetTexture(std::uint32_t s, gfx::BaseTexture* t) override {
    // Pointer values differ from run to run, so the line says only whether a texture was set.
    log.push_back("SetTexture " + std::to_string(s) + (t ? " texture" : " null"));
    return gfx::ResultOk;
  }
  gfx::Result SetTextureStageState(std::uint32_t s, gfx::TextureStageState t, std::uint32_t v) override {
    log.push_back("SetTextureStageState " + std::to_string(s) + " " + std::to_string(t) + " " + std::to_string(v));
    return gfx::ResultOk;
  }
  gfx::Result SetSamplerState(std::uint32_t s, gfx::SamplerState t, std::uint32_t v) override {
    log.push_back("SetSamplerState " + std::to_string(s) + " " + std::to_string(t) + " " + std::to_string(v));
    return gfx::ResultOk;
  }
  gfx::Result SetNPatchMode(float) override { return Line("SetNPatchMode", 0, 0); }
  gfx::Result SetFVF(std::uint32_t f) override { return Line("SetFVF", f, 0); }
  gfx::Result SetVertexShader(gfx::VertexShader* s) override { return Line("SetVertexShader", s ? 1 : 0, 0); }
  gfx::Result SetPixelShader(gfx::PixelShader* s) override { return Line("SetPixelShader", s ? 1 : 0, 0); }
  gfx::Result SetVertexShaderConstantF(std::uint32_t a, const float* d, std::uint32_t n) override { return F("SetVertexShaderConstantF", a, d, n); }
  gfx::Result SetPixelShaderConstantF(std::uint32_t a, const float* d, std::uint32_t n) override { return F("SetPixelShaderConstantF", a, d, n); }
  // An integer register holds four values, so n registers are n * 4 integers. The bool calls below
  // pass one integer per register and hand on n unchanged.
  gfx::Result SetVertexShaderConstantI(std::uint32_t a, const std::int32_t* d, std::uint32_t n) override { return I("SetVertexShaderConstantI", a, d, n * 4); }
  gfx::Result SetPixelShaderConstantI(std::uint32_t a, const std::int32_t* d, std::uint32_t n) override { return I("SetPixelShaderConstantI", a, d, n * 4); }
  gfx::Result SetVertexShaderConstantB(std::uint32_t a, const std::int32_t* d, std::uint32_t n) override { return I("SetVertexShaderConstantB", a, d, n); }
  gfx::Result SetPixelShaderConstantB(std::uint32_t a, const std::int32_t* d, std::uint32_t n) override { return I("SetPixelShaderConstantB", a, d, n); }

 private:
  gfx::Result Line(const char* call, std::uint32_t a, std::uint32_t b) {
    log.push_back(std::string(call) + " " + std::to_string(a) + " " + std::to_string(b));
    return gfx::ResultOk;
  }
  // Logs the number of registers, not of floats: start 10 with n = 2 ends in "10 2" while
  // lastFloats gets 8 values. They are copied because the caller's array need not outlive the
  // call.
  gfx::Result F(const char* call, std::uint32_t start, const float* d, std::uint32_t n) {
    lastFloats.assign(d, d + n * 4);
    log.push_back(std::string(call) + " " + std::to_string(start) + " " + std::to_string(n));
    return gfx::ResultOk;
  }
  // Logs the number of values, unlike F: two integer registers appear as 8.
  gfx::Result I(const char* call, std::uint32_t start, const std::int32_t* d, std::uint32_t values) {
    lastInts.assign(d, d + values);
    log.push_back(std::string(call) + " " + std::to_string(start) + " " + std::to_string(values));
    return gfx::ResultOk;
  }
};

}  // namespace fx_test
