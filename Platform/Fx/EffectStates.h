#pragma once
// The states a pass or a sampler_state block may assign, by their effect-file names (case ignored),
// and the named constants their values may use (Blend modes, compare functions, filters...). Values
// end up as the 32-bit words the device takes: enumerations and integers as they are, floats as their
// bits, colours packed ARGB.
#include <cstdint>
#include <string>

namespace fx {

enum class StateKind {
  Render,          // id: render-state number
  Stage,           // id: texture-stage-state number, index: stage
  Sampler,         // id: sampler-state number, index: sampler
  Texture,         // Texture[n] = <texture>
  SamplerBinding,  // Sampler[n] = <sampler>
  VertexShader,
  PixelShader,
  Transform,       // id: transform-state number (the index is added for World and Texture)
  VertexConstantF, // index: first register
  VertexConstantI,
  VertexConstantB,
  PixelConstantF,
  PixelConstantI,
  PixelConstantB,
  LightEnable,     // index: light
  Fvf,
  NPatchMode,
};

// How a value is read.
enum class ValueKind {
  UInt, Bool, Float, Color, Blend, BlendOp, Compare, Cull, Fill, Shade, StencilOp, Fog, ZBuffer, ColorMask,
  MaterialSource, VertexBlend, PatchEdge, Degree, Address, Filter, TextureOp, TextureArg, TransformFlags, Wrap,
  Object,  // a reference, a compile entry or NULL
  Matrix,  // a matrix parameter or 16 numbers
  Vector,  // shader constants: numbers or a numeric parameter
};

struct StateInfo {
  const char* name;
  StateKind kind;
  std::uint32_t id;
  ValueKind value;
  bool indexed;   // takes (or may take) an index in [ ]
};

// None for a name that is not a state.
const StateInfo* FindState(const std::string& name);
// The states allowed in a sampler_state block: the sampler states and Texture; none for others.
const StateInfo* FindSamplerState(const std::string& name);
// A named constant of that kind of value; false when there is none of that name.
bool FindConstant(ValueKind kind, const std::string& name, std::uint32_t& value);

}  // namespace fx
