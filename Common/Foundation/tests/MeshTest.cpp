/*
 * Checks how vertex format codes turn into byte layouts, and how the vertex, index and mesh
 * containers behave at their limits. Refused calls are followed by a look at the count or format
 * where a half-done change would show. The mesh test covers the draw range, which explicit updates
 * derive from indices or vertices, and the dirty flags that a swap must set.
 */
#include <gtest/gtest.h>

#include "Foundation/geometry/Mesh.h"

namespace {

using geometry::Mesh;
using geometry::VertexBuffer;
using geometry::VertexFormat;

struct LayoutCase {
  std::uint32_t fvf;
  int stride;
  std::vector<std::pair<int, int>> offsets;  // slot, offset
};

TEST(VertexFormat, LayoutsFollowTheFixedOrder) {
  // The stride is the sum of the parts in their fixed order. For 0x112 that is 12 + 12 + 8 = 32;
  // the four-byte colour in 0x152 goes before the texture set and moves it from 24 to 28.
  const LayoutCase cases[] = {
      {0x112, 32, {{geometry::SlotPosition, 0}, {geometry::SlotNormal, 12}, {geometry::SlotTexCoord0, 24}}},
      {0x152,
       36,
       {{geometry::SlotPosition, 0}, {geometry::SlotNormal, 12}, {geometry::SlotDiffuse, 24},
        {geometry::SlotTexCoord0, 28}}},
      {0x004, 16, {{geometry::SlotPosition, 0}}},
      // Three blend values with the last as indices: two weights, then the index entry.
      {0x100A | 0x10,
       36,
       {{geometry::SlotPosition, 0}, {geometry::SlotBlendWeights, 12}, {geometry::SlotBlendIndices, 20},
        {geometry::SlotNormal, 24}}},
      // The water layout: a one-float set, then a three-float set.
      {0x70212, 40, {{geometry::SlotNormal, 12}, {geometry::SlotTexCoord0, 24}, {geometry::SlotTexCoord0 + 1, 28}}},
  };
  for (const auto& c : cases) {
    const VertexFormat* f = geometry::VertexFormatCache::Instance().Get(c.fvf);
    EXPECT_EQ(f->stride, c.stride) << std::hex << c.fvf;
    for (auto [slot, offset] : c.offsets) EXPECT_EQ(f->elements[slot].offset, offset) << std::hex << c.fvf;
  }
  const VertexFormat* water = geometry::VertexFormatCache::Instance().Get(0x70212);
  EXPECT_EQ(water->elements[geometry::SlotTexCoord0].components, 1);
  EXPECT_EQ(water->elements[geometry::SlotTexCoord0 + 1].components, 3);
  // An offset of -1 marks a slot the format does not have.
  EXPECT_EQ(water->elements[geometry::SlotTexCoord0 + 2].offset, -1);
  // One weight turned into indices leaves no weights at all.
  const VertexFormat* single = geometry::VertexFormatCache::Instance().Get(0x1006);
  EXPECT_FALSE(single->Has(geometry::SlotBlendWeights));
  EXPECT_TRUE(single->Has(geometry::SlotBlendIndices));
  // Equal codes must give the same object, not just equal contents, since the pointers are
  // compared.
  EXPECT_EQ(geometry::VertexFormatCache::Instance().Get(0x112), geometry::VertexFormatCache::Instance().Get(0x112));
}

TEST(VertexBuffer, CodeZeroIsRefusedAndLeavesTheBuffer) {
  VertexBuffer buffer(0x112, 3);
  EXPECT_THROW(buffer.Create(0, 5), common::failure);
  EXPECT_EQ(buffer.Count(), 3);
  EXPECT_EQ(buffer.Fvf(), 0x112u);
  // The stride is 32, so 33 bytes do not make whole vertices.
  EXPECT_THROW(buffer.Assign(0x112, std::vector<std::uint8_t>(33)), common::failure);
}

TEST(VertexBuffer, LimitsOfSixteenBitIndices) {
  VertexBuffer full(0x002, 65535);
  // With 65535 vertices the highest index is 65534; one more vertex is refused and the count stays
  // as it was.
  EXPECT_THROW(full.AddVertex(), geometry::VertexBuffer_AddVertexException);
  EXPECT_EQ(full.Count(), 65535);
  VertexBuffer almost(0x002, 65534);
  EXPECT_EQ(almost.AddVertex(), 65534);

  VertexBuffer ten(0x002, 10);
  VertexBuffer a(0x002, 65525);
  // Append stops one vertex earlier than AddVertex: 65525 + 10 = 65535 is refused, while 65524 +
  // 10 = 65534 is accepted. The return value is the index of the first vertex appended.
  EXPECT_THROW(a.Append(ten, 0, 10), geometry::VertexBuffer_AppendException);
  EXPECT_EQ(a.Count(), 65525);
  VertexBuffer b(0x002, 65524);
  EXPECT_EQ(b.Append(ten, 0, 10), 65524);
  EXPECT_EQ(b.Count(), 65534);
}

TEST(Mesh, DrawRangeComesFromIndicesOrVertices) {
  Mesh indexed;
  indexed.Create(0x112, geometry::TriangleList, 4, 6);
  EXPECT_EQ(indexed.drawRange.primitiveCount, 2);
  EXPECT_EQ(indexed.drawRange.vertexCount, 4);
  Mesh plain(0x002, geometry::TriangleList, 9, 0);
  EXPECT_EQ(plain.drawRange.primitiveCount, 0);  // not derived until asked
  // Without indices the vertices are counted: 9 / 3 = 3 triangles.
  plain.UpdateDrawRange();
  EXPECT_EQ(plain.drawRange.primitiveCount, 3);

  // The flags are cleared first so that only Swap can have set them again.
  plain.vertices.dirty = plain.indices.dirty = false;
  indexed.vertices.dirty = indexed.indices.dirty = false;
  plain.Swap(indexed);
  EXPECT_EQ(plain.drawRange.primitiveCount, 2);
  EXPECT_TRUE(plain.IsDirty());
  EXPECT_TRUE(indexed.IsDirty());

  geometry::IndexBuffer indices(3);
  // Three indices hold triangle 0 only; triangle 1 would need places 3 to 5.
  EXPECT_THROW(indices.SetTriangle(1, 0, 1, 2), std::out_of_range);
}

}  // namespace
