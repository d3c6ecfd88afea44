/*
 * Holds the device's fixed knowledge of formats, primitives, vertex declarations and default
 * states, as pure functions and two constant tables. The size functions build on each other:
 * RowPitch and RowCount ask IsCompressedFormat whether to count in texels or in 4x4 blocks, and
 * FormatBytes gives the size of that unit. The default functions answer for one state at a time,
 * and the tables list the render and stage states to walk. Values without a case get 0, false or
 * -1 instead of an error.
 */
#include "Platform/Gfx/GfxTypes.h"

namespace gfx {

// Names the same formats that gl::Lookup builds with Depth; a depth format added to one belongs in
// the other.
bool IsDepthFormat(Format f) {
  switch (f) {
    case FormatD16Lockable: case FormatD32: case FormatD15S1: case FormatD24S8: case FormatD24X8:
    case FormatD24X4S4: case FormatD16: case FormatD32FLockable: case FormatD24FS8:
      return true;
    default:
      return false;
  }
}

// A subset of IsDepthFormat, equal to the formats that gl::Lookup marks with stencil.
bool IsStencilFormat(Format f) {
  return f == FormatD15S1 || f == FormatD24S8 || f == FormatD24X4S4 || f == FormatD24FS8;
}

bool IsCompressedFormat(Format f) {
  return f == FormatDXT1 || f == FormatDXT2 || f == FormatDXT3 || f == FormatDXT4 || f == FormatDXT5;
}

// Bytes of one texel, or of one 4x4 block for the DXT formats. A format without a case gives 0,
// which makes its RowPitch 0 as well, so callers can take 0 as unknown.
unsigned FormatBytes(Format f) {
  switch (f) {
    case FormatR8G8B8: return 3;
    case FormatA8R8G8B8: case FormatX8R8G8B8: case FormatA2B10G10R10: case FormatA8B8G8R8: case FormatX8B8G8R8:
    case FormatG16R16: case FormatA2R10G10B10: case FormatX8L8V8U8: case FormatQ8W8V8U8: case FormatV16U16:
    case FormatA2W10V10U10: case FormatD32: case FormatD24S8: case FormatD24X8: case FormatD24X4S4:
    case FormatD32FLockable: case FormatD24FS8: case FormatIndex32: case FormatG16R16F: case FormatR32F:
      return 4;
    case FormatR5G6B5: case FormatX1R5G5B5: case FormatA1R5G5B5: case FormatA4R4G4B4: case FormatA8R3G3B2:
    case FormatX4R4G4B4: case FormatA8P8: case FormatA8L8: case FormatV8U8: case FormatL6V5U5: case FormatD16Lockable:
    case FormatD15S1: case FormatD16: case FormatL16: case FormatIndex16: case FormatR16F: case FormatCxV8U8:
      return 2;
    case FormatR3G3B2: case FormatA8: case FormatP8: case FormatL8: case FormatA4L4:
      return 1;
    case FormatA16B16G16R16: case FormatQ16W16V16U16: case FormatA16B16G16R16F: case FormatG32R32F:
      return 8;
    case FormatA32B32G32R32F:
      return 16;
    case FormatDXT1:
      return 8;
    case FormatDXT2: case FormatDXT3: case FormatDXT4: case FormatDXT5:
      return 16;
    default:
      return 0;
  }
}

// Rows are packed with no padding: R8G8B8 at width 5 gives 15 bytes, which is not a multiple of
// four.
unsigned RowPitch(Format f, unsigned width) {
  // Rounds up to whole blocks, so a small mip level still takes one: DXT1 at width 10 is 3 blocks,
  // 24 bytes, and at width 1 is 8 bytes.
  if (IsCompressedFormat(f)) return ((width + 3) / 4) * FormatBytes(f);
  return width * FormatBytes(f);
}

// Rows of blocks for compressed formats, so that RowPitch times RowCount is the size of a level:
// DXT1 at 10x10 is 24 * 3 = 72 bytes.
unsigned RowCount(Format f, unsigned height) { return IsCompressedFormat(f) ? (height + 3) / 4 : height; }

// Two triangles take 6 vertices as a list but 4 as a strip or fan, where each one after the first
// adds a single vertex.
unsigned VerticesOfPrimitives(PrimitiveType type, unsigned count) {
  switch (type) {
    case PrimitivePointList: return count;
    case PrimitiveLineList: return count * 2;
    // Without the test an empty strip would ask for one vertex.
    case PrimitiveLineStrip: return count ? count + 1 : 0;
    case PrimitiveTriangleList: return count * 3;
    case PrimitiveTriangleStrip: case PrimitiveTriangleFan: return count ? count + 2 : 0;
    default: return 0;
  }
}

// The array's size is fixed by DefinedRenderStateCount, so the count has to change with the list:
// too many entries do not compile, while too few leave trailing states of value 0. The states
// given as bare numbers have no case by number in DefaultRenderState.
const RenderState DefinedRenderStates[DefinedRenderStateCount] = {
    RsZEnable, RsFillMode, RsShadeMode, RsZWriteEnable, RsAlphaTestEnable, RsLastPixel, RsSrcBlend, RsDestBlend,
    RsCullMode, RsZFunc, RsAlphaRef, RsAlphaFunc, RsDitherEnable, RsAlphaBlendEnable, RsFogEnable,
    RsSpecularEnable, RsFogColor, RsFogTableMode, RsFogStart, RsFogEnd, RsFogDensity, RsRangeFogEnable,
    RsStencilEnable, RsStencilFail, RsStencilZFail, RsStencilPass, RsStencilFunc, RsStencilRef, RsStencilMask,
    RsStencilWriteMask, RsTextureFactor, RenderState(128), RenderState(129), RenderState(130), RenderState(131),
    RenderState(132), RenderState(133), RenderState(134), RenderState(135), RsClipping, RsLighting, RsAmbient,
    RsFogVertexMode, RsColorVertex, RsLocalViewer, RsNormalizeNormals, RsDiffuseMaterialSource,
    RsSpecularMaterialSource, RsAmbientMaterialSource, RsEmissiveMaterialSource, RsVertexBlend,
    RsClipPlaneEnable, RsPointSize, RsPointSizeMin, RsPointSpriteEnable, RsPointScaleEnable, RsPointScaleA,
    RsPointScaleB, RsPointScaleC, RsMultiSampleAntialias, RsMultiSampleMask, RsPatchEdgeStyle,
    RsDebugMonitorToken, RsPointSizeMax, RsIndexedVertexBlendEnable, RsColorWriteEnable, RsTweenFactor,
    RsBlendOp, RsPositionDegree, RsNormalDegree, RsScissorTestEnable, RsSlopeScaleDepthBias,
    RsAntialiasedLineEnable, RsMinTessellationLevel, RsMaxTessellationLevel, RsAdaptiveTessX, RsAdaptiveTessY,
    RsAdaptiveTessZ, RsAdaptiveTessW, RsEnableAdaptiveTessellation, RsTwoSidedStencilMode, RsCcwStencilFail,
    RsCcwStencilZFail, RsCcwStencilPass, RsCcwStencilFunc, RsColorWriteEnable1, RsColorWriteEnable2,
    RsColorWriteEnable3, RsBlendFactor, RsSrgbWriteEnable, RsDepthBias, RenderState(198), RenderState(199),
    RenderState(200), RenderState(201), RenderState(202), RenderState(203), RenderState(204), RenderState(205),
    RsSeparateAlphaBlendEnable, RsSrcBlendAlpha, RsDestBlendAlpha, RsBlendOpAlpha,
};

// The largest point size comes from the caller because it depends on the device and not on the
// state. States without a case start at 0, which leaves fog, blending and the alpha test switched
// off.
std::uint32_t DefaultRenderState(RenderState state, float pointSizeMax) {
  switch (state) {
    case RsZEnable: return ZBufferTrue;
    case RsFillMode: return FillSolid;
    case RsShadeMode: return 2;  // Gouraud
    case RsZWriteEnable: return 1;
    case RsLastPixel: return 1;
    case RsSrcBlend: return BlendOne;
    case RsDestBlend: return BlendZero;
    case RsCullMode: return CullCCW;
    case RsZFunc: return CmpLessEqual;
    case RsAlphaFunc: return CmpAlways;
    // States are 32-bit words, so float values are stored as their bit pattern: 1.0 is 0x3F800000.
    // A plain 1 would read back as a tiny fraction close to zero.
    case RsFogEnd: return FloatBits(1.0f);
    case RsFogDensity: return FloatBits(1.0f);
    case RsStencilFail: case RsStencilZFail: case RsStencilPass: return StencilKeep;
    case RsStencilFunc: return CmpAlways;
    case RsStencilMask: case RsStencilWriteMask: case RsTextureFactor: return 0xFFFFFFFFu;
    case RsClipping: case RsLighting: case RsColorVertex: case RsLocalViewer: return 1;
    case RsDiffuseMaterialSource: return 1;   // vertex colour 1
    case RsSpecularMaterialSource: return 2;  // vertex colour 2
    case RsPointSize: case RsPointSizeMin: case RsPointScaleA: return FloatBits(1.0f);
    case RsMultiSampleAntialias: return 1;
    case RsMultiSampleMask: return 0xFFFFFFFFu;
    case RsPointSizeMax: return FloatBits(pointSizeMax);
    // One bit for each of red, green, blue and alpha, so all four channels are written.
    case RsColorWriteEnable: case RsColorWriteEnable1: case RsColorWriteEnable2: case RsColorWriteEnable3: return 0xF;
    case RsBlendOp: case RsBlendOpAlpha: return BlendOpAdd;
    case RsPositionDegree: return 3;  // cubic
    case RsNormalDegree: return 1;    // linear
    case RsMinTessellationLevel: case RsMaxTessellationLevel: case RsAdaptiveTessZ: return FloatBits(1.0f);
    case RsCcwStencilFail: case RsCcwStencilZFail: case RsCcwStencilPass: return StencilKeep;
    case RsCcwStencilFunc: return CmpAlways;
    case RsBlendFactor: return 0xFFFFFFFFu;
    case RsSrcBlendAlpha: return BlendOne;
    case RsDestBlendAlpha: return BlendZero;
    default: return 0;
  }
}

// Every sampler starts with wrapped coordinates and point filtering; states without a case are 0.
std::uint32_t DefaultSamplerState(SamplerState state) {
  switch (state) {
    case SampAddressU: case SampAddressV: case SampAddressW: return AddressWrap;
    case SampMagFilter: case SampMinFilter: return FilterPoint;
    case SampMaxAnisotropy: return 1;
    default: return 0;
  }
}

const TextureStageState DefinedStageStates[DefinedStageStateCount] = {
    TssColorOp, TssColorArg1, TssColorArg2, TssAlphaOp, TssAlphaArg1, TssAlphaArg2, TssBumpEnvMat00,
    TssBumpEnvMat01, TssBumpEnvMat10, TssBumpEnvMat11, TssTexCoordIndex, TssBumpEnvLScale, TssBumpEnvLOffset,
    TssTextureTransformFlags, TssColorArg0, TssAlphaArg0, TssResultArg, TssConstant,
};

// Stage 0 starts by multiplying the texture with the current colour, which in that stage is the
// diffuse colour, and takes its alpha from the texture. Later stages start disabled.
std::uint32_t DefaultStageState(unsigned stage, TextureStageState state) {
  switch (state) {
    case TssColorOp: return stage == 0 ? TopModulate : TopDisable;
    case TssAlphaOp: return stage == 0 ? TopSelectArg1 : TopDisable;
    case TssColorArg1: case TssAlphaArg1: return TaTexture;
    case TssColorArg2: case TssAlphaArg2: case TssColorArg0: case TssAlphaArg0: case TssResultArg: return TaCurrent;
    // Each stage starts with the coordinate set of its own number, so stage 3 reads set 3.
    case TssTexCoordIndex: return stage;
    default: return 0;
  }
}

// Size in bytes of one vertex element. A type without a case gives 0 and so would add nothing to a
// running offset.
unsigned DeclTypeSize(std::uint8_t type) {
  switch (type) {
    case DeclFloat1: case DeclD3DColor: case DeclUByte4: case DeclShort2: case DeclUByte4N: case DeclShort2N:
    case DeclUShort2N: case DeclUDec3: case DeclDec3N: case DeclFloat16x2:
      return 4;
    case DeclFloat2: case DeclShort4: case DeclShort4N: case DeclUShort4N: case DeclFloat16x4:
      return 8;
    case DeclFloat3: return 12;
    case DeclFloat4: return 16;
    default: return 0;
  }
}

// Gives each supported usage and index its own location in 0..15, the sixteen attributes OpenGL
// 3.3 guarantees, so there is no room for another. Texture coordinates fill 6 to 13: index 3 goes
// to 9. A result of -1 means the element has no shader input and must not be used as a location.
int AttributeLocation(std::uint8_t usage, std::uint8_t index) {
  switch (usage) {
    // Both kinds of position share location 0, since the fixed vertex shader reads either from one
    // input and tells them apart by a flag.
    case DeclUsagePosition: case DeclUsagePositionT: return index == 0 ? 0 : -1;
    case DeclUsageBlendWeight: return index == 0 ? 1 : -1;
    case DeclUsageBlendIndices: return index == 0 ? 2 : -1;
    case DeclUsageNormal: return index == 0 ? 3 : -1;
    case DeclUsageColor: return index < 2 ? 4 + index : -1;
    case DeclUsageTexCoord: return index < 8 ? 6 + index : -1;
    case DeclUsageTangent: return index == 0 ? 14 : -1;
    case DeclUsageBinormal: return index == 0 ? 15 : -1;
    default: return -1;
  }
}

}  // namespace gfx
