#pragma once
// The effect-file parser: reads the preprocessed text of an effect and takes out what is the effect's
// own (parameters with their defaults, annotations, registers and sampler states; techniques and
// passes with their state assignments and compile entries), leaving the shader code for the HLSL
// compiler. What it takes out is blanked in a copy of the text, newlines kept, so that the compiler's
// line and column numbers stay those of the file.
//
// The parser knows the grammar, not the meaning: state names, references and entry functions are
// checked when the effect is compiled (EffectCompiler).
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Fx/EffectTypes.h"
#include "Platform/Fx/Preprocessor.h"

namespace fx {
namespace parse {

// A place in the preprocessed text: its line index (0-based, into Preprocessed::lines) and column.
struct Where {
  int line = 0;
  int column = 1;
};

struct TypeInfo {
  ParameterClass Class = ClassScalar;
  ParameterType Type = TypeVoid;
  std::uint32_t Rows = 0, Columns = 0;
  int Struct = -1;  // index into Effect::structs for a struct type
};

struct Member {
  std::string name;
  TypeInfo type;
  std::uint32_t elements = 0;
};

struct StructDef {
  std::string name;
  std::vector<Member> members;
};

// A `compile profile Function(arguments)` entry.
struct CompileEntry {
  std::string profile;
  std::string function;
  std::vector<std::vector<float>> arguments;  // each a literal, flattened
  Where where;
};

// The right side of a state assignment or a sampler state.
struct StateValue {
  enum Kind { Numbers, Names, Reference, Compile, Null, Text } kind = Numbers;
  std::vector<float> numbers;
  bool integer = true;              // every number was written without a point or exponent
  std::vector<std::string> names;   // Names: constants joined by '|'; a single one may be a parameter
  std::string reference;            // Reference: <name>, (name)
  CompileEntry compile;
  std::string text;
};

struct StateAssignment {
  std::string name;
  int index = -1;  // the [n] after the name, -1 for none
  StateValue value;
  Where where;
};

struct Parameter {
  std::string name;
  std::string semantic;
  TypeInfo type;
  std::uint32_t elements = 0;
  bool rowMajor = false;
  char registerSet = 0;  // 'c', 'i', 'b' or 's' for an explicit register, else 0
  int registerIndex = -1;
  std::vector<Annotation> annotations;
  std::vector<float> defaults;   // numbers in element order (shorter lists leave zeros)
  bool hasDefault = false;
  std::string text;              // the default of a string parameter
  std::vector<StateAssignment> samplerStates;
  bool hasCompile = false;       // a shader parameter's compile entry
  CompileEntry compile;
  Where where;
};

struct FunctionParam {
  std::string name;
  std::string text;  // the declaration as written, semantics included
  bool uniform = false;
};

struct Function {
  std::string name;
  std::string returnType;  // as written, "void" for none
  std::string semantic;    // of the result
  std::vector<FunctionParam> params;
  bool defined = false;    // has a body, not only a declaration
  Where where;
};

struct Pass {
  std::string name;
  std::vector<Annotation> annotations;
  std::vector<StateAssignment> states;
  Where where;
};

struct Technique {
  std::string name;
  std::vector<Annotation> annotations;
  std::vector<Pass> passes;
  Where where;
};

struct Effect {
  std::vector<Parameter> parameters;
  std::vector<Technique> techniques;
  std::vector<Function> functions;
  std::vector<StructDef> structs;
  std::string shaderText;  // the preprocessed text with the effect's own parts blanked
};

// Parses preprocessed text; false when an error was reported.
bool ParseEffect(const Preprocessed& source, Effect& out, Diagnostics& diagnostics);

// Number of 32-bit values of one element of a type (struct members added up).
std::uint32_t ValueCount(const Effect& effect, const TypeInfo& type);

// Reports an error at a place of the preprocessed text.
void ReportAt(const Preprocessed& source, Diagnostics& diagnostics, Where where, const std::string& text,
              bool warning = false);

}  // namespace parse
}  // namespace fx
