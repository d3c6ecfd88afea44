/*
 * Checks the Direct3D effect wrapper against a real compiled effect: parameter lookup, setters,
 * passes, lifetime and loading. Most tests load an effect by name through the renderer, act on the
 * wrapper, then read the result back from the underlying compiled effect or from the renderer's
 * state manager, so a setter is not judged by its own word. Failures are observed through raised
 * exceptions, recorded message boxes and debugger traces. The expected values depend on the
 * contents of the effect files under Effects, so a change there, even to declaration order, must
 * be matched here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "D3DRendererSupport.h"
#include "Engine/d3dRenderer/d3dStateManager.h"
#include "Engine/d3dTexture/d3dTexture.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Foundation/math/Vector.h"
#include "Platform/Fx/Effect.h"

namespace {

using namespace render_test;
using render::d3dRender::d3dEffect;

class D3DEffectTest : public D3DRendererTest {
 protected:
  // The renderer's effect of the name (".fx" appended), as the implementation class.
  boost::intrusive_ptr<d3dEffect> Load(const std::wstring& name) {
    // The renderer hands its result back through the reference parameter. The returned pointer
    // takes its own reference, so the effect survives when impl goes out of scope.
    render::EffectImplPtr impl;
    renderer->LoadEffectImpl(impl, name);
    return boost::intrusive_ptr<d3dEffect>(static_cast<d3dEffect*>(impl.get()));
  }
  // Reads a parameter back from the compiled effect, bypassing the wrapper except for the name
  // lookup. The count is in floats and is turned into bytes for the call. A failed read is
  // reported but doesn't stop the test, and the vector starts as zeros. An unknown name raises
  // from GetParameter instead.
  std::vector<float> Floats(d3dEffect& effect, const std::string& name, std::size_t count) {
    std::vector<float> out(count);
    EXPECT_EQ(effect.GetCompiled()->GetValue(effect.GetParameter(name), out.data(),
                                             static_cast<std::uint32_t>(count * sizeof(float))),
              gfx::ResultOk);
    return out;
  }
  // The same read-back for integers; it also serves bool parameters, whose elements are read as
  // 32-bit values.
  std::vector<std::int32_t> Ints(d3dEffect& effect, const std::string& name, std::size_t count) {
    std::vector<std::int32_t> out(count);
    EXPECT_EQ(effect.GetCompiled()->GetValue(effect.GetParameter(name), out.data(),
                                             static_cast<std::uint32_t>(count * sizeof(std::int32_t))),
              gfx::ResultOk);
    return out;
  }
  // The caption must match exactly but the text only in part, since full messages carry extra
  // detail. Masking with 0xF0 keeps the icon bits of the box type, so the choice of buttons
  // doesn't affect the match.
  bool Boxed(const std::wstring& caption, const std::wstring& text, unsigned type) const {
    for (const auto& box : boxes)
      if (box.caption == caption && box.text.find(text) != std::wstring::npos && (box.type & 0xF0u) == type)
        return true;
    return false;
  }
  // The message of what loading the name raised, or "none".
  template <class Error>
  std::wstring LoadFailure(const std::wstring& name) {
    // Only Error and types derived from it are caught. Any other exception leaves the helper and
    // fails the test, so the template argument is itself part of what is checked.
    try {
      Load(name);
    } catch (const Error& e) {
      return e.message();
    }
    return L"none";
  }
};

// ---- reflection

TEST_F(D3DEffectTest, ParametersHaveTheirTypeAndCount) {
  auto effect = Load(L"Effects/reflection");
  // A count of 0 means a single value of the type, as for World. Arrays give their element count,
  // as for Lights with 4, while shapes without a type of their own are given as Float with the
  // number of components, as for Bones with 24.
  struct Case {
    const char* name;
    int type;
    int count;
  };
  const Case cases[] = {
      {"Lights", render::EffectParameterFloat3, 4},     {"World", render::EffectParameterFloat4x4, 0},
      {"Cell", render::EffectParameterInt, 2},          {"Tint", render::EffectParameterFloat4, 0},
      {"Offset", render::EffectParameterFloat2, 0},     {"Fade", render::EffectParameterFloat, 3},
      {"Scale", render::EffectParameterFloat, 0},       {"Counts", render::EffectParameterInt, 2},
      {"Flags", render::EffectParameterBool, 3},        {"Enabled", render::EffectParameterBool, 0},
      {"Bones", render::EffectParameterFloat, 24},      {"Turn", render::EffectParameterFloat, 4},
      {"Palette", render::EffectParameterFloat4x4, 2},  {"Tex", render::EffectParameterTexture, 0},
      {"Sky", render::EffectParameterTexture, 0},       {"Fog", render::EffectParameterTexture, 0},
      {"Sun", render::EffectParameterStruct, 0},
  };
  for (const Case& c : cases) {
    const render::EffectParameterInfo info = effect->GetParameterInfo(c.name);
    EXPECT_EQ(info.Type, c.type) << c.name;
    EXPECT_EQ(info.Count, c.count) << c.name;
  }
  // The order matters as well as the names: a parameter's position here is its index, so Lights is
  // 0 and Tint is 3, which other tests rely on. Title and Samp are listed although the table above
  // has no row for them.
  std::vector<std::string> names;
  effect->GetParameterNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Lights", "World", "Cell", "Tint", "Offset", "Fade", "Scale", "Counts",
                                             "Flags", "Enabled", "Bones", "Turn", "Palette", "Tex", "Sky", "Fog",
                                             "Title", "Samp", "Sun"}));
  // The vector still holds the parameter names, so the comparison below also requires the call to
  // replace old contents rather than append.
  effect->GetTechniqueNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Main", "Alternate"}));
}

// Calls the describing function directly with raw class and type numbers, so it needs neither
// renderer nor effect file.
TEST(D3DEffectTypes, OtherVectorsAndMatricesCountTheirComponents) {
  using render::d3dRender::detail::DescribeParameter;
  struct Case {
    std::uint32_t cls, type, rows, columns, elements;
    int expectType, expectCount;
  };
  // The count is rows times columns times elements, with 0 elements taken as one: the 1x4 int
  // vector with 2 elements gives 8, and the 3x3 matrix with 2 gives 18. A 1x1 float vector gives
  // 1, not the 0 of a plain scalar. Textures count elements only.
  const Case cases[] = {
      {fx::ClassVector, fx::TypeBool, 1, 3, 0, render::EffectParameterBool, 3},
      {fx::ClassVector, fx::TypeInt, 1, 4, 2, render::EffectParameterInt, 8},
      {fx::ClassMatrixRows, fx::TypeFloat, 4, 4, 0, render::EffectParameterFloat4x4, 0},
      {fx::ClassMatrixColumns, fx::TypeFloat, 3, 3, 2, render::EffectParameterFloat, 18},
      {fx::ClassVector, fx::TypeFloat, 1, 1, 0, render::EffectParameterFloat, 1},
      {fx::ClassObject, fx::TypeTexture2D, 1, 1, 3, render::EffectParameterTexture, 3},
      {fx::ClassObject, fx::TypeSampler2D, 1, 1, 0, render::EffectParameterVoid, 0},
      {fx::ClassScalar, fx::TypeVoid, 0, 0, 0, render::EffectParameterVoid, 0},
  };
  for (const Case& c : cases) {
    const render::EffectParameterInfo info = DescribeParameter(c.cls, c.type, c.rows, c.columns, c.elements);
    EXPECT_EQ(info.Type, c.expectType) << c.cls << " " << c.type;
    EXPECT_EQ(info.Count, c.expectCount) << c.cls << " " << c.type;
  }
}

TEST_F(D3DEffectTest, NamesAreFoundWhateverTheirCase) {
  auto effect = Load(L"Effects/reflection");
  EXPECT_EQ(effect->GetParameter("TINT"), effect->GetParameter("Tint"));
  EXPECT_EQ(effect->GetParameter("lights"), 0);
  EXPECT_TRUE(effect->HasParameter("cELL"));
  // Cell exists, so this shows that the whole name is compared and not just its beginning.
  EXPECT_FALSE(effect->HasParameter("Cells"));
  EXPECT_EQ(effect->GetTechnique("ALTERNATE"), 1);
  EXPECT_EQ(effect->GetTechnique("main"), 0);
}

TEST_F(D3DEffectTest, AMissingNameRaisesAnEffectErrorNamingTheFile) {
  auto effect = Load(L"Effects/reflection");
  // Runs the call and returns the text of the effect error, or "none", which none of the searches
  // below can match.
  const auto message = [&](auto call) -> std::wstring {
    try {
      call();
    } catch (const render::EffectException& e) {
      return e.message();
    }
    return L"none";
  };
  const std::wstring parameter = message([&] { effect->GetParameter("Tints"); });
  EXPECT_NE(parameter.find(L"): Error in effect Effects/reflection.fx\n Parameter Tints not found"), std::wstring::npos)
      << parameter;
  EXPECT_NE(message([&] { effect->GetParameterInfo("Nothing"); }).find(L"Parameter Nothing not found"),
            std::wstring::npos);
  EXPECT_NE(message([&] { effect->GetTechnique("Third"); }).find(L"Technique Third not found"), std::wstring::npos);
}

// ---- setters

TEST_F(D3DEffectTest, ArraySettersWriteTheParametersCount) {
  auto effect = Load(L"Effects/reflection");
  // One value more than the longest float array here needs: Lights is four float3, so 12 are
  // stored. The setters receive no length and take it from the parameter, so the caller's array
  // must be at least that long.
  const float values[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  effect->SetVector3Array(effect->GetParameter("Lights"), values);
  EXPECT_EQ(Floats(*effect, "Lights", 12), std::vector<float>(values, values + 12));
  effect->SetFloatArray(effect->GetParameter("Fade"), values);
  EXPECT_EQ(Floats(*effect, "Fade", 3), (std::vector<float>{1, 2, 3}));
  effect->SetIntArray(effect->GetParameter("Cell"), std::vector<int>{7, -8, 9}.data());
  EXPECT_EQ(Ints(*effect, "Cell", 2), (std::vector<std::int32_t>{7, -8}));
  // Flags arrive as bytes and are stored as 0 or 1, so the 5 reads back as 1.
  const unsigned char flags[3] = {0, 5, 1};
  effect->SetBoolArray(effect->GetParameter("Flags"), flags);
  EXPECT_EQ(Ints(*effect, "Flags", 3), (std::vector<std::int32_t>{0, 1, 1}));

  // The first matrix is left as constructed; the check of words[0] relies on a default matrix
  // having 1 in its top left corner.
  math::mat4x4 palette[2];
  palette[1].m[3][0] = 42.0f;
  effect->SetMatrixArray(effect->GetParameter("Palette"), palette);
  const std::vector<float> words = Floats(*effect, "Palette", 32);
  EXPECT_EQ(words[0], 1.0f);
  // Each matrix takes 16 floats, so the second starts at 16. Searching the whole of it keeps the
  // check independent of whether rows or columns are stored first.
  EXPECT_TRUE(std::find(words.begin() + 16, words.end(), 42.0f) != words.end()) << "the second matrix written";
}

TEST_F(D3DEffectTest, ShortVectorsFillTheRestWithZeros) {
  auto effect = Load(L"Effects/reflection");
  const int tint = effect->GetParameter("Tint");
  effect->SetVector(tint, math::vec4(1, 2, 3, 4));
  EXPECT_EQ(Floats(*effect, "Tint", 4), (std::vector<float>{1, 2, 3, 4}));
  // Tint still holds 4 in w from the previous call, so the 0 read back proves that the component
  // was overwritten and not merely skipped.
  effect->SetVector3(tint, math::vec3(5, 6, 7));
  EXPECT_EQ(Floats(*effect, "Tint", 4), (std::vector<float>{5, 6, 7, 0})) << "w is 0";
  effect->SetVector2(tint, math::vec2(8, 9));
  EXPECT_EQ(Floats(*effect, "Tint", 4), (std::vector<float>{8, 9, 0, 0}));
  effect->SetFloat(effect->GetParameter("Scale"), 0.5f);
  EXPECT_EQ(Floats(*effect, "Scale", 1), std::vector<float>{0.5f});
  // The size is in bytes: 8 for two floats.
  effect->SetValue(effect->GetParameter("Offset"), std::vector<float>{3, 4}.data(), 8);
  EXPECT_EQ(Floats(*effect, "Offset", 2), (std::vector<float>{3, 4}));
}

class D3DEffectTextures : public D3DEffectTest {
 protected:
  // Keeps the base fixture from creating the renderer, so that the test can make textures first
  // and call Init itself.
  D3DEffectTextures() { initialise = false; }
};

TEST_F(D3DEffectTextures, TexturesWithoutImplementationBindTheNullTextureUnlessVolumeOrCube) {
  // Made before the renderer: no implementation, only their description.
  render::TexturePtr cube(new render::Texture(render::TextureDesc(render::TextureCube, render::UsageStatic, 4, 4, 1, 1, render::FormatA8R8G8B8)));
  render::TexturePtr plain(new render::Texture(render::TextureDesc(render::TexturePlain, render::UsageStatic, 4, 4, 1, 1, render::FormatA8R8G8B8)));
  ASSERT_FALSE(cube->GetImpl());
  Init();
  auto effect = Load(L"Effects/reflection");
  const int sky = effect->GetParameter("Sky");
  const int tex = effect->GetParameter("Tex");
  // Without this, a missing null texture would make the comparisons below pass with nullptr on
  // both sides.
  ASSERT_NE(render::d3dRender::GetNullTexture(), nullptr);

  effect->SetTexture(tex, nullptr);
  EXPECT_EQ(effect->GetCompiled()->GetTexture(tex), render::d3dRender::GetNullTexture());
  effect->SetTexture(sky, plain);
  EXPECT_EQ(effect->GetCompiled()->GetTexture(sky), render::d3dRender::GetNullTexture());
  // The same parameter took the null texture for the plain one, so it is the kind of the texture
  // passed, not the parameter, that decides between the null texture and nothing.
  effect->SetTexture(sky, cube);
  EXPECT_EQ(effect->GetCompiled()->GetTexture(sky), nullptr);

  // Created after Init, so this one does get an implementation and its own device texture is
  // bound.
  render::TexturePtr real(new render::Texture(render::TextureDesc(render::TexturePlain, render::UsageStatic, 4, 4, 1, 1, render::FormatA8R8G8B8)));
  ASSERT_TRUE(real->GetImpl());
  effect->SetTexture(tex, real);
  EXPECT_EQ(effect->GetCompiled()->GetTexture(tex), render::d3dRender::GetDeviceTexture(real));
  EXPECT_NE(effect->GetCompiled()->GetTexture(tex), nullptr);
}

// ---- running

TEST_F(D3DEffectTest, PassesRunThroughTheRenderersStateCache) {
  auto effect = Load(L"Effects/reflection");
  auto& states = renderer->GetStateManager();
  effect->SetTechnique(effect->GetTechnique("Alternate"));
  // Begin returns the number of passes, which a caller uses as its loop bound; Alternate has two.
  // The depth states are read between BeginPass and EndPass because each pass sets its own value.
  ASSERT_EQ(effect->Begin(), 2);
  EXPECT_EQ(states.GetCurrentEffect(), effect->GetCompiled());
  effect->BeginPass(0);
  EXPECT_EQ(states.GetRenderState(gfx::RsZEnable), 0u);
  effect->EndPass();
  effect->BeginPass(1);
  EXPECT_EQ(states.GetRenderState(gfx::RsZEnable), 1u);
  effect->EndPass();
  effect->End();
  EXPECT_EQ(states.GetCurrentEffect(), nullptr);
}

TEST_F(D3DEffectTest, AFailedBeginDrawsNoPassesAndTellsTheDebugger) {
  auto effect = Load(L"Effects/reflection");
  ASSERT_EQ(effect->Begin(), 1);
  // A return of 0 means a loop over the passes draws nothing. The failure also clears the current
  // effect, although the first Begin is still open and is closed by the End below.
  EXPECT_EQ(effect->Begin(), 0) << "already begun";
  EXPECT_TRUE(Traced(L"Failed to begin effect (errorcode=8876086C)"));
  EXPECT_EQ(renderer->GetStateManager().GetCurrentEffect(), nullptr);
  effect->End();
}

TEST_F(D3DEffectTest, AnEffectGoingAwayIsNoLongerCommitted) {
  auto effect = Load(L"Effects/reflection");
  effect->Begin();
  // Drops the last reference between Begin and End; the state manager must not be left pointing at
  // the destroyed effect.
  effect.reset();
  EXPECT_EQ(renderer->GetStateManager().GetCurrentEffect(), nullptr);
}

TEST_F(D3DEffectTest, TheCompiledEffectOutlivesADeviceLoss) {
  auto effect = Load(L"Effects/reflection");
  fx::Effect* compiled = effect->GetCompiled();
  effect->Begin();
  effect->BeginPass(0);
  renderer->WaitDeviceRestore();
  EXPECT_EQ(effect->GetCompiled(), compiled);
  // An effect still begun would return 0 here, as a second Begin does.
  EXPECT_EQ(effect->Begin(), 1) << "the loss ended the pass and the effect";
  effect->End();
}

TEST_F(D3DEffectTest, AnEffectOutlivingTheRendererLetsGoOfTheDevice) {
  auto effect = Load(L"Effects/reflection");
  // The test still holds its reference, so the wrapper lives on while its compiled effect is
  // released. From here lookups must work without it, and the setter, Begin and End must do
  // nothing harmful.
  render::DestroyRenderer();
  EXPECT_EQ(effect->GetCompiled(), nullptr);
  EXPECT_EQ(rec().liveObjects, 0);
  EXPECT_EQ(effect->GetParameter("Tint"), 3) << "lookups still answer";
  effect->SetVector(3, math::vec4(1, 2, 3, 4));
  EXPECT_EQ(effect->Begin(), 0);
  effect->End();
}

// ---- loading

TEST_F(D3DEffectTest, EffectFilesAreSharedByPath) {
  const int shaders = Count("CreateVertexShader");
  render::EffectImplPtr a, b;
  renderer->LoadEffectImpl(a, L"Effects/reflection");
  renderer->LoadEffectImpl(b, L"Effects/reflection");
  EXPECT_EQ(a, b);
  // Two loads add a single vertex shader, so the second one was answered from the cache.
  EXPECT_EQ(Count("CreateVertexShader"), shaders + 1) << "compiled once";
  EXPECT_EQ(a->GetResourceName(), L"Effects/reflection.fx");
  EXPECT_EQ(static_cast<d3dEffect&>(*a).GetStateManager(), &renderer->GetStateManager());
  const std::size_t cached = renderer->GetEffectCache().Size();
  a.reset();
  b.reset();
  // The entry goes with the last outside reference, so the cache doesn't keep effects alive by
  // itself.
  EXPECT_EQ(renderer->GetEffectCache().Size(), cached - 1);
}

TEST_F(D3DEffectTest, IncludesAreReadFromTheEffectsFolder) {
  auto effect = Load(L"Effects/included");
  EXPECT_EQ(Floats(*effect, "SharedTint", 4), (std::vector<float>{1, 0, 0, 1}));
  // A clean compile shows no message box, in contrast to one with warnings.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(D3DEffectTest, AMissingFileIsShownAndRaised) {
  const std::size_t cached = renderer->GetEffectCache().Size();
  const std::wstring message = LoadFailure<common::failure>(L"Effects/nothere");
  EXPECT_NE(message.find(L"error loading effect \"Effects/nothere.fx\"("), std::wstring::npos) << message;
  EXPECT_TRUE(Boxed(L"LoadingEffect", L"error loading effect \"Effects/nothere.fx\"(", platform::MB_ICONSTOP));
  // The failed load leaves no entry behind, so a later attempt isn't answered with a broken
  // effect.
  EXPECT_EQ(renderer->GetEffectCache().Size(), cached);
}

TEST_F(D3DEffectTest, AMissingIncludeIsRaisedNamingIt) {
  const std::wstring message = LoadFailure<common::failure>(L"Effects/missing_include");
  // Position 0 means the message must start with this text, including the source location and its
  // number, so moving the code that raises it can break this check.
  EXPECT_EQ(message.find(L"Common/Engine/d3dEffect(36): Error opening effect include file Effects/shared/nothere.fxh ("),
            0u)
      << message;
  // Cache keys carry the ".fx" extension, while names passed to the load call do not.
  EXPECT_EQ(renderer->GetEffectCache().Find(L"Effects/missing_include.fx"), nullptr);
}

TEST_F(D3DEffectTest, AFileThatDoesNotCompileRaisesAnEffectErrorWithTheMessages) {
  struct Case {
    const wchar_t* name;
    const wchar_t* message;
  };
  // An include that leaves the folder is reported as a compile error through EffectException,
  // unlike a merely missing include, which raises common::failure.
  const Case cases[] = {
      {L"Effects/broken", L"broken.fx(2,24): error:"},
      {L"Effects/escaping_include", L"leaves the effects folder"},
  };
  for (const Case& c : cases) {
    // Boxes accumulate, so without this the first case's box could satisfy the general check of
    // the second.
    boxes.clear();
    const std::wstring message = LoadFailure<render::EffectException>(c.name);
    EXPECT_NE(message.find(L"Error in effect " + std::wstring(c.name) + L".fx\n Error creating effect\n"),
              std::wstring::npos)
        << message;
    EXPECT_NE(message.find(c.message), std::wstring::npos) << message;
    EXPECT_TRUE(Boxed(L"Compiling Effect", L"Error occured while compiling effect:\n", platform::MB_ICONINFORMATION));
    EXPECT_TRUE(Boxed(L"Compiling Effect", c.message, platform::MB_ICONINFORMATION));
    EXPECT_EQ(renderer->GetEffectCache().Find(std::wstring(c.name) + L".fx"), nullptr) << "nothing half-built";
  }
}

TEST_F(D3DEffectTest, WarningsAreShownAndTheEffectLoads) {
  auto effect = Load(L"Effects/warning");
  // Warnings use the same caption and icon as errors; what differs is that nothing is raised and
  // the effect is usable.
  EXPECT_TRUE(Boxed(L"Compiling Effect", L"warning.fx(1,8): warning:", platform::MB_ICONINFORMATION));
  EXPECT_TRUE(effect->HasParameter("Offset"));
  EXPECT_EQ(effect->Begin(), 1);
  effect->End();
}

}  // namespace
