#pragma once
// Archive forms of the geometry mesh and its buffers, shared by every file that stores a mesh
// (terrain patches, modifier meshes, models). The vertex bytes travel as they are, with the format
// code that says how to read them; reading never converts between layouts.
//
// Readers refuse what would make a stored mesh unsafe to use: a format code of 0, vertex bytes that
// are not a whole number of vertices of the code's layout, and indices naming a vertex the buffer
// does not hold. Each is the archive library's input error, so the file loader reports it as an
// archive error naming the file.
#include <boost/serialization/level.hpp>

#include "Foundation/geometry/Mesh.h"

// The index buffer is a plain value: no class information in the file.
BOOST_CLASS_IMPLEMENTATION(geometry::IndexBuffer, boost::serialization::object_serializable)

namespace geometry {

// Defined for the four archive kinds of common/Serialization.h.
template <class Archive>
void serialize(Archive& archive, VertexBuffer& buffer, const unsigned int version);
template <class Archive>
void serialize(Archive& archive, IndexBuffer& buffer, const unsigned int version);
template <class Archive>
void serialize(Archive& archive, Mesh& mesh, const unsigned int version);

}  // namespace geometry
