/*
 * Builds the GLSL text of the device's shaders: a body is set between a prelude, which declares
 * constants, state and varyings, and a closing main. A macro renames the body's own main so that
 * the closing one can call it first and then adjust its result: the clip position for vertices,
 * alpha test and fog for pixels. The fixed-function bodies use the prelude's names too, so they
 * also need wrapping before they compile.
 */
#include "Platform/Gfx/GLShaders.h"

#include <cstdint>

namespace gfx {
namespace gl {
namespace {

// Must match StateBlock member for member, in the same order. Twelve four-component vectors of 16
// bytes and one 64-byte matrix make the 256 bytes asserted there.
const char* const kStateBlock = R"(
layout(std140) uniform gfx_State {
  vec4 gfx_PosFix;
  vec4 gfx_Fog;
  vec4 gfx_FogColor;
  vec4 gfx_AlphaTest;
  mat4 gfx_WorldViewProj;
  vec4 gfx_Viewport;
  vec4 gfx_TFactor;
  vec4 gfx_Emissive;
  vec4 gfx_Ambient;
  ivec4 gfx_Flags;
  ivec4 gfx_StageColor;
  ivec4 gfx_StageAlpha;
  vec4 gfx_MaterialDiffuse;
};
)";

// Starts in the middle of a declaration: Varyings puts the qualifier and "vec4 gfx_" before
// COLOR0. Both stages are built from this one list, so their names and types agree when the
// program is linked.
const char* const kVaryings =
    "COLOR0; {q} vec4 gfx_COLOR1; {q} vec4 gfx_TEXCOORD0; {q} vec4 gfx_TEXCOORD1; {q} vec4 gfx_TEXCOORD2;\n"
    "{q} vec4 gfx_TEXCOORD3; {q} vec4 gfx_TEXCOORD4; {q} vec4 gfx_TEXCOORD5; {q} vec4 gfx_TEXCOORD6;\n"
    "{q} vec4 gfx_TEXCOORD7; {q} float gfx_FOGZ;\n";

std::string Varyings(const char* qualifier) {
  std::string text = std::string(qualifier) + " vec4 gfx_" + kVaryings;
  // The loop ends because the qualifiers passed, in and out, do not contain the marker themselves.
  for (std::size_t at; (at = text.find("{q}")) != std::string::npos;) text.replace(at, 3, qualifier);
  return text;
}

// A body may start with its own #version line; the prelude has one already.
std::string StripVersion(const std::string& body) {
  const std::size_t start = body.find_first_not_of(" \t\r\n");
  if (start != std::string::npos && body.compare(start, 8, "#version") == 0) {
    const std::size_t end = body.find('\n', start);
    // A body that is nothing but a version line leaves no text.
    return end == std::string::npos ? std::string() : body.substr(end + 1);
  }
  return body;
}

}  // namespace

std::string WrapVertexShader(const std::string& body) {
  std::string text = "#version 330 core\n";
  text += "layout(std140) uniform gfx_VertexConstants { vec4 gfx_vc[256]; ivec4 gfx_vi[16]; ivec4 gfx_vb[16]; };\n";
  text += kStateBlock;
  text += Varyings("out");
  // The line directive makes compile errors count from the start of the inserted body instead of
  // from the prelude.
  text += "#define main gfx_user_main\n#line 1\n";
  text += StripVersion(body);
  // The leading newline keeps #undef on a line of its own when the body does not end in one. The
  // offset is multiplied by w to survive the perspective division: in a viewport 800 wide a pixel
  // spans 2/800 of clip space, so 1/800 is half a pixel.
  text += R"(
#undef main
void main() {
  gfx_user_main();
  vec4 p = gl_Position;
  gfx_FOGZ = p.w;
  // Device clip space to OpenGL's: rows are stored top first, so y turns over, and pixel centres sit
  // half a pixel off.
  gl_Position = vec4(p.x + p.w * gfx_PosFix.x, -p.y + p.w * gfx_PosFix.y, p.z, p.w);
}
)";
  return text;
}

std::string WrapPixelShader(const std::string& body) {
  std::string text = "#version 330 core\n";
  text += "layout(std140) uniform gfx_PixelConstants { vec4 gfx_pc[224]; ivec4 gfx_pi[16]; ivec4 gfx_pb[16]; };\n";
  text += kStateBlock;
  text += Varyings("in");
  // gfx_FragColor is an ordinary global, not an output, so the closing main can read and change
  // it. A body that never writes it yields transparent black.
  text += "vec4 gfx_FragColor = vec4(0.0);\nlayout(location = 0) out vec4 gfx_Target0;\n";
  text += "#define main gfx_user_main\n#line 1\n";
  text += StripVersion(body);
  // Alpha is rounded to 0..255 before the compare, so 0.5 becomes 128 and fails "greater than
  // 128". Fog then blends colour only and leaves alpha alone; f is the share of the shader's
  // colour kept. Linear fog from 10 to 110 at depth 60 gives f = 0.5.
  text += R"(
#undef main
bool gfx_Compare(int func, float a, float b) {
  if (func == 1) return false;
  if (func == 2) return a < b;
  if (func == 3) return a == b;
  if (func == 4) return a <= b;
  if (func == 5) return a > b;
  if (func == 6) return a != b;
  if (func == 7) return a >= b;
  return true;
}
void main() {
  gfx_user_main();
  vec4 c = gfx_FragColor;
  int func = int(gfx_AlphaTest.x);
  if (func != 0 && !gfx_Compare(func, floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5), gfx_AlphaTest.y)) discard;
  int mode = int(gfx_Fog.w);
  if (mode != 0) {
    float d = gfx_FOGZ;
    float f;
    if (mode == 3) f = (gfx_Fog.y - d) / (gfx_Fog.y - gfx_Fog.x);
    else if (mode == 1) f = exp(-gfx_Fog.z * d);
    else f = exp(-(gfx_Fog.z * d) * (gfx_Fog.z * d));
    c.rgb = mix(gfx_FogColor.rgb, c.rgb, clamp(f, 0.0, 1.0));
  }
  gfx_Target0 = c;
}
)";
  return text;
}

// The input locations are those AttributeLocation returns, so the two change together.
// Pre-transformed positions are turned back into clip space with y up, because the wrapper still
// flips y: x = 400 in a viewport 800 wide at 0 gives 0. Multiplying by w keeps interpolation
// perspective correct.
const char* const FixedVertexBody = R"(
layout(location = 0) in vec4 gfx_inPosition;
layout(location = 4) in vec4 gfx_inColor0;
layout(location = 5) in vec4 gfx_inColor1;
layout(location = 6) in vec4 gfx_inTexCoord0;
void main() {
  if (gfx_Flags.x != 0) {
    // Pre-transformed: x and y in pixels of the render target, z, and 1/w.
    float w = gfx_inPosition.w != 0.0 ? 1.0 / gfx_inPosition.w : 1.0;
    vec2 ndc = vec2((gfx_inPosition.x - gfx_Viewport.x) / gfx_Viewport.z * 2.0 - 1.0,
                    1.0 - (gfx_inPosition.y - gfx_Viewport.y) / gfx_Viewport.w * 2.0);
    gl_Position = vec4(ndc * w, gfx_inPosition.z * w, w);
  } else {
    gl_Position = gfx_WorldViewProj * gfx_inPosition;
  }
  vec4 diffuse = gfx_Flags.y != 0 ? gfx_inColor0 : vec4(1.0);
  vec4 specular = gfx_Flags.z != 0 ? gfx_inColor1 : vec4(0.0);
  if (gfx_Flags.w != 0) {
    // Lighting: emissive plus ambient; the alpha of the diffuse source.
    float alpha = gfx_Flags.w == 2 ? diffuse.a : gfx_MaterialDiffuse.a;
    diffuse = vec4(gfx_Emissive.rgb + gfx_Ambient.rgb, alpha);
    specular = vec4(0.0);
  }
  gfx_COLOR0 = clamp(diffuse, 0.0, 1.0);
  gfx_COLOR1 = clamp(specular, 0.0, 1.0);
  gfx_TEXCOORD0 = gfx_inTexCoord0;
}
)";

// In Arg the low four bits select the source, 16 inverts it and 32 then spreads its alpha: 18 is
// one minus the texture. Selector 1 and unlisted ones read current. Colour operation 1 turns off
// the whole stage, alpha included, whereas alpha operation 1 keeps just the incoming alpha.
// Specular is added last, even when the stage is off.
const char* const FixedPixelBody = R"(
uniform sampler2D gfx_s0;
vec4 Arg(int a, vec4 current, vec4 tex) {
  int sel = a & 15;
  vec4 v = current;
  if (sel == 0) v = gfx_COLOR0;
  else if (sel == 2) v = tex;
  else if (sel == 3) v = gfx_TFactor;
  else if (sel == 4) v = gfx_COLOR1;
  if ((a & 16) != 0) v = vec4(1.0) - v;
  if ((a & 32) != 0) v = vec4(v.a);
  return v;
}
vec4 Op(int op, vec4 a1, vec4 a2, vec4 current, vec4 tex) {
  if (op == 2) return a1;
  if (op == 3) return a2;
  if (op == 4) return a1 * a2;
  if (op == 5) return clamp(a1 * a2 * 2.0, 0.0, 1.0);
  if (op == 6) return clamp(a1 * a2 * 4.0, 0.0, 1.0);
  if (op == 7) return clamp(a1 + a2, 0.0, 1.0);
  if (op == 8) return clamp(a1 + a2 - 0.5, 0.0, 1.0);
  if (op == 9) return clamp((a1 + a2 - 0.5) * 2.0, 0.0, 1.0);
  if (op == 10) return clamp(a1 - a2, 0.0, 1.0);
  if (op == 11) return clamp(a1 + a2 - a1 * a2, 0.0, 1.0);
  if (op == 12) return mix(a2, a1, gfx_COLOR0.a);
  if (op == 13) return mix(a2, a1, tex.a);
  if (op == 14) return mix(a2, a1, gfx_TFactor.a);
  return current;
}
void main() {
  vec4 current = gfx_COLOR0;
  // A stage without a texture reads opaque white, so untextured draws show their vertex colours.
  vec4 tex = gfx_StageColor.w != 0 ? texture(gfx_s0, gfx_TEXCOORD0.xy) : vec4(1.0);
  vec4 c = current;
  if (gfx_StageColor.x != 1) {
    vec3 rgb = Op(gfx_StageColor.x, Arg(gfx_StageColor.y, current, tex), Arg(gfx_StageColor.z, current, tex),
                  current, tex).rgb;
    float a = gfx_StageAlpha.x == 1 ? current.a
              : Op(gfx_StageAlpha.x, Arg(gfx_StageAlpha.y, current, tex), Arg(gfx_StageAlpha.z, current, tex),
                   current, tex).a;
    c = vec4(rgb, a);
  }
  if (gfx_StageAlpha.w != 0) c.rgb = clamp(c.rgb + gfx_COLOR1.rgb, 0.0, 1.0);
  gfx_FragColor = c;
}
)";

}  // namespace gl
}  // namespace gfx
