/*
 * Holds two constant tables, one of assignable states and one of named values, and answers lookups
 * over them by name. A lookup walks its table from the top and stops at the first row that fits,
 * using one comparison that ignores case. The tables meet in the value kind: the kind in a state's
 * row selects which constants apply to it, since one word can stand for different numbers under
 * different kinds. The tables do not change, so lookups can come in any order.
 */
#include "Platform/Fx/EffectStates.h"

#include <cctype>
#include <cstring>

#include "Platform/Gfx/GfxTypes.h"

namespace fx {
namespace {

using K = StateKind;
using V = ValueKind;

// Compares a table name with the caller's name letter by letter without case, so "zenable" and
// "ZENABLE" both find "ZEnable". Underscores and digits must agree exactly: "PointSizeMin" does
// not match "PointSize_Min". State and constant lookups both rest on this test, so a change here
// alters which names are accepted in either table.
bool SameName(const char* a, const std::string& b) {
  const std::size_t n = std::strlen(a);
  // The lengths must agree before any letter is read. This keeps b[i] in range in the loop and
  // rules out prefix matches: "Wrap1" has 5 characters and "Wrap10" has 6, so neither can be taken
  // for the other, whichever row comes first.
  if (n != b.size()) return false;
  // tolower is defined only for EOF and the values of unsigned char, so where char is signed, a
  // byte above 127 has to be cast before the call.
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The search stops at the first hit, so names must stay unique when case is ignored; otherwise the
// order of rows has no effect. The id is 0 where the kind alone says what to set. Several names
// can lead to one target: VertexShaderConstant, VertexShaderConstantF and the forms ending in 1 to
// 4 have equal rows but for the name. The wrap states count from two bases, so Wrap7 is RsWrap0 +
// 7, while Wrap8 starts again at RsWrap8 and Wrap11 is RsWrap8 + 3.
const StateInfo kStates[] = {
    {"ZEnable", K::Render, gfx::RsZEnable, V::ZBuffer, false},
    {"FillMode", K::Render, gfx::RsFillMode, V::Fill, false},
    {"ShadeMode", K::Render, gfx::RsShadeMode, V::Shade, false},
    {"ZWriteEnable", K::Render, gfx::RsZWriteEnable, V::Bool, false},
    {"AlphaTestEnable", K::Render, gfx::RsAlphaTestEnable, V::Bool, false},
    {"LastPixel", K::Render, gfx::RsLastPixel, V::Bool, false},
    {"SrcBlend", K::Render, gfx::RsSrcBlend, V::Blend, false},
    {"DestBlend", K::Render, gfx::RsDestBlend, V::Blend, false},
    {"CullMode", K::Render, gfx::RsCullMode, V::Cull, false},
    {"ZFunc", K::Render, gfx::RsZFunc, V::Compare, false},
    {"AlphaRef", K::Render, gfx::RsAlphaRef, V::UInt, false},
    {"AlphaFunc", K::Render, gfx::RsAlphaFunc, V::Compare, false},
    {"DitherEnable", K::Render, gfx::RsDitherEnable, V::Bool, false},
    {"AlphaBlendEnable", K::Render, gfx::RsAlphaBlendEnable, V::Bool, false},
    {"FogEnable", K::Render, gfx::RsFogEnable, V::Bool, false},
    {"SpecularEnable", K::Render, gfx::RsSpecularEnable, V::Bool, false},
    {"FogColor", K::Render, gfx::RsFogColor, V::Color, false},
    {"FogTableMode", K::Render, gfx::RsFogTableMode, V::Fog, false},
    {"FogStart", K::Render, gfx::RsFogStart, V::Float, false},
    {"FogEnd", K::Render, gfx::RsFogEnd, V::Float, false},
    {"FogDensity", K::Render, gfx::RsFogDensity, V::Float, false},
    {"RangeFogEnable", K::Render, gfx::RsRangeFogEnable, V::Bool, false},
    {"StencilEnable", K::Render, gfx::RsStencilEnable, V::Bool, false},
    {"StencilFail", K::Render, gfx::RsStencilFail, V::StencilOp, false},
    {"StencilZFail", K::Render, gfx::RsStencilZFail, V::StencilOp, false},
    {"StencilPass", K::Render, gfx::RsStencilPass, V::StencilOp, false},
    {"StencilFunc", K::Render, gfx::RsStencilFunc, V::Compare, false},
    {"StencilRef", K::Render, gfx::RsStencilRef, V::UInt, false},
    {"StencilMask", K::Render, gfx::RsStencilMask, V::UInt, false},
    {"StencilWriteMask", K::Render, gfx::RsStencilWriteMask, V::UInt, false},
    {"TextureFactor", K::Render, gfx::RsTextureFactor, V::Color, false},
    {"Wrap0", K::Render, gfx::RsWrap0, V::Wrap, false},
    {"Wrap1", K::Render, gfx::RsWrap0 + 1, V::Wrap, false},
    {"Wrap2", K::Render, gfx::RsWrap0 + 2, V::Wrap, false},
    {"Wrap3", K::Render, gfx::RsWrap0 + 3, V::Wrap, false},
    {"Wrap4", K::Render, gfx::RsWrap0 + 4, V::Wrap, false},
    {"Wrap5", K::Render, gfx::RsWrap0 + 5, V::Wrap, false},
    {"Wrap6", K::Render, gfx::RsWrap0 + 6, V::Wrap, false},
    {"Wrap7", K::Render, gfx::RsWrap0 + 7, V::Wrap, false},
    {"Clipping", K::Render, gfx::RsClipping, V::Bool, false},
    {"Lighting", K::Render, gfx::RsLighting, V::Bool, false},
    {"Ambient", K::Render, gfx::RsAmbient, V::Color, false},
    {"FogVertexMode", K::Render, gfx::RsFogVertexMode, V::Fog, false},
    {"ColorVertex", K::Render, gfx::RsColorVertex, V::Bool, false},
    {"LocalViewer", K::Render, gfx::RsLocalViewer, V::Bool, false},
    {"NormalizeNormals", K::Render, gfx::RsNormalizeNormals, V::Bool, false},
    {"DiffuseMaterialSource", K::Render, gfx::RsDiffuseMaterialSource, V::MaterialSource, false},
    {"SpecularMaterialSource", K::Render, gfx::RsSpecularMaterialSource, V::MaterialSource, false},
    {"AmbientMaterialSource", K::Render, gfx::RsAmbientMaterialSource, V::MaterialSource, false},
    {"EmissiveMaterialSource", K::Render, gfx::RsEmissiveMaterialSource, V::MaterialSource, false},
    {"VertexBlend", K::Render, gfx::RsVertexBlend, V::VertexBlend, false},
    {"ClipPlaneEnable", K::Render, gfx::RsClipPlaneEnable, V::UInt, false},
    {"PointSize", K::Render, gfx::RsPointSize, V::Float, false},
    {"PointSize_Min", K::Render, gfx::RsPointSizeMin, V::Float, false},
    {"PointSpriteEnable", K::Render, gfx::RsPointSpriteEnable, V::Bool, false},
    {"PointScaleEnable", K::Render, gfx::RsPointScaleEnable, V::Bool, false},
    {"PointScale_A", K::Render, gfx::RsPointScaleA, V::Float, false},
    {"PointScale_B", K::Render, gfx::RsPointScaleB, V::Float, false},
    {"PointScale_C", K::Render, gfx::RsPointScaleC, V::Float, false},
    {"MultiSampleAntialias", K::Render, gfx::RsMultiSampleAntialias, V::Bool, false},
    {"MultiSampleMask", K::Render, gfx::RsMultiSampleMask, V::UInt, false},
    {"PatchEdgeStyle", K::Render, gfx::RsPatchEdgeStyle, V::PatchEdge, false},
    {"DebugMonitorToken", K::Render, gfx::RsDebugMonitorToken, V::UInt, false},
    {"PointSize_Max", K::Render, gfx::RsPointSizeMax, V::Float, false},
    {"IndexedVertexBlendEnable", K::Render, gfx::RsIndexedVertexBlendEnable, V::Bool, false},
    {"ColorWriteEnable", K::Render, gfx::RsColorWriteEnable, V::ColorMask, false},
    {"TweenFactor", K::Render, gfx::RsTweenFactor, V::Float, false},
    {"BlendOp", K::Render, gfx::RsBlendOp, V::BlendOp, false},
    {"PositionDegree", K::Render, gfx::RsPositionDegree, V::Degree, false},
    {"NormalDegree", K::Render, gfx::RsNormalDegree, V::Degree, false},
    {"ScissorTestEnable", K::Render, gfx::RsScissorTestEnable, V::Bool, false},
    {"SlopeScaleDepthBias", K::Render, gfx::RsSlopeScaleDepthBias, V::Float, false},
    {"AntialiasedLineEnable", K::Render, gfx::RsAntialiasedLineEnable, V::Bool, false},
    {"MinTessellationLevel", K::Render, gfx::RsMinTessellationLevel, V::Float, false},
    {"MaxTessellationLevel", K::Render, gfx::RsMaxTessellationLevel, V::Float, false},
    {"AdaptiveTess_X", K::Render, gfx::RsAdaptiveTessX, V::Float, false},
    {"AdaptiveTess_Y", K::Render, gfx::RsAdaptiveTessY, V::Float, false},
    {"AdaptiveTess_Z", K::Render, gfx::RsAdaptiveTessZ, V::Float, false},
    {"AdaptiveTess_W", K::Render, gfx::RsAdaptiveTessW, V::Float, false},
    {"EnableAdaptiveTessellation", K::Render, gfx::RsEnableAdaptiveTessellation, V::Bool, false},
    {"TwoSidedStencilMode", K::Render, gfx::RsTwoSidedStencilMode, V::Bool, false},
    {"CCW_StencilFail", K::Render, gfx::RsCcwStencilFail, V::StencilOp, false},
    {"CCW_StencilZFail", K::Render, gfx::RsCcwStencilZFail, V::StencilOp, false},
    {"CCW_StencilPass", K::Render, gfx::RsCcwStencilPass, V::StencilOp, false},
    {"CCW_StencilFunc", K::Render, gfx::RsCcwStencilFunc, V::Compare, false},
    {"ColorWriteEnable1", K::Render, gfx::RsColorWriteEnable1, V::ColorMask, false},
    {"ColorWriteEnable2", K::Render, gfx::RsColorWriteEnable2, V::ColorMask, false},
    {"ColorWriteEnable3", K::Render, gfx::RsColorWriteEnable3, V::ColorMask, false},
    {"BlendFactor", K::Render, gfx::RsBlendFactor, V::Color, false},
    {"SRGBWriteEnable", K::Render, gfx::RsSrgbWriteEnable, V::Bool, false},
    {"DepthBias", K::Render, gfx::RsDepthBias, V::Float, false},
    {"Wrap8", K::Render, gfx::RsWrap8, V::Wrap, false},
    {"Wrap9", K::Render, gfx::RsWrap8 + 1, V::Wrap, false},
    {"Wrap10", K::Render, gfx::RsWrap8 + 2, V::Wrap, false},
    {"Wrap11", K::Render, gfx::RsWrap8 + 3, V::Wrap, false},
    {"Wrap12", K::Render, gfx::RsWrap8 + 4, V::Wrap, false},
    {"Wrap13", K::Render, gfx::RsWrap8 + 5, V::Wrap, false},
    {"Wrap14", K::Render, gfx::RsWrap8 + 6, V::Wrap, false},
    {"Wrap15", K::Render, gfx::RsWrap8 + 7, V::Wrap, false},
    {"SeparateAlphaBlendEnable", K::Render, gfx::RsSeparateAlphaBlendEnable, V::Bool, false},
    {"SrcBlendAlpha", K::Render, gfx::RsSrcBlendAlpha, V::Blend, false},
    {"DestBlendAlpha", K::Render, gfx::RsDestBlendAlpha, V::Blend, false},
    {"BlendOpAlpha", K::Render, gfx::RsBlendOpAlpha, V::BlendOp, false},

    {"ColorOp", K::Stage, gfx::TssColorOp, V::TextureOp, true},
    {"ColorArg0", K::Stage, gfx::TssColorArg0, V::TextureArg, true},
    {"ColorArg1", K::Stage, gfx::TssColorArg1, V::TextureArg, true},
    {"ColorArg2", K::Stage, gfx::TssColorArg2, V::TextureArg, true},
    {"AlphaOp", K::Stage, gfx::TssAlphaOp, V::TextureOp, true},
    {"AlphaArg0", K::Stage, gfx::TssAlphaArg0, V::TextureArg, true},
    {"AlphaArg1", K::Stage, gfx::TssAlphaArg1, V::TextureArg, true},
    {"AlphaArg2", K::Stage, gfx::TssAlphaArg2, V::TextureArg, true},
    {"ResultArg", K::Stage, gfx::TssResultArg, V::TextureArg, true},
    {"BumpEnvMat00", K::Stage, gfx::TssBumpEnvMat00, V::Float, true},
    {"BumpEnvMat01", K::Stage, gfx::TssBumpEnvMat01, V::Float, true},
    {"BumpEnvMat10", K::Stage, gfx::TssBumpEnvMat10, V::Float, true},
    {"BumpEnvMat11", K::Stage, gfx::TssBumpEnvMat11, V::Float, true},
    {"BumpEnvLScale", K::Stage, gfx::TssBumpEnvLScale, V::Float, true},
    {"BumpEnvLOffset", K::Stage, gfx::TssBumpEnvLOffset, V::Float, true},
    {"TexCoordIndex", K::Stage, gfx::TssTexCoordIndex, V::UInt, true},
    {"TextureTransformFlags", K::Stage, gfx::TssTextureTransformFlags, V::TransformFlags, true},
    {"Constant", K::Stage, gfx::TssConstant, V::Color, true},

    {"AddressU", K::Sampler, gfx::SampAddressU, V::Address, true},
    {"AddressV", K::Sampler, gfx::SampAddressV, V::Address, true},
    {"AddressW", K::Sampler, gfx::SampAddressW, V::Address, true},
    {"BorderColor", K::Sampler, gfx::SampBorderColor, V::Color, true},
    {"MagFilter", K::Sampler, gfx::SampMagFilter, V::Filter, true},
    {"MinFilter", K::Sampler, gfx::SampMinFilter, V::Filter, true},
    {"MipFilter", K::Sampler, gfx::SampMipFilter, V::Filter, true},
    {"MipMapLodBias", K::Sampler, gfx::SampMipMapLodBias, V::Float, true},
    {"MaxMipLevel", K::Sampler, gfx::SampMaxMipLevel, V::UInt, true},
    {"MaxAnisotropy", K::Sampler, gfx::SampMaxAnisotropy, V::UInt, true},
    {"SRGBTexture", K::Sampler, gfx::SampSrgbTexture, V::Bool, true},
    {"ElementIndex", K::Sampler, gfx::SampElementIndex, V::UInt, true},
    {"DMapOffset", K::Sampler, gfx::SampDMapOffset, V::UInt, true},

    {"Texture", K::Texture, 0, V::Object, true},
    {"Sampler", K::SamplerBinding, 0, V::Object, true},
    {"VertexShader", K::VertexShader, 0, V::Object, false},
    {"PixelShader", K::PixelShader, 0, V::Object, false},
    {"WorldTransform", K::Transform, gfx::TransformWorld, V::Matrix, true},
    {"ViewTransform", K::Transform, gfx::TransformView, V::Matrix, false},
    {"ProjectionTransform", K::Transform, gfx::TransformProjection, V::Matrix, false},
    {"TextureTransform", K::Transform, gfx::TransformTexture0, V::Matrix, true},
    {"VertexShaderConstant", K::VertexConstantF, 0, V::Vector, true},
    {"VertexShaderConstantF", K::VertexConstantF, 0, V::Vector, true},
    {"VertexShaderConstant1", K::VertexConstantF, 0, V::Vector, true},
    {"VertexShaderConstant2", K::VertexConstantF, 0, V::Vector, true},
    {"VertexShaderConstant3", K::VertexConstantF, 0, V::Vector, true},
    {"VertexShaderConstant4", K::VertexConstantF, 0, V::Vector, true},
    {"VertexShaderConstantI", K::VertexConstantI, 0, V::Vector, true},
    {"VertexShaderConstantB", K::VertexConstantB, 0, V::Vector, true},
    {"PixelShaderConstant", K::PixelConstantF, 0, V::Vector, true},
    {"PixelShaderConstantF", K::PixelConstantF, 0, V::Vector, true},
    {"PixelShaderConstant1", K::PixelConstantF, 0, V::Vector, true},
    {"PixelShaderConstant2", K::PixelConstantF, 0, V::Vector, true},
    {"PixelShaderConstant3", K::PixelConstantF, 0, V::Vector, true},
    {"PixelShaderConstant4", K::PixelConstantF, 0, V::Vector, true},
    {"PixelShaderConstantI", K::PixelConstantI, 0, V::Vector, true},
    {"PixelShaderConstantB", K::PixelConstantB, 0, V::Vector, true},
    {"LightEnable", K::LightEnable, 0, V::Bool, true},
    {"FVF", K::Fvf, 0, V::UInt, false},
    {"NPatchMode", K::NPatchMode, 0, V::Float, false},
};

// One word usable as a value, tied to the kind it belongs to. The kind is part of the key because
// words repeat: ZERO is 1 as a Blend and 2 as a StencilOp, NONE is 1 as a Cull and 0 as a Fog or
// Filter, and ADD is 1 as a BlendOp and 7 as a TextureOp.
struct Constant {
  ValueKind kind;
  const char* name;
  // An enumeration number or a bit, depending on the kind. ColorMask words are separate bits, so
  // RED, GREEN and BLUE joined make 1 + 2 + 4 = 7. Blend words are plain numbers and do not
  // combine: ZERO and ONE joined would give 3, which is SRCCOLOR.
  std::uint32_t value;
};

// The numbers are the device's own, so they have gaps and cannot be replaced by a row's position:
// Filter goes from 3 to 6, Degree from 3 to 5, and VertexBlend has TWEENING at 255 and 0WEIGHTS at
// 256. Two words may share a number, as U and COORD0 do under Wrap. TextureArg mixes plain numbers
// with modifier bits, so TEXTURE with COMPLEMENT is 2 + 0x10 = 0x12; in the same way COUNT3 with
// PROJECTED is 3 + 256 = 259. ZBuffer repeats TRUE and FALSE because a lookup sees the rows of one
// kind only.
const Constant kConstants[] = {
    {V::Bool, "TRUE", 1}, {V::Bool, "FALSE", 0},
    {V::ZBuffer, "TRUE", 1}, {V::ZBuffer, "FALSE", 0}, {V::ZBuffer, "USEW", 2},
    {V::Blend, "ZERO", 1}, {V::Blend, "ONE", 2}, {V::Blend, "SRCCOLOR", 3}, {V::Blend, "INVSRCCOLOR", 4},
    {V::Blend, "SRCALPHA", 5}, {V::Blend, "INVSRCALPHA", 6}, {V::Blend, "DESTALPHA", 7}, {V::Blend, "INVDESTALPHA", 8},
    {V::Blend, "DESTCOLOR", 9}, {V::Blend, "INVDESTCOLOR", 10}, {V::Blend, "SRCALPHASAT", 11},
    {V::Blend, "BOTHSRCALPHA", 12}, {V::Blend, "BOTHINVSRCALPHA", 13}, {V::Blend, "BLENDFACTOR", 14},
    {V::Blend, "INVBLENDFACTOR", 15},
    {V::BlendOp, "ADD", 1}, {V::BlendOp, "SUBTRACT", 2}, {V::BlendOp, "REVSUBTRACT", 3}, {V::BlendOp, "MIN", 4},
    {V::BlendOp, "MAX", 5},
    {V::Compare, "NEVER", 1}, {V::Compare, "LESS", 2}, {V::Compare, "EQUAL", 3}, {V::Compare, "LESSEQUAL", 4},
    {V::Compare, "GREATER", 5}, {V::Compare, "NOTEQUAL", 6}, {V::Compare, "GREATEREQUAL", 7}, {V::Compare, "ALWAYS", 8},
    {V::Cull, "NONE", 1}, {V::Cull, "CW", 2}, {V::Cull, "CCW", 3},
    {V::Fill, "POINT", 1}, {V::Fill, "WIREFRAME", 2}, {V::Fill, "SOLID", 3},
    {V::Shade, "FLAT", 1}, {V::Shade, "GOURAUD", 2}, {V::Shade, "PHONG", 3},
    {V::StencilOp, "KEEP", 1}, {V::StencilOp, "ZERO", 2}, {V::StencilOp, "REPLACE", 3}, {V::StencilOp, "INCRSAT", 4},
    {V::StencilOp, "DECRSAT", 5}, {V::StencilOp, "INVERT", 6}, {V::StencilOp, "INCR", 7}, {V::StencilOp, "DECR", 8},
    {V::Fog, "NONE", 0}, {V::Fog, "EXP", 1}, {V::Fog, "EXP2", 2}, {V::Fog, "LINEAR", 3},
    {V::ColorMask, "RED", 1}, {V::ColorMask, "GREEN", 2}, {V::ColorMask, "BLUE", 4}, {V::ColorMask, "ALPHA", 8},
    {V::MaterialSource, "MATERIAL", 0}, {V::MaterialSource, "COLOR1", 1}, {V::MaterialSource, "COLOR2", 2},
    {V::VertexBlend, "DISABLE", 0}, {V::VertexBlend, "1WEIGHTS", 1}, {V::VertexBlend, "2WEIGHTS", 2},
    {V::VertexBlend, "3WEIGHTS", 3}, {V::VertexBlend, "TWEENING", 255}, {V::VertexBlend, "0WEIGHTS", 256},
    {V::PatchEdge, "DISCRETE", 0}, {V::PatchEdge, "CONTINUOUS", 1},
    {V::Degree, "LINEAR", 1}, {V::Degree, "QUADRATIC", 2}, {V::Degree, "CUBIC", 3}, {V::Degree, "QUINTIC", 5},
    {V::Address, "WRAP", 1}, {V::Address, "MIRROR", 2}, {V::Address, "CLAMP", 3}, {V::Address, "BORDER", 4},
    {V::Address, "MIRRORONCE", 5},
    {V::Filter, "NONE", 0}, {V::Filter, "POINT", 1}, {V::Filter, "LINEAR", 2}, {V::Filter, "ANISOTROPIC", 3},
    {V::Filter, "PYRAMIDALQUAD", 6}, {V::Filter, "GAUSSIANQUAD", 7},
    {V::TextureOp, "DISABLE", 1}, {V::TextureOp, "SELECTARG1", 2}, {V::TextureOp, "SELECTARG2", 3},
    {V::TextureOp, "MODULATE", 4}, {V::TextureOp, "MODULATE2X", 5}, {V::TextureOp, "MODULATE4X", 6},
    {V::TextureOp, "ADD", 7}, {V::TextureOp, "ADDSIGNED", 8}, {V::TextureOp, "ADDSIGNED2X", 9},
    {V::TextureOp, "SUBTRACT", 10}, {V::TextureOp, "ADDSMOOTH", 11}, {V::TextureOp, "BLENDDIFFUSEALPHA", 12},
    {V::TextureOp, "BLENDTEXTUREALPHA", 13}, {V::TextureOp, "BLENDFACTORALPHA", 14},
    {V::TextureOp, "BLENDTEXTUREALPHAPM", 15}, {V::TextureOp, "BLENDCURRENTALPHA", 16},
    {V::TextureOp, "PREMODULATE", 17}, {V::TextureOp, "MODULATEALPHA_ADDCOLOR", 18},
    {V::TextureOp, "MODULATECOLOR_ADDALPHA", 19}, {V::TextureOp, "MODULATEINVALPHA_ADDCOLOR", 20},
    {V::TextureOp, "MODULATEINVCOLOR_ADDALPHA", 21}, {V::TextureOp, "BUMPENVMAP", 22},
    {V::TextureOp, "BUMPENVMAPLUMINANCE", 23}, {V::TextureOp, "DOTPRODUCT3", 24}, {V::TextureOp, "MULTIPLYADD", 25},
    {V::TextureOp, "LERP", 26},
    {V::TextureArg, "DIFFUSE", 0}, {V::TextureArg, "CURRENT", 1}, {V::TextureArg, "TEXTURE", 2},
    {V::TextureArg, "TFACTOR", 3}, {V::TextureArg, "SPECULAR", 4}, {V::TextureArg, "TEMP", 5},
    {V::TextureArg, "CONSTANT", 6}, {V::TextureArg, "COMPLEMENT", 0x10}, {V::TextureArg, "ALPHAREPLICATE", 0x20},
    {V::TransformFlags, "DISABLE", 0}, {V::TransformFlags, "COUNT1", 1}, {V::TransformFlags, "COUNT2", 2},
    {V::TransformFlags, "COUNT3", 3}, {V::TransformFlags, "COUNT4", 4}, {V::TransformFlags, "PROJECTED", 256},
    {V::Wrap, "U", 1}, {V::Wrap, "V", 2}, {V::Wrap, "W", 4}, {V::Wrap, "COORD0", 1}, {V::Wrap, "COORD1", 2},
    {V::Wrap, "COORD2", 4}, {V::Wrap, "COORD3", 8},
};

}  // namespace

// Returns a pointer into the constant table, not a copy. It stays valid for the whole run, must
// not be freed, and is the same for every spelling of a name. The index is not part of the name:
// "ColorOp" is found, "ColorOp[1]" is not, so the brackets have to be taken off before the call.
// An empty name gives null, as no row has one.
const StateInfo* FindState(const std::string& name) {
  // The row is bound by reference because its address is handed out; a loop variable holding a
  // copy would leave the caller with a dangling pointer.
  for (const StateInfo& s : kStates)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

// Narrows FindState by kind instead of keeping a list of its own, so a new row of kind Sampler is
// accepted here at once. "MinFilter" and "Texture" pass. "ColorOp" gives null although it is a
// known state, because its kind is Stage, and so does "Sampler", whose kind is SamplerBinding.
const StateInfo* FindSamplerState(const std::string& name) {
  const StateInfo* s = FindState(name);
  // The pointer is tested before its kind is read, since an unknown name has already come back as
  // null from FindState.
  return s && (s->kind == StateKind::Sampler || s->kind == StateKind::Texture) ? s : nullptr;
}

// Takes one word per call: for "RED|GREEN" the caller has to split the text, ask twice and join
// the two results. The kinds UInt, Float, Color, Object, Matrix and Vector have no rows, so they
// give false for every word, and a name used with them has to be resolved in some other way.
bool FindConstant(ValueKind kind, const std::string& name, std::uint32_t& value) {
  // The kind is compared first, which spares the string comparison for rows of other kinds and
  // picks the right one among equal words. LINEAR asked for as a Filter passes over the Fog row
  // with 3 and the Degree row with 1 and yields 2.
  for (const Constant& c : kConstants)
    if (c.kind == kind && SameName(c.name, name)) {
      value = c.value;
      return true;
    }
  // The value has not been written on this path and keeps what the caller had in it. Only the
  // returned bool tells a missing word from one whose number is 0, such as FALSE.
  return false;
}

}  // namespace fx
