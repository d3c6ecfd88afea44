// The draw buffers on the null renderer: what each adder writes (read back from the meshes the flush
// drew), how requests are batched, bound, kept per texture and flushed, and the statistics text.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/console/ConsoleMesh.h"
#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"
#include "Gui/BufferPool.h"
#include "Gui/GuiBuffer.h"
#include "Gui/GuiEffects.h"
#include "Gui/StateImage.h"
#include "Gui/TextureMath.h"
#include "GuiTestSupport.h"

namespace gui_test {
namespace {

using gui::Buffer;
using gui::BufferPool;
using gui::ColorVertex;
using gui::PatternVertex;
using gui::TextureVertex;
using math::vec2;

// The fixture owns a pool of its own, separate from the window manager's. Tests that go through
// gui::StateImage or Manager() fill the manager's pool instead, so they must create effects there
// themselves.
class BufferPoolTest : public GuiDrawTest {
 protected:
  // The base fixture is set up first and torn down last, so the pool's effects are made and
  // released while the base set-up stands. Without effects the adders drop their requests, and
  // nearly every test here would see no buffers.
  void SetUp() override {
    GuiDrawTest::SetUp();
    pool.CreateEffects();
  }
  void TearDown() override {
    pool.Release();
    GuiDrawTest::TearDown();
  }

  // The record of draws is emptied first, so the result holds just what this flush drew. It is a
  // reference to the renderer's own list: a later Flush changes it under a caller who still holds
  // it.
  const std::vector<MaskRenderer::Draw>& Flush() {
    Renderer().draws.clear();
    pool.Flush();
    return Renderer().draws;
  }

  BufferPool pool;
};

// ---- what the adders write

TEST_F(BufferPoolTest, ColourRectanglesAreTwoTrianglesLeftTopClockwise) {
  // Both rectangles share one buffer and one draw: 2 x 2 triangles, 2 x 4 vertices and 2 x 6
  // indices. Different depths and colours do not split a batch, because both are stored per
  // vertex.
  pool.AddColorRect(R(10, 20, 110, 70), 0.25f, 0xFF112233u);
  pool.AddColorRect(R(0, 0, 5, 5), 0.5f, 0x80FFFFFFu);
  const auto& draws = Flush();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Range.type, geometry::TriangleList);
  EXPECT_EQ(draws[0].Range.primitiveCount, 4);
  EXPECT_EQ(draws[0].Range.vertexCount, 8);
  EXPECT_EQ(draws[0].Range.startIndex, 0);
  EXPECT_EQ(draws[0].Range.startVertex, 0);
  EXPECT_EQ(draws[0].Instance, pool.GetVertexColorInstance());
  const Drawn<ColorVertex> drawn = ReadBack<ColorVertex>(draws[0]);
  // Indices count from the start of the buffer, not of the rectangle. The second rectangle repeats
  // the pattern of the first with 4 added, the number of vertices already there.
  const std::vector<std::uint16_t> indices = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
  EXPECT_EQ(drawn.indices, indices);
  const float expected[4][2] = {{10, 20}, {110, 20}, {110, 70}, {10, 70}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(drawn.vertices[i].x, expected[i][0]) << i;
    EXPECT_EQ(drawn.vertices[i].y, expected[i][1]) << i;
    EXPECT_EQ(drawn.vertices[i].z, 0.25f);
    EXPECT_EQ(drawn.vertices[i].color, 0xFF112233u);
  }
  // Vertex 6 is corner 2, right and bottom, of the second rectangle, whose vertices begin at 4.
  EXPECT_EQ(drawn.vertices[6].x, 5.0f);
  EXPECT_EQ(drawn.vertices[6].z, 0.5f);
  EXPECT_EQ(drawn.vertices[6].color, 0x80FFFFFFu);
}

TEST_F(BufferPoolTest, OutlinesAreFourLinesRoundTheCorners) {
  pool.AddColorFrame(R(1, 2, 3, 4), 0.0f, 0xFF00FF00u);
  pool.AddColorFrame(R(5, 6, 7, 8), 0.0f, 0xFF00FF00u);
  const auto& draws = Flush();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Range.type, geometry::LineList);
  EXPECT_EQ(draws[0].Range.primitiveCount, 8);
  const Drawn<ColorVertex> drawn = ReadBack<ColorVertex>(draws[0]);
  // Each outline shares its four corners between neighbouring lines, so it needs 4 vertices but 8
  // indices. The last pair, 3 to 0, closes the loop.
  const std::vector<std::uint16_t> indices = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4};
  EXPECT_EQ(drawn.indices, indices);
  // Vertices 1 and 3 are the right top and left bottom corners. They mix sides of the rectangle,
  // so a swap of x and y or of the edges would show here.
  EXPECT_EQ(drawn.vertices[1].x, 3.0f);
  EXPECT_EQ(drawn.vertices[1].y, 2.0f);
  EXPECT_EQ(drawn.vertices[3].x, 1.0f);
  EXPECT_EQ(drawn.vertices[3].y, 4.0f);
}

TEST_F(BufferPoolTest, TexturedRectanglesSpreadTheTwoCornerCoordinates) {
  const render::TexturePtr texture = MakeTexture(64, 64);
  // The two coordinates belong to the left top and right bottom corners. The other two corners are
  // put together from them: right top takes u from the second and v from the first, giving 0.875
  // and 0.25.
  pool.AddTexturedRect(R(0, 0, 64, 32), 0.75f, texture, vec2(0.125f, 0.25f), vec2(0.875f, 0.5f));
  const auto& draws = Flush();
  ASSERT_EQ(draws.size(), 1u);
  const Drawn<TextureVertex> drawn = ReadBack<TextureVertex>(draws[0]);
  const float uv[4][2] = {{0.125f, 0.25f}, {0.875f, 0.25f}, {0.875f, 0.5f}, {0.125f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(drawn.vertices[i].u, uv[i][0]) << i;
    EXPECT_EQ(drawn.vertices[i].v, uv[i][1]) << i;
    EXPECT_EQ(drawn.vertices[i].z, 0.75f);
  }
  EXPECT_EQ(drawn.vertices[2].x, 64.0f);
  EXPECT_EQ(drawn.vertices[2].y, 32.0f);
  // A draw holds its instance by a general type, so the cast also checks that the buffer was bound
  // to a texture instance before the texture is compared.
  const auto* instance = dynamic_cast<const gui::TextureEffectInstance*>(draws[0].Instance);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->GetTexture(), texture);
}

TEST_F(BufferPoolTest, TrianglesTakeTheirPointsAndCoordinatesInOrder) {
  const render::TexturePtr texture = MakeTexture(16, 16);
  // This rectangle goes first so that the triangle does not start at vertex 0. Both are triangle
  // lists on the same texture, so they share a buffer and the triangle's indices become 4, 5, 6.
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, texture, vec2(), vec2());
  pool.AddTexturedTriangle(gui::Point{1, 2}, gui::Point{30, 4}, gui::Point{5, 60}, 0.5f, texture, vec2(0.1f, 0.2f),
                           vec2(0.3f, 0.4f), vec2(0.5f, 0.6f));
  const auto& draws = Flush();
  ASSERT_EQ(draws.size(), 1u);
  const Drawn<TextureVertex> drawn = ReadBack<TextureVertex>(draws[0]);
  const std::vector<std::uint16_t> indices = {0, 1, 2, 2, 3, 0, 4, 5, 6};
  EXPECT_EQ(drawn.indices, indices);
  // Vertex 5 is the triangle's second point and vertex 6 its third, after the four corners of the
  // rectangle.
  EXPECT_EQ(drawn.vertices[5].x, 30.0f);
  EXPECT_EQ(drawn.vertices[5].y, 4.0f);
  EXPECT_EQ(drawn.vertices[6].u, 0.5f);
  EXPECT_EQ(drawn.vertices[6].v, 0.6f);
}

TEST_F(BufferPoolTest, StateImageCellsCarryHalfTexelCoordinates) {
  const render::TexturePtr texture = MakeTexture(200, 40);
  // The rectangle is 100 pixels wide and holds five cells side by side, so each is 100 / 5 = 20
  // wide. The height of 20 is taken whole.
  const gui::StateImage image(texture, R(0, 10, 100, 30));
  EXPECT_EQ(image.GetCellWidth(), 20);
  EXPECT_EQ(image.GetCellHeight(), 20);
  // The image draws into the manager's pool, for which the fixture made no effects.
  Manager().GetBufferPool().CreateEffects();
  image.Draw(gui::Point{300, 400}, 0.5f, 2);
  // The list is cleared by hand because the flush happens inside the manager's Render, not through
  // the fixture's Flush.
  Renderer().draws.clear();
  Manager().Render();
  ASSERT_EQ(Renderer().draws.size(), 1u);
  const Drawn<TextureVertex> drawn = ReadBack<TextureVertex>(Renderer().draws[0]);
  EXPECT_EQ(drawn.vertices[0].x, 300.0f);
  EXPECT_EQ(drawn.vertices[2].x, 320.0f);
  EXPECT_EQ(drawn.vertices[2].y, 420.0f);
  // State 2 covers texels 40 to 60 of 200. Half a texel, 0.5 / 200 = 1 / 400, is added, so u
  // starts at 0.2 + 0.0025 = 0.2025.
  EXPECT_FLOAT_EQ(drawn.vertices[0].u, 40.0f / 200.0f + 1.0f / 400.0f);
  // The right edge is moved by half a texel in the same direction as the left, not inwards, so the
  // cell still spans exactly 20 texels.
  EXPECT_FLOAT_EQ(drawn.vertices[2].u, 60.0f / 200.0f + 1.0f / 400.0f);
  EXPECT_FLOAT_EQ(drawn.vertices[0].v, 10.0f / 40.0f + 1.0f / 80.0f);
  EXPECT_FLOAT_EQ(drawn.vertices[2].v, 30.0f / 40.0f + 1.0f / 80.0f);
}

TEST_F(BufferPoolTest, PatternLinesRepeatOncePerTextureWidthAlongTheLine) {
  // 64 x 32 texels: eight pattern rows of 4 texel rows each.
  EXPECT_EQ(pool.GetPatternLineInstance()->GetUScale(), 1.0f / 64.0f);
  // The v scale is one pattern row, not one texel: 32 / 4 = 8 rows, so a row number times this
  // scale gives its place in the texture.
  EXPECT_EQ(pool.GetPatternLineInstance()->GetVScale(), 1.0f / 8.0f);
  // The two vectors are fractions of the rectangle, not pixels. In this 50 x 50 rectangle at (10,
  // 20), the end (0.5, 0.75) lies at 10 + 25 = 35 and 20 + 37.5 = 57.5.
  pool.AddPatternLine(3, vec2(0.0f, 0.0f), vec2(0.5f, 0.75f), R(10, 20, 60, 70), 0.5f, 0xFFABCDEFu);
  const auto& draws = Flush();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Range.type, geometry::LineList);
  EXPECT_EQ(draws[0].Range.primitiveCount, 1);
  EXPECT_EQ(draws[0].Instance, pool.GetPatternLineInstance());
  const Drawn<PatternVertex> drawn = ReadBack<PatternVertex>(draws[0]);
  const std::vector<std::uint16_t> indices = {0, 1};
  EXPECT_EQ(drawn.indices, indices);
  EXPECT_EQ(drawn.vertices[0].x, 10.0f);
  EXPECT_EQ(drawn.vertices[0].y, 20.0f);
  EXPECT_EQ(drawn.vertices[1].x, 35.0f);
  // The position keeps its half pixel, although the length used for u below is taken from the cut
  // value.
  EXPECT_EQ(drawn.vertices[1].y, 57.5f);
  EXPECT_EQ(drawn.vertices[1].color, 0xFFABCDEFu);
  EXPECT_EQ(drawn.vertices[0].u, 0.0f);
  // The run along each axis is cut to whole pixels before the length is taken: 25 and 37, not 37.5.
  EXPECT_FLOAT_EQ(drawn.vertices[1].u, std::sqrt(25.0f * 25.0f + 37.0f * 37.0f) / 64.0f);
  // Both ends sample the middle of pattern row 3, (3 + 0.5) / 8 = 0.4375, which keeps them off the
  // border with the neighbouring rows.
  EXPECT_EQ(drawn.vertices[0].v, 3.5f / 8.0f);
  EXPECT_EQ(drawn.vertices[1].v, 3.5f / 8.0f);
}

// ---- batching

TEST_F(BufferPoolTest, EachKindFillsItsBufferToOneBelowTheMeshThenOpensAnother) {
  const render::TexturePtr texture = MakeTexture(8, 8);
  struct Case {
    const char* name;
    std::function<void(BufferPool&)> add;
    // This names the set in which the kind is expected, colour or effect, and is called on the
    // pool inside the loop.
    const gui::BufferSet& (BufferPool::*set)() const;
    int perBuffer;
    int vertices;
    int indices;
  };
  const Case cases[] = {
      {"colour rectangles", [](BufferPool& p) { p.AddColorRect(R(0, 0, 1, 1), 0.0f, 0); }, &BufferPool::GetColorSet,
       255, 4, 6},
      {"outlines", [](BufferPool& p) { p.AddColorFrame(R(0, 0, 1, 1), 0.0f, 0); }, &BufferPool::GetColorSet, 203, 4,
       8},
      {"pattern lines", [](BufferPool& p) { p.AddPatternLine(0, vec2(), vec2(1, 1), R(0, 0, 9, 9), 0.0f, 0); },
       &BufferPool::GetColorSet, 511, 2, 2},
      {"textured triangles",
       [&](BufferPool& p) {
         p.AddTexturedTriangle(gui::Point{}, gui::Point{1, 0}, gui::Point{0, 1}, 0.0f, texture, vec2(), vec2(), vec2());
       },
       &BufferPool::GetEffectSet, 341, 3, 3},
      {"textured rectangles", [&](BufferPool& p) { p.AddTexturedRect(R(0, 0, 1, 1), 0.0f, texture, vec2(), vec2()); },
       &BufferPool::GetEffectSet, 255, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases use the same set, so each needs an empty one. The check for a single buffer
    // below relies on CreateEffects dropping the buffers of the case before.
    pool.CreateEffects();
    const gui::BufferSet& set = (pool.*c.set)();
    for (int i = 0; i < c.perBuffer; ++i) c.add(pool);
    ASSERT_EQ(set.GetBuffers().size(), 1u);
    EXPECT_EQ(set.GetBuffers()[0]->GetVertexCount(), c.perBuffer * c.vertices);
    EXPECT_EQ(set.GetBuffers()[0]->GetIndexCount(), c.perBuffer * c.indices);
    EXPECT_LT(set.GetBuffers()[0]->GetVertexCount(), Buffer::VertexCapacity);
    EXPECT_LT(set.GetBuffers()[0]->GetIndexCount(), Buffer::IndexCapacity);
    // One request too many must open a second buffer, make it current and land there whole, rather
    // than being split across the two.
    c.add(pool);
    ASSERT_EQ(set.GetBuffers().size(), 2u);
    EXPECT_EQ(set.GetCurrent(), set.GetBuffers()[1].get());
    EXPECT_EQ(set.GetBuffers()[1]->GetVertexCount(), c.vertices);
    EXPECT_EQ(Flush().size(), 2u);
  }
}

// The four requests differ in one property at a time. Rectangle and outline have the same vertex
// format and differ in primitive kind; outline and pattern line are both line lists and differ in
// format. Either difference alone must separate them.
TEST_F(BufferPoolTest, FormatsAndPrimitiveKindsNeverShareABuffer) {
  pool.AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  pool.AddColorFrame(R(0, 0, 1, 1), 0.0f, 0);
  pool.AddPatternLine(0, vec2(), vec2(1, 0), R(0, 0, 4, 4), 0.0f, 0);
  pool.AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  const auto& buffers = pool.GetColorSet().GetBuffers();
  ASSERT_EQ(buffers.size(), 3u);
  const std::uint32_t fvfs[3] = {ColorVertex::Fvf, ColorVertex::Fvf, PatternVertex::Fvf};
  // A colour vertex is three floats and a colour, 16 bytes; a pattern vertex adds two texture
  // coordinates of 4 bytes each, 24.
  const int strides[3] = {16, 16, 24};
  const int kinds[3] = {geometry::TriangleList, geometry::LineList, geometry::LineList};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    render::MeshBufferDesc desc;
    buffers[i]->GetBufferDesc(desc);
    EXPECT_EQ(desc.Fvf, fvfs[i]);
    EXPECT_EQ(desc.Stride, strides[i]);
    EXPECT_EQ(desc.PrimitiveType, kinds[i]);
    EXPECT_EQ(desc.VertexCount, 1024);
    EXPECT_EQ(desc.IndexCount, 1632);
    EXPECT_EQ(desc.BufferKind, 1);
  }
  // The second rectangle went back to the first buffer by the scan.
  EXPECT_EQ(buffers[0]->GetVertexCount(), 8);
  EXPECT_TRUE(pool.GetEffectSet().GetBuffers().empty());
}

TEST_F(BufferPoolTest, FlushDrawsEachBoundBufferOnceEffectSetFirstAndFreesThem) {
  const render::TexturePtr texture = MakeTexture(8, 8);
  pool.AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  pool.AddColorFrame(R(0, 0, 1, 1), 0.0f, 0);
  // Added last but drawn first: the flush goes through the effect set before the colour set, so
  // the order of the calls does not carry over between the sets.
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, texture, vec2(), vec2());
  const auto& draws = Flush();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].Mesh, pool.GetEffectSet().GetBuffers()[0]->GetRenderMesh());
  EXPECT_EQ(draws[1].Mesh, pool.GetColorSet().GetBuffers()[0]->GetRenderMesh());
  EXPECT_EQ(draws[2].Mesh, pool.GetColorSet().GetBuffers()[1]->GetRenderMesh());
  // The flush keeps the buffers in their sets and just empties them. A null instance is what marks
  // a buffer as free for the next request of any texture or effect.
  for (const auto* set : {&pool.GetColorSet(), &pool.GetEffectSet()}) {
    for (const auto& buffer : set->GetBuffers()) {
      EXPECT_EQ(buffer->GetInstance(), nullptr);
      EXPECT_EQ(buffer->GetVertexCount(), 0);
      EXPECT_EQ(buffer->GetIndexCount(), 0);
      EXPECT_FALSE(buffer->VerticesLocked());
      EXPECT_FALSE(buffer->IndicesLocked());
    }
  }
  // Free buffers draw nothing.
  EXPECT_TRUE(Flush().empty());

  // The next frame takes the same buffers again, in order.
  const std::vector<render::RenderMeshPtr> meshes = {pool.GetColorSet().GetBuffers()[0]->GetRenderMesh(),
                                                     pool.GetColorSet().GetBuffers()[1]->GetRenderMesh()};
  // The requests come in the opposite order to the first frame. Even so the outline ends in buffer
  // 1 and the rectangle in buffer 0, and both meshes are the ones saved above, so nothing was made
  // anew.
  pool.AddColorFrame(R(0, 0, 1, 1), 0.0f, 0);
  pool.AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  ASSERT_EQ(pool.GetColorSet().GetBuffers().size(), 2u);
  EXPECT_EQ(pool.GetColorSet().GetBuffers()[0]->GetPrimitiveType(), geometry::TriangleList);
  EXPECT_EQ(pool.GetColorSet().GetBuffers()[0]->GetVertexCount(), 4);
  EXPECT_EQ(pool.GetColorSet().GetBuffers()[0]->GetRenderMesh(), meshes[0]);
  EXPECT_EQ(pool.GetColorSet().GetBuffers()[1]->GetRenderMesh(), meshes[1]);
  EXPECT_EQ(Flush().size(), 2u);
}

TEST_F(BufferPoolTest, BuffersStayLockedFromTheFirstWriteUntilTheFlush) {
  pool.AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  const Buffer& buffer = *pool.GetColorSet().GetBuffers()[0];
  // The cast relies on the null renderer, whose meshes are ConsoleMesh. It gives access to the
  // mesh's own lock state rather than what the buffer believes about it.
  auto& mesh = static_cast<render::ConsoleMesh&>(*buffer.GetRenderMesh());
  EXPECT_TRUE(mesh.VerticesLocked());
  EXPECT_TRUE(mesh.IndicesLocked());
  // A second write into the already locked buffer must neither lock it again nor release it early;
  // the flush unlocks both halves.
  pool.AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  Flush();
  EXPECT_FALSE(mesh.VerticesLocked());
  EXPECT_FALSE(mesh.IndicesLocked());
}

TEST_F(BufferPoolTest, ARemadeMeshStartsTheBufferAfresh) {
  pool.AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  Buffer& buffer = *pool.GetColorSet().GetBuffers()[0];
  // What a device restore does: the render mesh makes its buffers again and asks its owner to fill them.
  buffer.GetRenderMesh()->Create();
  // The first rectangle was written to storage that is gone. The buffer must therefore forget its
  // counts and its locks, or the next write would go on at vertex 4 through a stale pointer.
  buffer.FillRenderMesh();
  EXPECT_EQ(buffer.GetVertexCount(), 0);
  EXPECT_FALSE(buffer.VerticesLocked());
  pool.AddColorRect(R(3, 3, 4, 4), 0.0f, 0);
  const auto& draws = Flush();
  ASSERT_EQ(draws.size(), 1u);
  // Four vertices, not eight, and a first x of 3 show that just the rectangle added after the
  // restore is drawn.
  EXPECT_EQ(draws[0].Range.vertexCount, 4);
  EXPECT_EQ(ReadBack<ColorVertex>(draws[0]).vertices[0].x, 3.0f);
}

// ---- textures and their kept instances

TEST_F(BufferPoolTest, EachTextureGetsBuffersOfItsOwnAndOneKeptInstance) {
  const render::TexturePtr a = MakeTexture(8, 8);
  const render::TexturePtr b = MakeTexture(16, 16);
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, a, vec2(), vec2());
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, b, vec2(), vec2());
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, a, vec2(), vec2());
  // This and the list of kept instances below are references to the pool's live lists, so the
  // checks inside the frame loop see their present state.
  const auto& buffers = pool.GetEffectSet().GetBuffers();
  ASSERT_EQ(buffers.size(), 2u);
  // The second rectangle of a found the first buffer by the scan.
  EXPECT_EQ(buffers[0]->GetVertexCount(), 8);
  EXPECT_EQ(buffers[1]->GetVertexCount(), 4);
  const auto& kept = pool.GetKeptTextureInstances();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]->GetTexture(), a);
  EXPECT_EQ(kept[1]->GetTexture(), b);
  // Kept instances stand in the order in which their textures were first used. A buffer is bound
  // to the kept instance itself, so pointers can be compared.
  EXPECT_EQ(buffers[0]->GetInstance(), kept[0].get());
  EXPECT_EQ(buffers[1]->GetInstance(), kept[1].get());
  // The current instance is bound to no buffer between requests.
  for (const auto& buffer : buffers) EXPECT_NE(buffer->GetInstance(), pool.GetCurrentTextureInstance());

  // Later frames, in another order, reuse the kept instances and the buffers: the first request takes
  // the buffer that was current at the flush, the second the other one.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    // Read before the new requests, since they may change which buffer is current.
    const Buffer* current = pool.GetEffectSet().GetCurrent();
    Flush();
    pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, b, vec2(), vec2());
    pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, a, vec2(), vec2());
    EXPECT_EQ(kept.size(), 2u);
    ASSERT_EQ(buffers.size(), 2u);
    const Buffer* other = current == buffers[0].get() ? buffers[1].get() : buffers[0].get();
    // Texture b is asked for first in these frames, so it takes the current buffer, whichever
    // texture that held before. Its instance is still number 1, because later frames do not
    // reorder the kept list.
    EXPECT_EQ(current->GetInstance(), kept[1].get());
    EXPECT_EQ(other->GetInstance(), kept[0].get());
    EXPECT_EQ(current->GetVertexCount(), 4);
    EXPECT_EQ(other->GetVertexCount(), 4);
  }
}

TEST_F(BufferPoolTest, AFullTextureBufferContinuesWithTheKeptInstance) {
  const render::TexturePtr a = MakeTexture(8, 8);
  // 255 rectangles fill the first buffer, so number 256 opens the second one.
  for (int i = 0; i < 256; ++i) pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, a, vec2(), vec2());
  const auto& buffers = pool.GetEffectSet().GetBuffers();
  ASSERT_EQ(buffers.size(), 2u);
  ASSERT_EQ(pool.GetKeptTextureInstances().size(), 1u);
  // One instance can be bound to several buffers at once. The overflow buffer must find it in the
  // kept list, not add a second one for the same texture.
  EXPECT_EQ(buffers[0]->GetInstance(), pool.GetKeptTextureInstances()[0].get());
  EXPECT_EQ(buffers[1]->GetInstance(), pool.GetKeptTextureInstances()[0].get());
  EXPECT_EQ(Flush().size(), 2u);
}

TEST_F(BufferPoolTest, TwoHandlesOnOneLoadedTextureShareABatch) {
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, Named(L"a.dds"), vec2(), vec2());
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, Named(L"a.dds"), vec2(), vec2());
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, Named(L"b.dds"), vec2(), vec2());
  // If the two handles on a.dds counted as different textures, there would be three buffers and
  // three kept instances.
  EXPECT_EQ(pool.GetEffectSet().GetBuffers().size(), 2u);
  EXPECT_EQ(pool.GetKeptTextureInstances().size(), 2u);
}

// ---- life

TEST_F(BufferPoolTest, ReleaseLeavesNothingAndCreateEffectsStartsOver) {
  pool.AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, MakeTexture(8, 8), vec2(), vec2());
  pool.AddPatternLine(0, vec2(), vec2(1, 1), R(0, 0, 9, 9), 0.0f, 0);
  // Released in the middle of a frame, with locked buffers.
  pool.Release();
  EXPECT_FALSE(pool.HasEffects());
  EXPECT_TRUE(pool.GetColorSet().GetBuffers().empty());
  EXPECT_TRUE(pool.GetEffectSet().GetBuffers().empty());
  EXPECT_TRUE(pool.GetKeptTextureInstances().empty());
  // The renderer must hold nothing of the pool either: a mesh or an effect left registered would
  // outlive its owner.
  EXPECT_EQ(Renderer().RegisteredMeshes(), 0u);
  EXPECT_TRUE(Renderer().GetEffectRegistry().Empty());

  // Dropped until the effects exist again.
  pool.AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  // Requests without effects are dropped, not queued. That is why the draws after CreateEffects
  // below number two, one for each set, and none come from here.
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, MakeTexture(8, 8), vec2(), vec2());
  pool.AddPatternLine(0, vec2(), vec2(1, 1), R(0, 0, 9, 9), 0.0f, 0);
  EXPECT_TRUE(pool.GetColorSet().GetBuffers().empty());
  EXPECT_TRUE(Flush().empty());

  pool.CreateEffects();
  pool.AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, MakeTexture(8, 8), vec2(), vec2());
  EXPECT_EQ(pool.GetColorSet().GetBuffers().size(), 1u);
  EXPECT_EQ(pool.GetEffectSet().GetBuffers().size(), 1u);
  EXPECT_EQ(Flush().size(), 2u);
}

TEST_F(BufferPoolTest, AMissingPatternTextureGivesScalesOfZero) {
  // SetUp has already made the effects with a known texture size. They have to be released and
  // made again after the sizes are cleared for the missing size to have an effect.
  pool.Release();
  Renderer().textureSizes.clear();
  pool.CreateEffects();
  EXPECT_EQ(pool.GetPatternLineInstance()->GetUScale(), 0.0f);
  EXPECT_EQ(pool.GetPatternLineInstance()->GetVScale(), 0.0f);
  pool.AddPatternLine(5, vec2(), vec2(1, 1), R(0, 0, 30, 40), 0.0f, 0);
  // The at call throws if nothing was drawn, so a lost line fails the test instead of reading past
  // the end. The line must still be drawn although its texture has no size.
  const Drawn<PatternVertex> drawn = ReadBack<PatternVertex>(Flush().at(0));
  // With both scales zero, all coordinates collapse to zero, even for row 5 and a line of real
  // length, so no division by a zero size reaches the vertices.
  for (const PatternVertex& v : drawn.vertices) {
    EXPECT_EQ(v.u, 0.0f);
    EXPECT_EQ(v.v, 0.0f);
  }
}

// ---- statistics

TEST_F(BufferPoolTest, StatisticsCountBoundAndAllBuffersAndDescribeTheBoundOnes) {
  pool.AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  pool.AddColorFrame(R(0, 0, 1, 1), 0.0f, 0);
  pool.AddTexturedRect(R(0, 0, 1, 1), 0.0f, Named(L"a.dds"), vec2(), vec2());
  pool.AddPatternLine(0, vec2(), vec2(1, 1), R(0, 0, 9, 9), 0.0f, 0);
  // Each heading gives the bound buffers and then, in brackets, all of them. The pattern line
  // appears under the colour buffers, although it has a texture and was added last, because it
  // lives in that set.
  EXPECT_EQ(pool.GetStatistics(),
            L"Color Buffers:3 (3) buffers\n"
            L"VCGUI () : V : 4, I : 6\n"
            L"VCGUI () : V : 4, I : 8\n"
            L"PLGUI (GUI/line_patterns.dds) : V : 2, I : 2\n"
            L"Effect buffers:1 (1) buffers\n"
            L"TGUI (a.dds) : V : 4, I : 6\n");
  // Passing false leaves out the line for each buffer and keeps just the counts.
  EXPECT_EQ(pool.GetColorSet().GetStatistics(false), L"3 (3) buffers\n");

  // While the statistics are on, a flush queues them as a single white text on the default font.
  pool.ToggleStatistics();
  Flush();
  const render::Font& font = Renderer().GetFontManager().GetFont(render::FontManager::DefaultFont);
  ASSERT_EQ(font.Queue.size(), 1u);
  EXPECT_EQ(font.Queue[0].Position.x, 10.0f);
  EXPECT_EQ(font.Queue[0].Position.y, 50.0f);
  EXPECT_EQ(font.Queue[0].Color, 0xFFFFFFFFu);
  // The queued text still names a.dds, so it was put together before the flush freed the buffers.
  // Asked for afterwards, as below, the statistics report none bound.
  EXPECT_NE(font.Queue[0].Text.find(L"TGUI (a.dds)"), std::wstring::npos);
  EXPECT_EQ(pool.GetStatistics(), L"Color Buffers:0 (3) buffers\nEffect buffers:0 (1) buffers\n");
}

TEST_F(BufferPoolTest, TheWindowManagerTogglesThePoolsStatisticsAndResetClearsThem) {
  gui::WindowManager& manager = Manager();
  manager.ToggleBufferStatistics();
  EXPECT_TRUE(manager.GetBufferPool().ShowsStatistics());
  // The pool gets effects and a waiting rectangle so that Reset has something to clear besides the
  // switch.
  manager.GetBufferPool().CreateEffects();
  manager.GetBufferPool().AddColorRect(R(0, 0, 1, 1), 0.0f, 0);
  manager.Reset();
  EXPECT_FALSE(manager.ShowsBufferStatistics());
  EXPECT_FALSE(manager.GetBufferPool().HasEffects());
  EXPECT_TRUE(manager.GetBufferPool().GetColorSet().GetBuffers().empty());
}

// ---- state images

TEST_F(BufferPoolTest, StateImageCellsAreFifthsOfTheRectangle) {
  struct Case {
    gui::Rect rect;
    int cellWidth;
  };
  // The width is divided in whole pixels. A width of 7 gives cells of 1, covering columns 0 to 4
  // and leaving 5 and 6 unused; an empty rectangle gives cells of 0, which is allowed.
  const Case cases[] = {{R(0, 0, 100, 10), 20}, {R(0, 0, 7, 10), 1}, {R(3, 0, 3, 10), 0}};
  const render::TexturePtr texture = MakeTexture(128, 16);
  for (const Case& c : cases) {
    const gui::StateImage image(texture, c.rect);
    EXPECT_EQ(image.GetCellWidth(), c.cellWidth);
    EXPECT_EQ(image.GetCellHeight(), 10);
    for (int i = 0; i < gui::StateImage::CellCount; ++i) {
      // Neighbouring cells share an edge: the right of cell i is computed from the same pixel as
      // the left of cell i + 1.
      EXPECT_FLOAT_EQ(image.GetCell(i).left, gui::HalfTexelCoord(c.rect.left + i * c.cellWidth, 128));
      EXPECT_FLOAT_EQ(image.GetCell(i).right, gui::HalfTexelCoord(c.rect.left + (i + 1) * c.cellWidth, 128));
    }
  }
}

TEST_F(BufferPoolTest, StateImageOnATextureOfNoSizeHasCoordinatesOfZero) {
  // Named, not there, not among the sized names: no implementation.
  const gui::StateImage image(Named(L"missing.dds"), R(0, 0, 50, 10));
  for (int i = 0; i < gui::StateImage::CellCount; ++i) {
    // Without a texture size there is nothing to divide by, so the coordinates stay zero instead
    // of becoming infinite or undefined.
    EXPECT_EQ(image.GetCell(i).left, 0.0f);
    EXPECT_EQ(image.GetCell(i).top, 0.0f);
    EXPECT_EQ(image.GetCell(i).right, 0.0f);
    EXPECT_EQ(image.GetCell(i).bottom, 0.0f);
  }
  // The cell size depends on the rectangle alone, 50 / 5 = 10, so layout still works when the
  // texture is missing.
  EXPECT_EQ(image.GetCellWidth(), 10);
}

TEST_F(BufferPoolTest, StateImageDrawsNothingForOtherStatesOrWithoutTexture) {
  Manager().GetBufferPool().CreateEffects();
  gui::StateImage image(MakeTexture(50, 10), R(0, 0, 50, 10));
  // States run from 0 to 4. The two just outside that range draw nothing, so the four vertices
  // counted below come from state 4 alone.
  image.Draw(gui::Point{}, 0.0f, -1);
  image.Draw(gui::Point{}, 0.0f, 5);
  image.Draw(gui::Point{}, 0.0f, 4);
  EXPECT_EQ(Manager().GetBufferPool().GetEffectSet().GetBuffers().at(0)->GetVertexCount(), 4);
  image.Clear();
  // State 0 is valid, so here it is the cleared texture that stops the drawing; the count stays at
  // four because no flush came between.
  image.Draw(gui::Point{}, 0.0f, 0);
  EXPECT_EQ(Manager().GetBufferPool().GetEffectSet().GetBuffers().at(0)->GetVertexCount(), 4);
}

}  // namespace
}  // namespace gui_test
