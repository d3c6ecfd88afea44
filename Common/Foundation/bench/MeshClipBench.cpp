// Clipping a terrain-like mesh (32 x 32 cells, two triangles each, over 128 units) by a rectangle
// that keeps some triangles whole, cuts some and drops the rest: the cost per source triangle.
#include <benchmark/benchmark.h>

#include "Foundation/geometry/Box.h"
#include "Foundation/geometry/MeshClip.h"

namespace {

// Computes a new vertex as the weighted sum of three source vertices: weights 0.5, 0.5 and 0 give
// the middle of the first edge. Only the position slot is written.
class BlendPosition : public geometry::VertexInterpolator {
 public:
  void Fill(geometry::VertexBuffer& target, int vertex, const geometry::VertexBuffer& source, int first, int second,
            int third, float w0, float w1, float w2) const override {
    target.Element<math::vec3>(vertex, geometry::SlotPosition) =
        source.Element<math::vec3>(first, geometry::SlotPosition) * w0 +
        source.Element<math::vec3>(second, geometry::SlotPosition) * w1 +
        source.Element<math::vec3>(third, geometry::SlotPosition) * w2;
  }
};

geometry::Mesh Ground() {
  geometry::Mesh mesh(0x112, geometry::TriangleList, 33 * 33, 0);
  for (int j = 0; j <= 32; ++j) {
    for (int i = 0; i <= 32; ++i) {
      // Vertex (i, j) sits at index j * 33 + i, the numbering the triangles below rely on. The
      // height rises evenly to 9.6 at the far corner.
      mesh.vertices.Element<math::vec3>(j * 33 + i, geometry::SlotPosition) =
          math::vec3(i * 4.0f, 0.1f * i + 0.2f * j, j * 4.0f);
    }
  }
  for (int j = 0; j < 32; ++j) {
    for (int i = 0; i < 32; ++i) {
      // a and b are neighbours across two rows; the first cell gives the triangles 0, 33, 34 and
      // 0, 34, 1, which share a diagonal. The largest index is 1088, well within 16 bits.
      const auto a = static_cast<std::uint16_t>(j * 33 + i);
      const auto b = static_cast<std::uint16_t>(a + 33);
      mesh.indices.indices.insert(mesh.indices.indices.end(), {a, b, static_cast<std::uint16_t>(b + 1), a,
                                                               static_cast<std::uint16_t>(b + 1),
                                                               static_cast<std::uint16_t>(a + 1)});
    }
  }
  // The indices went straight into the vector, so the draw range is brought up to date once they
  // are all there.
  mesh.UpdateDrawRange();
  return mesh;
}

void ClipMeshPerTriangle(benchmark::State& state) {
  const geometry::Mesh ground = Ground();
  geometry::ClipPolygon clip;
  // Measured in cells of 4 units the edges lie at 7.625, 24.375, 5.0625 and 25.4375: inside cells
  // and not on grid lines, so they really cut triangles.
  clip.contours.push_back({{{30.5f, 20.25f}, {97.5f, 20.25f}, {97.5f, 101.75f}, {30.5f, 101.75f}}, false});
  const BlendPosition interpolator;
  for (auto _ : state) {
    // ClipMesh changes the mesh it is given, so each iteration clips a new copy; the copying is
    // part of the time.
    geometry::Mesh mesh = ground;
    geometry::ClipMesh(static_cast<int>(state.range(0)), mesh, clip, interpolator);
    benchmark::DoNotOptimize(mesh.indices.indices.data());
  }
  // Counts the 2,048 triangles of the source, however many the clipping leaves.
  state.SetItemsProcessed(state.iterations() * (ground.indices.Count() / 3));
}
BENCHMARK(ClipMeshPerTriangle)->Arg(geometry::ClipIntersection)->Arg(geometry::ClipDifference)->Unit(benchmark::kMillisecond);

}  // namespace
