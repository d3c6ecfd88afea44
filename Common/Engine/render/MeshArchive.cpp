/*
 * Reads and writes a mesh through one function for both directions: geometry first, then the
 * buffer mode, and on loading the device copy is rebuilt from both.
 */
#include "Engine/render/MeshArchive.h"

#include "Foundation/common/Serialization.h"

namespace render {

template <class Archive>
void serialize(Archive& archive, Mesh& mesh, const unsigned int version) {
  common::CheckClassVersion(version, 0, "render::Mesh");
  // The cast selects the geometry mesh's own archive form; passing mesh itself would call this
  // function again.
  archive& boost::serialization::make_nvp("GeometryMesh", static_cast<geometry::Mesh&>(mesh));
  int location = mesh.GetRenderMeshMode();
  archive& boost::serialization::make_nvp("Location", location);
  // Must come last, as it copies the geometry just read. A stored 0 keeps the mode the mesh
  // already has.
  if constexpr (Archive::is_loading::value) mesh.RecreateRenderMesh(location);
}

template void serialize(boost::archive::xml_woarchive&, Mesh&, const unsigned int);
template void serialize(common::xml_wiarchive&, Mesh&, const unsigned int);
template void serialize(boost::archive::binary_oarchive&, Mesh&, const unsigned int);
template void serialize(common::binary_iarchive&, Mesh&, const unsigned int);

}  // namespace render
