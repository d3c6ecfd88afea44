/*
 * Compiles effect sources and checks what reaches the device side. Make compiles a string and
 * attaches a RecordingStateManager, which logs each call as text; Fixture does the same for a
 * stored file. Tests then set parameters, go through Begin, BeginPass, CommitChanges, EndPass and
 * End, and look in the log for the states and shader constants sent. The rest covers reflection,
 * register layout, the compile cache, error messages and calls made out of order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "FxTestSupport.h"
#include "Platform/Fx/Effect.h"
#include "Platform/Fx/EffectCompiler.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace {

using fx_test::Includes;
using fx_test::ReadFixture;
using fx_test::RecordingStateManager;

class FxEffectTest : public testing::Test {
 protected:
  void SetUp() override {
    gfx::PresentParameters p;
    p.BackBufferWidth = p.BackBufferHeight = 8;
    p.Windowed = 1;
    ASSERT_EQ(d3d->CreateDevice(0, gfx::DeviceTypeHal, nullptr, 0x40, &p, device.out()), gfx::ResultOk);
  }

  // Leaves the outcome in result and messages and returns null when compilation fails. The effect
  // keeps using the fixture's states, which outlives it because the tests hold effects in local
  // variables.
  std::unique_ptr<fx::Effect> Make(const std::string& source, const std::string& name = "test.fx",
                                   std::map<std::string, std::string> includes = {}) {
    std::unique_ptr<fx::Effect> effect;
    result = fx::CreateEffect(device.get(), source.data(), source.size(), name, Includes(std::move(includes)), effect,
                              &messages);
    if (effect) effect->SetStateManager(&states);
    return effect;
  }
  std::unique_ptr<fx::Effect> Fixture(const std::string& name) { return Make(ReadFixture(name), name); }

  // Declared before device so that the device is released first.
  gfx::Ptr<gfx::RecordingDirect3D> d3d = gfx::Ptr<gfx::RecordingDirect3D>::Adopt(new gfx::RecordingDirect3D());
  gfx::Ptr<gfx::Device> device;
  RecordingStateManager states;
  gfx::Result result = gfx::ResultOk;
  std::string messages;
};

TEST_F(FxEffectTest, ReflectsParametersInFileOrder) {
  auto effect = Fixture("reflection.fx");
  ASSERT_TRUE(effect) << messages;
  EXPECT_EQ(messages, "");
  // Elements is 0 for a parameter that is not an array. Bytes counts packed 4-byte words, without
  // the padding of shader registers: Bones is 4 x 3 x 2 words, 96 bytes, and Lights 3 x 4 words,
  // 48 bytes. Textures, samplers and strings have no bytes.
  struct Row {
    const char* name;
    fx::ParameterClass cls;
    fx::ParameterType type;
    std::uint32_t rows, columns, elements, bytes;
  };
  const Row rows[] = {
      {"World", fx::ClassMatrixColumns, fx::TypeFloat, 4, 4, 0, 64},
      {"Bones", fx::ClassMatrixRows, fx::TypeFloat, 4, 3, 2, 96},
      {"Lights", fx::ClassVector, fx::TypeFloat, 1, 3, 4, 48},
      {"Cell", fx::ClassVector, fx::TypeInt, 1, 2, 0, 8},
      {"Enabled", fx::ClassScalar, fx::TypeBool, 1, 1, 0, 4},
      {"Scale", fx::ClassScalar, fx::TypeFloat, 1, 1, 0, 4},
      {"Fade", fx::ClassScalar, fx::TypeFloat, 1, 1, 3, 12},
      {"Title", fx::ClassObject, fx::TypeString, 1, 1, 0, 0},
      {"Tex", fx::ClassObject, fx::TypeTexture, 1, 1, 0, 0},
      {"Sky", fx::ClassObject, fx::TypeTextureCube, 1, 1, 0, 0},
      {"Samp", fx::ClassObject, fx::TypeSampler, 1, 1, 0, 0},
      {"Sun", fx::ClassStruct, fx::TypeVoid, 1, 1, 0, 28},
      {"RefValue", fx::ClassScalar, fx::TypeInt, 1, 1, 0, 4},
      {"FogTint", fx::ClassVector, fx::TypeFloat, 1, 4, 0, 16},
  };
  ASSERT_EQ(effect->GetParameterCount(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const fx::ParameterDesc* d = effect->GetParameterDesc(static_cast<int>(i));
    ASSERT_NE(d, nullptr);
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(d->Name, rows[i].name);
    EXPECT_EQ(d->Class, rows[i].cls);
    EXPECT_EQ(d->Type, rows[i].type);
    EXPECT_EQ(d->Rows, rows[i].rows);
    EXPECT_EQ(d->Columns, rows[i].columns);
    EXPECT_EQ(d->Elements, rows[i].elements);
    EXPECT_EQ(d->Bytes, rows[i].bytes);
  }
  EXPECT_EQ(effect->GetParameterDesc(11)->StructMembers, 2u);
  EXPECT_EQ(effect->GetParameterByName("Hidden"), -1);  // static: the shader's own
  EXPECT_EQ(effect->GetParameterByName("world"), -1);   // exact names here; the renderer ignores case
  EXPECT_EQ(effect->GetParameterDesc(99), nullptr);

  // Defaults, in element order.
  std::int32_t cell[2] = {};
  // Indices follow the table above: 3 is Cell and 6 is Fade.
  ASSERT_EQ(effect->GetValue(3, cell, sizeof cell), gfx::ResultOk);
  EXPECT_EQ(cell[0], 3);
  EXPECT_EQ(cell[1], -4);
  float fade[3] = {};
  ASSERT_EQ(effect->GetValue(6, fade, sizeof fade), gfx::ResultOk);
  EXPECT_EQ(fade[2], 0.75f);

  ASSERT_EQ(effect->GetTechniqueCount(), 2u);
  EXPECT_EQ(effect->GetTechniqueDesc(0)->Name, "First");
  EXPECT_EQ(effect->GetTechniqueDesc(0)->Annotations.at(0).Text, "main");
  EXPECT_EQ(effect->GetTechniqueDesc(1)->Passes, 2u);
  EXPECT_EQ(effect->GetPassDesc(0, 0)->Name, "P0");
  EXPECT_EQ(effect->GetPassDesc(0, 0)->Annotations.at(0).Numbers.at(0), 1.0f);
  // A pass without a name is still described, with an empty string.
  EXPECT_EQ(effect->GetPassDesc(1, 0)->Name, "");
  EXPECT_EQ(effect->GetTechniqueByName("Second"), 1);
}

TEST_F(FxEffectTest, PassStatesAndConstantsReachTheStateManager) {
  auto effect = Fixture("reflection.fx");
  ASSERT_TRUE(effect) << messages;
  std::uint32_t passes = 0;
  ASSERT_EQ(effect->Begin(&passes, fx::BeginDoNotSaveState | fx::BeginDoNotSaveShaderState), gfx::ResultOk);
  EXPECT_EQ(passes, 1u);
  ASSERT_EQ(effect->BeginPass(0), gfx::ResultOk);
  // An entry is the call's name followed by its numbers. For shader constants these are the first
  // register and the number of registers.
  EXPECT_TRUE(states.Has("SetRenderState 14 0"));
  EXPECT_TRUE(states.Has("SetRenderState 19 5"));
  EXPECT_TRUE(states.Has("SetRenderState 20 6"));
  EXPECT_TRUE(states.Has("SetRenderState 168 7"));
  EXPECT_TRUE(states.Has("SetRenderState 24 128"));                                 // AlphaRef from an int
  EXPECT_TRUE(states.Has("SetRenderState 34 " + std::to_string(0xFFFF0000u)));       // colour from a float4
  // Float states travel as the bits of the float in a 32-bit word, so 0.5 is sent as 0x3F000000.
  EXPECT_TRUE(states.Has("SetRenderState 36 " + std::to_string(gfx::FloatBits(0.5f))));
  EXPECT_TRUE(states.Has("SetTextureStageState 1 1 4"));
  EXPECT_TRUE(states.Has("SetSamplerState 2 6 2"));
  EXPECT_TRUE(states.Has("SetTexture 3 null"));
  EXPECT_TRUE(states.Has("SetTransform 257 0"));
  EXPECT_TRUE(states.Has("SetVertexShaderConstantF 20 2"));
  EXPECT_TRUE(states.Has("SetVertexShader 1 0"));
  EXPECT_TRUE(states.Has("SetPixelShader 1 0"));
  // The pixel shader's sampler: s0, its states and its texture.
  EXPECT_TRUE(states.Has("SetTexture 0 null"));
  EXPECT_TRUE(states.Has("SetSamplerState 0 1 1"));
  EXPECT_TRUE(states.Has("SetSamplerState 0 10 4"));
  // Scale sits in c10 as written; Enabled in a bool register.
  EXPECT_TRUE(states.Has("SetVertexShaderConstantF 10 1"));
  EXPECT_TRUE(states.Has("SetVertexShaderConstantB 0 1"));
  EXPECT_EQ(effect->EndPass(), gfx::ResultOk);
  EXPECT_EQ(effect->End(), gfx::ResultOk);
}

TEST_F(FxEffectTest, CommitSendsOnlyTheChangedParametersOfThePass) {
  auto effect = Fixture("reflection.fx");
  ASSERT_TRUE(effect) << messages;
  std::uint32_t passes = 0;
  effect->Begin(&passes, 0);
  effect->BeginPass(0);
  // BeginPass has just sent the whole pass, so the log is emptied to show what CommitChanges adds:
  // nothing, until a parameter changes.
  states.log.clear();
  EXPECT_EQ(effect->CommitChanges(), gfx::ResultOk);
  EXPECT_TRUE(states.log.empty());

  const int scale = effect->GetParameterByName("Scale");
  ASSERT_EQ(effect->SetFloat(scale, 4.0f), gfx::ResultOk);
  ASSERT_EQ(effect->SetInt(effect->GetParameterByName("RefValue"), 7), gfx::ResultOk);
  // Hidden is not a parameter, so its index is -1 and the call is refused. That is why two entries
  // are expected below: one for RefValue, which feeds a render state, and one for Scale, which
  // feeds register 10.
  ASSERT_EQ(effect->SetFloat(effect->GetParameterByName("Hidden"), 1.0f), gfx::ResultInvalidCall);
  EXPECT_EQ(effect->CommitChanges(), gfx::ResultOk);
  ASSERT_EQ(states.log.size(), 2u);
  EXPECT_TRUE(states.Has("SetRenderState 24 7"));
  EXPECT_TRUE(states.Has("SetVertexShaderConstantF 10 1"));
  // A commit clears the marks of change, so a second one straight after it sends nothing.
  states.log.clear();
  effect->CommitChanges();
  EXPECT_TRUE(states.log.empty());
  effect->EndPass();
  // Outside a pass nothing is sent.
  effect->SetFloat(scale, 5.0f);
  EXPECT_EQ(effect->CommitChanges(), gfx::ResultOk);
  EXPECT_TRUE(states.log.empty());
  effect->End();
}

TEST_F(FxEffectTest, MatricesAreUploadedByColumnUnlessRowMajor) {
  auto effect = Make(R"(
float4x4 M;
row_major float4x4 R;
float4 VS(float4 p : POSITION) : POSITION { return mul(p, M) + mul(p, R); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); } }
)");
  ASSERT_TRUE(effect) << messages;
  // Each element holds r * 4 + c, so a value tells its place: 13 is row 3, column 1.
  gfx::Matrix m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(r * 4 + c);
  effect->SetMatrix(0, m);
  effect->SetMatrix(1, m);
  std::uint32_t passes = 0;
  effect->Begin(&passes, 0);
  effect->BeginPass(0);
  states.log.clear();
  // The same matrix is set again on purpose. Setting marks the parameter as changed without
  // comparing values, so the commit uploads it, and it alone.
  effect->SetMatrix(0, m);
  effect->CommitChanges();
  ASSERT_TRUE(states.Has("SetVertexShaderConstantF 0 4"));
  // Register k holds column k.
  EXPECT_EQ(states.lastFloats[0], 0.0f);
  EXPECT_EQ(states.lastFloats[1], 4.0f);
  EXPECT_EQ(states.lastFloats[4], 1.0f);
  EXPECT_EQ(states.lastFloats[7], 13.0f);
  states.log.clear();
  effect->SetMatrix(1, m);
  effect->CommitChanges();
  ASSERT_TRUE(states.Has("SetVertexShaderConstantF 4 4"));
  // Row-major R goes out as stored, so its second float is 1, the neighbour in the same row, where
  // M had 4, the next value down the column.
  EXPECT_EQ(states.lastFloats[1], 1.0f);
  EXPECT_EQ(states.lastFloats[4], 4.0f);
  effect->EndPass();
  effect->End();
}

// The shader picks elements by an index known only at run time, so no element can be dropped as
// unused and each array takes up its full range of registers.
TEST_F(FxEffectTest, MatrixAndVectorArraysFillEveryRegister) {
  // Arrays are uploaded whole: a column matrix array turned over matrix by matrix, a row-major one
  // and a vector array as they are, a float3 array with its fourth components 0.
  auto effect = Make(R"(
float4x4 Bones[3];
row_major float4x4 Rows[2];
float4 Frames[5];
float3 Points[3];
float4 VS(float4 p : POSITION) : POSITION {
  return mul(p, Bones[(int)p.x]) + mul(p, Rows[(int)p.y]) + Frames[(int)p.z] + float4(Points[(int)p.w], 0);
}
technique T { pass P { VertexShader = compile vs_3_0 VS(); } }
)");
  ASSERT_TRUE(effect) << messages;
  std::vector<float> values(3 * 16);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i + 1);
  // Sizes are in bytes: 3 matrices of 16 floats of 4 bytes. Values count up from 1, so each
  // position can be told apart.
  ASSERT_EQ(effect->SetValue(0, values.data(), 3 * 16 * 4), gfx::ResultOk);
  ASSERT_EQ(effect->SetValue(1, values.data(), 2 * 16 * 4), gfx::ResultOk);
  ASSERT_EQ(effect->SetValue(2, values.data(), 5 * 4 * 4), gfx::ResultOk);
  ASSERT_EQ(effect->SetValue(3, values.data(), 3 * 3 * 4), gfx::ResultOk);
  std::uint32_t passes = 0;
  effect->Begin(&passes, 0);
  effect->BeginPass(0);
  // Writes 4 bytes that are already there, commits and returns the floats last uploaded. It relies
  // on a pass being open, because a commit outside one sends nothing.
  const auto uploaded = [&](int parameter) {
    states.log.clear();
    effect->SetValue(parameter, values.data(), 4);  // the first word again: the whole array goes
    effect->CommitChanges();
    return states.lastFloats;
  };
  // Turned over within each matrix but not across them: for matrix 1, row 0, column 1, bones[20]
  // must equal values[17], which is 18.
  const std::vector<float> bones = uploaded(0);
  ASSERT_EQ(bones.size(), 3u * 16u);
  for (int e = 0; e < 3; ++e)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(bones[e * 16 + c * 4 + r], values[e * 16 + r * 4 + c]) << e << r << c;
  const std::vector<float> rows = uploaded(1);
  EXPECT_EQ(rows, std::vector<float>(values.begin(), values.begin() + 2 * 16));
  const std::vector<float> frames = uploaded(2);
  EXPECT_EQ(frames, std::vector<float>(values.begin(), values.begin() + 5 * 4));
  // Nine packed floats become three registers of four. The second register holds 4, 5, 6 and 0.
  const std::vector<float> points = uploaded(3);
  ASSERT_EQ(points.size(), 3u * 4u);
  for (int e = 0; e < 3; ++e) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(points[e * 4 + k], values[e * 3 + k]);
    EXPECT_EQ(points[e * 4 + 3], 0.0f);
  }
  effect->EndPass();
  effect->End();
}

TEST_F(FxEffectTest, StructsAndBoolArraysFillTheirRegisters) {
  auto effect = Make(R"(
struct Light { float3 Direction; int Count; };
Light Sun;
bool Flags[3];
float4 PS() : COLOR {
  float4 c = float4(Sun.Direction, Sun.Count);
  if (Flags[2]) c *= 2;
  return c;
}
technique T { pass P { PixelShader = compile ps_3_0 PS(); } }
)");
  ASSERT_TRUE(effect) << messages;
  // The struct is passed packed, three floats and one int word, 16 bytes. The int is copied in as
  // bits; assigning 5 would store the bits of 5.0f instead.
  float light[4] = {1, 2, 3, 0};
  const std::int32_t count = 5;  // an int word
  std::memcpy(light + 3, &count, 4);
  ASSERT_EQ(effect->SetValue(0, light, sizeof light), gfx::ResultOk);
  const std::int32_t flags[3] = {0, 0, 7};
  ASSERT_EQ(effect->SetBoolArray(1, flags, 3), gfx::ResultOk);
  std::uint32_t passes = 0;
  effect->Begin(&passes, 0);
  states.log.clear();
  effect->BeginPass(0);
  // The 16 bytes spread over two registers, Direction in the first and Count in the second. Count
  // arrives there as the float 5.0.
  ASSERT_TRUE(states.Has("SetPixelShaderConstantF 0 2"));
  ASSERT_TRUE(states.Has("SetPixelShaderConstantB 0 3"));
  // Bools are made 0 or 1 on the way, so the 7 is sent as 1.
  EXPECT_EQ(states.lastInts, (std::vector<std::int32_t>{0, 0, 1}));
  states.log.clear();
  EXPECT_EQ(effect->SetInt(0, 9), gfx::ResultInvalidCall);  // a struct takes its bytes only
  light[0] = 9;
  // SetValue replaces the whole struct, and both registers are sent again although one float
  // changed.
  ASSERT_EQ(effect->SetValue(0, light, sizeof light), gfx::ResultOk);
  effect->CommitChanges();
  ASSERT_TRUE(states.Has("SetPixelShaderConstantF 0 2"));
  EXPECT_EQ(states.lastFloats[0], 9.0f);
  EXPECT_EQ(states.lastFloats[2], 3.0f);
  EXPECT_EQ(states.lastFloats[4], 5.0f);  // the int member in the next register
  effect->EndPass();
  effect->End();
}

TEST_F(FxEffectTest, TheSameSourceCompilesOnce) {
  // The cache is shared by the tests in this process, so it is emptied first to make the counts
  // below exact.
  fx::ClearEffectCache();
  auto first = Fixture("textured_tinted.fx");
  ASSERT_TRUE(first) << messages;
  EXPECT_EQ(fx::EffectCacheSize(), 1u);
  auto second = Fixture("textured_tinted.fx");
  ASSERT_TRUE(second);
  EXPECT_EQ(fx::EffectCacheSize(), 1u);
  // A changed include is another effect.
  auto third = Make(ReadFixture("textured_tinted.fx"), "textured_tinted.fx",
                    {{"common.fxh", "#define GLOW_STRENGTH 0.25\nfloat4x4 WorldViewProj;\n"}});
  // The main source and name are the same as before, so the count of 2 shows that the text of the
  // includes takes part in the lookup.
  ASSERT_TRUE(third) << messages;
  EXPECT_EQ(fx::EffectCacheSize(), 2u);
  // A failed compile leaves nothing.
  EXPECT_FALSE(Make("technique T { pass P { NoSuchState = 1; } }"));
  EXPECT_EQ(fx::EffectCacheSize(), 2u);
}

struct BadCase {
  const char* source;
  const char* message;  // expected in the messages, with its place
};

TEST_F(FxEffectTest, BadEffectsAreReportedWithTheirPlace) {
  const BadCase cases[] = {
      {"technique T {\n  pass P { NoSuchState = 1; }\n}\n", "test.fx(2,12): error: unknown state 'NoSuchState'"},
      {"technique T { pass P { ZEnable = <Missing>; } }", "test.fx(1,24): error: state 'ZEnable' refers to 'Missing', which is not a parameter"},
      {"technique T { pass P {\n VertexShader = compile vs_2_0 Nowhere(); } }", "test.fx(2,17): error: entry function 'Nowhere' not found"},
      {"#include \"../secret.fxh\"\n", "test.fx(1,1): error: include name \"../secret.fxh\" leaves the effects folder"},
      {"#include \"absent.fxh\"\n", "test.fx(1,1): error: cannot open include file \"absent.fxh\": no such file"},
      {"float4 x = {1, 2\n", "test.fx(2,1): error: expected ',' before the end of the file"},
      {"float4 PS() : COLOR {\n  return undefinedThing;\n}\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }",
       "test.fx(2,"},
      {"#if 1\nfloat x;\n", "test.fx(1,1): error: #if without #endif"},
      {"technique T { pass P { CullMode = Sideways; } }", "'Sideways' is not a value of state 'CullMode'"},
      {"float4 VS(float4 p : POSITION) : POSITION { return p; }\ntechnique T { pass P { VertexShader = compile ps_2_0 VS(); } }",
       "profile 'ps_2_0' is not a vertex shader profile"},
      {"float4 PS(uniform float k) : COLOR { return k; }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }",
       "'PS' has 1 uniform parameters but the compile gives 0 arguments"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_FALSE(Make(c.source));
    EXPECT_EQ(result, gfx::ResultFail);
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
  }
}

TEST_F(FxEffectTest, IncludedLinesAreReportedInTheirOwnFile) {
  // Column 11 of the second line is the semicolon where a value was expected. The place counts
  // from the start of bad.fxh, not from where main.fx includes it.
  EXPECT_FALSE(Make("float a;\n#include \"bad.fxh\"\n", "main.fx", {{"bad.fxh", "// one\nfloat b = ;\n"}}));
  EXPECT_NE(messages.find("bad.fxh(2,11): error:"), std::string::npos) << messages;
}

TEST_F(FxEffectTest, WarningsStillLoad) {
  auto effect = Make("float2 v = {1, 2, 3};\ntechnique T { pass P { ZEnable = true; ZEnable = false; } }\n");
  ASSERT_TRUE(effect) << messages;
  // The place is that of the name v, which has three values for two components.
  EXPECT_NE(messages.find("test.fx(1,8): warning:"), std::string::npos) << messages;
}

TEST_F(FxEffectTest, SettersCheckKinds) {
  auto effect = Fixture("reflection.fx");
  ASSERT_TRUE(effect) << messages;
  const float v[4] = {1, 2, 3, 4};
  EXPECT_EQ(effect->SetVector(0, v), gfx::ResultInvalidCall);           // a matrix
  EXPECT_EQ(effect->SetMatrix(2, gfx::Matrix()), gfx::ResultInvalidCall);  // a vector array
  EXPECT_EQ(effect->SetTexture(0, nullptr), gfx::ResultInvalidCall);
  EXPECT_EQ(effect->SetTexture(8, nullptr), gfx::ResultOk);
  EXPECT_EQ(effect->SetFloat(-1, 0.0f), gfx::ResultInvalidCall);
  // Four float3 take 12 floats; the fourth component of each vector is dropped.
  const float lights[16] = {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 10, 11, 12, 9};
  EXPECT_EQ(effect->SetVectorArray(2, lights, 4), gfx::ResultOk);
  float back[12] = {};
  effect->GetValue(2, back, sizeof back);
  EXPECT_EQ(back[3], 4.0f);
  EXPECT_EQ(back[11], 12.0f);
  // Ints into an int2, floats converted.
  EXPECT_EQ(effect->SetFloatArray(3, v, 2), gfx::ResultOk);
  std::int32_t cell[2] = {};
  effect->GetValue(3, cell, sizeof cell);
  EXPECT_EQ(cell[1], 2);
  // Cell is two ints, 8 bytes, so 12 is refused.
  EXPECT_EQ(effect->SetValue(3, cell, 12), gfx::ResultInvalidCall);  // larger than the parameter
}

TEST_F(FxEffectTest, PassesAndBeginFollowTheProtocol) {
  auto effect = Fixture("reflection.fx");
  ASSERT_TRUE(effect) << messages;
  EXPECT_EQ(effect->BeginPass(0), gfx::ResultInvalidCall);
  EXPECT_EQ(effect->SetTechnique(5), gfx::ResultInvalidCall);
  EXPECT_EQ(effect->SetTechnique(1), gfx::ResultOk);
  std::uint32_t passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), gfx::ResultOk);
  EXPECT_EQ(passes, 2u);
  // The chosen technique has two passes, so 0 and 1 are the valid numbers. The refused call does
  // not disturb the open Begin, and pass 0 still starts below.
  EXPECT_EQ(effect->BeginPass(2), gfx::ResultInvalidCall);
  states.log.clear();
  ASSERT_EQ(effect->BeginPass(0), gfx::ResultOk);
  EXPECT_TRUE(states.Has("SetVertexShader 0 0"));
  EXPECT_TRUE(states.Has("SetPixelShader 0 0"));
  EXPECT_TRUE(states.Has("SetRenderState 137 1"));
  effect->EndPass();
  states.log.clear();
  ASSERT_EQ(effect->BeginPass(1), gfx::ResultOk);
  EXPECT_TRUE(states.Has("SetTexture 5 null"));
  EXPECT_TRUE(states.Has("SetSamplerState 5 10 4"));
  // Called in the middle of a pass. The loss closes both the pass and the Begin, so after the
  // reset a new Begin works without an End for the old one.
  EXPECT_EQ(effect->OnLostDevice(), gfx::ResultOk);
  EXPECT_EQ(effect->EndPass(), gfx::ResultInvalidCall);  // the loss ended the pass
  EXPECT_EQ(effect->OnResetDevice(), gfx::ResultOk);
  EXPECT_EQ(effect->Begin(&passes, 0), gfx::ResultOk);
  effect->End();
}

}  // namespace
