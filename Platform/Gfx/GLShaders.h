#pragma once
// The contract between the GL device and the shaders it is given, and the device's own shaders.
//
// A shader handed to CreateVertexShader or CreatePixelShader is GLSL 3.30 without a #version line. The
// device puts a prelude before it that declares:
//   - its constant registers as vec4 arrays, numbered as the device's Set*ShaderConstant calls number
//     them: vertex gfx_vc[256], gfx_vi[16] (ivec4), gfx_vb[16] (ivec4, the flag in .x); pixel
//     gfx_pc[224], gfx_pi[16], gfx_pb[16];
//   - the varyings, named by semantic so that any vertex shader joins any pixel shader:
//     gfx_COLOR0, gfx_COLOR1, gfx_TEXCOORD0 .. gfx_TEXCOORD7 (vec4);
//   - for pixel shaders the result gfx_FragColor (vec4), which the device passes through the alpha
//     test and fog of the render states before writing it.
// Vertex inputs are declared by the shader at the locations gfx::AttributeLocation gives for their
// usage and index. Samplers are named gfx_s0 .. gfx_s15 and read the texture of that sampler number.
// A vertex shader writes gl_Position in the device's clip space (z from 0 to w, y up); the device turns
// it into OpenGL's, the half-pixel offset of the device's rasterisation included.
#include <cstdint>
#include <string>

namespace gfx {
namespace gl {

// Full GLSL texts for the user's shader body.
std::string WrapVertexShader(const std::string& body);
std::string WrapPixelShader(const std::string& body);

// The bodies of the fixed-function shaders that serve draws without shaders of their own.
extern const char* const FixedVertexBody;
extern const char* const FixedPixelBody;

// Uniform block binding points.
constexpr unsigned VertexConstantsBinding = 0;
constexpr unsigned PixelConstantsBinding = 1;
constexpr unsigned StateBinding = 2;

// The device state block as std140 lays it out.
struct StateBlock {
  float posFix[4];         // 1/viewport width, 1/viewport height
  float fog[4];            // start, end, density, mode (0 off, 1 exp, 2 exp2, 3 linear)
  float fogColor[4];
  float alphaTest[4];      // compare function (0 off), reference 0..255
  float worldViewProj[16];  // device matrix words as stored (rows), read as columns
  float viewport[4];       // x, y, width, height
  float textureFactor[4];
  float emissive[4];
  float ambient[4];
  std::int32_t flags[4];       // pre-transformed, has colour 0, has colour 1, lighting
  std::int32_t stageColor[4];  // operation, argument 1, argument 2, stage 0 has a texture
  std::int32_t stageAlpha[4];  // operation, argument 1, argument 2, specular enable
  float materialDiffuse[4];
};
static_assert(sizeof(StateBlock) == 256, "std140 layout of gfx_State");

}  // namespace gl
}  // namespace gfx
