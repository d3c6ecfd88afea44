// The four GUI effects and their instances on the null renderer: names, priorities, sharing through
// the registry and loading again after the last holder, the order of Begin, and which instances
// batch together.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/render/Renderer.h"
#include "Foundation/math/Vector.h"
#include "Gui/GuiEffects.h"
#include "GuiTestSupport.h"

namespace gui_test {
namespace {

using render::EffectInstance;

// Parameters numbered from 1 in lookup order; writes what is done to it into a log.
class RecordingEffectImpl : public render::EffectImpl {
 public:
  // Keeps a reference to the log, so the log must outlive each effect that holds this
  // implementation.
  explicit RecordingEffectImpl(std::vector<std::string>& log) : log_(log) {}
  void Load(const std::wstring& path) override { path_ = path; }
  // The tests expect this 2 back from the effect's own Begin, which shows that the result is
  // passed through.
  int Begin() override {
    log_.push_back("Begin");
    return 2;
  }
  // The first name gets 0 + 1 = 1, the next 2, and a repeated lookup returns the number already
  // given. C++17 evaluates the right side of the assignment first, so the size does not yet count
  // the new entry. No name is ever reported as unknown; its presence in the map shows that the
  // effect asked for it.
  int GetParameter(const std::string& name) override {
    auto it = parameters.find(name);
    if (it != parameters.end()) return it->second;
    return parameters[name] = static_cast<int>(parameters.size()) + 1;
  }
  void SetTechnique(int technique) override { log_.push_back("SetTechnique " + std::to_string(technique)); }
  // Logs only the parameter number; the last value is kept aside so that a test can compare it
  // separately.
  void SetVector(int parameter, const math::vec4& value) override {
    log_.push_back("SetVector " + std::to_string(parameter));
    vector = value;
  }
  void SetTexture(int parameter, const render::TexturePtr& value) override {
    log_.push_back("SetTexture " + std::to_string(parameter));
    texture = value;
  }

  std::map<std::string, int> parameters;
  math::vec4 vector;
  render::TexturePtr texture;

 private:
  std::vector<std::string>& log_;
};

using GuiEffectsTest = GuiDrawTest;

// One row per effect. The instance is made through a function, so the test decides when each
// holder comes into being and when it goes.
struct EffectCase {
  const wchar_t* registryName;
  const wchar_t* file;
  int priority;
  std::function<std::unique_ptr<EffectInstance>()> make;
};

// The index must be 0 to 3, as it is not checked. The table outlives the single test, but it holds
// only makers, so no instance is created before a fixture has set up its renderer.
const EffectCase& Case(int i) {
  static const EffectCase cases[] = {
      {L"VCGUI", L"Effects/gui_aux", 1900, [] { return std::make_unique<gui::VertexColorEffectInstance>(); }},
      {L"TGUI", L"Effects/guisimple", 1700, [] { return std::make_unique<gui::TextureEffectInstance>(); }},
      {L"TCMGUI", L"Effects/gui_colormod", 1760, [] { return std::make_unique<gui::TextureVColorModEffectInstance>(); }},
      {L"PLGUI", L"Effects/gui_pline", 1950,
       [] { return std::make_unique<gui::PatternLineEffectInstance>(L"GUI/line_patterns.dds"); }},
  };
  return cases[i];
}

TEST_F(GuiEffectsTest, EachEffectLoadsOnceSharesThroughTheRegistryAndLeavesWithItsLastInstance) {
  for (int i = 0; i < 4; ++i) {
    const EffectCase& c = Case(i);
    SCOPED_TRACE(std::string(c.registryName, c.registryName + std::wcslen(c.registryName)));
    EXPECT_EQ(Renderer().FindEffect(c.registryName), nullptr);
    std::unique_ptr<EffectInstance> first = c.make();
    std::unique_ptr<EffectInstance> second = c.make();
    // The load counter is keyed by file name; two instances with a count of 1 mean the second one
    // found the registered effect.
    EXPECT_EQ(Renderer().effectLoads[c.file], 1);
    render::BasicEffect* effect = Renderer().FindEffect(c.registryName);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(&first->Effect(), effect);
    EXPECT_EQ(&second->Effect(), effect);
    EXPECT_EQ(effect->GetResourceName(), c.registryName);
    EXPECT_EQ(effect->GetPriority(), c.priority);
    EXPECT_EQ(effect->GetInstancedPriority(), c.priority);

    // Dropping one of two holders must leave the same effect registered; dropping the second must
    // remove it, so the registry itself does not keep an effect alive. The next instance then has
    // to load the file again, which raises the count to 2.
    first.reset();
    EXPECT_EQ(Renderer().FindEffect(c.registryName), effect);
    second.reset();
    EXPECT_EQ(Renderer().FindEffect(c.registryName), nullptr);
    std::unique_ptr<EffectInstance> again = c.make();
    EXPECT_EQ(Renderer().effectLoads[c.file], 2);
    EXPECT_NE(Renderer().FindEffect(c.registryName), nullptr);
  }
}

TEST_F(GuiEffectsTest, BeginSelectsTechniqueZeroAndSetsTheScreenTransform) {
  // Declared first and therefore destroyed last, after the implementations and instances that
  // write to it.
  std::vector<std::string> log;
  std::map<std::wstring, boost::intrusive_ptr<RecordingEffectImpl>> impls;
  // Keeps a second handle to each implementation by file name, so the test can look behind the
  // effect at what it received.
  Renderer().effectMaker = [&](const std::wstring& name) {
    boost::intrusive_ptr<RecordingEffectImpl> impl(new RecordingEffectImpl(log));
    impl->Load(name);
    impls[name] = impl;
    return impl;
  };
  gui::VertexColorEffectInstance colour;
  gui::PatternLineEffectInstance pattern(L"GUI/line_patterns.dds");
  const auto& colourImpl = *impls.at(L"Effects/gui_aux");
  const auto& patternImpl = *impls.at(L"Effects/gui_pline");
  EXPECT_EQ(colourImpl.parameters.count("tTexture"), 0u);
  const int tl = colourImpl.parameters.at("TLParameters");
  const int patternTl = patternImpl.parameters.at("TLParameters");
  const int patternTexture = patternImpl.parameters.at("tTexture");

  // Drops whatever construction logged, so that only the calls made by Begin are compared.
  log.clear();
  EXPECT_EQ(colour.Effect().Begin(), 2);
  // The colour effect sets its vector before the implementation's Begin, while the pattern effect
  // below sets it afterwards; the exact comparison pins both orders.
  EXPECT_EQ(log, (std::vector<std::string>{"SetTechnique 0", "SetVector " + std::to_string(tl), "Begin"}));
  // The fixture opens a 1024 x 768 view, so x and y are the reciprocals of its width and height.
  EXPECT_EQ(colourImpl.vector.x, 1.0f / 1024.0f);
  EXPECT_EQ(colourImpl.vector.y, 1.0f / 768.0f);

  log.clear();
  EXPECT_EQ(pattern.Effect().Begin(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"SetTechnique 0", "Begin", "SetVector " + std::to_string(patternTl)}));

  // Applying: the colour instance sets nothing, the pattern instance its texture.
  log.clear();
  colour.Apply();
  EXPECT_TRUE(log.empty());
  pattern.Apply();
  EXPECT_EQ(log, (std::vector<std::string>{"SetTexture " + std::to_string(patternTexture)}));
  EXPECT_EQ(patternImpl.texture, pattern.GetTexture());
  // The pattern instance answers 0 even for level 3, unlike the texture instance, which returns
  // the level it was given.
  EXPECT_EQ(pattern.PreparePass(3), 0);
}

TEST_F(GuiEffectsTest, TexturedInstancesSetTheirTextureOnlyAtLevelZero) {
  std::vector<std::string> log;
  boost::intrusive_ptr<RecordingEffectImpl> impl;
  Renderer().effectMaker = [&](const std::wstring& name) {
    // Overwritten on every load; this test creates a single effect, so it ends up as the one
    // behind the instance.
    impl = new RecordingEffectImpl(log);
    impl->Load(name);
    return impl;
  };
  gui::TextureEffectInstance instance;
  const render::TexturePtr texture = MakeTexture(4, 4);
  instance.SetTexture(texture);
  log.clear();
  EXPECT_EQ(instance.PreparePass(2), 2);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(instance.PreparePass(0), 0);
  instance.Apply();
  const std::string set = "SetTexture " + std::to_string(impl->parameters.at("tTexture"));
  // Two equal entries: one from PreparePass(0) and one from Apply. The earlier PreparePass(2)
  // added none.
  EXPECT_EQ(log, (std::vector<std::string>{set, set}));
  EXPECT_EQ(impl->texture, texture);
}

TEST_F(GuiEffectsTest, WhichInstancesBatchTogether) {
  gui::VertexColorEffectInstance colourA;
  gui::VertexColorEffectInstance colourB;
  gui::TextureEffectInstance textureA;
  gui::TextureEffectInstance textureA2;
  gui::TextureEffectInstance textureB;
  gui::TextureVColorModEffectInstance modulatedA;
  gui::PatternLineEffectInstance pattern(L"GUI/line_patterns.dds");
  // Two handles on one loaded texture, one on another texture.
  textureA.SetTexture(Named(L"a.dds"));
  textureA2.SetTexture(Named(L"a.dds"));
  // Has the same 64 x 64 size the fixture gives "a.dds", so an equal size alone must not make two
  // textures compatible.
  textureB.SetTexture(MakeTexture(64, 64));
  modulatedA.SetTexture(textureA.GetTexture());

  // The two answers are independent: texture and modulated instances are compatible across
  // different effects, while a pattern instance has the same effect as itself and is still not
  // compatible.
  struct Case {
    const char* name;
    EffectInstance& a;
    const EffectInstance& b;
    bool sameEffect;
    bool compatible;
  };
  const Case cases[] = {
      {"colour, colour", colourA, colourB, true, true},
      {"colour, texture", colourA, textureA, false, false},
      {"texture, texture on one loaded file", textureA, textureA2, true, true},
      {"texture, other texture", textureA, textureB, false, false},
      {"texture, itself", textureB, textureB, true, true},
      {"texture, modulated on the same texture", textureA, modulatedA, false, true},
      {"texture, colour", textureA, colourA, false, false},
      {"pattern, itself", pattern, pattern, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a.HasSameEffect(c.b), c.sameEffect);
    EXPECT_EQ(c.a.IsCompatible(0, c.b), c.compatible);
  }
}

TEST_F(GuiEffectsTest, NamesAndBatchModes) {
  gui::VertexColorEffectInstance colour;
  gui::TextureEffectInstance texture;
  gui::PatternLineEffectInstance pattern(L"GUI/line_patterns.dds");
  // Starts non-empty to show that GetName clears the string when there is no texture name to give.
  std::wstring name = L"x";
  colour.GetName(name);
  EXPECT_EQ(name, L"");
  texture.GetName(name);
  EXPECT_EQ(name, L"");
  texture.SetTexture(Named(L"a.dds"));
  texture.GetName(name);
  EXPECT_EQ(name, L"a.dds");
  pattern.GetName(name);
  EXPECT_EQ(name, L"GUI/line_patterns.dds");

  EXPECT_EQ(colour.GetBatchMode(0), 4);
  EXPECT_EQ(colour.GetBatchMode(1), 4);
  // The texture instance is the one whose mode depends on the level: 1 at level 0 and 4 at level
  // 1.
  EXPECT_EQ(texture.GetBatchMode(0), 1);
  EXPECT_EQ(texture.GetBatchMode(1), 4);
  EXPECT_EQ(pattern.GetBatchMode(0), 4);
  EXPECT_FALSE(texture.Merge(colour));
}

TEST_F(GuiEffectsTest, PatternScalesComeFromTheTextureSize) {
  struct Case {
    std::pair<int, int> size;
    float u;
    float v;
  };
  // U is 1 / width and V is 4 / height: 64 x 32 gives 1/64 and 4/32 = 1/8, and 128 x 4 gives 1/128
  // and 4/4 = 1.
  const Case cases[] = {{{64, 32}, 1.0f / 64.0f, 1.0f / 8.0f}, {{128, 4}, 1.0f / 128.0f, 1.0f}};
  for (const Case& c : cases) {
    // Has to be set before the instance is constructed, because the renderer looks the size up
    // while loading the texture.
    Renderer().textureSizes[L"p.dds"] = c.size;
    const gui::PatternLineEffectInstance pattern(L"p.dds");
    EXPECT_EQ(pattern.GetUScale(), c.u);
    EXPECT_EQ(pattern.GetVScale(), c.v);
  }
  // This name has no size entry, so the texture ends up without an implementation and both scales
  // must be 0.
  const gui::PatternLineEffectInstance missing(L"missing.dds");
  EXPECT_EQ(missing.GetUScale(), 0.0f);
  EXPECT_EQ(missing.GetVScale(), 0.0f);
}

TEST_F(GuiEffectsTest, AnEffectFileThatFailsToLoadRaisesFromTheLoader) {
  // The return type is spelled out because the body only throws, and a deduced void would not fit
  // effectMaker.
  Renderer().effectMaker = [](const std::wstring& name) -> render::EffectImplPtr {
    throw common::failure(COMMON_HERE, L"Cannot load %s") % name;
  };
  EXPECT_THROW(gui::VertexColorEffectInstance(), common::failure);
  // The failed construction must not leave a half-loaded effect in the registry.
  EXPECT_EQ(Renderer().FindEffect(L"VCGUI"), nullptr);
}

}  // namespace
}  // namespace gui_test
