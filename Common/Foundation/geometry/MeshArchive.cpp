/*
 * Stores vertex buffers, index buffers and meshes through Boost archives, with one function body
 * for both directions. A mesh travels as its type, its vertices, then its indices. A vertex buffer
 * is checked on its own while loading, but the indices can only be checked by the mesh, once both
 * buffers are in.
 */
#include "Foundation/geometry/MeshArchive.h"

#include <string>
#include <utility>

#include "Foundation/common/Serialization.h"

namespace geometry {

namespace {

[[noreturn]] void RefuseRecord(const std::string& reason) {
  throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error, reason.c_str());
}

}  // namespace

template <class Archive>
void serialize(Archive& archive, VertexBuffer& buffer, const unsigned int version) {
  common::CheckClassVersion(version, 0, "geometry::VertexBuffer");
  if constexpr (Archive::is_loading::value) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t fvf = 0;
    // The bytes precede their format code in the archive, so neither can be checked until both are
    // read. The saving branch must keep the same order.
    archive& boost::serialization::make_nvp("Vertices", bytes);
    archive& boost::serialization::make_nvp("FVF", fvf);
    if (fvf == 0) RefuseRecord("Invalid Vertex FVF (0)");
    const VertexFormat* format = VertexFormatCache::Instance().Get(fvf);
    // A stride of 0 is handled apart because the remainder would divide by zero; only an empty
    // buffer passes then. With a stride of 32, 96 bytes pass as 3 vertices and 100 are refused.
    if (format->stride == 0 ? !bytes.empty() : bytes.size() % static_cast<std::size_t>(format->stride) != 0)
      RefuseRecord("vertex data is not a whole number of vertices");
    buffer.Assign(fvf, std::move(bytes));
  } else {
    std::uint32_t fvf = buffer.Fvf();
    archive& boost::serialization::make_nvp("Vertices", buffer.Data());
    archive& boost::serialization::make_nvp("FVF", fvf);
  }
}

template <class Archive>
void serialize(Archive& archive, IndexBuffer& buffer, const unsigned int) {
  archive& boost::serialization::make_nvp("Indices", buffer.indices);
  buffer.dirty = true;
}

template <class Archive>
void serialize(Archive& archive, Mesh& mesh, const unsigned int version) {
  common::CheckClassVersion(version, 0, "geometry::Mesh");
  archive& boost::serialization::make_nvp("Type", mesh.type);
  archive& boost::serialization::make_nvp("Vertices", mesh.vertices);
  archive& boost::serialization::make_nvp("Indices", mesh.indices);
  if constexpr (Archive::is_loading::value) {
    const int count = mesh.vertices.Count();
    for (const std::uint16_t index : mesh.indices.indices) {
      if (index >= count) RefuseRecord("mesh index " + std::to_string(index) + " beyond its vertices");
    }
    mesh.UpdateDrawRange();
  }
}

#define GEOMETRY_MESH_ARCHIVE(Archive)                                             \
  template void serialize(Archive&, VertexBuffer&, const unsigned int);          \
  template void serialize(Archive&, IndexBuffer&, const unsigned int);           \
  template void serialize(Archive&, Mesh&, const unsigned int);

// The templates are defined only in this source file, so an archive kind without its instantiation
// here would fail to link.
GEOMETRY_MESH_ARCHIVE(boost::archive::xml_woarchive)
GEOMETRY_MESH_ARCHIVE(common::xml_wiarchive)
GEOMETRY_MESH_ARCHIVE(boost::archive::binary_oarchive)
GEOMETRY_MESH_ARCHIVE(common::binary_iarchive)

}  // namespace geometry
