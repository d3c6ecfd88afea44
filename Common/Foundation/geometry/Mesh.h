#pragma once
// The engine's device-independent triangle mesh: a vertex buffer laid out by a flexible-vertex-format
// code, an optional 16-bit index buffer, a primitive type and the range to draw. Models, terrain, decals
// and the GUI build meshes on the CPU; the renderer makes device buffers from them whenever a dirty flag
// is set, so every change sets one.
//
// Layouts are decoded once per code into a VertexFormat kept by a process-wide cache; buffers point at
// the cached format and never own it.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Foundation/common/Exception.h"

namespace geometry {

// Primitive types in the numbering the vertex-format codes come from.
enum PrimitiveType { PointList = 1, LineStrip = 2, LineList = 3, TriangleList = 4 };

// Kinds of the entries of a vertex layout.
enum VertexElementKind {
  ElementPosition = 0,
  ElementPositionT = 1,
  ElementNormal = 2,
  ElementBlendWeights = 3,
  ElementBlendIndices = 4,
  ElementPointSize = 5,
  ElementColor = 6,
  ElementTexCoord = 7,
  ElementAbsent = 11,
};

// Entry numbers of a layout, in the fixed order the vertex bytes follow.
enum VertexElementSlot {
  SlotPosition = 0,
  SlotBlendWeights = 1,
  SlotBlendIndices = 2,
  SlotNormal = 3,
  SlotPointSize = 4,
  SlotDiffuse = 5,
  SlotSpecular = 6,
  SlotTexCoord0 = 7,
  VertexElementCount = 15,
};

struct VertexElement {
  int offset = -1;             // bytes from the start of the vertex; -1 when absent
  std::uint8_t components = 0;  // four-byte values
  int kind = ElementAbsent;
};

// The layout of one vertex-format code.
struct VertexFormat {
  explicit VertexFormat(std::uint32_t fvf);

  std::uint32_t fvf = 0;
  int stride = 0;
  int texCoordCount = 0;
  VertexElement elements[VertexElementCount];

  bool Has(int slot) const { return elements[slot].kind != ElementAbsent; }
};

// Process-wide cache of decoded layouts: one object per code for the life of the program.
class VertexFormatCache {
 public:
  // Raises std::logic_error "Dead Reference Detected" after the cache was destroyed at exit.
  static VertexFormatCache& Instance();
  // The layout of the code, decoded on first request.
  const VertexFormat* Get(std::uint32_t fvf);

 private:
  std::map<std::uint32_t, std::unique_ptr<VertexFormat>> formats_;
};

// Raised when a buffer would pass 65535 vertices; the buffer is unchanged.
class VertexBuffer_AddVertexException : public common::failure {
 public:
  VertexBuffer_AddVertexException() : common::failure(L"Add vertex to buffer failed") {}
};
class VertexBuffer_AppendException : public common::failure {
 public:
  VertexBuffer_AppendException() : common::failure(L"Append vertices failed") {}
};

class VertexBuffer {
 public:
  VertexBuffer() = default;
  // Create (fvf, count) on an empty buffer.
  VertexBuffer(std::uint32_t fvf, int count);

  // Takes the code and its layout and sizes the data to count zero vertices. A code of 0 raises
  // common::failure "Invalid Vertex FVF (0)" and leaves the buffer as it was.
  void Create(std::uint32_t fvf, int count);
  // Appends one zero vertex and returns its index; the 65536th raises VertexBuffer_AddVertexException.
  int AddVertex();
  // Appends count vertices of another buffer of the same layout, returning the index of the first;
  // raises VertexBuffer_AppendException when the total would pass 65534.
  int Append(const VertexBuffer& other, int first, int count);
  void Clear();

  std::uint8_t* VertexAt(int n) { return data_.data() + static_cast<std::size_t>(Stride()) * n; }
  const std::uint8_t* VertexAt(int n) const {
    return data_.data() + static_cast<std::size_t>(Stride()) * n;
  }
  // Typed access to one entry of vertex n; the entry must be present.
  template <class T>
  T& Element(int n, int slot) {
    return *reinterpret_cast<T*>(VertexAt(n) + format_->elements[slot].offset);
  }
  template <class T>
  const T& Element(int n, int slot) const {
    return *reinterpret_cast<const T*>(VertexAt(n) + format_->elements[slot].offset);
  }

  int Count() const { return format_ && format_->stride ? static_cast<int>(data_.size() / format_->stride) : 0; }
  int Stride() const { return format_ ? format_->stride : 0; }
  std::uint32_t Fvf() const { return fvf_; }
  const VertexFormat* Format() const { return format_; }
  std::vector<std::uint8_t>& Data() { return data_; }
  const std::vector<std::uint8_t>& Data() const { return data_; }

  bool dirty = true;

  // For readers: takes stored bytes of the given code as they are. The byte count must be a whole
  // number of vertices of the code's layout and the code not 0, otherwise common::failure.
  void Assign(std::uint32_t fvf, std::vector<std::uint8_t> bytes);

 private:
  std::vector<std::uint8_t> data_;
  std::uint32_t fvf_ = 0;
  const VertexFormat* format_ = nullptr;
};

class IndexBuffer {
 public:
  IndexBuffer() = default;
  explicit IndexBuffer(int count) : indices(static_cast<std::size_t>(count), 0) {}

  void SetTriangle(int n, std::uint16_t i0, std::uint16_t i1, std::uint16_t i2);
  void Clear();
  int Count() const { return static_cast<int>(indices.size()); }

  std::vector<std::uint16_t> indices;
  bool dirty = true;
};

struct MeshSubset {
  int type = TriangleList;
  int startIndex = 0;
  int primitiveCount = 0;
  int startVertex = 0;
  int vertexCount = 0;
};
// The range the renderer's mesh operations take.
using DrawRange = MeshSubset;

inline bool operator==(const MeshSubset& a, const MeshSubset& b) {
  return a.type == b.type && a.startIndex == b.startIndex && a.primitiveCount == b.primitiveCount &&
         a.startVertex == b.startVertex && a.vertexCount == b.vertexCount;
}
inline bool operator!=(const MeshSubset& a, const MeshSubset& b) { return !(a == b); }

// Primitives made of n elements (indices or vertices): a point each, the joins of a strip, pairs,
// triples; 0 for other types.
int PrimitiveCount(int type, int n);

class Mesh {
 public:
  // Position-only triangle list without vertices or indices, the program's usual start.
  Mesh() : Mesh(0x002, TriangleList, 0, 0) {}
  // The draw range stays empty until UpdateDrawRange.
  Mesh(std::uint32_t fvf, int type, int vertexCount, int indexCount);

  // Re-makes the buffers and derives the draw range from them.
  void Create(std::uint32_t fvf, int type, int vertexCount, int indexCount);
  int AddVertex() { return vertices.AddVertex(); }
  // The whole index list when there is one, otherwise the whole vertex list.
  void UpdateDrawRange();
  // Exchanges everything and marks both meshes' buffers changed.
  void Swap(Mesh& other);
  void SetDirty() { vertices.dirty = indices.dirty = true; }
  bool IsDirty() const { return vertices.dirty || indices.dirty; }

  int type = TriangleList;
  IndexBuffer indices;
  VertexBuffer vertices;
  MeshSubset drawRange;
};

}  // namespace geometry
