/*
 * Exercises the state cache against a recording device, which logs the calls that reach it, so
 * forwarded and suppressed calls can be told apart by counting. The fixture scripts small
 * capability limits, creates a device, clears the log and hands the device to the manager, so a
 * fresh log holds just what SetDevice sent. Tests interested in later traffic clear the log again
 * first. They cover the defaults, repeated values, slots outside the cached range, the two ways of
 * naming a vertex format, and the events after which cached values no longer count.
 */
#include <gtest/gtest.h>

#include "Engine/d3dRenderer/d3dStateManager.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace {

using render::d3dRender::d3dStateManager;

// Counts commits instead of performing them, so a test can see whether the manager passed the call
// on.
class CountingEffect final : public fx::Effect {
 public:
  gfx::Result CommitChanges() override {
    ++commits;
    return gfx::ResultOk;
  }
  int commits = 0;
};

class D3DStateManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // These limits must be in place before SetDevice, which derives its loops from them: 4
    // textures give the 4 * 13 sampler calls and 2 blend stages the 2 * 18 stage calls counted
    // below.
    d3d->script().caps.MaxSimultaneousTextures = 4;
    d3d->script().caps.MaxTextureBlendStages = 2;
    d3d->script().caps.MaxStreams = 3;
    d3d->script().caps.MaxPointSize = 256.0f;
    gfx::PresentParameters p;
    p.BackBufferWidth = p.BackBufferHeight = 8;
    p.Windowed = 1;
    ASSERT_EQ(d3d->CreateDevice(0, gfx::DeviceTypeHal, nullptr, 0x42, &p, device.out()), gfx::ResultOk);
    // Cleared after device creation but before SetDevice, so the log begins with the defaults the
    // manager sends.
    script().ClearLog();
    manager.SetDevice(device.get());
  }
  gfx::RecordingScript& script() { return d3d->script(); }

  // Members are destroyed in reverse order: the manager goes before the device it was given, and
  // the device before the object that created it.
  gfx::Ptr<gfx::RecordingDirect3D> d3d = gfx::Ptr<gfx::RecordingDirect3D>::Adopt(new gfx::RecordingDirect3D());
  gfx::Ptr<gfx::Device> device;
  d3dStateManager manager;
};

TEST_F(D3DStateManagerTest, SetDeviceSendsEveryDefault) {
  EXPECT_EQ(script().Count("SetRenderState"), 103);
  EXPECT_EQ(script().Count("SetSamplerState"), 4 * 13);
  EXPECT_EQ(script().Count("SetTextureStageState"), 2 * 18);
  EXPECT_EQ(script().Count("SetTexture"), 0);
  EXPECT_EQ(script().Count("SetStreamSource"), 0);
  const auto& rec = static_cast<gfx::RecordingDevice&>(*device);
  // Render states are integers, so the scripted float limit is stored by its bit pattern.
  EXPECT_EQ(rec.renderStates[gfx::RsPointSizeMax], gfx::FloatBits(256.0f));
  EXPECT_EQ(rec.renderStates[gfx::RsColorWriteEnable], 0xFu);
  EXPECT_EQ((rec.stageStates.at({0, gfx::TssColorOp})), gfx::TopModulate);
  // Stage 0 modulates and stage 1 is switched off, yet stage 1 still gets its own number as
  // coordinate index.
  EXPECT_EQ((rec.stageStates.at({1, gfx::TssColorOp})), gfx::TopDisable);
  EXPECT_EQ((rec.stageStates.at({1, gfx::TssTexCoordIndex})), 1u);
  EXPECT_EQ((rec.samplerStates.at({3, gfx::SampMagFilter})), gfx::FilterPoint);
}

TEST_F(D3DStateManagerTest, SmallPointSizesGiveTheDefaultMaximum) {
  // SetDevice reads the limits anew, so changing the script after device creation is enough. A
  // limit of 1 is replaced by 64.
  script().caps.MaxPointSize = 1.0f;
  manager.SetDevice(device.get());
  EXPECT_EQ(manager.GetRenderState(gfx::RsPointSizeMax), gfx::FloatBits(64.0f));
}

TEST_F(D3DStateManagerTest, NoDeviceDoesNothing) {
  d3dStateManager empty;
  empty.SetDevice(nullptr);
  EXPECT_EQ(empty.GetDevice(), nullptr);
}

TEST_F(D3DStateManagerTest, RepeatedValuesReachTheDeviceOnce) {
  script().ClearLog();
  gfx::Ptr<gfx::Texture> texture;
  device->CreateTexture(4, 4, 1, 0, gfx::FormatA8R8G8B8, gfx::PoolManaged, texture.out());
  gfx::Ptr<gfx::VertexBuffer> vb;
  device->CreateVertexBuffer(64, 0, 0, gfx::PoolManaged, vb.out());
  for (int i = 0; i < 2; ++i) {
    // The values must differ from the defaults already cached, or even the first pass would send
    // nothing; this state, for one, starts at 1. The slots also lie inside the cached ranges:
    // sampler 1 and texture 2 of 4, stage 0 of 2, stream 1 of 3.
    EXPECT_EQ(manager.SetRenderState(gfx::RsZEnable, 0), gfx::ResultOk);
    manager.SetSamplerState(1, gfx::SampMinFilter, gfx::FilterLinear);
    manager.SetTextureStageState(0, gfx::TssColorOp, gfx::TopSelectArg1);
    manager.SetTexture(2, texture.get());
    manager.SetStreamSource(1, vb.get(), 16, 12);
    manager.SetFVF(0x142);
  }
  EXPECT_EQ(script().Count("SetRenderState"), 1);
  EXPECT_EQ(script().Count("SetSamplerState"), 1);
  EXPECT_EQ(script().Count("SetTextureStageState"), 1);
  EXPECT_EQ(script().Count("SetTexture"), 1);
  EXPECT_EQ(script().Count("SetStreamSource"), 1);
  EXPECT_EQ(script().Count("SetFVF"), 1);
  // Buffer and stride stay the same; the offset going from 16 to 0 must be enough to defeat the
  // match.
  manager.SetStreamSource(1, vb.get(), 0, 12);
  EXPECT_EQ(script().Count("SetStreamSource"), 2) << "a new offset";
  // The comparison is with the last value sent, 0, so going back to the default 1 is a change.
  manager.SetRenderState(gfx::RsZEnable, 1);
  EXPECT_EQ(script().Count("SetRenderState"), 2);
}

TEST_F(D3DStateManagerTest, EntriesBeyondTheCachedCountsPassUncached) {
  script().ClearLog();
  // With 4 textures, 2 stages and 3 streams, these indexes have no cached entry to compare with.
  // The repeats must therefore reach the device too, giving two calls of each kind.
  manager.SetSamplerState(257, gfx::SampMagFilter, 1);  // a vertex-texture sampler
  manager.SetSamplerState(257, gfx::SampMagFilter, 1);
  manager.SetTextureStageState(5, gfx::TssColorOp, 1);
  manager.SetTextureStageState(5, gfx::TssColorOp, 1);
  manager.SetTexture(9, nullptr);
  manager.SetTexture(9, nullptr);
  manager.SetStreamSource(7, nullptr, 0, 0);
  manager.SetStreamSource(7, nullptr, 0, 0);
  EXPECT_EQ(script().Count("SetSamplerState"), 2);
  EXPECT_EQ(script().Count("SetTextureStageState"), 2);
  EXPECT_EQ(script().Count("SetTexture"), 2);
  EXPECT_EQ(script().Count("SetStreamSource"), 2);
}

TEST_F(D3DStateManagerTest, DeclarationAndFvfClearEachOther) {
  const gfx::VertexElement elements[] = {{0, 0, gfx::DeclFloat3, 0, gfx::DeclUsagePosition, 0}, gfx::DeclEnd()};
  gfx::Ptr<gfx::VertexDeclaration> declaration;
  device->CreateVertexDeclaration(elements, declaration.out());
  script().ClearLog();
  manager.SetVertexDeclaration(declaration.get());
  manager.SetFVF(0x102);
  // The FVF set in between dropped the cached declaration. If it had not, this would pass for a
  // repeat and the device would go on using the FVF.
  manager.SetVertexDeclaration(declaration.get());
  manager.SetFVF(0x102);
  EXPECT_EQ(script().Count("SetVertexDeclaration"), 2);
  EXPECT_EQ(script().Count("SetFVF"), 2);
  EXPECT_EQ(manager.GetFVF(), 0x102u);
  EXPECT_EQ(manager.GetVertexDeclaration(), nullptr);
}

TEST_F(D3DStateManagerTest, AfterADrawFromMemoryTheSameStreamReachesTheDeviceAgain) {
  gfx::Ptr<gfx::VertexBuffer> vb;
  gfx::Ptr<gfx::IndexBuffer> ib;
  device->CreateVertexBuffer(64, 0, 0, gfx::PoolManaged, vb.out());
  device->CreateIndexBuffer(12, 0, gfx::FormatIndex16, gfx::PoolManaged, ib.out());
  manager.SetStreamSource(0, vb.get(), 0, 16);
  manager.SetIndices(ib.get());
  device->BeginScene();
  const float v[12] = {};
  // One triangle of three 16-byte vertices, sent straight to the device and not through the
  // manager. A draw from memory unbinds stream 0 on the device, which the cache cannot notice.
  device->DrawPrimitiveUP(gfx::PrimitiveTriangleList, 1, v, 16);
  device->EndScene();
  // Without this the cache would still match vb and ib, suppress both calls below and leave the
  // device without its stream.
  manager.ForgetUserStreams();
  script().ClearLog();
  manager.SetStreamSource(0, vb.get(), 0, 16);
  manager.SetIndices(ib.get());
  EXPECT_EQ(script().Count("SetStreamSource"), 1);
  EXPECT_EQ(script().Count("SetIndices"), 1);
  const auto& rec = static_cast<gfx::RecordingDevice&>(*device);
  EXPECT_EQ(rec.streamBuffer(0), vb.get());
}

TEST_F(D3DStateManagerTest, ShaderConstantsReachTheSetterOfTheirKind) {
  script().ClearLog();
  const float f[4] = {1, 2, 3, 4};
  const std::int32_t i[4] = {5, 6, 7, 8}, b[1] = {1};
  manager.SetVertexShaderConstantF(3, f, 1);
  manager.SetVertexShaderConstantI(2, i, 1);
  manager.SetVertexShaderConstantB(1, b, 1);
  manager.SetPixelShaderConstantF(4, f, 1);
  manager.SetPixelShaderConstantI(5, i, 1);
  manager.SetPixelShaderConstantB(6, b, 1);
  manager.SetPixelShaderConstantI(5, i, 1);  // constants are never cached
  // Entries carry the start register and the count, so comparing the whole log checks order and
  // arguments as well as the setter chosen.
  EXPECT_EQ(script().log, (std::vector<std::string>{
                              "SetVertexShaderConstantF 3 1", "SetVertexShaderConstantI 2 1",
                              "SetVertexShaderConstantB 1 1", "SetPixelShaderConstantF 4 1",
                              "SetPixelShaderConstantI 5 1", "SetPixelShaderConstantB 6 1",
                              "SetPixelShaderConstantI 5 1"}));
  const auto& rec = static_cast<gfx::RecordingDevice&>(*device);
  // A register holds four integers: register 2 starts at index 8, and its last component, at 11,
  // is the 8 from the array.
  EXPECT_EQ(rec.vsConstI[2 * 4 + 3], 8);
  EXPECT_EQ(rec.psConstI[5 * 4], 5);
}

TEST_F(D3DStateManagerTest, PassThroughCallsAndTheComInterface) {
  script().ClearLog();
  gfx::Matrix m;
  gfx::Material material;
  gfx::Light light;
  manager.SetTransform(gfx::TransformWorld, &m);
  manager.SetTransform(gfx::TransformWorld, &m);
  manager.SetMaterial(&material);
  manager.SetLight(0, &light);
  manager.LightEnable(0, true);
  manager.SetNPatchMode(0.0f);
  // Six calls made, six logged: the second, identical transform is not suppressed.
  EXPECT_EQ(script().log.size(), 6u);
  // Starts non-null so that the null seen afterwards shows QueryInterface cleared it while failing
  // with E_FAIL.
  void* object = &m;
  EXPECT_EQ(manager.QueryInterface(nullptr, &object), static_cast<gfx::Result>(0x80004005u));
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(manager.AddRef(), 0u);
  EXPECT_EQ(manager.Release(), 0u);
}

TEST_F(D3DStateManagerTest, CommitsTheCurrentEffect) {
  CountingEffect effect;
  // With no effect set, a commit succeeds and does nothing.
  EXPECT_EQ(manager.CommitEffectChanges(), gfx::ResultOk);
  manager.SetCurrentEffect(&effect);
  manager.CommitEffectChanges();
  manager.CommitEffectChanges();
  EXPECT_EQ(effect.commits, 2);
  // The effect is a local that dies before the fixture's manager, so the pointer must not stay
  // behind.
  manager.SetCurrentEffect(nullptr);
  manager.CommitEffectChanges();
  EXPECT_EQ(effect.commits, 2);
}

TEST_F(D3DStateManagerTest, ADeviceResetRebuildsTheCache) {
  manager.SetRenderState(gfx::RsZEnable, 0);
  manager.SetFVF(0x102);
  // Handing over the same device again must discard the cached 0 and 0x102 and bring back 1 and 0.
  manager.SetDevice(device.get());
  EXPECT_EQ(manager.GetRenderState(gfx::RsZEnable), 1u);
  EXPECT_EQ(manager.GetFVF(), 0u);
  script().ClearLog();
  // If 0x102 had survived in the cache, this call would be swallowed although the device had been
  // reset.
  manager.SetFVF(0x102);
  EXPECT_EQ(script().Count("SetFVF"), 1);
}

}  // namespace
