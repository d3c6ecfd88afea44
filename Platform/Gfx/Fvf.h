#pragma once
// Flexible vertex format codes turned into the vertex elements they stand for, so that both devices
// treat an FVF draw and a declaration draw alike.
#include <cstdint>
#include <vector>

#include "Platform/Gfx/GfxTypes.h"

namespace gfx {

// The elements of an FVF code on stream 0, in the order the format lays them out, without the end
// element; empty when the code has no position. PSIZE and blend weights are laid out but a PSIZE has
// no shader input, so it gives no element.
std::vector<VertexElement> ElementsFromFVF(std::uint32_t fvf);
// Bytes of one vertex of that code; 0 without a position.
unsigned FVFVertexSize(std::uint32_t fvf);

}  // namespace gfx
