/*
 * Turns a preprocessed and parsed effect file into a compiled effect: parameters with default
 * value words, techniques with resolved state operations, and GLSL shaders with tables saying
 * which value word feeds which register component. Each entry function goes from HLSL through
 * glslang to SPIR-V and through SPIRV-Cross to GLSL 330; the text is then reworked so that a new
 * main copies registers and varyings in, runs the shader and copies its results out. CompileEffect
 * is the way in: it preprocesses, looks in a process-wide cache keyed by the expanded text, and
 * only on a miss parses and runs a Compiler. Inside the compiler a failure is thrown and caught in
 * one place, so callers see a null effect and message text. Separate mutexes guard compiling and
 * the cache.
 */
#include "Platform/Fx/EffectCompiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

#include "Platform/Gfx/GfxTypes.h"

namespace fx {
namespace {

using parse::Where;

// Thrown by Compiler::Fail and caught in Compiler::Run. An empty text means that the details were
// already sent to the diagnostics, so Run adds a general message only if no error has been
// recorded.
struct CompileError {
  Where where;
  std::string text;
};

// ---------------------------------------------------------------------------------------------------
// Values of parameters

// Whether each value word of one element of a type is an integer (int or bool) rather than a float.
void WordKinds(const parse::Effect& e, const parse::TypeInfo& t, std::vector<bool>& out) {
  // Structs are flattened member by member in declaration order, arrays included. A struct with a
  // float3 and an int[2] gives false, false, false, true, true.
  if (t.Class == ClassStruct) {
    for (const parse::Member& m : e.structs[static_cast<std::size_t>(t.Struct)].members)
      for (std::uint32_t k = 0; k < std::max<std::uint32_t>(1, m.elements); ++k) WordKinds(e, m.type, out);
    return;
  }
  // Objects such as textures and samplers have no value words, so a parameter of such a type ends
  // up with zero bytes.
  if (t.Class == ClassObject) return;
  for (std::uint32_t k = 0; k < t.Rows * t.Columns; ++k) out.push_back(t.Type != TypeFloat);
}

// Converts one parsed number, always held as a float, to the 32-bit word stored for it. Fractions
// are cut off, so 2.7 becomes 2; -1 becomes 0xFFFFFFFF and 3000000000 is kept as an unsigned word.
// The range test comes before the casts because converting an out-of-range float is undefined in
// C++; written in this negated form it also sends NaN to 0.
std::uint32_t ToWord(float value, bool integer, ParameterType type) {
  if (!integer) return gfx::FloatBits(value);
  if (type == TypeBool) return value != 0.0f ? 1u : 0u;
  if (!(value > -2147483648.0f && value < 4294967296.0f)) return 0;
  return value < 0 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) : static_cast<std::uint32_t>(value);
}

// ---------------------------------------------------------------------------------------------------
// glslang and SPIRV-Cross

std::once_flag gInitOnce;
// Held by CompileEffect for the whole of Compiler::Run, so one effect at a time goes through
// glslang and SPIRV-Cross.
std::mutex gCompileMutex;

// Indexed by component count, 1 to 4, to cut a four-component register down to the size of the
// target; entry 0 only fills the place.
const char* kSwizzles[] = {"", ".x", ".xy", ".xyz", ".xyzw"};

// GLSL type name for a base type and size: UINT32 with 3 gives "uvec3", and a size of 1 gives the
// bare scalar. Base types other than int, uint and bool are taken as float.
std::string VecType(spvc_basetype base, unsigned n) {
  const char* scalar = base == SPVC_BASETYPE_INT32 ? "int" : base == SPVC_BASETYPE_UINT32 ? "uint"
                       : base == SPVC_BASETYPE_BOOLEAN ? "bool" : "float";
  if (n <= 1) return scalar;
  const char* prefix = base == SPVC_BASETYPE_INT32 ? "ivec" : base == SPVC_BASETYPE_UINT32 ? "uvec"
                       : base == SPVC_BASETYPE_BOOLEAN ? "bvec" : "vec";
  return prefix + std::to_string(n);
}

// Splits "TEXCOORD3" into "TEXCOORD" and 3.
void SplitSemantic(const std::string& semantic, std::string& name, unsigned& index) {
  // Walks back over the trailing digits. For "TEXCOORD3" it stops at 8, so the name is the first
  // eight characters and the number is read from there; "COLOR" has no digits and gets index 0.
  std::size_t digits = semantic.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1]))) --digits;
  name = semantic.substr(0, digits);
  // Upper case here lets all later comparisons be plain string compares while the effect may spell
  // its semantics in any case.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  index = digits < semantic.size() ? static_cast<unsigned>(std::atoi(semantic.c_str() + digits)) : 0;
  // More than three digits are not trusted to atoi's result. 1000 lies beyond the limits the
  // callers test (255 for vertex inputs, 2 and 8 for colours and texture coordinates), so such an
  // index is refused there.
  if (semantic.size() - digits > 3) index = 1000;
}

// The position in the table is the usage number handed to gfx::AttributeLocation, so entries must
// keep their order and the loop bound must follow the table's length. Expects the upper-case name
// SplitSemantic makes; -1 means no such usage.
int InputUsage(const std::string& name) {
  static const char* const names[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",   "PSIZE",
                                      "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                      "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
  for (int i = 0; i < 14; ++i)
    if (name == names[i]) return i;
  return -1;
}

// Per shader: the register files of one stage.
struct RegisterFile {
  // One flag per register, true once a parameter of this shader has claimed it.
  std::vector<bool> used;
  explicit RegisterFile(std::size_t n) : used(n, false) {}
  bool Free(std::uint32_t start, std::uint32_t count) const {
    // The bound is tested before the loop, which would otherwise index past the flags.
    if (start + count > used.size()) return false;
    for (std::uint32_t k = start; k < start + count; ++k)
      if (used[k]) return false;
    return true;
  }
  void Take(std::uint32_t start, std::uint32_t count) {
    for (std::uint32_t k = start; k < start + count; ++k) used[k] = true;
  }
  bool Allocate(std::uint32_t count, std::uint32_t& start) const {
    // First fit: the lowest run of free registers wins. With 0 to 3 taken, a request for 2 answers
    // 4. Nothing is marked here, so the caller must follow with Take before it asks again; a count
    // larger than the file fails at once.
    for (std::uint32_t s = 0; s + count <= used.size(); ++s)
      if (Free(s, count)) {
        start = s;
        return true;
      }
    return false;
  }
};

// Compiles one parsed effect. It keeps references to the preprocessed text, the parse result and
// the diagnostics, so all three must outlive it. Run sets the output that ShaderOf appends to and
// must therefore be the way in.
class Compiler {
 public:
  Compiler(const Preprocessed& pp, const parse::Effect& effect, Diagnostics& diag)
      : pp_(pp), e_(effect), diag_(diag) {}

  // Answers false when anything failed; `out` may then be partly filled and must not be used.
  bool Run(compiled::Effect& out);

 private:
  // Does not return: code after a call to it can rely on the tested condition.
  void Fail(Where w, const std::string& text) const { throw CompileError{w, text}; }
  int FindParameter(const std::string& name) const {
    // Exact match, first one wins. The index found is also the index in the compiled effect,
    // because Run makes the parameters in the same order.
    for (std::size_t i = 0; i < e_.parameters.size(); ++i)
      if (e_.parameters[i].name == name) return static_cast<int>(i);
    return -1;
  }
  compiled::Parameter MakeParameter(const parse::Parameter& p);
  compiled::StateOp ResolveState(const parse::StateAssignment& s, bool samplerBlock);
  int ShaderOf(const parse::CompileEntry& c, bool pixel);
  std::uint32_t RegistersPerElement(const parse::TypeInfo& t, bool rowMajor) const;
  std::uint32_t EmitLoad(spvc_compiler comp, const std::string& expr, spvc_type_id typeId, const parse::TypeInfo& type,
                         std::uint32_t elements, bool rowMajor, char set, bool pixel, std::uint32_t reg,
                         std::uint32_t start, std::uint32_t& word, std::string& code,
                         std::vector<compiled::Slot>& slots, Where where);
  std::string ShaderSource(const std::string& wrapper) const;
  void Translate(const parse::CompileEntry& c, bool pixel, compiled::Shader& out);
  void TranslateMessages(const std::string& log, Where where);

  const Preprocessed& pp_;
  const parse::Effect& e_;
  Diagnostics& diag_;
  // Borrowed from Run's caller and null until Run starts.
  compiled::Effect* out_ = nullptr;
  // Maps stage, function and argument values to an index in out_->shaders, so passes that name the
  // same compile share one shader.
  std::map<std::string, int> shaderKeys_;
};

// Lays out a parameter's value as 32-bit words, element after element, and fills in its defaults.
// A float4x4[3] has 16 words per element, 48 in all and 192 bytes. An element count of 0 means
// "not an array" and is sized as one element.
compiled::Parameter Compiler::MakeParameter(const parse::Parameter& p) {
  compiled::Parameter c;
  ParameterDesc& d = c.desc;
  d.Name = p.name;
  d.Semantic = p.semantic;
  d.Class = p.type.Class;
  d.Type = p.type.Type;
  d.Rows = p.type.Rows;
  d.Columns = p.type.Columns;
  d.Elements = p.elements;
  d.Annotations = p.annotations;
  c.type = p.type;
  if (p.type.Class == ClassStruct) d.StructMembers = static_cast<std::uint32_t>(e_.structs[static_cast<std::size_t>(p.type.Struct)].members.size());
  WordKinds(e_, p.type, c.wordIsInt);
  const std::size_t perElement = c.wordIsInt.size();
  const std::size_t total = perElement * std::max<std::uint32_t>(1, p.elements);
  // The limit counts words: 1 << 20 words of four bytes are 4 MiB, and exactly that much still
  // passes. It also keeps the byte count below within 32 bits.
  if (total > (1u << 20)) Fail(p.where, "parameter '" + p.name + "' is larger than 4 MiB");
  d.Bytes = static_cast<std::uint32_t>(total * 4);
  // Starting from zero means a short initial list leaves the remaining words 0.
  c.defaults.assign(total, 0);
  if (p.defaults.size() > total && total > 0)
    ReportAt(pp_, diag_, p.where, "parameter '" + p.name + "' has more initial values than elements; the rest are ignored",
             true);
  // A type without words has a total of 0, so the loop does not run and the modulo below never
  // divides by zero.
  for (std::size_t k = 0; k < std::min(total, p.defaults.size()); ++k) {
    // The kinds describe one element and repeat for each: with 4 words per element, word 6 has the
    // kind of word 2.
    const bool isInt = c.wordIsInt[k % perElement];
    // Integer words of bool type keep 0 or 1; other integer words keep their value.
    c.defaults[k] = isInt ? ToWord(p.defaults[k], true, p.type.Class == ClassStruct ? TypeInt : p.type.Type)
                          : gfx::FloatBits(p.defaults[k]);
  }
  // An empty list is an error for numeric parameters and structs only; objects may carry other
  // kinds of initial value.
  if (p.hasDefault && p.type.Class != ClassObject && p.defaults.empty() && total > 0)
    Fail(p.where, "parameter '" + p.name + "' has an empty initial value");
  return c;
}

// Registers one element takes, which must agree with what EmitLoad reads, since registers are
// reserved by this count. A matrix of 4 rows and 3 columns takes 3 registers when stored by
// columns and 4 when stored by rows; a scalar or vector takes a whole register. A struct holding
// that column matrix and a float[2] takes 3 + 2 = 5. Members are asked without the row-major flag,
// just as EmitLoad passes false for them.
std::uint32_t Compiler::RegistersPerElement(const parse::TypeInfo& t, bool rowMajor) const {
  if (t.Class == ClassStruct) {
    std::uint32_t n = 0;
    for (const parse::Member& m : e_.structs[static_cast<std::size_t>(t.Struct)].members)
      n += RegistersPerElement(m.type, false) * std::max<std::uint32_t>(1, m.elements);
    return n;
  }
  if (t.Class == ClassMatrixRows || t.Class == ClassMatrixColumns) return rowMajor || t.Class == ClassMatrixRows ? t.Rows : t.Columns;
  return 1;
}

// Checks one assignment against the state tables and turns it into an operation whose value is a
// word, a list of numbers, a shader index or a parameter index to be read later. The kind of value
// the state takes decides which forms are accepted, and whatever does not fit throws through Fail.
compiled::StateOp Compiler::ResolveState(const parse::StateAssignment& s, bool samplerBlock) {
  const StateInfo* info = samplerBlock ? FindSamplerState(s.name) : FindState(s.name);
  if (!info) Fail(s.where, (samplerBlock ? "unknown sampler state '" : "unknown state '") + s.name + "'");
  if (samplerBlock && s.index >= 0) Fail(s.where, "sampler_state entries take no index");
  if (!info->indexed && s.index >= 0) Fail(s.where, "state '" + s.name + "' takes no index");
  compiled::StateOp op;
  op.kind = info->kind;
  op.value = info->value;
  op.id = info->id;
  // The parser marks a missing index with a negative number, so a state without an index and the
  // same state with [0] give the same operation.
  op.index = s.index < 0 ? 0 : static_cast<std::uint32_t>(s.index);
  // World and texture transforms form runs of consecutive ids, so the index is added to the id:
  // index 3 on the first world transform gives that id plus 3. The bound of 256 or 8 keeps the sum
  // from running into other transforms.
  if (info->kind == StateKind::Transform && (info->id == gfx::TransformWorld || info->id == gfx::TransformTexture0)) {
    if (op.index >= (info->id == gfx::TransformWorld ? 256u : 8u)) Fail(s.where, "transform index out of range");
    op.id += op.index;
  }
  const parse::StateValue& v = s.value;
  // Unlike FindParameter this never answers -1, so its callers can index the parameter list
  // directly.
  const auto reference = [&](const std::string& name) {
    const int p = FindParameter(name);
    if (p < 0) Fail(s.where, "state '" + s.name + "' refers to '" + name + "', which is not a parameter");
    return p;
  };
  switch (info->value) {
    case ValueKind::Object: {
      // NULL leaves the operation's value fields as StateOp initialises them.
      if (v.kind == parse::StateValue::Null) return op;
      if (info->kind == StateKind::VertexShader || info->kind == StateKind::PixelShader) {
        const bool pixel = info->kind == StateKind::PixelShader;
        if (v.kind == parse::StateValue::Compile) {
          op.shader = ShaderOf(v.compile, pixel);
          return op;
        }
        // A bare identifier is parsed as a list of one name, so it is accepted here alongside the
        // bracketed form.
        if (v.kind == parse::StateValue::Reference || (v.kind == parse::StateValue::Names && v.names.size() == 1)) {
          const int p = reference(v.kind == parse::StateValue::Reference ? v.reference : v.names[0]);
          const parse::Parameter& param = e_.parameters[static_cast<std::size_t>(p)];
          if (param.type.Type != (pixel ? TypePixelShader : TypeVertexShader))
            Fail(s.where, "'" + param.name + "' is not a " + (pixel ? "pixel" : "vertex") + " shader");
          // The parameter's own compile entry is resolved again here, but ShaderOf finds it by key
          // and answers the same index. A shader parameter without a compile entry gives -1.
          op.shader = param.hasCompile ? ShaderOf(param.compile, pixel) : -1;
          return op;
        }
        Fail(s.where, "state '" + s.name + "' takes a compile entry, a shader parameter or NULL");
      }
      if (v.kind != parse::StateValue::Reference && !(v.kind == parse::StateValue::Names && v.names.size() == 1))
        Fail(s.where, "state '" + s.name + "' takes a parameter in < > or ( )");
      op.parameter = reference(v.kind == parse::StateValue::Reference ? v.reference : v.names[0]);
      const ParameterType t = e_.parameters[static_cast<std::size_t>(op.parameter)].type.Type;
      if (info->kind == StateKind::Texture && !IsTextureType(t)) Fail(s.where, "state '" + s.name + "' needs a texture");
      if (info->kind == StateKind::SamplerBinding && !IsSamplerType(t)) Fail(s.where, "state '" + s.name + "' needs a sampler");
      return op;
    }
    case ValueKind::Matrix:
    case ValueKind::Vector: {
      // Literal numbers are kept in the operation itself. A matrix needs exactly 16; other
      // constants may be 1 to 1024 numbers.
      if (v.kind == parse::StateValue::Numbers) {
        op.numbers = v.numbers;
        op.integerNumbers = v.integer;
        if (info->value == ValueKind::Matrix && op.numbers.size() != 16) Fail(s.where, "a transform takes 16 numbers");
        if (op.numbers.empty() || op.numbers.size() > 1024) Fail(s.where, "bad number of constants");
        return op;
      }
      if (v.kind != parse::StateValue::Reference && !(v.kind == parse::StateValue::Names && v.names.size() == 1))
        Fail(s.where, "state '" + s.name + "' takes numbers or a parameter");
      op.parameter = reference(v.kind == parse::StateValue::Reference ? v.reference : v.names[0]);
      const parse::Parameter& param = e_.parameters[static_cast<std::size_t>(op.parameter)];
      if (!IsNumericType(param.type.Type)) Fail(s.where, "'" + param.name + "' is not a numeric parameter");
      // Only a 4 by 4 float parameter can feed a transform; vector states take any numeric
      // parameter.
      if (info->value == ValueKind::Matrix && (param.type.Rows != 4 || param.type.Columns != 4 || param.type.Type != TypeFloat))
        Fail(s.where, "'" + param.name + "' is not a float4x4");
      return op;
    }
    default:
      break;
  }
  // A single 32-bit value.
  if (v.kind == parse::StateValue::Names) {
    // Names joined in the source are combined with OR: flags with values 1 and 2 give the word 3.
    // One unknown name spoils the whole list.
    std::uint32_t word = 0;
    bool all = true;
    for (const std::string& n : v.names) {
      std::uint32_t one = 0;
      // The state's own names are tried first, then the boolean ones, so TRUE and FALSE also work
      // for states that are not of bool kind.
      if (FindConstant(info->value, n, one) || (info->value != ValueKind::Bool && FindConstant(ValueKind::Bool, n, one)))
        word |= one;
      else
        all = false;
    }
    if (all) {
      op.word = word;
      return op;
    }
    // Constants were tried before this, so a parameter that shares its name with a constant of the
    // state is not reached by a bare name. Only a single name may be a parameter; parameters
    // cannot be combined with OR.
    if (v.names.size() == 1 && FindParameter(v.names[0]) >= 0) {
      op.parameter = FindParameter(v.names[0]);
    } else {
      Fail(s.where, "'" + (v.names.size() == 1 ? v.names[0] : s.name) + "' is not a value of state '" + s.name + "'");
    }
  } else if (v.kind == parse::StateValue::Reference) {
    op.parameter = reference(v.reference);
  } else if (v.kind == parse::StateValue::Numbers) {
    // Four numbers in r, g, b, a order are packed into one word with alpha on top. {1, 0.5, 0, 1}
    // gives 0xFFFF8000: 0.5 * 255 + 0.5 is 128, or 0x80. Values are clamped to 0..1 first so that
    // no channel spills into its neighbour.
    if (info->value == ValueKind::Color && v.numbers.size() == 4) {
      std::uint32_t c = 0;
      const int order[4] = {3, 0, 1, 2};  // a, r, g, b from the highest byte
      for (int k : order) {
        const float f = std::min(1.0f, std::max(0.0f, v.numbers[static_cast<std::size_t>(k)]));
        c = (c << 8) | static_cast<std::uint32_t>(f * 255.0f + 0.5f);
      }
      op.word = c;
      return op;
    }
    if (v.numbers.size() != 1) Fail(s.where, "state '" + s.name + "' takes one value");
    const float f = v.numbers[0];
    // A float state stores the bit pattern, so 1.5 becomes 0x3FC00000; a bool state stores 0 or 1;
    // the others, including a colour given as one number, store an integer with the fraction cut
    // off.
    op.word = info->value == ValueKind::Float ? gfx::FloatBits(f)
              : info->value == ValueKind::Bool ? (f != 0.0f ? 1u : 0u)
                                               : ToWord(f, true, TypeInt);
    return op;
  } else {
    Fail(s.where, "state '" + s.name + "' does not take this value");
  }
  // Only the forms that name a parameter get this far, since the others have returned or thrown,
  // so op.parameter is a valid index.
  const parse::Parameter& param = e_.parameters[static_cast<std::size_t>(op.parameter)];
  if (!IsNumericType(param.type.Type) || param.elements > 0 || param.type.Class == ClassStruct)
    Fail(s.where, "'" + param.name + "' is not a number or a vector");
  return op;
}

// Answers the index of the shader for a compile entry and translates it only the first time. Only
// the stage prefix of the profile matters: vs_2_0 and vs_3_0 of one function share a shader,
// because Translate does not look at the profile.
int Compiler::ShaderOf(const parse::CompileEntry& c, bool pixel) {
  if (c.profile.compare(0, 3, pixel ? "ps_" : "vs_") != 0)
    Fail(c.where, "profile '" + c.profile + "' is not a " + (pixel ? "pixel" : "vertex") + " shader profile");
  // Arguments enter the key as float bits, with a bracket opening each one. A single argument 1.0
  // adds "(1065353216,", and the brackets keep one two-component argument apart from two scalars.
  std::string key = (pixel ? "ps:" : "vs:") + c.function;
  for (const auto& a : c.arguments) {
    key += '(';
    for (float f : a) key += std::to_string(gfx::FloatBits(f)) + ",";
  }
  const auto found = shaderKeys_.find(key);
  if (found != shaderKeys_.end()) return found->second;
  compiled::Shader shader;
  shader.pixel = pixel;
  // A failure throws from here, so neither the shader list nor the key map receives a half-made
  // shader.
  Translate(c, pixel, shader);
  out_->shaders.push_back(std::move(shader));
  const int index = static_cast<int>(out_->shaders.size()) - 1;
  shaderKeys_[key] = index;
  return index;
}

// The shader text for glslang: the blanked effect with #line markers, then the entry wrapper.
std::string Compiler::ShaderSource(const std::string& wrapper) const {
  // Walks the blanked text and pp_.lines side by side, one entry for each line, so the parser must
  // keep the line count when it blanks effect syntax.
  std::string s;
  s.reserve(e_.shaderText.size() + pp_.lines.size() * 4 + wrapper.size());
  std::size_t start = 0;
  SourceLine previous{-1, 0};
  for (std::size_t i = 0; i < pp_.lines.size(); ++i) {
    std::size_t end = e_.shaderText.find('\n', start);
    if (end == std::string::npos) end = e_.shaderText.size();
    const SourceLine& at = pp_.lines[i];
    if (at.file != previous.file || at.line != previous.line + 1)
      s += "#line " + std::to_string(at.line) + " \"" + std::to_string(at.file) + "\"\n";
    s.append(e_.shaderText, start, end - start);
    s += '\n';
    previous = at;
    start = end + 1;
  }
  // The wrapper gets the file number just past the real files; TranslateMessages recognises it and
  // reports at the compile entry instead.
  s += "#line 1 \"" + std::to_string(pp_.files.size()) + "\"\n";
  s += wrapper;
  return s;
}

// glslang's messages in the effect's own form: "ERROR: <file index>:<line>: text".
void Compiler::TranslateMessages(const std::string& log, Where where) {
  // Messages are collected first and reported at the end, because the line that gives a column may
  // come after the error it belongs to.
  std::istringstream in(log);
  std::string line;
  struct Message {
    bool error;
    std::size_t file;
    int line;
    int column;
    std::string text;
  };
  std::vector<Message> list;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const bool error = line.compare(0, 7, "ERROR: ") == 0;
    const bool warning = line.compare(0, 9, "WARNING: ") == 0;
    if (error || warning) {
      const std::string rest = line.substr(error ? 7 : 9);
      const std::size_t colon1 = rest.find(':');
      const std::size_t colon2 = colon1 == std::string::npos ? colon1 : rest.find(':', colon1 + 1);
      if (colon2 != std::string::npos && colon1 > 0 &&
          rest.find_first_not_of("0123456789", 0) == colon1 &&
          rest.find_first_not_of("0123456789", colon1 + 1) == colon2) {
        Message m{error, static_cast<std::size_t>(std::atoi(rest.c_str())), std::atoi(rest.c_str() + colon1 + 1), 1,
                  rest.substr(colon2 + 1)};
        const std::size_t t = m.text.find_first_not_of(' ');
        m.text = t == std::string::npos ? std::string() : m.text.substr(t);
        while (!m.text.empty() && m.text.back() == ' ') m.text.pop_back();
        list.push_back(m);
      } else if (rest.find("compilation errors") == std::string::npos && rest.find("No code generated") == std::string::npos) {
        // A message without a position gets the largest file number, which the report below places
        // at the compile entry. glslang's closing summary lines are dropped, as they add nothing
        // to the errors themselves.
        list.push_back(Message{error, static_cast<std::size_t>(-1), 0, 0, rest});
      }
      continue;
    }
    // "<file>(<line>): error at column <n>, HLSL parsing failed." gives the column of that line's errors.
    const std::size_t at = line.find("error at column ");
    const std::size_t paren = line.find('(');
    if (at != std::string::npos && paren != std::string::npos) {
      const int l = std::atoi(line.c_str() + paren + 1);
      // 16 is the length of "error at column ", so the number starts there.
      const int column = std::atoi(line.c_str() + at + 16);
      for (Message& m : list)
        if (m.line == l && m.column == 1) m.column = column;
    }
  }
  bool any = false;
  for (const Message& m : list) {
    any = any || m.error;
    // Three cases: a real file, the generated wrapper (number equal to the file count), and no
    // position at all. The last two are shown at the compile entry, the only place the effect's
    // author can find.
    if (m.file < pp_.files.size()) {
      if (m.error) diag_.Error(pp_.files[m.file], m.line, m.column, m.text);
      else diag_.Warning(pp_.files[m.file], m.line, m.column, m.text);
    } else if (m.file == pp_.files.size()) {
      ReportAt(pp_, diag_, where, "in the entry point made for this compile: " + m.text, !m.error);
    } else {
      ReportAt(pp_, diag_, where, m.text, !m.error);
    }
  }
  // If the log speaks of an error but none was recognised above, the whole log is passed on, so a
  // failure does not go without an explanation.
  if (!any && !log.empty() && log.find("ERROR") != std::string::npos) diag_.Raw(log, true);
}

// Makes the GLSL for one entry function together with its sampler and constant bindings. Every
// interface variable and block member is renamed through SPIRV-Cross before the GLSL is generated,
// because the register loads and the line rewriting at the end find them by those names.
void Compiler::Translate(const parse::CompileEntry& c, bool pixel, compiled::Shader& out) {
  const parse::Function* f = nullptr;
  // There is no break, so of several defined functions with this name the last one is taken.
  for (const parse::Function& fn : e_.functions)
    if (fn.name == c.function && fn.defined) f = &fn;
  if (!f) Fail(c.where, "entry function '" + c.function + "' not found");
  // Compile arguments bind the function's uniform parameters in order, through an entry of our own.
  std::size_t uniforms = 0;
  for (const parse::FunctionParam& p : f->params) uniforms += p.uniform ? 1 : 0;
  if (uniforms != c.arguments.size())
    Fail(c.where, "'" + c.function + "' has " + std::to_string(uniforms) + " uniform parameters but the compile gives " +
                      std::to_string(c.arguments.size()) + " arguments");
  std::string entry = f->name;
  std::string wrapper;
  // With uniform parameters the entry becomes a wrapper that passes the arguments as literals.
  // Main(float2 uv : TEXCOORD0, uniform float k) compiled with 0.5 gives an fx_entry that takes
  // only uv and calls Main(uv, 0.500000000). The semantics of the remaining parameters and of the
  // result are carried over, since the interface is read from them.
  if (uniforms > 0) {
    entry = "fx_entry";
    std::string params, call;
    std::size_t next = 0;
    for (const parse::FunctionParam& p : f->params) {
      if (!call.empty()) call += ", ";
      if (p.uniform) {
        const std::vector<float>& a = c.arguments[next++];
        std::string literal = a.size() == 1 ? std::string() : "{";
        for (std::size_t k = 0; k < a.size(); ++k) {
          std::ostringstream n;
          // Nine significant digits bring a 32-bit float back exactly, and showpoint writes 1 as
          // 1.00000000, so that HLSL reads a float and not an int.
          n.precision(9);
          n << std::showpoint << a[k];
          literal += (k ? ", " : "") + n.str();
        }
        if (a.size() != 1) literal += "}";
        call += literal;
      } else {
        if (!params.empty()) params += ", ";
        params += p.text;
        call += p.name;
      }
    }
    // A void function must be called without return; an empty return type is treated the same way.
    const bool returns = f->returnType.find_first_not_of(" \t") != std::string::npos && f->returnType.find("void") == std::string::npos;
    wrapper = f->returnType + " fx_entry(" + params + ")" + (f->semantic.empty() ? "" : " : " + f->semantic) + " { " +
              (returns ? "return " : "") + f->name + "(" + call + "); }\n";
  }

  const std::string source = ShaderSource(wrapper);
  const EShLanguage stage = pixel ? EShLangFragment : EShLangVertex;
  glslang::TShader shader(stage);
  // glslang keeps these pointers instead of copying the text, so source, length and name have to
  // stay alive until parse has run.
  const char* text = source.c_str();
  const int length = static_cast<int>(source.size());
  const char* name = "effect";
  shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
  shader.setEntryPoint(entry.c_str());
  shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  // Makes glslang write the HLSL semantics into the SPIR-V; semanticOf below reads them back, and
  // without them no input or output could be matched.
  shader.setEnvTargetHlslFunctionality1();
  // HLSL sources carry no Vulkan locations or bindings, so glslang assigns them itself.
  shader.setAutoMapLocations(true);
  shader.setAutoMapBindings(true);
  const EShMessages messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                                        EShMsgHlslDX9Compatible | EShMsgEnhanced);
  const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages);
  // Done before the result is looked at, so warnings from a successful parse are reported too.
  TranslateMessages(shader.getInfoLog(), c.where);
  if (!parsed) Fail(c.where, "");
  // Declared after the shader so that it is destroyed first: a glslang program refers to its
  // shaders.
  glslang::TProgram program;
  program.addShader(&shader);
  if (!program.link(messages)) {
    TranslateMessages(program.getInfoLog(), c.where);
    Fail(c.where, "");
  }
  std::vector<unsigned> spirv;
  glslang::SpvOptions spvOptions;
  spvOptions.disableOptimizer = true;
  glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &spvOptions);

  spvc_context ctx = nullptr;
  if (spvc_context_create(&ctx) != SPVC_SUCCESS) Fail(c.where, "the shader translator cannot start");
  // The context owns everything SPIRV-Cross makes from it, including the reflected lists and the
  // GLSL text. Freeing it in a destructor covers the many exits by Fail and keeps that text valid
  // to the end of the function.
  struct Guard {
    spvc_context ctx;
    ~Guard() { spvc_context_destroy(ctx); }
  } guard{ctx};
  spvc_parsed_ir ir = nullptr;
  spvc_compiler comp = nullptr;
  if (spvc_context_parse_spirv(ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &comp) != SPVC_SUCCESS)
    Fail(c.where, std::string("shader translation failed: ") + spvc_context_get_last_error_string(ctx));
  spvc_compiler_options options = nullptr;
  spvc_compiler_create_compiler_options(comp, &options);
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
  // Has the global block written as an ordinary struct uniform, which is the exact line the
  // rewriting below looks for.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
  spvc_compiler_install_compiler_options(comp, options);

  spvc_set active = nullptr;
  spvc_resources resources = nullptr;
  // Only variables the entry point really uses are listed, so unused samplers and inputs take no
  // register and cannot make the shader fail.
  spvc_compiler_get_active_interface_variables(comp, &active);
  spvc_compiler_create_shader_resources_for_active_variables(comp, &resources, active);
  const auto list = [&](spvc_resource_type type) {
    const spvc_reflected_resource* r = nullptr;
    std::size_t n = 0;
    spvc_resources_get_resource_list_for_type(resources, type, &r, &n);
    return std::vector<spvc_reflected_resource>(r, r + n);
  };

  std::string before, after;  // code run before and after the translated main
  // Names whose in or out declarations are turned into plain globals further down.
  std::vector<std::string> localized;
  const auto semanticOf = [&](spvc_variable_id id) {
    // A variable without a semantic gives an empty name and index 0, which the support checks
    // below refuse.
    const char* s = spvc_compiler_get_decoration_string(comp, id, SpvDecorationUserSemantic);
    std::string semantic = s ? s : "";
    std::string upper;
    unsigned index = 0;
    SplitSemantic(semantic, upper, index);
    return std::make_pair(upper, index);
  };
  const auto vectorSize = [&](spvc_type_id type, const std::string& what) {
    // Refuses arrays, matrices and anything but 32-bit floats, so the swizzles and the padding
    // always see 1 to 4 float components.
    spvc_type t = spvc_compiler_get_type_handle(comp, type);
    if (spvc_type_get_num_array_dimensions(t) > 0 || spvc_type_get_columns(t) > 1 ||
        spvc_type_get_basetype(t) != SPVC_BASETYPE_FP32)
      Fail(c.where, what + " must be a float vector");
    return spvc_type_get_vector_size(t);
  };
  const auto pad = [](const std::string& v, unsigned n) {
    // Fills missing components with 0 and w with 1: a float2 output v is sent on as vec4(v, 0.0,
    // 1.0).
    return n == 4 ? v : n == 3 ? "vec4(" + v + ", 1.0)" : n == 2 ? "vec4(" + v + ", 0.0, 1.0)" : "vec4(" + v + ", 0.0, 0.0, 1.0)";
  };

  for (const spvc_reflected_resource& r : list(SPVC_RESOURCE_TYPE_STAGE_INPUT)) {
    const auto [sem, index] = semanticOf(r.id);
    const std::string full = sem + std::to_string(index);
    if (!pixel) {
      const int usage = InputUsage(sem);
      // The index is tested before the cast, as a number above 255 would wrap in eight bits and
      // pick the wrong attribute.
      const int location = usage < 0 || index > 255 ? -1 : gfx::AttributeLocation(static_cast<std::uint8_t>(usage), static_cast<std::uint8_t>(index));
      if (location < 0) Fail(c.where, "vertex input semantic '" + full + "' has no vertex attribute");
      // Vertex inputs stay real attributes at the location their semantic gives, so they are not
      // added to localized.
      spvc_compiler_set_decoration(comp, r.id, SpvDecorationLocation, static_cast<unsigned>(location));
      spvc_compiler_set_name(comp, r.id, ("fxa_" + full).c_str());
      continue;
    }
    const std::string local = "fxi_" + full;
    spvc_compiler_set_name(comp, r.id, local.c_str());
    // Pixel inputs become globals filled before the shader runs, for instance fxi_TEXCOORD0 =
    // gfx_TEXCOORD0.xy for a float2.
    localized.push_back(local);
    if ((sem == "COLOR" && index < 2) || (sem == "TEXCOORD" && index < 8)) {
      const unsigned n = vectorSize(r.type_id, "pixel input " + full);
      before += "  " + local + " = gfx_" + full + kSwizzles[n] + ";\n";
    } else if (sem == "VPOS" || sem == "SV_POSITION") {
      const unsigned n = vectorSize(r.type_id, "pixel input " + full);
      before += "  " + local + " = gl_FragCoord" + kSwizzles[n] + ";\n";
    } else if (sem == "VFACE") {
      // The face is handed over as a sign, 1.0 for front and -1.0 for back.
      before += "  " + local + " = gl_FrontFacing ? 1.0 : -1.0;\n";
    } else {
      Fail(c.where, "pixel input semantic '" + full + "' is not supported");
    }
  }
  for (const spvc_reflected_resource& r : list(SPVC_RESOURCE_TYPE_STAGE_OUTPUT)) {
    const auto [sem, index] = semanticOf(r.id);
    const std::string full = sem + std::to_string(index);
    const std::string local = "fxo_" + full;
    spvc_compiler_set_name(comp, r.id, local.c_str());
    // Outputs become globals as well; the lines gathered in `after` copy them to the built-in or
    // device variable once the shader has returned.
    localized.push_back(local);
    if (!pixel) {
      if (sem == "POSITION" || sem == "SV_POSITION") {
        if (index != 0) Fail(c.where, "vertex output semantic '" + full + "' is not supported");
        after += "  gl_Position = " + pad(local, vectorSize(r.type_id, "the position output")) + ";\n";
      } else if ((sem == "COLOR" && index < 2) || (sem == "TEXCOORD" && index < 8)) {
        after += "  gfx_" + full + " = " + pad(local, vectorSize(r.type_id, "vertex output " + full)) + ";\n";
      } else if (sem == "PSIZE") {
        after += "  gl_PointSize = " + local + ";\n";
      } else if (sem != "FOG") {
        // FOG is let through without a copy: the shader may write it, but the value goes nowhere.
        Fail(c.where, "vertex output semantic '" + full + "' is not supported");
      }
    } else {
      // Only colour output 0 exists here; a shader writing a second target is refused.
      if ((sem == "COLOR" || sem == "SV_TARGET") && index == 0) {
        after += "  gfx_FragColor = " + pad(local, vectorSize(r.type_id, "the colour output")) + ";\n";
      } else if (sem == "DEPTH" || sem == "SV_DEPTH") {
        after += "  gl_FragDepth = " + local + ";\n";
      } else {
        Fail(c.where, "pixel output semantic '" + full + "' is not supported");
      }
    }
  }

  // Samplers: explicit registers first, then declaration order.
  RegisterFile samplerFile(16);
  std::vector<std::pair<int, spvc_variable_id>> samplers;
  for (const spvc_reflected_resource& r : list(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE)) {
    // Samplers are tied to effect parameters by name, so this must run before they are renamed to
    // their slots.
    const int p = FindParameter(r.name);
    if (p < 0 || !IsSamplerType(e_.parameters[static_cast<std::size_t>(p)].type.Type))
      Fail(c.where, std::string("sampler '") + r.name + "' is not a sampler parameter of the effect");
    if (!pixel) Fail(c.where, std::string("vertex shaders cannot read samplers ('") + r.name + "')");
    samplers.emplace_back(p, r.id);
  }
  // The pairs sort by parameter index first, which makes the slots follow declaration order
  // whatever order the reflection gives.
  std::sort(samplers.begin(), samplers.end());
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& [p, id] : samplers) {
      const parse::Parameter& param = e_.parameters[static_cast<std::size_t>(p)];
      const bool explicitRegister = param.registerSet == 's';
      // Explicit registers are placed in the first pass. Otherwise a sampler without a register
      // could take s0 before the one that asks for s0 is seen.
      if ((pass == 0) != explicitRegister) continue;
      if (param.registerSet && param.registerSet != 's') Fail(param.where, "sampler '" + param.name + "' needs an s register");
      std::uint32_t slot = 0;
      if (explicitRegister) {
        slot = static_cast<std::uint32_t>(param.registerIndex);
        // Two parameters asking for the same register end here as well; sharing is not allowed
        // within a shader.
        if (!samplerFile.Free(slot, 1)) Fail(param.where, "sampler register s" + std::to_string(slot) + " is taken or out of range");
      } else if (!samplerFile.Allocate(1, slot)) {
        Fail(c.where, "more than 16 samplers");
      }
      samplerFile.Take(slot, 1);
      // The name carries the slot, so the sampler at slot 2 appears in the GLSL as gfx_s2; the
      // binding records which parameter feeds it.
      spvc_compiler_set_name(comp, id, ("gfx_s" + std::to_string(slot)).c_str());
      out.samplers.push_back(compiled::SamplerBinding{p, slot});
    }

  // Constants: the global block becomes a plain variable filled from the register arrays.
  std::string load;
  for (const spvc_reflected_resource& r : list(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER)) {
    spvc_compiler_set_name(comp, r.id, "fx_g");
    spvc_compiler_set_name(comp, r.base_type_id, "fx_Globals");
    const spvc_buffer_range* ranges = nullptr;
    std::size_t rangeCount = 0;
    // Only members the shader reads are returned, so unused parameters take no registers in this
    // shader.
    spvc_compiler_get_active_buffer_ranges(comp, r.id, &ranges, &rangeCount);
    spvc_type block = spvc_compiler_get_type_handle(comp, r.base_type_id);
    std::vector<std::pair<int, unsigned>> members;  // parameter, member index
    for (std::size_t k = 0; k < rangeCount; ++k) {
      const unsigned m = ranges[k].index;
      const char* memberName = spvc_compiler_get_member_name(comp, r.base_type_id, m);
      const int p = FindParameter(memberName ? memberName : "");
      if (p < 0 || !(IsNumericType(e_.parameters[static_cast<std::size_t>(p)].type.Type) ||
                     e_.parameters[static_cast<std::size_t>(p)].type.Class == ClassStruct))
        Fail(c.where, std::string("'") + (memberName ? memberName : "?") + "' is not a numeric parameter of the effect");
      // A member reported for several ranges must be bound once only, or it would claim its
      // registers twice.
      if (std::find(members.begin(), members.end(), std::make_pair(p, m)) == members.end()) members.emplace_back(p, m);
    }
    std::sort(members.begin(), members.end());
    RegisterFile floats(pixel ? gfx::PixelShaderFloatRegisters : gfx::VertexShaderFloatRegisters);
    RegisterFile ints(gfx::ShaderIntRegisters), bools(gfx::ShaderBoolRegisters);
    for (int pass = 0; pass < 2; ++pass)
      for (const auto& [p, m] : members) {
        const parse::Parameter& param = e_.parameters[static_cast<std::size_t>(p)];
        const bool explicitRegister = param.registerSet != 0;
        if ((pass == 0) != explicitRegister) continue;
        char set = param.registerSet;
        // Without an explicit register only a single bool or bool array goes to the bool
        // registers. Everything else, integers included, goes to the float registers and is
        // converted when loaded.
        if (!set) set = param.type.Class == ClassScalar && param.type.Type == TypeBool ? 'b' : 'c';
        if (set == 's') Fail(param.where, "'" + param.name + "' cannot sit in a sampler register");
        RegisterFile& file = set == 'c' ? floats : set == 'i' ? ints : bools;
        // The whole array is reserved even if the shader reads only some elements, since EmitLoad
        // copies every one.
        const std::uint32_t count = RegistersPerElement(param.type, param.rowMajor) * std::max<std::uint32_t>(1, param.elements);
        // Matrices and structs can only sit in float registers, because EmitLoad knows no integer
        // or bool form of a matrix.
        if (set != 'c' && (param.type.Class != ClassScalar && param.type.Class != ClassVector))
          Fail(param.where, "'" + param.name + "' cannot sit in " + set + " registers");
        std::uint32_t start = 0;
        if (explicitRegister) {
          start = static_cast<std::uint32_t>(param.registerIndex);
          if (!file.Free(start, count))
            Fail(param.where, "register " + std::string(1, set) + std::to_string(start) + " of '" + param.name + "' is taken or out of range");
        } else if (!file.Allocate(count, start)) {
          Fail(c.where, "the shader's constants do not fit into its " + std::string(1, set) + " registers");
        }
        file.Take(start, count);
        // Built from the parameter index, so it is unique within the block; EmitLoad's expressions
        // use the same name.
        const std::string member = "fxp_" + std::to_string(p);
        spvc_compiler_set_member_name(comp, r.base_type_id, m, member.c_str());
        compiled::ConstantBinding binding;
        binding.parameter = p;
        binding.set = set;
        binding.start = start;
        binding.count = count;
        // Counts through the parameter's value words and starts anew for each parameter, so slot
        // sources are relative to that parameter's value.
        std::uint32_t word = 0;
        // The start register is passed twice: the first moves on through nested structs, the
        // second stays fixed so that slots are counted from the binding's beginning.
        EmitLoad(comp, "fx_g." + member, spvc_type_get_member_type(block, m), param.type, param.elements, param.rowMajor,
                 set, pixel, start, start, word, load, binding.slots, param.where);
        out.constants.push_back(std::move(binding));
      }
  }

  const char* glsl = nullptr;
  if (spvc_compiler_compile(comp, &glsl) != SPVC_SUCCESS)
    Fail(c.where, std::string("shader translation failed: ") + spvc_context_get_last_error_string(ctx));

  // Interface variables the translation declared become plain globals; the device's own varyings
  // carry the values.
  std::istringstream lines(glsl);
  std::string line, body;
  while (std::getline(lines, line)) {
    // Without `uniform` the block is an ordinary global that the generated main can assign from
    // the register arrays.
    if (line == "uniform fx_Globals fx_g;") {
      body += "fx_Globals fx_g;\n";
      continue;
    }
    // Frees the name main for the function added at the end, which calls this one.
    if (line == "void main()") {
      body += "void fx_main()\n";
      continue;
    }
    // Declarations sit at the start of their line and assign nothing (after their layout).
    const std::size_t layoutEnd = line.compare(0, 7, "layout(") == 0 ? line.find(") ") : std::string::npos;
    // The layout is cut off before the test because it contains '=' itself, which would make the
    // declaration look like an assignment.
    const std::string declaration = layoutEnd == std::string::npos ? line : line.substr(layoutEnd + 2);
    if (!declaration.empty() && declaration.back() == ';' && declaration[0] != ' ' &&
        declaration.find('=') == std::string::npos) {
      // "layout(location = 0) in vec2 fxi_TEXCOORD0;" has the name after its last space and the
      // type after the one before, so it becomes "vec2 fxi_TEXCOORD0;". Qualifiers go with the
      // rest of the line.
      const std::size_t nameStart = line.find_last_of(' ');
      const std::string name = nameStart == std::string::npos ? std::string() : line.substr(nameStart + 1, line.size() - nameStart - 2);
      if (std::find(localized.begin(), localized.end(), name) != localized.end()) {
        const std::size_t typeStart = line.find_last_of(' ', nameStart - 1);
        body += line.substr(typeStart == std::string::npos ? 0 : typeStart + 1) + "\n";
        continue;
      }
    }
    body += line + "\n";
  }
  // The order matters: constants and inputs must be in their globals before the shader body runs,
  // and the outputs can be copied only after it.
  body += "void main()\n{\n" + load + before + "  fx_main();\n" + after + "}\n";
  out.glsl = std::move(body);
}

// Writes the GLSL that copies one value from registers into its variable, and the slots that say
// which value word belongs in which register component. It calls itself for struct members. `word`
// moves on past every word covered, and the return value is the number of registers used, so the
// caller knows where the next member begins.
std::uint32_t Compiler::EmitLoad(spvc_compiler comp, const std::string& expr, spvc_type_id typeId,
                                 const parse::TypeInfo& type, std::uint32_t elements, bool rowMajor, char set,
                                 bool pixel, std::uint32_t reg, std::uint32_t start, std::uint32_t& word,
                                 std::string& code, std::vector<compiled::Slot>& slots, Where where) {
  spvc_type t = spvc_compiler_get_type_handle(comp, typeId);
  const bool array = spvc_type_get_num_array_dimensions(t) > 0;
  // glslang's view and the parser's view of a parameter are made separately; this and the checks
  // below stop when they differ instead of loading from wrong registers.
  if (array != (elements > 0)) Fail(where, "the shader sees '" + expr + "' with another array shape");
  const std::uint32_t count = std::max<std::uint32_t>(1, elements);
  const std::string file = std::string(pixel ? "gfx_p" : "gfx_v") + set;
  std::uint32_t used = 0;
  for (std::uint32_t e = 0; e < count; ++e) {
    const std::string x = elements > 0 ? expr + "[" + std::to_string(e) + "]" : expr;
    // Each element starts at a fresh register, directly after those of the element before.
    const std::uint32_t base = reg + used;
    if (type.Class == ClassStruct) {
      const parse::StructDef& def = e_.structs[static_cast<std::size_t>(type.Struct)];
      // The struct's own type (arrays share it with their elements).
      spvc_type_id structId = spvc_type_get_base_type_id(t);
      spvc_type st = spvc_compiler_get_type_handle(comp, structId);
      if (spvc_type_get_basetype(st) != SPVC_BASETYPE_STRUCT || spvc_type_get_num_member_types(st) != def.members.size())
        Fail(where, "the shader sees '" + expr + "' with another struct layout");
      // For an array of two structs {float3 d; float4 c;} at c10, element 0 reads d from c10 and c
      // from c11, element 1 from c12 and c13. The value words are packed without gaps: 0 to 2, 3
      // to 6, 7 to 9 and 10 to 13.
      std::uint32_t inner = 0;
      for (std::size_t k = 0; k < def.members.size(); ++k) {
        const std::string member = "fxm_" + std::to_string(k);
        // Repeated for each element with the same names, as all elements share the type.
        spvc_compiler_set_member_name(comp, structId, static_cast<unsigned>(k), member.c_str());
        inner += EmitLoad(comp, x + "." + member, spvc_type_get_member_type(st, static_cast<unsigned>(k)), def.members[k].type,
                          def.members[k].elements, false, set, pixel, base + inner, start, word, code, slots, where);
      }
      used += inner;
      continue;
    }
    const spvc_basetype b = spvc_type_get_basetype(t);
    const unsigned n = spvc_type_get_vector_size(t);
    const unsigned m = spvc_type_get_columns(t);
    const auto R = [&](std::uint32_t k) { return file + "[" + std::to_string(k) + "]"; };
    // The target is counted in components from the binding's first register: register start + 2,
    // component 1 is 9. The source is the index of the value word.
    const auto slot = [&](std::uint32_t r, std::uint32_t component, std::uint32_t source) {
      slots.push_back(compiled::Slot{static_cast<std::uint16_t>((r - start) * 4 + component), source});
    };
    if (type.Class == ClassMatrixRows || type.Class == ClassMatrixColumns) {
      const bool rows = rowMajor || type.Class == ClassMatrixRows;
      // glslang stores an HLSL row as a SPIR-V column, so the column count m must equal the rows
      // of the parsed type, and x[i] below is HLSL row i.
      if (m != type.Rows || n != type.Columns || b != SPVC_BASETYPE_FP32 || set != 'c')
        Fail(where, "the shader sees '" + expr + "' as another kind of matrix");
      // The value words lie row after row whatever the register layout. For 4 rows and 3 columns
      // stored by columns from c5, row 0 is built from component 0 of c5, c6 and c7. The word for
      // row 1, column 2 is 1 * 3 + 2 = 5 and goes to c7, component 1.
      for (std::uint32_t i = 0; i < type.Rows; ++i) {
        code += "  " + x + "[" + std::to_string(i) + "] = ";
        if (rows) {
          code += R(base + i) + kSwizzles[n] + ";\n";
        } else {
          code += VecType(b, n) + "(";
          for (std::uint32_t k = 0; k < type.Columns; ++k) code += (k ? ", " : "") + R(base + k) + "[" + std::to_string(i) + "]";
          code += ");\n";
        }
        for (std::uint32_t k = 0; k < type.Columns; ++k)
          rows ? slot(base + i, k, word + i * type.Columns + k) : slot(base + k, i, word + i * type.Columns + k);
      }
      used += rows ? type.Rows : type.Columns;
      word += type.Rows * type.Columns;
      continue;
    }
    if (m > 1 || n != type.Columns) Fail(where, "the shader sees '" + expr + "' with another size");
    const std::string src = R(base);
    const std::string sw = kSwizzles[n];
    std::string value;
    const bool isBool = type.Type == TypeBool;
    // A bool register counts through its x component alone, so its slot always points at component
    // 0.
    if (set == 'b') {
      value = b == SPVC_BASETYPE_BOOLEAN ? "(" + src + ".x != 0)" : VecType(b, 1) + "(" + src + ".x != 0)";
    } else if (b == SPVC_BASETYPE_FP32) {
      value = set == 'c' ? src + sw : VecType(b, n) + "(" + src + sw + ")";
    } else if (isBool || b == SPVC_BASETYPE_BOOLEAN) {
      // Bools held in other registers are compared with zero. GLSL's != gives one result for whole
      // vectors, so vectors need notEqual. A bool glslang keeps as uint is read from a float
      // register as uint((gfx_pc[0].x != 0.0)).
      const std::string zero = set == 'c' ? (n == 1 ? "0.0" : "vec" + std::to_string(n) + "(0.0)") : (n == 1 ? "0" : "ivec" + std::to_string(n) + "(0)");
      const std::string test = n == 1 ? "(" + src + sw + " != " + zero + ")" : "notEqual(" + src + sw + ", " + zero + ")";
      value = b == SPVC_BASETYPE_BOOLEAN ? test : VecType(b, n) + "(" + test + ")";
    } else {
      // Only a signed int from an int register can be copied as it is; other combinations need a
      // conversion.
      value = (set == 'i' && b == SPVC_BASETYPE_INT32) ? src + sw : VecType(b, n) + "(" + src + sw + ")";
    }
    code += "  " + x + " = " + value + ";\n";
    // Components beyond n get no slot, as the generated code does not read them.
    for (std::uint32_t k = 0; k < n; ++k) slot(base, set == 'b' ? 0 : k, word + k);
    word += n;
    used += 1;
  }
  return used;
}

bool Compiler::Run(compiled::Effect& out) {
  // Must be set before any ShaderOf call, which appends to it.
  out_ = &out;
  try {
    // All parameters are made before any state or shader is resolved, in file order, so a parse
    // index is also an index into out.parameters.
    for (const parse::Parameter& p : e_.parameters) out.parameters.push_back(MakeParameter(p));
    for (std::size_t i = 0; i < e_.parameters.size(); ++i) {
      const parse::Parameter& p = e_.parameters[i];
      for (const parse::StateAssignment& s : p.samplerStates) out.parameters[i].samplerStates.push_back(ResolveState(s, true));
      if (p.hasCompile) out.parameters[i].shader = ShaderOf(p.compile, p.type.Type == TypePixelShader);
    }
    for (const parse::Technique& t : e_.techniques) {
      compiled::Technique ct;
      ct.desc.Name = t.name;
      ct.desc.Annotations = t.annotations;
      ct.desc.Passes = static_cast<std::uint32_t>(t.passes.size());
      for (const parse::Pass& p : t.passes) {
        compiled::Pass cp;
        cp.desc.Name = p.name;
        cp.desc.Annotations = p.annotations;
        for (std::size_t k = 0; k < p.states.size(); ++k) {
          const parse::StateAssignment& s = p.states[k];
          // Compares the table entries the names lead to, not their spelling, together with the
          // index. Both assignments stay in the list in order, so the later one takes effect; the
          // break keeps it to one warning for each assignment.
          for (std::size_t j = 0; j < k; ++j)
            if (p.states[j].index == s.index && FindState(p.states[j].name) == FindState(s.name)) {
              ReportAt(pp_, diag_, s.where, "state '" + s.name + "' is assigned twice in the pass; the last value holds", true);
              break;
            }
          cp.ops.push_back(ResolveState(s, false));
        }
        ct.passes.push_back(std::move(cp));
      }
      out.techniques.push_back(std::move(ct));
    }
  } catch (const CompileError& e) {
    // The first failure ends the whole effect. An empty text comes from glslang errors, which are
    // already listed.
    if (!e.text.empty()) ReportAt(pp_, diag_, e.where, e.text);
    else if (!diag_.HasErrors()) ReportAt(pp_, diag_, e.where, "the shader does not compile");
    return false;
  }
  // Errors can be recorded without a throw, so the diagnostics have the last word.
  return !diag_.HasErrors();
}

// ---------------------------------------------------------------------------------------------------
// The cache

struct CacheEntry {
  // Name and text are kept in full because the hash only narrows the search: two different effects
  // may share one.
  std::string name;
  std::string text;
  // Shared with callers, so an effect in use outlives its removal from the cache.
  std::shared_ptr<const compiled::Effect> effect;
};

// Must be held while the reference from Cache() is used, since that function does no locking.
std::mutex gCacheMutex;
// A multimap, so entries whose hashes collide can stand side by side.
std::multimap<std::size_t, CacheEntry>& Cache() {
  static std::multimap<std::size_t, CacheEntry> cache;
  return cache;
}

}  // namespace

// Answers the compiled effect or null. messages is set on every path: to the errors and warnings
// of this run, or to the stored warnings on a cache hit. Neither mutex is held while waiting for
// the other, so lookups go on during a long compile. Two threads that miss on the same effect both
// compile and store it, and later lookups find one of the equal entries.
std::shared_ptr<const compiled::Effect> CompileEffect(const std::string& source, const std::string& fileName,
                                                      const IncludeCallback& include, std::string& messages) {
  Diagnostics diag;
  Preprocessed pp;
  // Preprocessing runs on every call, even for a cached effect, because only the expanded text
  // shows whether an include has changed.
  if (!Preprocess(source, fileName, include, pp, diag)) {
    messages = diag.Text();
    return nullptr;
  }
  // The key covers the include files' text too: a changed include is a new effect.
  const std::size_t hash = std::hash<std::string>()(pp.text) ^ (std::hash<std::string>()(fileName) * 31);
  {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    const auto range = Cache().equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second.name == fileName && it->second.text == pp.text) {
        messages = it->second.effect->warnings;
        return it->second.effect;
      }
  }
  auto effect = std::make_shared<compiled::Effect>();
  parse::Effect parsed;
  if (parse::ParseEffect(pp, parsed, diag)) {
    // glslang needs its process-wide setup once before the first parse, whichever thread comes
    // first.
    std::call_once(gInitOnce, [] { glslang::InitializeProcess(); });
    std::lock_guard<std::mutex> lock(gCompileMutex);
    Compiler compiler(pp, parsed, diag);
    compiler.Run(*effect);
  }
  messages = diag.Text();
  // Failed effects are not stored, so the next call compiles them again and reports the errors
  // again.
  if (diag.HasErrors()) return nullptr;
  // Kept with the effect so that a later hit can repeat them; it must be set before the effect is
  // shared as const.
  effect->warnings = diag.Text();
  std::lock_guard<std::mutex> lock(gCacheMutex);
  Cache().emplace(hash, CacheEntry{fileName, pp.text, effect});
  return effect;
}

// Effects already handed out stay valid through their shared pointers; the next request for one
// compiles it anew.
void ClearEffectCache() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  Cache().clear();
}

// Counts entries, so an effect stored by two threads at once counts twice.
std::size_t EffectCacheSize() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  return Cache().size();
}

}  // namespace fx
