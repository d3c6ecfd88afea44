/*
 * Checks meshes against the render meshes made from them, then the queue of auxiliary primitives,
 * then the shapes the renderer base builds from lines and triangles. The mesh tests fill a small
 * mesh, have its render mesh made on the null back end and read it back through locks; refusals
 * are told apart by their text. Lifetimes are tried both ways, with the render mesh outliving its
 * mesh and the mesh outliving the renderer. The queue needs no renderer, and the shapes run over a
 * derived renderer that keeps what it is told to draw.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/console/ConsoleMesh.h"
#include "Engine/render/AuxDrawQueue.h"
#include "Foundation/geometry/Box.h"
#include "RenderTestSupport.h"

namespace {

using render_test::NullRendererTest;

// A triangle list of four position-and-normal vertices and six indices, with recognisable bytes.
render::Mesh Quad() {
  // Format 0x012 is a position and a normal, six floats or 24 bytes a vertex. The positions differ
  // from vertex to vertex, so a copy from the wrong offset shows.
  render::Mesh mesh(0x012, geometry::TriangleList, 4, 6);
  for (int i = 0; i < 4; ++i) mesh.vertices.Element<math::vec3>(i, geometry::SlotPosition) = math::vec3(i, 2 * i, 0);
  mesh.indices.SetTriangle(0, 0, 1, 2);
  mesh.indices.SetTriangle(1, 2, 3, 0);
  mesh.UpdateDrawRange();
  return mesh;
}

// The cast is unchecked: it holds only while the null back end made the render mesh, and the mesh
// must have one.
render::ConsoleMesh& Console(const render::Mesh& mesh) { return static_cast<render::ConsoleMesh&>(*mesh.GetRenderMesh()); }

TEST_F(NullRendererTest, RecreatingARenderMeshCopiesVerticesAndIndices) {
  render::Mesh mesh = Quad();
  mesh.RecreateRenderMesh();
  ASSERT_NE(mesh.GetRenderMesh(), nullptr);
  render::ConsoleMesh& device = Console(mesh);
  EXPECT_EQ(device.GetVertexCount(), 4);
  EXPECT_EQ(device.GetIndexCount(), 6);
  EXPECT_EQ(device.GetStride(), 24);
  EXPECT_EQ(device.GetFvf(), 0x012u);
  EXPECT_EQ(device.GetDrawRange().primitiveCount, 2);
  EXPECT_EQ(Renderer().RegisteredMeshes(), 1u);

  // A count of 0 locks everything from the offset on, here the whole buffer of 4 * 24 = 96 bytes.
  const render::MeshLock vertices = device.LockVertices(0, 0);
  EXPECT_EQ(vertices.Count, 4);
  EXPECT_EQ(vertices.Stride, 24);
  EXPECT_EQ(std::memcmp(vertices.Data, mesh.vertices.Data().data(), 96), 0);
  device.UnlockVertices();
  const render::MeshLock indices = device.LockIndices(0, 0);
  EXPECT_EQ(indices.Count, 6);
  // The indices are 0, 1, 2, 2, 3, 0 as 16-bit values, so the one at position 4 is 3.
  EXPECT_EQ(static_cast<const std::uint16_t*>(indices.Data)[4], 3);
  device.UnlockIndices();

  // Making it again in another mode must replace the registered mesh, not add a second one.
  mesh.RecreateRenderMesh(1);
  EXPECT_EQ(mesh.GetRenderMeshMode(), 1);
  EXPECT_EQ(Renderer().RegisteredMeshes(), 1u);
}

// The text of the common::failure the operation raises.
template <class F>
std::string FailureText(F&& operation) {
  try {
    operation();
  } catch (const common::failure& e) {
    return e.what();
  }
  // Shares no text with the expected messages, so a missing failure makes Says answer false.
  return "nothing raised";
}

bool Says(const std::string& text, const char* expected) { return text.find(expected) != std::string::npos; }

TEST_F(NullRendererTest, MeshLockMisuseIsRefused) {
  render::Mesh mesh = Quad();
  mesh.RecreateRenderMesh();
  render::ConsoleMesh& device = Console(mesh);
  device.LockVertices(0, 0);
  EXPECT_TRUE(Says(FailureText([&] { device.LockVertices(0, 0); }), "Vertices already locked"));
  device.UnlockVertices();
  device.UnlockVertices();  // twice is harmless
  // Offset 5 lies past the four vertices, so the rest that a count of 0 asks for is empty. The
  // next request would end at 2 + 3 = 5, one too far.
  EXPECT_TRUE(Says(FailureText([&] { device.LockVertices(5, 0); }), "trying to lock 0 vertices from offset specified"));
  EXPECT_TRUE(Says(FailureText([&] { device.LockVertices(2, 3); }), "trying to lock 3 vertices from 2 of 4"));
  EXPECT_FALSE(device.VerticesLocked());
  const render::MeshLock part = device.LockVertices(1, 2);
  EXPECT_EQ(part.Count, 2);
  EXPECT_EQ(std::memcmp(part.Data, mesh.vertices.VertexAt(1), 48), 0);
  // The vertices are still locked here: the two kinds of lock don't exclude each other.
  device.LockIndices(0, 0);
  EXPECT_TRUE(Says(FailureText([&] { device.LockIndices(0, 0); }), "Indices already locked"));
}

TEST_F(NullRendererTest, AMeshWithoutIndicesHasNoIndexMemory) {
  render::Mesh mesh(0x002, geometry::TriangleList, 3, 0);
  mesh.UpdateDrawRange();
  mesh.RecreateRenderMesh();
  EXPECT_EQ(Console(mesh).GetDrawRange().primitiveCount, 1);
  EXPECT_TRUE(Says(FailureText([&] { Console(mesh).LockIndices(0, 0); }), "No Index Buffer"));
}

TEST_F(NullRendererTest, ARenderMeshHeldPastItsMeshForgetsIt) {
  render::RenderMeshPtr kept;
  {
    render::Mesh mesh = Quad();
    mesh.RecreateRenderMesh();
    kept = mesh.GetRenderMesh();
  }
  EXPECT_EQ(kept->GetOwner(), nullptr);
  EXPECT_THROW(kept->Create(), common::failure);
  // Creating it needs the lost owner, but a format can still be set without one.
  kept->SetFormat(0x002, 12, 0);
  EXPECT_EQ(kept->GetPrimitiveType(), geometry::TriangleList);
}

TEST(RenderMeshes, WithoutARendererAMeshHasNone) {
  render::Mesh mesh = Quad();
  mesh.RecreateRenderMesh();
  EXPECT_EQ(mesh.GetRenderMesh(), nullptr);
  render::Mesh copy(mesh);
  EXPECT_EQ(copy.vertices.Count(), 4);
}

TEST_F(NullRendererTest, MeshesOutlivingTheRendererDoNotReachIt) {
  render::Mesh mesh = Quad();
  mesh.RecreateRenderMesh();
  render::DestroyRenderer();
  // The mesh still holds a render mesh of the destroyed renderer. Recreating has to let go of it
  // and, with no renderer to make another, leave none.
  mesh.RecreateRenderMesh();
  EXPECT_EQ(mesh.GetRenderMesh(), nullptr);
}

// ---- the auxiliary queue

TEST(AuxDrawQueue, PrimitivesWithEqualParametersShareABatchAndSubBatchesGoByType) {
  render::AuxDrawQueue queue;
  const math::vec3 line[2] = {math::vec3(0, 0, 0), math::vec3(1, 0, 0)};
  const render::ColorValue red(1, 0, 0, 1), faded(1, 0, 0, 0.5f);
  queue.Find(math::mat4x4(), red, geometry::LineList).Append(line, 2);
  queue.Find(math::mat4x4(), red, geometry::LineList).Append(line, 2);
  // Find alone opens the sub-batch, though nothing is appended to it. The next call differs only
  // in alpha, which is enough for a batch of its own.
  queue.Find(math::mat4x4(), red, geometry::TriangleList);
  queue.Find(math::mat4x4(), faded, geometry::LineList).Append(line, 2);
  ASSERT_EQ(queue.BatchCount(), 2u);
  const render::AuxBatch& first = queue.Batches().front();
  ASSERT_EQ(first.SubBatches.size(), 2u);
  EXPECT_EQ(first.SubBatches[0]->VertexCount(), 4);
  EXPECT_EQ(first.SubBatches[0]->Mesh().drawRange.primitiveCount, 2);
  // The queue's state counts among the parameters: matrix and colour match the first batch, yet a
  // third is opened. Clear puts the state back as well.
  queue.State().SwitchA = false;
  queue.Find(math::mat4x4(), red, geometry::LineList);
  EXPECT_EQ(queue.BatchCount(), 3u);
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
  EXPECT_TRUE(queue.State().SwitchA);
}

TEST(AuxDrawQueue, ASubBatchStopsAtItsVertexLimit) {
  render::AuxSubBatch sub(geometry::PointList);
  const std::vector<math::vec3> points(render::AuxSubBatch::VertexLimit - 1);
  EXPECT_EQ(sub.Append(points.data(), static_cast<int>(points.size())), render::AuxSubBatch::VertexLimit - 1);
  // Append takes what still fits and returns that number: one of five here, then none. The caller
  // has to deal with the rest.
  EXPECT_EQ(sub.Append(points.data(), 5), 1);
  EXPECT_EQ(sub.Append(points.data(), 5), 0);
  EXPECT_EQ(sub.VertexCount(), render::AuxSubBatch::VertexLimit);
}

// ---- the shapes of the base, over a back end that records its primitives

class ShapeRecorder : public render::Renderer {
 public:
  ShapeRecorder() : Renderer(7) {}
  void Clear(int, const render::ColorValue&, float, int) override {}
  render::Viewport GetViewport() const override { return render::Viewport(); }
  void DrawLine(const math::vec3& from, const math::vec3& to, const render::ColorValue& color,
                const math::mat4x4&) override {
    lines.push_back({from, to});
    colors.push_back(color);
  }
  void DrawTriangle(const math::vec3&, const math::vec3&, const math::vec3&, const render::ColorValue&,
                    const math::mat4x4&) override {
    ++triangles;
  }
  void DrawPolyline(const math::vec3* points, int count, const render::ColorValue&, const math::mat4x4&) override {
    // Each polyline replaces the one before, so only the latest can be examined.
    polyline.assign(points, points + count);
  }
  void Box(const math::box& box) { DrawBoxFull(box, render::ColorValue(), render::ColorValue(), math::mat4x4()); }
  void Circle(float start, float end, int n) {
    DrawCircle(math::vec3(), math::vec3(0, 1, 0), 2.0f, start, end, n, render::ColorValue(), math::mat4x4());
  }
  void Arrow(int n) {
    DrawArrow(math::vec3(), math::vec3(0, 1, 0), 0.5f, n, render::ColorValue(), math::mat4x4(),
                        render::ColorValue());
  }
  void Axis() { DrawAxis(math::vec3(1, 1, 1), 2.0f, math::mat4x4()); }

  std::vector<std::pair<math::vec3, math::vec3>> lines;
  std::vector<render::ColorValue> colors;
  int triangles = 0;
  std::vector<math::vec3> polyline;
};

TEST(AuxShapes, ABoxIsTwelveTrianglesThenTwelveEdgesOfItsCorners) {
  ShapeRecorder r;
  // The second vector holds half sizes, so each edge is 2 long; a face diagonal would be about
  // 2.83. Six faces of two triangles give the twelve.
  r.Box(math::box(math::vec3(1, 2, 3), math::vec3(1, 1, 1)));
  EXPECT_EQ(r.triangles, 12);
  ASSERT_EQ(r.lines.size(), 12u);
  for (const auto& line : r.lines) {
    const math::vec3 d = line.second - line.first;
    EXPECT_FLOAT_EQ(d.Length(), 2.0f);  // every edge joins neighbouring corners
  }
}

TEST(AuxShapes, CirclesSendSegmentsPlusOnePointsAndNothingForATinyArc) {
  ShapeRecorder r;
  // An arc of 0.005 is too small to send anything, while a quarter turn in 8 segments sends 9
  // points.
  r.Circle(0.0f, 0.005f, 8);
  EXPECT_TRUE(r.polyline.empty());
  r.Circle(0.0f, math::HalfPi, 8);
  ASSERT_EQ(r.polyline.size(), 9u);
  EXPECT_NEAR(r.polyline.front().Length(), 2.0f, 1e-5f);
  EXPECT_NEAR(r.polyline.back().Length(), 2.0f, 1e-5f);
}

TEST(AuxShapes, ACircleKeepsItsRadiusAndPlaneForEveryNormal) {
  // Covers normals along each axis, one that isn't of unit length and points backwards, and
  // slanted ones. The radius must not depend on the normal's length.
  const math::vec3 normals[] = {math::vec3(0, 1, 0), math::vec3(1, 0, 0), math::vec3(0, 0, 1), math::vec3(0, 0, -3),
                                math::vec3(1, 1, 0), math::vec3(0.2f, -0.3f, 0.9f)};
  for (const math::vec3& normal : normals) {
    ShapeRecorder r;
    r.DrawCircle(math::vec3(1, 2, 3), normal, 2.0f, 0.0f, math::TwoPi, 12, render::ColorValue(), math::mat4x4());
    ASSERT_EQ(r.polyline.size(), 13u);
    const math::vec3 unit = math::Normalize(normal);
    for (const math::vec3& p : r.polyline) {
      const math::vec3 d = p - math::vec3(1, 2, 3);
      EXPECT_NEAR(d.Length(), 2.0f, 1e-4f) << normal.x << " " << normal.y << " " << normal.z;
      EXPECT_NEAR(math::Dot(d, unit), 0.0f, 1e-4f);
    }
  }
  ShapeRecorder y;
  // One segment sends just the two ends of the quarter turn, (2, 0, 0) and (0, 0, -2), which fixes
  // both the start and the direction of turning.
  y.Circle(0.0f, math::HalfPi, 1);
  EXPECT_NEAR(y.polyline[0].x, 2.0f, 1e-5f) << "a normal along y keeps its start at +x";
  EXPECT_NEAR(y.polyline[1].z, -2.0f, 1e-5f);
}

TEST(AuxShapes, AnArrowIsTwoOutlinedTrianglesPerSegment) {
  ShapeRecorder r;
  r.Arrow(0);
  EXPECT_EQ(r.triangles, 0);
  r.Arrow(8);
  EXPECT_EQ(r.triangles, 16);
  // 8 segments give 16 triangles, each outlined by its own three lines: 16 * 3 = 48.
  EXPECT_EQ(r.lines.size(), 48u);
}

TEST(AuxShapes, AxesAreRedGreenBlue) {
  ShapeRecorder r;
  r.Axis();
  ASSERT_EQ(r.colors.size(), 3u);
  EXPECT_EQ(r.colors[0], render::ColorValue(1, 0, 0, 1));
  EXPECT_EQ(r.colors[2], render::ColorValue(0, 0, 1, 1));
  // The second line is the y axis: from (1, 1, 1) it runs 2 along y and ends at (1, 3, 1).
  EXPECT_EQ(r.lines[1].second, math::vec3(1, 3, 1));
}

}  // namespace
