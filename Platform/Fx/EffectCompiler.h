#pragma once
// Compiles an effect file into what the running effect needs, independent of any device: reflected
// parameters with their defaults, techniques and passes as lists of state operations, and the shaders
// as GLSL bodies for the gfx GL device with their constant and sampler tables.
//
// Shader functions go through glslang (HLSL with DX9 compatibility, Vulkan rules) to SPIR-V and through
// SPIRV-Cross to GLSL 3.30, then get the fix-ups the device's shader contract needs:
// - the vertex POSITION output is written to gl_Position;
// - varyings join by semantic (COLORn, TEXCOORDn through the device's gfx_ varyings), vertex inputs sit
//   at the attribute location of their semantic;
// - parameters are read from the register arrays, numbered as the D3D9 compiler numbers them: explicit
//   register() bindings first, then the parameters the shader uses in declaration order, one register
//   per array element or per matrix column (row for row_major); bool scalars in b registers, the rest
//   in c registers;
// - samplers are gfx_sN, numbered the same way.
//
// Compiled effects are kept in a process-wide cache under the hash of their preprocessed text, so a
// source compiles once; a failed compile leaves nothing in the cache.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Fx/EffectParser.h"
#include "Platform/Fx/EffectStates.h"
#include "Platform/Fx/EffectTypes.h"
#include "Platform/Fx/Preprocessor.h"

namespace fx {
namespace compiled {

// Where one 32-bit value of a parameter lands in a register upload.
struct Slot {
  std::uint16_t target;  // float or int index in the upload buffer (register * 4 + component)
  std::uint32_t source;  // value index in the parameter
};

struct ConstantBinding {
  int parameter = -1;
  char set = 'c';  // 'c' float4, 'i' int4, 'b' bool registers
  std::uint32_t start = 0, count = 0;
  std::vector<Slot> slots;
};

struct SamplerBinding {
  int parameter = -1;  // the sampler parameter
  std::uint32_t slot = 0;
};

struct Shader {
  bool pixel = false;
  std::string glsl;  // the body for the device's CreateVertexShader/CreatePixelShader
  std::vector<ConstantBinding> constants;
  std::vector<SamplerBinding> samplers;
};

// One state operation of a pass or a sampler: a constant value, or read from a parameter.
struct StateOp {
  StateKind kind = StateKind::Render;
  ValueKind value = ValueKind::UInt;
  std::uint32_t id = 0;
  std::uint32_t index = 0;
  int parameter = -1;          // a parameter the value is read from
  std::uint32_t word = 0;      // the constant value
  std::vector<float> numbers;  // constant matrices and shader constants
  bool integerNumbers = false;
  int shader = -1;             // VertexShader and PixelShader: index into shaders, -1 for none
};

struct Parameter {
  ParameterDesc desc;
  parse::TypeInfo type;
  std::vector<std::uint32_t> defaults;  // value words: floats as bits, ints and bools as integers
  std::vector<bool> wordIsInt;          // per value word of one element
  std::vector<StateOp> samplerStates;   // for samplers (Texture included)
  int shader = -1;                      // shader parameters: their compiled shader
};

struct Pass {
  PassDesc desc;
  std::vector<StateOp> ops;
};

struct Technique {
  TechniqueDesc desc;
  std::vector<Pass> passes;
};

struct Effect {
  std::vector<Parameter> parameters;
  std::vector<Technique> techniques;
  std::vector<Shader> shaders;
  std::string warnings;
};

}  // namespace compiled

// Compiles (or finds in the cache) the effect. messages receives errors and warnings, one a line as
// "file(line,column): error: text". Returns none on failure.
std::shared_ptr<const compiled::Effect> CompileEffect(const std::string& source, const std::string& fileName,
                                                      const IncludeCallback& include, std::string& messages);

// Empties the compiled-effect cache (tests; effects made from it keep their copy).
void ClearEffectCache();
std::size_t EffectCacheSize();

}  // namespace fx
