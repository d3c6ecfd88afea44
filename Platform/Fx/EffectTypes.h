#pragma once
// What the effect framework tells about an effect: parameter classes and types (numbered as the
// renderer's reflection rules expect them), and the descriptions of parameters, annotations,
// techniques and passes.
#include <cstdint>
#include <string>
#include <vector>

namespace fx {

enum ParameterClass : std::uint32_t {
  ClassScalar = 0,
  ClassVector = 1,
  ClassMatrixRows = 2,     // row_major matrix
  ClassMatrixColumns = 3,  // column_major matrix (the default)
  ClassObject = 4,         // textures, samplers, strings, shaders
  ClassStruct = 5,
};

enum ParameterType : std::uint32_t {
  TypeVoid = 0,
  TypeBool = 1,
  TypeInt = 2,
  TypeFloat = 3,
  TypeString = 4,
  TypeTexture = 5,
  TypeTexture1D = 6,
  TypeTexture2D = 7,
  TypeTexture3D = 8,
  TypeTextureCube = 9,
  TypeSampler = 10,
  TypeSampler1D = 11,
  TypeSampler2D = 12,
  TypeSampler3D = 13,
  TypeSamplerCube = 14,
  TypePixelShader = 15,
  TypeVertexShader = 16,
};

inline bool IsTextureType(ParameterType t) { return t >= TypeTexture && t <= TypeTextureCube; }
inline bool IsSamplerType(ParameterType t) { return t >= TypeSampler && t <= TypeSamplerCube; }
inline bool IsNumericType(ParameterType t) { return t == TypeBool || t == TypeInt || t == TypeFloat; }

// A constant annotation of a parameter, technique or pass: numbers in element order, or a string.
struct Annotation {
  std::string Name;
  ParameterClass Class = ClassScalar;
  ParameterType Type = TypeFloat;
  std::uint32_t Rows = 1, Columns = 1;
  std::vector<float> Numbers;
  std::string Text;
};

struct ParameterDesc {
  std::string Name;
  std::string Semantic;
  ParameterClass Class = ClassScalar;
  ParameterType Type = TypeVoid;
  std::uint32_t Rows = 0;
  std::uint32_t Columns = 0;
  std::uint32_t Elements = 0;  // 0 for a parameter that is not an array
  std::uint32_t StructMembers = 0;
  std::uint32_t Bytes = 0;  // of the value SetValue takes; 0 for objects
  std::vector<Annotation> Annotations;
};

struct PassDesc {
  std::string Name;
  std::vector<Annotation> Annotations;
};

struct TechniqueDesc {
  std::string Name;
  std::uint32_t Passes = 0;
  std::vector<Annotation> Annotations;
};

}  // namespace fx
