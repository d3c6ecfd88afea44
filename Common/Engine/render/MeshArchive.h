#pragma once
// Archive form of the drawable mesh, shared by every file that stores one (models, terrain patches):
// "GeometryMesh", the geometry with its buffers (Foundation/geometry/MeshArchive.h), then "Location",
// the buffer kind handed to the back end. Reading makes the render mesh anew from the geometry when
// there is a renderer.
#include "Engine/render/Mesh.h"

namespace render {

// Defined for the four archive kinds of common/Serialization.h.
template <class Archive>
void serialize(Archive& archive, Mesh& mesh, const unsigned int version);

}  // namespace render
