/*
 * Checks how effects are shared, registered and fed with parameters, using a renderer without a
 * device and effect implementations that record their calls. Effects register under a name, or in
 * a list when unnamed, and the registry does not keep them alive: an effect leaves it when its
 * last reference goes, and a renderer that dies first clears the effect's link to it. Later tests
 * cover priorities, instances, the generic implementation's defaults and the screen size values
 * handed to shaders.
 */
#include <gtest/gtest.h>

#include "Engine/render/RenderError.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureMorph2DEffect.h"
#include "RenderTestSupport.h"

namespace {

using render_test::CallLog;
using render_test::NullRendererTest;
using render_test::RecordingEffectImpl;
using render_test::TestEffect;

TEST_F(NullRendererTest, OneEffectPerKindWhileHeldThenANewOne) {
  boost::intrusive_ptr<render::TextureMorph2DEffect> first = render::GetSharedEffect<render::TextureMorph2DEffect>();
  boost::intrusive_ptr<render::TextureMorph2DEffect> second = render::GetSharedEffect<render::TextureMorph2DEffect>();
  EXPECT_EQ(first, second);
  EXPECT_EQ(Renderer().FindEffect(L"TextureMorph2D"), first.get());
  EXPECT_EQ(first->GetEffectImpl()->GetResourceName(), L"Effects/morphtex_tl");
  // Both references must go before the effect dies. Its destruction removes the name and the
  // implementation's entry, so the next request creates a new effect instead of finding a stale
  // pointer.
  first = second = nullptr;
  EXPECT_EQ(Renderer().FindEffect(L"TextureMorph2D"), nullptr);
  EXPECT_EQ(Renderer().RegisteredEffectImpls(), 0u);
  first = render::GetSharedEffect<render::TextureMorph2DEffect>();
  EXPECT_EQ(Renderer().FindEffect(L"TextureMorph2D"), first.get());
}

TEST_F(NullRendererTest, AnotherClassUnderTheRegistryNameIsRefused) {
  CallLog log;
  // Has the right name but the wrong class. The lookup goes by name, so GetSharedEffect must check
  // the type and throw instead of handing out a wrongly cast pointer.
  render::BasicEffectPtr impostor(new TestEffect(new RecordingEffectImpl(log), 0, L"TextureMorph2D"));
  Renderer().RegisterEffect(*impostor);
  EXPECT_THROW(render::GetSharedEffect<render::TextureMorph2DEffect>(), common::failure);
}

TEST(EffectRegistry, UnregisteringAnUnnamedEffectRemovesOnlyItsFirstOccurrence) {
  render::ConsoleRenderer r;
  CallLog log;
  struct Unnamed : TestEffect {
    using TestEffect::TestEffect;
    // Without a resource name the registry cannot use a key, so these effects go into a list in
    // order of registration and are removed by address.
    bool HasResourceName() const override { return false; }
  };
  render::BasicEffectPtr a(new Unnamed(new RecordingEffectImpl(log), 0));
  render::BasicEffectPtr b(new Unnamed(new RecordingEffectImpl(log), 0));
  r.RegisterEffect(*a);
  r.RegisterEffect(*b);
  EXPECT_EQ(r.GetEffectRegistry().Unnamed(), (std::vector<render::BasicEffect*>{a.get(), b.get()}));
  r.UnregisterEffect(*a);
  EXPECT_EQ(r.GetEffectRegistry().Unnamed(), (std::vector<render::BasicEffect*>{b.get()}));
  r.UnregisterEffect(*a);  // not there any more: ignored
  EXPECT_EQ(r.GetEffectRegistry().Unnamed().size(), 1u);
}

TEST(EffectRegistry, AnEffectThatFoundItsNameTakenLeavesTheHolderInPlace) {
  render::ConsoleRenderer r;
  CallLog log;
  render::BasicEffectPtr holder(new TestEffect(new RecordingEffectImpl(log), 0, L"Water"));
  render::BasicEffectPtr late(new TestEffect(new RecordingEffectImpl(log), 0, L"Water"));
  r.RegisterEffect(*holder);
  r.RegisterEffect(*late);
  EXPECT_EQ(r.FindEffect(L"Water"), holder.get());
  // The refused effect has no link to the registry. When it is destroyed next, it therefore does
  // not remove the entry "Water", which belongs to the holder.
  EXPECT_EQ(late->GetRegistry(), nullptr);
  late = nullptr;
  EXPECT_EQ(r.FindEffect(L"Water"), holder.get());
}

TEST(EffectRegistry, EffectsOutlivingTheRendererForgetIt) {
  CallLog log;
  render::BasicEffectPtr effect(new TestEffect(new RecordingEffectImpl(log), 0, L"Kept"));
  {
    render::ConsoleRenderer r;
    r.RegisterEffect(*effect);
    EXPECT_EQ(effect->GetRegistry(), &r);
  }
  // The renderer cleared this pointer when it was destroyed. Otherwise the effect would later try
  // to unregister from a dead object.
  EXPECT_EQ(effect->GetRegistry(), nullptr);
}

TEST(Effects, InstancedPriorityFollowsThePriorityUnlessOverridden) {
  CallLog log;
  const TestEffect effect(new RecordingEffectImpl(log), 700);
  EXPECT_EQ(effect.GetInstancedPriority(), 700);
  // The plain effect repeats its priority of 700, while this class supplies 1300.
  EXPECT_EQ(render::TextureMorph2DEffect(new RecordingEffectImpl(log)).GetInstancedPriority(), 1300);
  EXPECT_TRUE(effect.IsSameEffect(&effect));
  EXPECT_FALSE(effect.IsSameEffect(nullptr));
}

TEST(Effects, InstancesShareAnEffectOnlyWhenItIsTheSameObject) {
  CallLog log;
  render::BasicEffectPtr one(new TestEffect(new RecordingEffectImpl(log), 0));
  // Same class and priority as the first, so only the object's identity tells the two apart.
  render::BasicEffectPtr other(new TestEffect(new RecordingEffectImpl(log), 0));
  render_test::TestInstance a(one, log, "a"), b(one, log, "b"), c(other, log, "c");
  EXPECT_TRUE(a.HasSameEffect(b));
  EXPECT_FALSE(a.HasSameEffect(c));
  EXPECT_EQ(a.GetBatchMode(0), 1);
  EXPECT_EQ(a.GetBatchMode(1), 4);
  // Level 1 applies nothing; the instance's state is set once, at level 0, where compatible
  // instances are grouped.
  a.PreparePass(1);
  EXPECT_TRUE(log.empty());
  a.PreparePass(0);
  EXPECT_EQ(log, CallLog{"apply a"});
}

TEST(Effects, AGenericImplementationRaisesForWhatItLacks) {
  struct Minimal : render::EffectImpl {
    void Load(const std::wstring& path) override { path_ = path; }
  } impl;
  // Begin reports 0 passes, and the pass calls do nothing. Parameter access has no sensible
  // default and raises instead.
  EXPECT_EQ(impl.Begin(), 0);
  impl.BeginPass(0);
  impl.End();
  try {
    impl.GetParameter("x");
    ADD_FAILURE() << "no error";
  } catch (const render::ApiDependentError& e) {
    EXPECT_EQ(e.text(), L"Calling function of Generic EffectImpl");
  }
  EXPECT_THROW(impl.SetFloat(1, 0.0f), render::ApiDependentError);
  EXPECT_FALSE(impl.HasResourceName());
  // The resource name is the stored path, so it exists only after Load has set it.
  impl.Load(L"Effects/x");
  EXPECT_TRUE(impl.HasResourceName());
}

TEST_F(NullRendererTest, TextureMorphLooksUpItsParametersAndSetsTheScreenSizeAtBegin) {
  CallLog log;
  boost::intrusive_ptr<RecordingEffectImpl> impl(new RecordingEffectImpl(log, 1));
  render::TextureMorph2DEffect effect(impl);
  // The constructor looks the parameters up once, and the recorder numbers them from 1 in this
  // order. That is why the screen size is set as parameter 4 and the textures and coefficient
  // below are found under 1, 2 and 3.
  EXPECT_EQ(impl->lookups, (std::vector<std::string>{"tTextureFrom", "tTextureTo", "vCoeff", "vInvScreenSize"}));
  EXPECT_EQ(effect.Begin(), 1);
  EXPECT_EQ(log, (CallLog{"impl.SetTechnique 0", "impl.Begin", "impl.SetVector 4"}));
  // Holds 1/width, 1/height, (width - 1)/width and (height - 1)/height for a view of 1024x768.
  const math::vec4 v = impl->vectors.at(4);
  EXPECT_FLOAT_EQ(v.x, 1.0f / 1024);
  EXPECT_FLOAT_EQ(v.y, 1.0f / 768);
  EXPECT_FLOAT_EQ(v.z, 1023.0f / 1024);
  EXPECT_FLOAT_EQ(v.w, 767.0f / 768);

  const render::TexturePtr from(new render::Texture()), to(new render::Texture());
  effect.SetMorph(from, to, 0.25f);
  EXPECT_EQ(impl->textures.at(1), from);
  EXPECT_EQ(impl->textures.at(2), to);
  EXPECT_EQ(impl->floats.at(3), 0.25f);
}

TEST_F(NullRendererTest, TLHelperBindsTheCurrentViewsScreenParameters) {
  CallLog log;
  RecordingEffectImpl impl(log);
  render::TLHelper helper(impl);
  // The resize comes after the helper is built, so the result shows that the size is read when the
  // parameters are set: 1/200 and 99/100.
  Renderer().ResizeView(0, 200, 100);
  helper.SetTLParams(impl);
  const math::vec4 v = impl.vectors.at(impl.parameters.at("TLParameters"));
  EXPECT_FLOAT_EQ(v.x, 1.0f / 200);
  EXPECT_FLOAT_EQ(v.w, 99.0f / 100);
}

}  // namespace
