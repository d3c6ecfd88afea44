#pragma once
// Per-instance vertex streams and the vertex declarations that read them: many copies of one mesh are
// drawn with a small per-object record bound as a second stream. The back end makes both; the
// declaration holder and the stream are its own classes behind these interfaces.
#include <cstdint>
#include <vector>

namespace render {

// One element of a vertex declaration. Types: 0..3 one to four floats, 4 packed colour, 5 four
// bytes. Usages: 0 position, 1 transformed position, 2 normal, 3 blend weight, 4 blend indices,
// 5 point size, 6 colour, 7 and 10 texture coordinate, 8 binormal, 9 tangent.
struct VertexElementDesc {
  std::int32_t Stream = 0;
  std::int32_t Offset = 0;
  std::int32_t Type = 0;
  std::int32_t Usage = 0;
  std::int32_t UsageIndex = 0;
};

// The back end's declaration; deleted by Renderer::ReleaseInstanceStream.
class VertexDeclaration {
 public:
  virtual ~VertexDeclaration() = default;
};

// The elements, and the holder Renderer::CreateVertexDeclaration makes for them (none when making it
// failed or the back end makes none).
struct VertexDeclarationDesc {
  std::vector<VertexElementDesc> Elements;
  VertexDeclaration* Holder = nullptr;
};

// A per-instance vertex stream the back end owns and lends out through its pool.
class InstanceStreamImpl {
 public:
  virtual ~InstanceStreamImpl() = default;
  // Where the next record goes.
  virtual std::uint8_t* GetWritePointer() = 0;
  virtual int GetUsedBytes() = 0;
  // Moves past a record of the given bytes; returns the offset the record was written at.
  virtual int Advance(int bytes) = 0;
  // Whether a record of the given bytes still fits.
  virtual bool HasRoom(int bytes) = 0;
};

}  // namespace render
