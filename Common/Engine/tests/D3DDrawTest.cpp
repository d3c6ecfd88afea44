// The main renderer's meshes and drawing operations on the recording device: device meshes and their
// locks, subset and memory draws, the auxiliary queue and its flush with the colouring effect, the
// textured quad, vertex declarations and cursors.
#include <gtest/gtest.h>

#include <cstring>

#include "D3DRendererSupport.h"
#include "Engine/d3dMesh/d3dMesh.h"
#include "Engine/render/AuxDrawQueue.h"
#include "Engine/render/ColoringEffect.h"
#include "Engine/render/InstanceStream.h"
#include "Engine/render/Texture.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Image/StbCodecs.h"
#include "RenderTestSupport.h"

namespace {

using render::d3dRender::d3dMesh;
using render_test::CallLog;
using render_test::D3DRendererTest;

// A mesh of n position-only vertices of the primitive type, with the given indices.
render::Mesh MeshOf(int type, int vertices, std::vector<std::uint16_t> indices = {}) {
  // 0x002 is the Direct3D vertex format with a position alone, so a vertex takes 12 bytes; the
  // buffer sizes and strides expected below follow from that.
  render::Mesh mesh(0x002, type, vertices, static_cast<int>(indices.size()));
  for (int i = 0; i < vertices; ++i)
    mesh.vertices.Element<math::vec3>(i, geometry::SlotPosition) = math::vec3(static_cast<float>(i), 1, 2);
  mesh.indices.indices = std::move(indices);
  // Has to come after the indices are in place, because the primitive count is taken from them
  // when there are any.
  mesh.UpdateDrawRange();
  return mesh;
}

// The mesh must have its render mesh already, since the pointer is followed without a check, and
// that render mesh must be a d3dMesh.
d3dMesh& Device(const render::Mesh& mesh) { return static_cast<d3dMesh&>(*mesh.GetRenderMesh()); }

// Gives the text of a common::failure so that a test can search it. An operation that does not
// throw gives "no failure", in which the searched text is not found; an exception of another type
// passes through and fails the test.
std::string FailureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const common::failure& e) {
    return e.what();
  }
  return "no failure";
}

// ---- device meshes

TEST_F(D3DRendererTest, AMeshMakesItsBuffersByKindAndFillsThem) {
  struct Case {
    int type, kind;
    std::string usage, pool;
  };
  // The expected texts hold Direct3D 9 numbers. Kind 2 is write-only in the managed pool, kind 1
  // is dynamic (0x200 added) in the default pool, and kind 3 lies in system memory; a point list
  // adds the point usage 0x40. Six vertices of 12 bytes make 72.
  const Case cases[] = {{geometry::TriangleList, 2, "0x8", "1"},
                        {geometry::TriangleList, 1, "0x208", "0"},
                        {geometry::TriangleList, 3, "0x8", "2"},
                        {geometry::PointList, 2, "0x48", "1"}};
  for (const Case& c : cases) {
    rec().ClearLog();
    render::Mesh mesh = MeshOf(c.type, 6, {0, 1, 2, 3, 4, 5});
    mesh.RecreateRenderMesh(c.kind);
    ASSERT_NE(mesh.GetRenderMesh(), nullptr);
    EXPECT_EQ(rec().Calls("CreateVertexBuffer"), (std::vector<std::string>{"CreateVertexBuffer 72 " + c.usage +
                                                                            " 0x2 " + c.pool}))
        << c.kind;
    // The index buffer is the same in the four cases, managed even beside a dynamic vertex buffer:
    // 6 indices of 2 bytes make 12, and 101 is the 16-bit index format.
    EXPECT_EQ(rec().Calls("CreateIndexBuffer"), (std::vector<std::string>{"CreateIndexBuffer 12 0x8 101 1"}));
    d3dMesh& device = Device(mesh);
    EXPECT_EQ(device.GetDrawRange().primitiveCount, c.type == geometry::PointList ? 6 : 2);
    // An offset and a count of 0 lock the whole buffer.
    const render::MeshLock lock = device.LockVertices(0, 0);
    EXPECT_EQ(lock.Count, 6);
    EXPECT_EQ(lock.Stride, 12);
    EXPECT_EQ(std::memcmp(lock.Data, mesh.vertices.Data().data(), 72), 0);
    device.UnlockVertices();
  }
}

TEST_F(D3DRendererTest, MeshLockMisuseFailsAndLeavesTheMeshUsable) {
  render::Mesh mesh = MeshOf(geometry::TriangleList, 6, {0, 1, 2});
  mesh.RecreateRenderMesh(1);
  d3dMesh& m = Device(mesh);
  m.LockVertices(0, 0);
  EXPECT_NE(FailureOf([&] { m.LockVertices(0, 0); }).find("Vertices already locked"), std::string::npos);
  m.UnlockVertices();
  m.UnlockVertices();  // harmless
  // A count of 0 stands for the whole buffer only at offset 0; with another offset it is refused,
  // for vertices here and for indices below.
  EXPECT_NE(FailureOf([&] { m.LockVertices(5, 0); }).find("trying to lock 0 vertices from offset specified"),
            std::string::npos);
  // Vertices 4 to 6 are asked for, but the last one is 5. The next lock succeeds, so the failed
  // one has not left the mesh marked as locked.
  EXPECT_NE(FailureOf([&] { m.LockVertices(4, 3); }).find("d3dMesh::LockVertices failed"), std::string::npos)
      << "a range past the buffer";
  const render::MeshLock part = m.LockVertices(2, 3);
  EXPECT_EQ(part.Count, 3);
  // The lock is made in bytes, 2 x 12 = 24 from the start and 3 x 12 = 36 long; 8192 is the
  // discard flag, which belongs to dynamic buffers, hence kind 1 for this mesh.
  EXPECT_NE(rec().Calls("Lock").back().find(" 24 36 8192"), std::string::npos) << "bytes of 2..4, discard";
  m.UnlockVertices();
  m.LockIndices(0, 0);
  EXPECT_NE(FailureOf([&] { m.LockIndices(0, 1); }).find("Indices already locked"), std::string::npos);
  m.UnlockIndices();
  EXPECT_NE(FailureOf([&] { m.LockIndices(1, 0); }).find("trying to lock 0 indices"), std::string::npos);
  EXPECT_EQ(m.LockIndices(0, 0).Count, 3);
  m.UnlockIndices();

  // A mesh without indices gets no index buffer, so locking them fails with a text that also names
  // the source folder it was raised in.
  render::Mesh bare = MeshOf(geometry::TriangleList, 3);
  bare.RecreateRenderMesh();
  const std::string failure = FailureOf([&] { Device(bare).LockIndices(0, 0); });
  EXPECT_NE(failure.find("No Index Buffer"), std::string::npos);
  EXPECT_NE(failure.find("Common/Engine/d3dMesh"), std::string::npos);
}

// After a failure the mesh holds no render mesh at all, not a half-made one, so the same call can
// simply be tried again once the device has memory.
TEST_F(D3DRendererTest, FailedBuffersRaiseTheirTextsAndLeaveNoBuffer) {
  rec().createResult = gfx::ResultOutOfVideoMemory;
  render::Mesh mesh = MeshOf(geometry::TriangleList, 3, {0, 1, 2});
  EXPECT_NE(FailureOf([&] { mesh.RecreateRenderMesh(); }).find("Failed To Create VertexBuffer"), std::string::npos);
  EXPECT_EQ(mesh.GetRenderMesh(), nullptr);
  rec().createResult = gfx::ResultOk;
  mesh.RecreateRenderMesh();
  ASSERT_NE(mesh.GetRenderMesh(), nullptr);
  EXPECT_NE(Device(mesh).GetVertexBuffer(), nullptr);
  EXPECT_NE(Device(mesh).GetIndexBuffer(), nullptr);
}

// Direct3D 9 loses buffers of the default pool on a reset and keeps managed ones. The log is
// cleared before the loss, so the creations counted are those of the recovery: one dynamic buffer
// of 3 x 12 = 36 bytes, and none for the managed mesh, whose buffer pointer is unchanged.
TEST_F(D3DRendererTest, DynamicMeshesAreMadeAndFilledAgainAfterALoss) {
  render::Mesh dynamic = MeshOf(geometry::TriangleList, 3, {0, 1, 2});
  render::Mesh managed = MeshOf(geometry::TriangleList, 3, {0, 1, 2});
  dynamic.RecreateRenderMesh(1);
  managed.RecreateRenderMesh(2);
  gfx::VertexBuffer* kept = Device(managed).GetVertexBuffer();
  rec().ClearLog();
  layer.focus = &windowId;
  rec().LoseUntilReset();
  ASSERT_TRUE(renderer->CheckDevice());
  const std::vector<std::string> made = rec().Calls("CreateVertexBuffer");
  EXPECT_EQ(std::count(made.begin(), made.end(), "CreateVertexBuffer 36 0x208 0x2 0"), 1);
  EXPECT_EQ(std::count(made.begin(), made.end(), "CreateVertexBuffer 36 0x8 0x2 1"), 0) << "managed buffers stay";
  EXPECT_EQ(Device(managed).GetVertexBuffer(), kept);
  const render::MeshLock lock = Device(dynamic).LockVertices(0, 0);
  EXPECT_EQ(std::memcmp(lock.Data, dynamic.vertices.Data().data(), 36), 0) << "filled again";
  Device(dynamic).UnlockVertices();
}

// ---- drawing meshes

TEST_F(D3DRendererTest, SubsetDrawsByIndexAndVertexCounts) {
  struct Case {
    int vertices;
    std::vector<std::uint16_t> indices;
    std::string expected;  // the draw call, empty for none
  };
  const Case cases[] = {
      {1, {0}, ""},
      {3, {0}, "DrawPrimitive 4 0 1"},
      {3, {}, "DrawPrimitive 4 0 1"},
      {4, {0, 1, 2, 2, 3, 0}, "DrawIndexedPrimitive 4 0 0 4 0 2"},
  };
  for (const Case& c : cases) {
    render::Mesh mesh = MeshOf(geometry::TriangleList, c.vertices, c.indices);
    mesh.RecreateRenderMesh();
    renderer->BeginScene();
    device().BeginScene();
    rec().ClearLog();
    geometry::DrawRange range = Device(mesh).GetDrawRange();
    // The range of a mesh with one vertex or one index may hold no primitive. Raising it to 1
    // makes the vertex and index counts decide whether and how the mesh is drawn.
    range.primitiveCount = std::max(range.primitiveCount, 1);
    render::RenderMeshPtr handle = mesh.GetRenderMesh();
    handle->Bind(range);
    handle->Draw(range);
    device().EndScene();
    std::vector<std::string> draws = rec().Calls("DrawPrimitive");
    const auto indexed = rec().Calls("DrawIndexedPrimitive");
    draws.insert(draws.end(), indexed.begin(), indexed.end());
    EXPECT_EQ(draws, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
        << c.vertices << " vertices, " << c.indices.size() << " indices";
    EXPECT_EQ(device().fvf, 0x002u);
    EXPECT_EQ(device().streamStride(0), 12u);
    // The index buffer is bound only where it will be used, that is with more than one index.
    EXPECT_EQ(device().indices() != nullptr, c.indices.size() > 1);
  }
}

// In Direct3D 9 a draw from memory leaves stream 0 unset on the device. If the renderer's cache
// still believed the mesh's buffer was bound, the next Bind would skip the call and the mesh would
// be drawn without its vertices.
TEST_F(D3DRendererTest, MemoryDrawsForgetStreamZeroAndNothingWithoutVertices) {
  render::Mesh mesh = MeshOf(geometry::TriangleList, 3, {0, 1, 2});
  mesh.RecreateRenderMesh();
  device().BeginScene();
  mesh.GetRenderMesh()->Bind(mesh.GetRenderMesh()->GetDrawRange());
  geometry::Mesh memory = MeshOf(geometry::LineList, 4);
  renderer->DrawUserPrimitives(memory, memory.drawRange);
  EXPECT_EQ(rec().Calls("DrawPrimitiveUP").back(), "DrawPrimitiveUP 2 2 12");
  rec().ClearLog();
  mesh.GetRenderMesh()->Bind(mesh.GetRenderMesh()->GetDrawRange());
  EXPECT_EQ(rec().Count("SetStreamSource"), 1) << "the cache knew stream 0 was unset";
  EXPECT_EQ(rec().Count("SetIndices"), 1);

  rec().ClearLog();
  geometry::Mesh empty(0x002, geometry::TriangleList, 0, 0);
  renderer->DrawUserPrimitives(empty, empty.drawRange);
  // An empty mesh makes no device call whatever, so the bindings cached before it remain true.
  EXPECT_TRUE(rec().log.empty());
  device().EndScene();
}

TEST_F(D3DRendererTest, AuxSubBatchesDrawByTheirPrimitiveType) {
  struct Case {
    int type, vertices;
    std::vector<std::uint16_t> indices;
    std::string expected;
  };
  // The primitive count follows the type: 3 points make 3, a strip of 4 vertices 3 lines, and a
  // list of 5 vertices 2 lines with the odd vertex left out. Two indices cannot make a triangle,
  // so that case falls back to its 5 vertices, which give one. In the indexed texts the type is
  // followed by lowest index, vertex count, primitive count, index format and stride.
  const Case cases[] = {
      {geometry::PointList, 3, {}, "DrawPrimitiveUP 1 3 12"},
      {geometry::LineStrip, 4, {}, "DrawPrimitiveUP 3 3 12"},
      {geometry::LineStrip, 4, {0, 1, 2}, "DrawIndexedPrimitiveUP 3 0 4 2 101 12"},
      {geometry::LineList, 5, {}, "DrawPrimitiveUP 2 2 12"},
      {geometry::LineList, 4, {0, 1, 1, 2}, "DrawIndexedPrimitiveUP 2 0 4 2 101 12"},
      {geometry::TriangleList, 5, {0, 1}, "DrawPrimitiveUP 4 1 12"},
      {geometry::TriangleList, 4, {0, 1, 2, 2, 3, 0}, "DrawIndexedPrimitiveUP 4 0 4 2 101 12"},
      {geometry::TriangleList, 2, {}, ""},
  };
  device().BeginScene();
  for (const Case& c : cases) {
    render::AuxSubBatch sub(c.type);
    std::vector<math::vec3> points(static_cast<std::size_t>(c.vertices));
    sub.Append(points.data(), c.vertices);
    // Append is given vertices only and Mesh() is read-only, so the indices are put in directly to
    // reach the indexed branches.
    const_cast<geometry::Mesh&>(sub.Mesh()).indices.indices = c.indices;
    rec().ClearLog();
    renderer->AuxDrawMesh(sub);
    std::vector<std::string> draws = rec().Calls("DrawPrimitiveUP");
    const auto indexed = rec().Calls("DrawIndexedPrimitiveUP");
    draws.insert(draws.end(), indexed.begin(), indexed.end());
    EXPECT_EQ(draws, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
        << c.type << " " << c.vertices;
  }
  device().EndScene();
}

// ---- the auxiliary queue

TEST_F(D3DRendererTest, AuxPrimitivesBatchByParametersAndKeepTheirLimits) {
  // Follows the queue as primitives are added: equal colour, matrix and state share a batch, and
  // the batches hold sub-batches by primitive type with a limited number of vertices.
  render::AuxDrawQueue& queue = renderer->GetAuxDrawQueue();
  const math::mat4x4 identity;
  const render::ColorValue red(1, 0, 0, 1), redHalf(1, 0, 0, 0.5f);
  renderer->DrawLine(math::vec3(), math::vec3(1, 0, 0), red, identity);
  renderer->DrawLine(math::vec3(), math::vec3(0, 1, 0), red, identity);
  EXPECT_EQ(queue.BatchCount(), 1u);
  renderer->DrawLine(math::vec3(), math::vec3(0, 1, 0), redHalf, identity);
  EXPECT_EQ(queue.BatchCount(), 2u) << "alpha alone makes another batch";

  renderer->DrawTriangle(math::vec3(), math::vec3(1, 0, 0), math::vec3(0, 1, 0), redHalf, identity);
  EXPECT_EQ(queue.BatchCount(), 3u) << "a blended triangle has a batch of its own";
  EXPECT_TRUE(queue.Batches().back().Params.State.Blend);
  EXPECT_FALSE(queue.State().Blend) << "the state is back for what follows";
  // This line joins the half-transparent lines' batch made before the triangle, so a match is
  // looked for among earlier batches and not just in the last one.
  renderer->DrawLine(math::vec3(), math::vec3(0, 0, 1), redHalf, identity);
  EXPECT_EQ(queue.BatchCount(), 3u);

  const math::vec3 points[5] = {math::vec3(0, 0, 0), math::vec3(1, 0, 0), math::vec3(2, 0, 0), math::vec3(3, 0, 0),
                                math::vec3(4, 0, 0)};
  struct Case {
    const char* what;
    bool list;
    int count;
    int vertices;
  };
  // A polyline is stored as separate lines, so n points take 2 x (n - 1) vertices: three points
  // make 4. A line list takes its points in pairs and drops the odd one, and a single point queues
  // nothing in either form.
  const Case cases[] = {{"polyline of one point", false, 1, 0}, {"polyline of three points", false, 3, 4},
                        {"line list of four points", true, 4, 4}, {"line list of five points", true, 5, 4},
                        {"line list of one point", true, 1, 0}};
  const render::ColorValue blue(0, 0, 1, 1);
  for (const Case& c : cases) {
    queue.Clear();
    if (c.list) {
      renderer->DrawLineList(points, c.count, blue, identity);
    } else {
      renderer->DrawPolyline(points, c.count, blue, identity);
    }
    // Nothing may have been queued, in which case there is no first batch to look into.
    const int vertices = queue.Empty() ? 0 : queue.Batches().front().SubBatches.front()->VertexCount();
    EXPECT_EQ(vertices, c.vertices) << c.what;
  }

  queue.Clear();
  // By vertices alone these lines would fill one sub-batch exactly. With two vertices left, the
  // last line goes to a new sub-batch, and the first stays two short of the limit.
  for (int i = 0; i < render::AuxSubBatch::VertexLimit / 2; ++i)
    renderer->DrawLine(math::vec3(), math::vec3(1, 1, 1), blue, identity);
  EXPECT_EQ(queue.Batches().front().SubBatches.front()->VertexCount(), render::AuxSubBatch::VertexLimit - 2)
      << "a line needs three free vertices";
  renderer->DrawPoint(math::vec3(), blue, identity);
  renderer->DrawPoint(math::vec3(), blue, identity);
  // The points do not join the lines' sub-batch, but the second shares the one made for the first.
  EXPECT_EQ(queue.Batches().front().SubBatches.back()->VertexCount(), 2);
}

TEST_F(D3DRendererTest, APolygonQueuesTheVerticesOfItsRangeByType) {
  render::AuxDrawQueue& queue = renderer->GetAuxDrawQueue();
  const math::mat4x4 identity;
  const render::ColorValue green(0, 1, 0, 1);
  struct Case {
    int type, vertices;
    std::vector<std::uint16_t> indices;
    int queuedType, queued;
  };
  // Indices are resolved into plain vertices, so 4 vertices with 6 indices queue 6. A strip of 4
  // becomes 3 separate lines, which is 6 vertices of a line list. One index past the vertices
  // discards the whole polygon.
  const Case cases[] = {
      {geometry::TriangleList, 6, {}, geometry::TriangleList, 6},
      {geometry::TriangleList, 4, {0, 1, 2, 2, 3, 0}, geometry::TriangleList, 6},
      {geometry::TriangleList, 4, {0, 1, 9}, geometry::TriangleList, 0},  // an index past the vertices
      {geometry::LineStrip, 4, {}, geometry::LineList, 6},
      {geometry::LineList, 5, {}, geometry::LineList, 4},
      {geometry::PointList, 3, {}, geometry::PointList, 3},
  };
  for (const Case& c : cases) {
    queue.Clear();
    geometry::Mesh mesh = MeshOf(c.type, c.vertices, c.indices);
    mesh.UpdateDrawRange();
    renderer->DrawPolygon(mesh, green, 2, identity);
    int queued = 0;
    for (const auto& batch : queue.Batches()) {
      EXPECT_EQ(batch.Params.State.Mode, 2);
      for (const auto& sub : batch.SubBatches) {
        EXPECT_EQ(sub->PrimitiveType(), c.queuedType);
        queued += sub->VertexCount();
      }
    }
    EXPECT_EQ(queued, c.queued) << c.type << " " << c.vertices;
    // The mode given to DrawPolygon applies to its own batch only, and the queue's state is back
    // at 3 afterwards.
    EXPECT_EQ(queue.State().Mode, 3);
  }
}

// A colouring effect over a recording implementation, registered before the renderer starts so that
// it becomes the renderer's default one.
class ColoringRecorder final : public render_test::RecordingEffectImpl {
 public:
  // The log is the recording device's own, so effect calls and draws end up in one list and their
  // order can be compared.
  explicit ColoringRecorder(CallLog& log) : RecordingEffectImpl(log, 1), log_(log) {}
  // Writes down the parameter only. The matrix itself is not kept, so these tests check when a
  // matrix is set and not what it holds.
  void SetMatrix(int parameter, const math::mat4x4&) override {
    log_.push_back("impl.SetMatrix " + std::to_string(parameter));
  }
  // The base class records the call first; the hook then sees each value as it is set, for tests
  // that need more than the latest one.
  void SetVector(int parameter, const math::vec4& v) override {
    RecordingEffectImpl::SetVector(parameter, v);
    if (onVector) onVector(parameter, v);
  }

  std::function<void(int, const math::vec4&)> onVector;

 private:
  CallLog& log_;
};

class D3DColoringTest : public D3DRendererTest {
 protected:
  // Keeps the base fixture from starting the renderer, since SetUp registers the effect between
  // making the renderer and initialising it.
  D3DColoringTest() { initialise = false; }
  void SetUp() override {
    D3DRendererTest::SetUp();
    renderer = static_cast<render::d3dRender::d3dRenderer*>(render::CreateRenderer(render::Renderer::Direct3DKind));
    coloring = new render::ColoringEffect(new ColoringRecorder(rec().log));
    renderer->RegisterEffect(*coloring);
    renderer->InitRenderer(window, WindowParams());
  }
  // The test's own reference is given up after the base tear-down, so the effect is still alive
  // while the renderer goes.
  void TearDown() override {
    D3DRendererTest::TearDown();
    coloring.reset();
  }
  // The effect's calls and the device's draws of a frame, in order.
  CallLog Frame() {
    rec().ClearLog();
    renderer->BeginScene();
    renderer->EndScene();
    CallLog frame;
    for (const std::string& line : rec().log)
      if (line.rfind("Draw", 0) == 0 || line.rfind("impl.", 0) == 0) frame.push_back(line);
    return frame;
  }

  boost::intrusive_ptr<render::ColoringEffect> coloring;
};

TEST_F(D3DColoringTest, TheAuxQueueIsDrawnWithPassZeroOneBatchAtATimeAndEmptied) {
  ASSERT_EQ(renderer->GetDefaultColoringEffect(), coloring.get());
  const math::mat4x4 identity;
  renderer->DrawLine(math::vec3(), math::vec3(1, 0, 0), render::ColorValue(1, 0, 0, 1), identity);
  renderer->DrawLine(math::vec3(), math::vec3(0, 1, 0), render::ColorValue(1, 0, 0, 1), identity);
  renderer->DrawPoint(math::vec3(), render::ColorValue(1, 0, 0, 1), identity);
  renderer->DrawTriangle(math::vec3(), math::vec3(1, 0, 0), math::vec3(0, 1, 0), render::ColorValue(0, 1, 0, 0.5f),
                         identity);
  // matWorld 1, matViewProj 2, vColor 3, vParams 4.
  EXPECT_EQ(Frame(), (CallLog{"impl.SetTechnique 0", "impl.Begin", "impl.BeginPass 0",                     //
                              "impl.SetVector 3", "impl.SetMatrix 1", "impl.SetVector 4",                   //
                              "DrawPrimitiveUP 2 2 12", "DrawPrimitiveUP 1 1 12",                           //
                              "impl.SetVector 3", "impl.SetMatrix 1", "impl.SetVector 4",                   //
                              "DrawPrimitiveUP 4 1 12", "impl.EndPass", "impl.End"}));
  auto* impl = static_cast<ColoringRecorder*>(coloring->GetEffectImpl().get());
  EXPECT_EQ(impl->vectors[4], math::vec4(3, 1, 1, 1)) << "the triangle's blend switch";
  EXPECT_TRUE(renderer->GetAuxDrawQueue().Empty());
  EXPECT_EQ(Frame(), (CallLog{})) << "nothing queued, nothing begun";
}

TEST_F(D3DColoringTest, ColouredMeshesShareAGroupPerColourAndSetTheirOwnMatrix) {
  render::Mesh a = MeshOf(geometry::TriangleList, 3), b = MeshOf(geometry::TriangleList, 3);
  a.RecreateRenderMesh();
  b.RecreateRenderMesh();
  math::mat4x4 moved;
  // Makes the second matrix differ from the first in one element, the x translation in Direct3D's
  // layout, so the two instances agree in everything but the matrix.
  moved.m[3][0] = 2.0f;
  render::ColoringEffectInstance first(render::ColorValue(0, 0, 1, 1), math::mat4x4(), 3.0f, false, true, true);
  render::ColoringEffectInstance second(render::ColorValue(0, 0, 1, 1), moved, 3.0f, false, true, true);
  renderer->DrawMeshInstance(a.GetRenderMesh(), first);
  renderer->DrawMeshInstance(b.GetRenderMesh(), second);
  EXPECT_EQ(Frame(), (CallLog{"impl.SetTechnique 0", "impl.Begin", "impl.BeginPass 0", "impl.SetVector 3",
                              "impl.SetVector 4", "impl.SetMatrix 1", "DrawPrimitive 4 0 1", "impl.SetMatrix 1",
                              "DrawPrimitive 4 0 1", "impl.EndPass", "impl.End"}))
      << "colour and params once for the group, the matrix per draw";

  // Two coloured meshes of one scene keep their own colours until the queue draws them.
  renderer->DrawColoredMesh(a.GetRenderMesh(), render::ColorValue(1, 1, 0, 1), 2.0f, moved);
  renderer->DrawColoredMesh(b.GetRenderMesh(), render::ColorValue(0, 1, 1, 1), 1.0f, math::mat4x4());
  std::vector<math::vec4> colours, params;
  auto* impl = static_cast<ColoringRecorder*>(coloring->GetEffectImpl().get());
  impl->onVector = [&](int parameter, const math::vec4& v) { (parameter == 3 ? colours : params).push_back(v); };
  // The technique, the pass and their ends take 5 calls, and each of the two groups adds two
  // vectors, a matrix and a draw: 5 + 2 x 4 = 13.
  EXPECT_EQ(Frame().size(), 13u) << "two groups of one draw";
  EXPECT_EQ(colours, (std::vector<math::vec4>{math::vec4(1, 1, 0, 1), math::vec4(0, 1, 1, 1)}));
  EXPECT_EQ(params, (std::vector<math::vec4>{math::vec4(2, 1, 1, 0), math::vec4(1, 1, 1, 0)}))
      << "the first parameter each, the others the default instance's";
}

TEST_F(D3DColoringTest, GeometryFromMemoryIsQueuedAndDrawnFromItsArrays) {
  geometry::Mesh indexed = MeshOf(geometry::TriangleList, 4, {0, 1, 2, 2, 3, 0});
  geometry::Mesh plain = MeshOf(geometry::LineStrip, 3);
  indexed.SetDirty();  // the range is brought up to date before it is queued
  render::ColoringEffectInstance instance;
  renderer->DrawGeometryMesh(indexed, instance);
  renderer->DrawGeometryMesh(plain, instance);
  const CallLog frame = Frame();
  CallLog draws;
  for (const std::string& line : frame)
    if (line.rfind("Draw", 0) == 0) draws.push_back(line);
  // The mesh with indices gives 2 triangles over 4 vertices, and the strip of 3 vertices gives 2
  // lines; both are drawn from memory, without buffers having been made for them.
  EXPECT_EQ(draws, (CallLog{"DrawIndexedPrimitiveUP 4 0 4 2 101 12", "DrawPrimitiveUP 3 2 12"}));
}

// ---- the textured quad, declarations, cursors

TEST_F(D3DRendererTest, TheTexturedQuadDrawsAtOnceAndQueuesItsOutline) {
  device().BeginScene();
  rec().ClearLog();
  renderer->DrawTexturedQuad(math::vec3(1, 2, 3), 2.0f, 1.0f, math::vec3(0, 1, 0), render::TexturePtr());
  // The quad is 2 triangles over 4 vertices of 20 bytes, 12 for the position and 8 for one pair of
  // texture coordinates, which is the vertex format 0x102 checked below.
  EXPECT_EQ(rec().Calls("DrawIndexedPrimitiveUP"),
            (std::vector<std::string>{"DrawIndexedPrimitiveUP 4 0 4 2 101 20"}));
  EXPECT_EQ(device().fvf, 0x102u);
  EXPECT_EQ(device().renderStates[gfx::RsLighting], 0u);
  EXPECT_EQ(device().renderStates[gfx::RsSrcBlend], static_cast<std::uint32_t>(gfx::BlendSrcAlpha));
  EXPECT_NE(device().texture(0), nullptr) << "the null texture for none";
  const auto& batches = renderer->GetAuxDrawQueue().Batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches.front().Params.Color, render::ColorValue(1, 1, 1, 1));
  // Four edges of two vertices each. The outline waits in the queue while the quad itself has
  // already been drawn, so the two must be looked for in different places.
  EXPECT_EQ(batches.front().SubBatches.front()->VertexCount(), 8);
  device().EndScene();
}

TEST_F(D3DRendererTest, DeclarationsMapTheirElementsAndRefuseUnknownTypesAndUsages) {
  render::VertexDeclarationDesc good;
  // The numbers of an element are its stream, byte offset, type, usage and usage index. The second
  // element starts at byte 12, behind the three floats of the first, and the third comes from
  // stream 1.
  good.Elements = {{0, 0, 2, 0, 0}, {0, 12, 1, 10, 0}, {1, 0, 3, 7, 1}};
  renderer->CreateVertexDeclaration(good);
  ASSERT_NE(good.Holder, nullptr);
  renderer->SetVertexDeclaration(good.Holder);
  EXPECT_NE(device().declaration(), nullptr);
  rec().ClearLog();
  renderer->SetVertexDeclaration(good.Holder);
  EXPECT_EQ(rec().Count("SetVertexDeclaration"), 0) << "already bound";

  // Each of these differs from the first accepted element in one number, the type for 6 and -1 and
  // the usage for 11, so the refusal can be put down to that number.
  for (const render::VertexElementDesc bad : {render::VertexElementDesc{0, 0, 6, 0, 0},
                                              render::VertexElementDesc{0, 0, 2, 11, 0},
                                              render::VertexElementDesc{0, 0, -1, 0, 0}}) {
    render::VertexDeclarationDesc refused;
    refused.Elements = {bad};
    // Cleared for each element, so that a message from an earlier refusal does not pass for this
    // one's.
    traces.clear();
    renderer->CreateVertexDeclaration(refused);
    EXPECT_EQ(refused.Holder, nullptr);
    EXPECT_TRUE(Traced(L"Failed to create declaration"));
  }
  renderer->ReleaseInstanceStream(good.Holder);
  // The release also empties the caller's handle, so the old declaration cannot be bound through
  // it again.
  EXPECT_EQ(good.Holder, nullptr);
}

TEST_F(D3DRendererTest, CursorsAreRegisteredOncePerIdAndForgottenWhenUnregistered) {
  EXPECT_TRUE(renderer->RegisterCursor(3, render::CursorDesc()));
  EXPECT_FALSE(renderer->RegisterCursor(3, render::CursorDesc()));
  // The refused second registration has not added an entry.
  EXPECT_EQ(renderer->GetCursorSet().Count(), 1u);
  renderer->SetCursor(3);
  EXPECT_TRUE(renderer->HasCursor());
  EXPECT_TRUE(renderer->UnregisterCursor(3));
  EXPECT_FALSE(renderer->HasCursor());
  EXPECT_EQ(renderer->GetCursorSet().GetCurrentId(), -1);
  EXPECT_FALSE(renderer->UnregisterCursor(3));

  renderer->RegisterCursor(4, render::CursorDesc());
  renderer->DrawCursor(4, 10, 10, 1.0f);
  EXPECT_EQ(renderer->GetSoftwareCursorId(), 4);
  // Drawing an id that is not registered clears the software cursor instead of keeping the last
  // one, unlike SetCursor, which keeps the current cursor in that case.
  renderer->DrawCursor(5, 10, 10, 2.0f);
  EXPECT_EQ(renderer->GetSoftwareCursorId(), -1);
}

}  // namespace

namespace {

using render_test::D3DRendererTest;

// Cursor images in "Cursors/": a 32 x 32 blue square and a strip of two 32 x 32 frames, red then green.
class D3DCursorTest : public D3DRendererTest {
 protected:
  void SetUp() override {
    D3DRendererTest::SetUp();
    WritePng("single.png", 32, 32, [](int, int) { return 0xFF0000FFu; });
    WritePng("strip.png", 64, 32, [](int x, int) { return x < 32 ? 0xFFFF0000u : 0xFF00FF00u; });
    // Mounts the test's folder in the root context, so that a texture name such as
    // "Cursors/single.png" is found among the files written above.
    poly::GetRootContext()->Mount(L"Cursors/", poly::PolyContext_Impl_CRT::Create(folder.Root()));
  }

  // The callback gives a texel as 0xAARRGGBB. The shifts 16, 8, 0 and 24 put the bytes in the
  // order red, green, blue, alpha that the encoder takes with 4 channels: 0xFF0000FF becomes 00 00
  // FF FF, an opaque blue.
  template <class Color>
  void WritePng(const std::string& name, int width, int height, Color color) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t argb = color(x, y);
        for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<std::uint8_t>(argb >> shift));
      }
    }
    std::vector<std::uint8_t> png;
    // A failed assertion leaves this helper only, so the test goes on without the file although it
    // is already marked as failed.
    ASSERT_TRUE(image::stb::WritePng(png, width, height, 4, rgba.data(), width * 4));
    folder.Write(name, std::string(png.begin(), png.end()));
  }

  // Half a second per frame in a loop of one second, which is two frames' worth of time even when
  // more frames are named.
  static render::CursorDesc Description(const wchar_t* texture, int frames) {
    render::CursorDesc d;
    d.Size = 32;
    d.HotSpotX = 3;
    d.HotSpotY = 4;
    d.Texture = texture;
    d.AnimationFrames = frames;
    d.AnimationSpeed = 0.5f;
    d.AnimationPeriod = 1.0f;
    d.LoopAnimation = true;
    return d;
  }

  // The first texel of the surface the device's cursor was last given ("null" for none).
  std::string LastCursorImage() {
    // The surface is the last word of the logged line. "none" means that the device was given no
    // cursor since the log was cleared, which differs from being given an empty one.
    const std::vector<std::string> calls = rec().Calls("SetCursorProperties");
    return calls.empty() ? "none" : calls.back().substr(calls.back().rfind(' ') + 1);
  }

  TempFolder folder;
  // Declared before scopedClock, which is built from it and is destroyed first. Time moves only
  // when a test advances it, so the frames do not depend on how fast the test runs.
  platform::ManualClock clock;
  platform::ScopedClock scopedClock{clock};
};

TEST_F(D3DCursorTest, ASelectedCursorBecomesTheDeviceCursorWithItsHotSpot) {
  ASSERT_TRUE(renderer->RegisterCursor(1, Description(L"Cursors/single.png", 1)));
  auto& cursor = static_cast<render::d3dRender::d3dCursor&>(*renderer->GetCursorSet().Find(1));
  ASSERT_NE(cursor.GetSurface(), nullptr);
  gfx::LockedRect locked;
  ASSERT_TRUE(gfx::Succeeded(cursor.GetSurface()->LockRect(&locked, nullptr, gfx::LockReadOnly)));
  // The texel is read back as 0xAARRGGBB, the value the image was written from, so the channels
  // have come through decoding in the right order.
  EXPECT_EQ(*static_cast<const std::uint32_t*>(locked.Bits), 0xFF0000FFu);
  cursor.GetSurface()->UnlockRect();
  rec().ClearLog();
  EXPECT_EQ(renderer->SetCursor(1), -1);
  EXPECT_EQ(rec().Calls("SetCursorProperties"),
            (std::vector<std::string>{"SetCursorProperties 3 4 " + gfx::RecordingDevice::Name(cursor.GetSurface())}));
  EXPECT_EQ(renderer->SetCursor(7), 1) << "an unregistered id keeps the current one";
  EXPECT_TRUE(renderer->HasCursor());
  // A negative coordinate reaches no device call, whereas 20, 5 is passed on.
  renderer->SetCursorPosition(-1, 5);
  EXPECT_EQ(rec().Count("SetCursorPosition"), 0);
  renderer->SetCursorPosition(20, 5);
  EXPECT_EQ(rec().Calls("SetCursorPosition"), std::vector<std::string>{"SetCursorPosition 20 5 0"});
  // The id -1 deselects: it returns the cursor that was current and gives the device an empty
  // image.
  EXPECT_EQ(renderer->SetCursor(-1), 1);
  EXPECT_EQ(LastCursorImage(), "null");
  renderer->SetCursorPosition(30, 5);
  EXPECT_EQ(rec().Count("SetCursorPosition"), 1) << "no current cursor: nothing moves";
}

TEST_F(D3DCursorTest, AnAnimatedCursorShowsItsFramesAsTheClockMovesAndUnregisteringClearsIt) {
  ASSERT_TRUE(renderer->RegisterCursor(2, Description(L"Cursors/strip.png", 4)));
  auto& cursor = static_cast<render::d3dRender::d3dAnimatedCursor&>(*renderer->GetCursorSet().Find(2));
  // The strip is 64 texels wide and a frame 32, so two surfaces are made whatever the description
  // says.
  ASSERT_EQ(cursor.Surfaces().size(), 2u) << "the strip holds two of the four frames";
  const std::string first = gfx::RecordingDevice::Name(cursor.Surfaces()[0].get());
  const std::string second = gfx::RecordingDevice::Name(cursor.Surfaces()[1].get());
  renderer->SetCursor(2);
  EXPECT_EQ(LastCursorImage(), first);
  // The advances add up to 0.25, 0.75, 1.25 and 1.75 seconds. Taken into the loop of one second
  // these are 0.25, 0.75, 0.25 and 0.75, which at 0.5 seconds a frame gives frames 0, 1, 0, 1. The
  // first step stays on frame 0, so the count is still the one call made by SetCursor.
  const struct {
    float advance;
    std::string image;
    int calls;
  } steps[] = {{0.25f, first, 1}, {0.5f, second, 2}, {0.5f, first, 3}, {0.5f, second, 4}};  // a 1 s loop
  for (const auto& step : steps) {
    clock.AdvanceSeconds(step.advance);
    // The position is one that is not passed on, but the call still brings the animation up to
    // date with the clock.
    renderer->SetCursorPosition(-1, 0);
    EXPECT_EQ(LastCursorImage(), step.image);
    EXPECT_EQ(rec().Count("SetCursorProperties"), step.calls) << "set again only when the frame changes";
  }
  EXPECT_TRUE(renderer->UnregisterCursor(2));
  // Unregistering the selected cursor takes its image off the device as well, so the device is not
  // left showing a surface of a cursor that is gone.
  EXPECT_EQ(LastCursorImage(), "null");
}

TEST_F(D3DCursorTest, AnImageThatCannotBeReadLeavesTheCursorWithoutASurface) {
  // Registration succeeds without an image, so a caller cannot tell from its result whether the
  // texture was read.
  ASSERT_TRUE(renderer->RegisterCursor(1, Description(L"Cursors/missing.png", 1)));
  EXPECT_EQ(static_cast<render::d3dRender::d3dCursor&>(*renderer->GetCursorSet().Find(1)).GetSurface(), nullptr);
  // The name leads out of the mounted folder through "..", and no image is read for it. An
  // animated cursor then keeps one frame with a null surface, so there is still a frame to select.
  ASSERT_TRUE(renderer->RegisterCursor(2, Description(L"Cursors/../single.png", 4)));
  const auto& animated = static_cast<render::d3dRender::d3dAnimatedCursor&>(*renderer->GetCursorSet().Find(2));
  ASSERT_EQ(animated.Surfaces().size(), 1u) << "one empty frame";
  EXPECT_EQ(animated.Surfaces()[0].get(), nullptr);
  rec().ClearLog();
  renderer->SetCursor(1);
  // Selecting a cursor without a surface still calls the device, which replaces an image set
  // earlier instead of leaving it on show.
  EXPECT_EQ(LastCursorImage(), "null") << "an empty device cursor";
}

}  // namespace
