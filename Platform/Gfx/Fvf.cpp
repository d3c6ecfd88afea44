/*
 * Turns a flexible vertex format code into a vertex layout. Decode walks the fields of the code in
 * the order they lie in memory; its add step appends an element at the running offset and moves
 * that offset on. ElementsFromFVF and FVFVertexSize both run Decode and keep one half of the
 * result, so offsets and vertex size agree.
 */
#include "Platform/Gfx/Fvf.h"

namespace gfx {
namespace {

struct Layout {
  std::vector<VertexElement> elements;
  unsigned size = 0;
};

Layout Decode(std::uint32_t fvf) {
  Layout out;
  auto add = [&](std::uint8_t type, std::uint8_t usage, std::uint8_t index, bool element = true) {
    if (element) out.elements.push_back(VertexElement{0, static_cast<std::uint16_t>(out.size), type, 0, usage, index});
    out.size += DeclTypeSize(type);
  };
  const std::uint32_t position = fvf & FvfPositionMask;
  int weights = 0;
  switch (position) {
    case FvfXyz: add(DeclFloat3, DeclUsagePosition, 0); break;
    case FvfXyzW: add(DeclFloat4, DeclUsagePosition, 0); break;
    case FvfXyzRhw: add(DeclFloat4, DeclUsagePositionT, 0); break;
    case FvfXyzB1: case FvfXyzB2: case FvfXyzB3: case FvfXyzB4: case FvfXyzB5:
      add(DeclFloat3, DeclUsagePosition, 0);
      // The blend codes follow FvfXyzRhw in steps of 2, so the first gives (6 - 4) / 2 = 1 weight
      // and the fifth gives 5.
      weights = static_cast<int>((position - FvfXyzRhw) / 2);
      break;
    default:
      return Layout{};
  }
  if (weights > 0) {
    // With a last-beta flag the last "weight" is the blend indices.
    const bool lastBetaIndices = (fvf & (FvfLastBetaUByte4 | FvfLastBetaD3DColor)) != 0;
    const int floatWeights = lastBetaIndices ? weights - 1 : weights;
    // The float types are consecutive, so three weights give DeclFloat1 + 2, which is DeclFloat3.
    // With one weight and a last-beta flag, no floats are left to add.
    if (floatWeights > 0) add(static_cast<std::uint8_t>(DeclFloat1 + floatWeights - 1), DeclUsageBlendWeight, 0);
    if (lastBetaIndices)
      add((fvf & FvfLastBetaUByte4) ? DeclUByte4 : DeclD3DColor, DeclUsageBlendIndices, 0);
  }
  if (fvf & FvfNormal) add(DeclFloat3, DeclUsageNormal, 0);
  if (fvf & FvfPSize) add(DeclFloat1, DeclUsagePSize, 0, false);
  if (fvf & FvfDiffuse) add(DeclD3DColor, DeclUsageColor, 0);
  if (fvf & FvfSpecular) add(DeclD3DColor, DeclUsageColor, 1);
  const unsigned sets = (fvf & FvfTexCountMask) >> FvfTexCountShift;
  for (unsigned s = 0; s < sets && s < 8; ++s) {
    // Two bits a set, from bit 16 up, choose the size, and code 0 means two floats. Set 1 reads
    // bits 18 and 19, where 3 gives one float.
    static const std::uint8_t kTypes[4] = {DeclFloat2, DeclFloat3, DeclFloat4, DeclFloat1};
    add(kTypes[(fvf >> (s * 2 + 16)) & 3u], DeclUsageTexCoord, static_cast<std::uint8_t>(s));
  }
  return out;
}

}  // namespace

std::vector<VertexElement> ElementsFromFVF(std::uint32_t fvf) { return Decode(fvf).elements; }

unsigned FVFVertexSize(std::uint32_t fvf) { return Decode(fvf).size; }

}  // namespace gfx
