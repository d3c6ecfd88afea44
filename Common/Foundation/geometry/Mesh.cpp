/*
 * Decodes vertex-format codes into byte layouts and keeps mesh data on the CPU in those layouts. A
 * code goes through VertexFormatCache to a shared VertexFormat, whose stride sizes and addresses
 * the raw bytes of a VertexBuffer. A Mesh joins such a buffer with indices, and UpdateDrawRange
 * turns their counts into the range to draw, so it has to run again after vertices or indices are
 * added.
 */
#include "Foundation/geometry/Mesh.h"

#include <utility>

#include "Foundation/common/Singleton.h"

namespace geometry {

namespace {

// A vertex buffer may address at most 65535 vertices with its 16-bit indices.
constexpr int kMaxVertices = 65535;

void SetElement(VertexFormat& f, int slot, int components, int kind) {
  f.elements[slot].components = static_cast<std::uint8_t>(components);
  f.elements[slot].kind = kind;
}

}  // namespace

VertexFormat::VertexFormat(std::uint32_t code) : fvf(code) {
  // The masked bits are compared as one value, not tested one by one, because the position kinds
  // share bits: 0x006 contains both 0x002 and 0x004 but is a kind of its own.
  const std::uint32_t position = code & 0x400E;
  int weights = 0;
  if (position == 0x002) {
    SetElement(*this, SlotPosition, 3, ElementPosition);
  } else if (position == 0x004) {
    SetElement(*this, SlotPosition, 4, ElementPositionT);
  } else if (position == 0x4002) {
    SetElement(*this, SlotPosition, 4, ElementPosition);
  } else if (position >= 0x006 && position <= 0x00E) {
    SetElement(*this, SlotPosition, 3, ElementPosition);
    weights = static_cast<int>(position - 0x004) / 2;  // 0x006 one weight ... 0x00E five
  }
  // For example, position bits 0x008 stand for two weights; with a bit of 0x9000 set, one weight
  // and one entry of blend indices remain.
  if (weights > 0 && (code & 0x9000) != 0) {
    // The last weight carries the blend indices instead.
    --weights;
    SetElement(*this, SlotBlendIndices, 1, ElementBlendIndices);
  }
  if (weights > 0) SetElement(*this, SlotBlendWeights, weights, ElementBlendWeights);
  if (code & 0x010) SetElement(*this, SlotNormal, 3, ElementNormal);
  if (code & 0x020) SetElement(*this, SlotPointSize, 1, ElementPointSize);
  if (code & 0x040) SetElement(*this, SlotDiffuse, 1, ElementColor);
  if (code & 0x080) SetElement(*this, SlotSpecular, 1, ElementColor);
  texCoordCount = static_cast<int>((code >> 8) & 0xF);
  static const int kSizeComponents[4] = {2, 3, 4, 1};
  // Four bits can count up to 15 sets, but the layout has eight slots for them, hence the second
  // bound. Each set has two size bits from bit 16 upward: code 0x10100 has one set with size bits
  // 1, which the table turns into 3 components.
  for (int set = 0; set < 8 && set < texCoordCount; ++set) {
    const int sizeBits = static_cast<int>((code >> (16 + 2 * set)) & 0x3);
    SetElement(*this, SlotTexCoord0 + set, kSizeComponents[sizeBits], ElementTexCoord);
  }
  int offset = 0;
  // Offsets follow slot order, and absent entries take no room. Code 0x112 has a position, a
  // normal and one two-component texture coordinate at offsets 0, 12 and 24, with a stride of 32.
  for (auto& e : elements) {
    if (e.kind == ElementAbsent) {
      e.offset = -1;
      e.components = 0;
      continue;
    }
    e.offset = offset;
    offset += e.components * 4;
  }
  stride = offset;
}

VertexFormatCache& VertexFormatCache::Instance() { return common::Singleton<VertexFormatCache>::Instance(); }

const VertexFormat* VertexFormatCache::Get(std::uint32_t fvf) {
  auto& slot = formats_[fvf];
  // The map owns each layout through a pointer, so its address stays the same while other codes
  // are added. Buffers depend on that, as they keep the plain pointer.
  if (!slot) slot = std::make_unique<VertexFormat>(fvf);
  return slot.get();
}

VertexBuffer::VertexBuffer(std::uint32_t fvf, int count) { Create(fvf, count); }

void VertexBuffer::Create(std::uint32_t fvf, int count) {
  if (fvf == 0) throw common::failure(COMMON_HERE, L"Invalid Vertex FVF (0)");
  const VertexFormat* format = VertexFormatCache::Instance().Get(fvf);
  // A negative count is taken as 0. The old vertices are not carried over, even when the code
  // stays the same.
  data_.assign(static_cast<std::size_t>(format->stride) * static_cast<std::size_t>(count < 0 ? 0 : count), 0);
  fvf_ = fvf;
  format_ = format;
  dirty = true;
}

void VertexBuffer::Assign(std::uint32_t fvf, std::vector<std::uint8_t> bytes) {
  if (fvf == 0) throw common::failure(COMMON_HERE, L"Invalid Vertex FVF (0)");
  const VertexFormat* format = VertexFormatCache::Instance().Get(fvf);
  // A layout without entries has stride 0 and accepts empty data only; handling it apart keeps the
  // remainder from dividing by zero.
  if (format->stride == 0 ? !bytes.empty() : bytes.size() % format->stride != 0)
    throw common::failure(COMMON_HERE, L"Vertex data is not a whole number of vertices");
  data_ = std::move(bytes);
  fvf_ = fvf;
  format_ = format;
  dirty = true;
}

int VertexBuffer::AddVertex() {
  const int count = Count();
  // The last accepted call finds 65534 vertices and returns index 65534. A buffer without a
  // layout, whether default-made or cleared, is refused too.
  if (count > kMaxVertices - 1 || !format_) throw VertexBuffer_AddVertexException();
  data_.resize(data_.size() + format_->stride, 0);
  dirty = true;
  return count;
}

int VertexBuffer::Append(const VertexBuffer& other, int first, int count) {
  const int old = Count();
  // The checks come before any change, so a refused call leaves the buffer as it was. With 65000
  // vertices present, 534 more are accepted and 535 are refused.
  if (!format_ || count < 0 || first < 0 || first + count > other.Count() || old + count >= kMaxVertices ||
      other.Stride() != Stride())
    throw VertexBuffer_AppendException();
  data_.insert(data_.end(), other.VertexAt(first), other.VertexAt(first) + static_cast<std::size_t>(count) * Stride());
  dirty = true;
  return old;
}

void VertexBuffer::Clear() {
  // Swapping with an empty temporary releases the memory, which clear() would keep as capacity.
  // With the layout gone as well, the buffer needs Create or Assign before it takes vertices
  // again.
  std::vector<std::uint8_t>().swap(data_);
  format_ = nullptr;
  dirty = true;
}

void IndexBuffer::SetTriangle(int n, std::uint16_t i0, std::uint16_t i1, std::uint16_t i2) {
  indices.at(3 * static_cast<std::size_t>(n) + 2);  // range check before any write
  indices[3 * n] = i0;
  indices[3 * n + 1] = i1;
  indices[3 * n + 2] = i2;
  dirty = true;
}

void IndexBuffer::Clear() {
  std::vector<std::uint16_t>().swap(indices);
  dirty = true;
}

int PrimitiveCount(int type, int n) {
  // This early return also keeps a line strip from yielding -1 for no elements. Leftover elements
  // are dropped: 7 indices make 2 triangles.
  if (n <= 0) return 0;
  switch (type) {
    case PointList: return n;
    case LineStrip: return n - 1;
    case LineList: return n / 2;
    case TriangleList: return n / 3;
    default: return 0;
  }
}

Mesh::Mesh(std::uint32_t fvf, int type_, int vertexCount, int indexCount)
    : type(type_), indices(indexCount), vertices(fvf, vertexCount) {
  drawRange.type = type_;
}

void Mesh::Create(std::uint32_t fvf, int type_, int vertexCount, int indexCount) {
  vertices.Create(fvf, vertexCount);
  type = type_;
  if (indexCount != 0) {
    indices.indices.assign(static_cast<std::size_t>(indexCount < 0 ? 0 : indexCount), 0);
    indices.dirty = true;
  }
  // This comes last because it reads the type and both buffers' counts.
  UpdateDrawRange();
}

void Mesh::UpdateDrawRange() {
  const int vertexCount = vertices.Count();
  const int indexCount = indices.Count();
  drawRange.type = type;
  drawRange.startIndex = 0;
  drawRange.startVertex = 0;
  drawRange.vertexCount = vertexCount;
  // Indices take precedence when present: a quad of 4 vertices and 6 indices counts as 2
  // triangles, where the vertices alone would give 1.
  drawRange.primitiveCount = PrimitiveCount(type, indexCount > 0 ? indexCount : vertexCount);
}

void Mesh::Swap(Mesh& other) {
  std::swap(type, other.type);
  std::swap(indices, other.indices);
  std::swap(vertices, other.vertices);
  std::swap(drawRange, other.drawRange);
  // The dirty flags travel with the swapped buffers, so an unset flag could arrive with contents
  // new to this mesh. Setting them on both sides makes the renderer rebuild its device buffers.
  SetDirty();
  other.SetDirty();
}

}  // namespace geometry
