#pragma once
// Archive form of the drawable mesh: its geometry ("GeometryMesh", the geometry mesh record) and the
// mode handed to the back end with it ("Location"). Reading re-creates the render mesh from the
// geometry read (none without a renderer). The geometry's readers refuse a format code of 0, torn
// vertex data and indices past the vertices.
#include "Engine/render/Mesh.h"
#include "Foundation/geometry/MeshArchive.h"

namespace render {

// Defined for the four archive kinds of common/Serialization.h.
template <class Archive>
void serialize(Archive& archive, Mesh& mesh, const unsigned int version);

}  // namespace render
