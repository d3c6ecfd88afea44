/*
 * The recording doubles stand in for what a renderer draws with. A test hands a mesh and an
 * instance to a renderer or a batch queue, each double appends a short line when it is called, and
 * the test then compares the log with the order it expects. The log is held by reference, so it
 * must be declared before the doubles and outlive them. Values such as vectors and floats stay out
 * of the log and are kept in maps beside it. The fixture is separate: it owns the global renderer
 * for the length of one test.
 */
#pragma once
// Test doubles and fixtures of the renderer tests: a null renderer made and destroyed around each test,
// an effect implementation, an effect, an instance and a mesh that write what is done to them into
// one shared call log.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Engine/console/ConsoleRenderer.h"
#include "Engine/render/Effect.h"
#include "Engine/render/Mesh.h"
#include "Engine/render/RenderWindow.h"
#include "Engine/render/Texture.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/tests/TempFolder.h"
#include "FontTestSupport.h"

namespace render_test {

using CallLog = std::vector<std::string>;

// The null renderer as the global one, initialised on a 1024 x 768 view, with the test font as
// "Default".
class NullRendererTest : public testing::Test {
 protected:
  void SetUp() override {
    MountTestFonts();
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow window;
    Renderer().InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
  }
  // Leaves the global renderer null again. Without this a later CreateRenderer call with an
  // unknown kind would return the leftover one, where the factory tests expect null.
  void TearDown() override { render::DestroyRenderer(); }

  // The cast is unchecked. It holds as long as the global renderer is the one SetUp made, so a
  // test that installs another kind must not go through this accessor.
  render::ConsoleRenderer& Renderer() { return static_cast<render::ConsoleRenderer&>(*render::GetRenderer()); }
};

// Parameters get indices in the order they are looked up, from 1; technique 0.
class RecordingEffectImpl : public render::EffectImpl {
 public:
  // The number of passes is what Begin hands back to the caller, so 0 gives an effect that is
  // begun and ended without a single pass.
  explicit RecordingEffectImpl(CallLog& log, int passes = 1) : log_(log), passes_(passes) {}

  void Load(const std::wstring& path) override { path_ = path; }
  int Begin() override {
    log_.push_back("impl.Begin");
    return passes_;
  }
  void BeginPass(int pass) override { log_.push_back("impl.BeginPass " + std::to_string(pass)); }
  void EndPass() override { log_.push_back("impl.EndPass"); }
  void End() override { log_.push_back("impl.End"); }
  // Looking up "a", "b" and "a" again gives 1, 2 and 1. The index is taken from the map's size
  // before the insertion, and a name enters lookups the first time only, so lookups[i] is the name
  // with index i + 1. Lookups are not written to the call log.
  int GetParameter(const std::string& name) override {
    auto it = parameters.find(name);
    if (it != parameters.end()) return it->second;
    const int index = static_cast<int>(parameters.size()) + 1;
    parameters[name] = index;
    lookups.push_back(name);
    return index;
  }
  void SetTechnique(int technique) override { log_.push_back("impl.SetTechnique " + std::to_string(technique)); }
  // The log gets the parameter index alone. The value goes into the map, where a later call for
  // the same parameter overwrites it, so the map shows the last value set.
  void SetVector(int parameter, const math::vec4& v) override {
    log_.push_back("impl.SetVector " + std::to_string(parameter));
    vectors[parameter] = v;
  }
  void SetTexture(int parameter, const render::TexturePtr& texture) override {
    log_.push_back("impl.SetTexture " + std::to_string(parameter));
    textures[parameter] = texture;
  }
  void SetFloat(int parameter, float value) override {
    log_.push_back("impl.SetFloat " + std::to_string(parameter));
    floats[parameter] = value;
  }

  std::map<std::string, int> parameters;
  std::vector<std::string> lookups;
  std::map<int, math::vec4> vectors;
  std::map<int, render::TexturePtr> textures;
  std::map<int, float> floats;

 private:
  CallLog& log_;
  int passes_;
};

class TestEffect : public render::BasicEffect {
 public:
  TestEffect(render::EffectImplPtr impl, int priority, const std::wstring& name = std::wstring())
      : BasicEffect(std::move(impl)), priority_(priority), name_(name) {}
  int GetPriority() const override { return priority_; }
  std::wstring GetResourceName() const override { return name_; }

 private:
  int priority_;
  std::wstring name_;
};

class TestInstance : public render::EffectInstance {
 public:
  TestInstance(render::BasicEffectPtr effect, CallLog& log, const std::string& name)
      : EffectInstance(std::move(effect)), log_(log), name_(name) {}
  void Apply() override { log_.push_back("apply " + name_); }
  // Compatibility is identity here: two instances that share an effect or a name still count as
  // different, and only the same object matches itself.
  bool IsCompatible(int, const EffectInstance& other) override { return &other == this; }
  int GetBatchMode(int level) override { return CommonBatchMode(level); }
  int PreparePass(int level) override { return CommonPreparePass(level); }

 private:
  CallLog& log_;
  std::string name_;
};

class TestMesh : public render::MeshInterface {
 public:
  // The vertex count is kept twice, for GetVertexCount and inside the draw range. The other fields
  // of the range keep their defaults.
  TestMesh(CallLog& log, const std::string& name, int vertices, int primitives)
      : log_(log), name_(name), vertices_(vertices) {
    range_.primitiveCount = primitives;
    range_.vertexCount = vertices;
  }
  void Bind(const geometry::DrawRange&) override { log_.push_back("bind " + name_); }
  // Logs the primitive count of the range it is given, not of the mesh's own range. This tells a
  // partial draw from a whole one.
  void Draw(const geometry::DrawRange& range) override {
    log_.push_back("draw " + name_ + " " + std::to_string(range.primitiveCount));
  }
  int GetVertexCount() const override { return vertices_; }
  int GetIndexCount() const override { return 0; }
  int GetPrimitiveType() const override { return geometry::TriangleList; }
  geometry::DrawRange GetDrawRange() const override { return range_; }

 private:
  CallLog& log_;
  std::string name_;
  int vertices_;
  geometry::DrawRange range_;
};

using testing_support::TempFolder;

}  // namespace render_test
