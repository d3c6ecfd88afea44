// Particle drawing on the null renderer: every buffer holding particles is one draw through the
// particle effect; the vertices carry each particle whole with its corner number; buffers are shared
// by texture and technique, split past their size and trimmed when they stay empty.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EffectFileSupport.h"
#include "Engine/console/ConsoleRenderer.h"
#include "Engine/render/Mesh.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Foundation/managers/TimeManager.h"
#include "Particles/PartBuffer.h"
#include "Particles/ParticleSystemPool.h"
#include "Platform/Random/Random.h"

namespace {

using partsys::PartBuffer;
using partsys::PartVertex;
using partsys::ParticleSystemPool;

// The null renderer, keeping a copy of what each draw draws and the fog switches.
class PartDrawRecorder : public render::ConsoleRenderer {
 public:
  // The effect instance is kept as the bare address handed to DrawMesh, so it may be followed only
  // while its owner lives. Vertices and indices are copied out and stay readable after the buffer
  // is refilled.
  struct Draw {
    geometry::DrawRange Range;
    render::EffectInstance* Instance;
    std::vector<PartVertex> Vertices;
    std::vector<std::uint16_t> Indices;
  };
  // The contents are copied at the moment of the draw, because a pool buffer is reused for later
  // frames and would no longer show what was drawn. Draws are kept in call order, which lets the
  // tests tell them apart by index.
  void DrawMesh(render::MeshInterfacePtr mesh, const geometry::DrawRange& range,
                render::EffectInstance& instance) override {
    Draw draw{range, &instance, {}, {}};
    // The cast gives null for a mesh that isn't a RenderMesh. Such a draw is still recorded, with
    // empty vertex and index lists.
    auto* owned = dynamic_cast<render::RenderMesh*>(mesh.get());
    if (owned != nullptr) {
      const render::MeshLock vertices = owned->LockVertices(0, 0);
      const auto* first = static_cast<const PartVertex*>(vertices.Data);
      // Copying starts at the first vertex of the buffer and takes vertexCount of them, so the
      // recorder suits draws whose range begins at the start of the mesh.
      draw.Vertices.assign(first, first + range.vertexCount);
      owned->UnlockVertices();
      const render::MeshLock indices = owned->LockIndices(0, 0);
      const auto* firstIndex = static_cast<const std::uint16_t*>(indices.Data);
      // A triangle list has three indices to a primitive: one particle's two triangles give 2 * 3
      // = 6 indices.
      draw.Indices.assign(firstIndex, firstIndex + range.primitiveCount * 3);
      owned->UnlockIndices();
    }
    draws.push_back(std::move(draw));
  }
  // The list of switches shows what the flag alone can't: whether fog was touched at all, even by
  // a call that sets the value it already had.
  void EnableFog(bool enable) override {
    fog = enable;
    fogSwitches.push_back(enable);
  }
  bool IsFogEnabled() const override { return fog; }

  std::vector<Draw> draws;
  // Fog starts on, so an effect that switches it off makes a visible change.
  bool fog = true;
  std::vector<bool> fogSwitches;
};

// The kind is ignored: whatever is asked for, a recorder comes back. The static_cast in SetUp
// rests on this.
render::Renderer* MakePartDrawRecorder(int) { return new PartDrawRecorder(); }

class PartDrawingTest : public ::testing::Test {
 protected:
  // The maker has to be in place before CreateRenderer is called, or the tests would get a
  // renderer that records nothing. The pool is one instance shared by all the tests, so it is
  // emptied here to drop buffers left by an earlier one.
  void SetUp() override {
    managers::TimeManager::Instance().Reset();
    platform::SeedRandom(1);
    previous_ = render::SetRendererMaker(MakePartDrawRecorder);
    renderer = static_cast<PartDrawRecorder*>(render::CreateRenderer(render::Renderer::NullKind));
    pool.Clear();
  }
  // The pool is emptied first, while the renderer still exists, and the former maker is put back
  // last so that later tests get their usual renderer.
  void TearDown() override {
    pool.Clear();
    render::DestroyRenderer();
    render::SetRendererMaker(previous_);
  }

  // An emitter holding the given particles, drawn at the time given.
  static partsys::EmitterPtr Holding(std::vector<partsys::Particle> particles) {
    // Particles go straight into the list without any emission, so FillBuffer sees exactly those
    // the test gave.
    partsys::EmitterPtr emitter(new partsys::Emitter);
    emitter->Particles = std::move(particles);
    return emitter;
  }
  // The size of 2 is the base that the emitter's size curve multiplies: a curve value of 1 gives a
  // drawn size of 2, a value of 2 gives 4.
  static partsys::Particle At(const math::vec3& position, float birth, float life) {
    partsys::Particle p;
    p.Position = position;
    p.BirthTime = birth;
    p.Life = life;
    p.Size = 2.0f;
    p.DecayTime = 1.0f;
    return p;
  }

  PartDrawRecorder* renderer = nullptr;
  ParticleSystemPool& pool = ParticleSystemPool::Instance();

 private:
  render::RendererMaker previous_ = nullptr;
};

// Alpha is the top byte, then red, green and blue. For the fourth case 0.5 * 255 = 127.5 rounds to
// 0x80, 0.25 gives 63.75 and so 0x40, 0.75 gives 191.25 and so 0xbf, and 1 gives 0xff. A channel
// that is not a number packs as 0.
TEST(PartColorTest, ChannelsAreClampedRoundedAndPackedAlphaFirst) {
  struct Case {
    math::color4 colour;
    std::uint32_t packed;
  };
  for (const Case& c : {Case{{1.2f, 0.5f, -0.1f, 1.0f}, 0xffff8000u}, Case{{0, 0, 0, 0}, 0u},
                        Case{{1, 1, 1, 1}, 0xffffffffu}, Case{{0.25f, 0.75f, 1.0f, 0.5f}, 0x8040bfffu},
                        Case{{std::nanf(""), 2.0f, 0.0f, std::nanf("")}, 0x0000ff00u}}) {
    EXPECT_EQ(partsys::PackColor(c.colour), c.packed);
  }
  // Unpacking divides by 255: 0x33 is 51, and 51 / 255 = 0.2. Alpha 0x80 comes back as 128 / 255,
  // slightly above one half, so a trip through the packed form is not exact.
  EXPECT_TRUE(partsys::UnpackColor(0x80ff0033u).IsNear(math::color4(1.0f, 0.0f, 0.2f, 128.0f / 255.0f)));
}

TEST_F(PartDrawingTest, EachParticleIsFourVerticesOfItsCentreAndCurvesAndTwoTriangles) {
  // Born at 1 with a life of 2, this particle has age 0 at time 1 and is halfway through its life
  // at time 2. The second one, born at 0 with a life of 0.5, is over by time 0.5 and must add no
  // vertices to either draw.
  partsys::Particle born = At(math::vec3(1, 2, 3), 1.0f, 2.0f);
  born.StartAngle = 0.5f;
  born.RotateSpeed = 2.0f;
  born.FrameIndex = 3;
  born.Offset = math::vec3(0, -1, 0);  // moving up
  partsys::EmitterPtr emitter = Holding({born, At(math::vec3(9, 9, 9), 0.0f, 0.5f)});
  emitter->ColorFunc = math::LinearFunc<math::color4>(math::color4(1, 0, 0, 1), math::color4(0, 0, 1, 0));
  emitter->SizeFunc = math::LinearFunc<float>(1.0f, 3.0f);

  // Age 0: the start place with the curves' first values; the other particle is past its life.
  emitter->FillBuffer(pool, 1.0f);
  pool.DrawBuffers();
  ASSERT_EQ(renderer->draws.size(), 1u);
  const PartDrawRecorder::Draw& first = renderer->draws[0];
  EXPECT_EQ(first.Range.type, geometry::TriangleList);
  EXPECT_EQ(first.Range.primitiveCount, 2);
  EXPECT_EQ(first.Range.vertexCount, 4);
  ASSERT_EQ(first.Vertices.size(), 4u);
  // All four vertices are alike except for the corner number, since the vertices carry the centre
  // and size and not the corner positions.
  for (int corner = 0; corner < 4; ++corner) {
    const PartVertex& v = first.Vertices[static_cast<std::size_t>(corner)];
    EXPECT_TRUE(v.Centre.Equals(math::vec3(1, 2, 3)));
    EXPECT_EQ(v.Color, 0xffff0000u);
    EXPECT_EQ(v.Corner, static_cast<float>(corner));
    EXPECT_EQ(v.Image, 3.0f);
    EXPECT_FLOAT_EQ(v.Size, 2.0f);
    EXPECT_FLOAT_EQ(v.Angle, 0.5f);
  }
  EXPECT_EQ(first.Indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));

  // Half its life later: moved by the closed form, halfway along the curves, turned.
  renderer->draws.clear();
  // At time 2 the age is 1 out of 2, so the curves are read at 0.5: the size is 2 * 2 = 4, the
  // colour is the mean of red and transparent blue, and the angle is 0.5 + 2 * 1 = 2.5.
  emitter->FillBuffer(pool, 2.0f);
  pool.DrawBuffers();
  ASSERT_EQ(renderer->draws.size(), 1u);
  const PartVertex& v = renderer->draws[0].Vertices[0];
  EXPECT_TRUE(v.Centre.Equals(born.PositionAt(1.0f)));
  // The line above compares with the particle's own formula and would also pass if nothing moved;
  // this one checks that the particle really rose.
  EXPECT_GT(v.Centre.y, 2.0f);
  EXPECT_EQ(v.Color, partsys::PackColor(math::color4(0.5f, 0, 0.5f, 0.5f)));
  EXPECT_FLOAT_EQ(v.Size, 4.0f);
  EXPECT_FLOAT_EQ(v.Angle, 2.5f);

  // A hidden or dead emitter draws nothing; the buffer counts an idle frame.
  renderer->draws.clear();
  emitter->Visible = false;
  emitter->FillBuffer(pool, 2.0f);
  pool.DrawBuffers();
  EXPECT_TRUE(renderer->draws.empty());
  // The buffer stays in the pool with nothing in it. An idle count of exactly 1 also shows that
  // the two frames that drew were not counted.
  ASSERT_EQ(pool.GetBuffers().size(), 1u);
  EXPECT_EQ(pool.GetBuffers()[0]->GetIdleFrames(), 1);
}

TEST_F(PartDrawingTest, EmittersOfATextureAndTechniqueShareOneDrawAnotherTechniqueHasItsOwn) {
  const render::TexturePtr texture = pool.GetDefaultTexture();
  partsys::EmitterPtr a = Holding({At(math::vec3(), 0.0f, 1.0f)});
  partsys::EmitterPtr b = Holding({At(math::vec3(), 0.0f, 1.0f), At(math::vec3(), 0.0f, 1.0f)});
  partsys::EmitterPtr c = Holding({At(math::vec3(), 0.0f, 1.0f)});
  c->Technique = 1;
  for (const partsys::EmitterPtr& e : {a, b, c}) {
    // No texture was loaded for these emitters: a new one already holds the pool's default
    // texture, which is why a and b can share a buffer.
    EXPECT_EQ(e->TextureResource, texture);
    e->FillBuffer(pool, 0.5f);
  }
  pool.DrawBuffers();
  ASSERT_EQ(renderer->draws.size(), 2u);
  // Emitters a and b hold 1 + 2 = 3 particles, and two triangles for each make 6; c alone makes 2.
  EXPECT_EQ(renderer->draws[0].Range.primitiveCount, 6);
  EXPECT_EQ(renderer->draws[1].Range.primitiveCount, 2);
  auto* replace = dynamic_cast<partsys::PartEffectInstance*>(renderer->draws[0].Instance);
  auto* add = dynamic_cast<partsys::PartEffectInstance*>(renderer->draws[1].Instance);
  // Both casts are checked before use, as a draw with another kind of instance would leave a null
  // pointer here.
  ASSERT_TRUE(replace && add);
  EXPECT_EQ(replace->GetTechnique(), 0);
  EXPECT_EQ(add->GetTechnique(), 1);
  EXPECT_FALSE(replace->IsCompatible(0, *add));
  EXPECT_TRUE(replace->IsCompatible(0, *replace));
  // Both through the one shared effect.
  EXPECT_EQ(&replace->Effect(), &add->Effect());
  EXPECT_EQ(replace->Effect().GetResourceName(), L"PartEffect");
  EXPECT_EQ(replace->Effect().GetPriority(), 700);
}

TEST_F(PartDrawingTest, AnEmitterPastABuffersSizeIsSplitOverBuffers) {
  // A buffer holds 1024 particles, so 2500 split into 1024 + 1024 + 452, which makes three draws.
  std::vector<partsys::Particle> many(2500, At(math::vec3(), 0.0f, 1.0f));
  partsys::EmitterPtr emitter = Holding(many);
  emitter->FillBuffer(pool, 0.5f);
  pool.DrawBuffers();
  ASSERT_EQ(renderer->draws.size(), 3u);
  int total = 0;
  for (const PartDrawRecorder::Draw& draw : renderer->draws) {
    EXPECT_LE(draw.Range.vertexCount, 4 * PartBuffer::MaxParticles);
    total += draw.Range.vertexCount / 4;
  }
  EXPECT_EQ(total, 2500);
  // The last index of a full buffer still names its own vertices.
  EXPECT_EQ(renderer->draws[0].Indices.back(), 4 * 1023);

  // Frame after frame the same buffers serve: a full buffer's worth fits an empty buffer.
  for (int frame = 0; frame < 5; ++frame) {
    emitter->FillBuffer(pool, 0.5f);
    pool.DrawBuffers();
  }
  EXPECT_EQ(pool.GetBuffers().size(), 3u);
}

TEST_F(PartDrawingTest, FifteenBuffersStayTheRestGoAfterAThousandIdleFrames) {
  pool.Reset();
  ASSERT_EQ(pool.GetBuffers().size(), 15u);
  // Twenty batches that each nearly fill a buffer.
  for (int i = 0; i < 20; ++i) {
    const partsys::PartBufferPtr buffer = pool.BeginBatch(pool.GetDefaultTexture(), 0, 1000);
    for (int k = 0; k < 1000; ++k) buffer->AddParticle(math::vec3(), 1.0f, 0.0f, 0.0f, 0u);
  }
  EXPECT_EQ(pool.GetBuffers().size(), 20u);
  pool.DrawBuffers();
  EXPECT_EQ(renderer->draws.size(), 20u);
  // The draw above used the buffers and left them empty. These 999 draws are idle ones and trim
  // nothing; the next is the thousandth and takes the pool back to 15.
  for (int frame = 1; frame < 1000; ++frame) pool.DrawBuffers();
  EXPECT_EQ(pool.GetBuffers().size(), 20u);
  pool.DrawBuffers();
  EXPECT_EQ(pool.GetBuffers().size(), 15u);
  for (int frame = 0; frame < 1500; ++frame) pool.DrawBuffers();
  EXPECT_EQ(pool.GetBuffers().size(), 15u);

  // Without a renderer a mission starts with no buffers.
  pool.Clear();
  // From here the fixture's renderer pointer is stale and must not be used, even after a new
  // renderer is made below.
  render::DestroyRenderer();
  pool.Reset();
  EXPECT_TRUE(pool.GetBuffers().empty());
  // A renderer is made again so that TearDown finds one to destroy.
  render::CreateRenderer(render::Renderer::NullKind);
}

TEST_F(PartDrawingTest, AnEmptyBufferTakesTheBatchesTextureAFullOneTakesOnlyItsOwn) {
  const render::TexturePtr other(new render::Texture());
  PartBuffer buffer;
  // Asking is not without effect: an empty buffer that accepts a batch takes over its texture and
  // technique, as the next line shows.
  EXPECT_TRUE(buffer.Accepts(other, 1));
  EXPECT_EQ(buffer.GetInstance().GetTexture(), other);
  // A buffer used without the pool's BeginBatch has to be locked by the caller before particles
  // are added.
  buffer.Lock();
  buffer.AddParticle(math::vec3(), 1.0f, 0.0f, 0.0f, 0u);
  EXPECT_FALSE(buffer.Accepts(pool.GetDefaultTexture(), 1));
  EXPECT_FALSE(buffer.Accepts(other, 0));
  EXPECT_TRUE(buffer.Accepts(other, 1));
  // A full buffer takes no more.
  for (int k = 1; k < PartBuffer::MaxParticles + 10; ++k) buffer.AddParticle(math::vec3(), 1.0f, 0.0f, 0.0f, 0u);
  EXPECT_EQ(buffer.GetParticleCount(), PartBuffer::MaxParticles);
  buffer.Flush();
  EXPECT_EQ(buffer.GetParticleCount(), 0);
  render::MeshBufferDesc desc;
  buffer.GetBufferDesc(desc);
  EXPECT_EQ(desc.Fvf, 131394u);
  EXPECT_EQ(desc.Stride, 32);
  // The sizes follow from 1024 particles: 4 * 1024 = 4096 vertices and 6 * 1024 = 6144 indices.
  EXPECT_EQ(desc.VertexCount, 4096);
  EXPECT_EQ(desc.IndexCount, 6144);
  EXPECT_EQ(desc.BufferKind, 1);
}

TEST_F(PartDrawingTest, TheEffectSwitchesFogOffForItsPassesAndBlendsByTechnique) {
  partsys::PartEffectInstance instance;
  // The null renderer's blend codes are the program's.
  EXPECT_EQ(instance.GetParams(), math::vec4(4, 5, 20, 21));
  // Just the second value depends on the technique: 5 for technique 0 and 1 for technique 1.
  instance.SetTechnique(1);
  EXPECT_EQ(instance.GetParams(), math::vec4(4, 1, 20, 21));
  // A technique outside the table blends as the first.
  instance.SetTechnique(7);
  EXPECT_EQ(instance.GetParams(), math::vec4(4, 5, 20, 21));

  render::BasicEffect& effect = instance.Effect();
  effect.Begin();
  EXPECT_FALSE(renderer->fog);
  effect.End();
  EXPECT_TRUE(renderer->fog);
  // Fog that was off stays off.
  renderer->fog = false;
  // The switches made by the first Begin and End are forgotten, so that an empty list afterwards
  // proves the second pair made no call at all, not even one that sets fog to off again.
  renderer->fogSwitches.clear();
  effect.Begin();
  effect.End();
  EXPECT_TRUE(renderer->fogSwitches.empty());
}

TEST_F(PartDrawingTest, ATextureNameThatGivesNoTextureGetsTheDefaultOne) {
  // The names cover an empty one, a file that doesn't exist, and paths that climb out of the root
  // with either kind of slash. LoadTexture must not throw for them, but fall back to the default.
  for (const wchar_t* name : {L"", L"Textures/missing.dds", L"../../outside.dds", L"a\\..\\..\\b.dds"}) {
    partsys::Emitter emitter;
    emitter.Texture = name;
    emitter.LoadTexture();
    // An assertion, because the texture is dereferenced two lines below.
    ASSERT_TRUE(emitter.TextureResource);
    EXPECT_EQ(emitter.TextureResource, pool.GetDefaultTexture());
    EXPECT_EQ(emitter.TextureResource->GetData(), render::GetDefaultTextureData());
  }
}

// ---- the effect file

TEST(ParticleEffectFile, CompilesWithItsTechniqueAndTheParametersTheEffectLooksUp) {
  // The device is declared before the effect, so the effect is destroyed first, while its device
  // still exists.
  gfx::Ptr<gfx::Device> device;
  std::unique_ptr<fx::Effect> effect;
  ASSERT_TRUE(particles_test::CompileSampleEffect("newparticles.fx", device, effect));
  ASSERT_TRUE(gfx::Succeeded(effect->SetTechnique(0)));
  std::uint32_t passes = 0;
  ASSERT_TRUE(gfx::Succeeded(effect->Begin(&passes, 0)));
  EXPECT_EQ(passes, 1u);
  effect->End();
  for (const char* name : {"matViewProj", "tPartTex", "vParams", "vBillBrdUp", "vBillBrdRight", "InvMapSize",
                           "WarFogTexture"}) {
    // A negative result means that the name is unknown. The name is added to the message because
    // the loop would otherwise not tell which one failed.
    EXPECT_GE(effect->GetParameterByName(name), 0) << name;
  }
}

}  // namespace
