/*
 * Parses preprocessed effect text into an Effect holding structs, parameters, function headers and
 * techniques, plus shaderText, a copy of the source for the shader compiler with the effect-only
 * syntax overwritten by spaces. ParseEffect builds a Parser, which tokenizes the whole text up
 * front, and Run then consumes one top-level construct at a time by recursive descent with bounded
 * lookahead. Tokens carry byte offsets, so ranges can be cut from the source or blanked in
 * shaderText, and both texts keep the same length and line layout. Errors are thrown as ParseError
 * and turned into one diagnostic by ReportAt. Structs must precede their use, because type names
 * resolve only against those already recorded.
 */
#include "Platform/Fx/EffectParser.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace fx {
namespace parse {
namespace {

// Keywords have no kind of their own: they arrive as Ident and are recognised by text where the
// grammar expects them.
enum class Tok { End, Ident, Number, String, Punct };

// For a String, text is the decoded value without quotes while begin and end still include them,
// so blanking that range removes the whole literal. For the other kinds, text is the exact source
// slice.
struct Token {
  Tok kind = Tok::End;
  std::string text;
  std::size_t begin = 0, end = 0;  // offsets into the text
  Where where;
};

// Thrown by Tokenize and by Parser::Fail and caught in ParseEffect, so the first error ends the
// parse.
struct ParseError {
  Where where;
  std::string text;
};

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The cast to unsigned char is required: tolower is undefined for negative char values, which
// non-ASCII bytes can be. The same holds for isalpha, isalnum, isdigit and isspace in this file.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Splits the text in one pass and always ends the list with an End token, so the result is never
// empty. Parser::Peek and Next depend on that.
std::vector<Token> Tokenize(const std::string& text) {
  std::vector<Token> tokens;
  int line = 0;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      // Lines count from 0 so that they index Preprocessed::lines directly, while columns count
      // from 1 as they are shown to the user.
      ++line;
      lineStart = ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token t;
    t.begin = i;
    t.where = Where{line, static_cast<int>(i - lineStart) + 1};
    if (IsIdentStart(c)) {
      while (i < text.size() && IsIdentChar(text[i])) ++i;
      t.kind = Tok::Ident;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      // Takes the longest run that could be a number and leaves checking to NumberValue, so 1abc
      // is one token here and is rejected only where a value is needed. A sign joins only after an
      // exponent letter: 1e-3 is one token. In hexadecimal, E is a digit, so 0x1E+2 must split
      // into 0x1E, + and 2.
      while (i < text.size()) {
        const char d = text[i];
        if (IsIdentChar(d) || d == '.') {
          ++i;
        } else if ((d == '+' || d == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E') &&
                   !(text.compare(t.begin, 2, "0x") == 0 || text.compare(t.begin, 2, "0X") == 0)) {
          ++i;
        } else {
          break;
        }
      }
      t.kind = Tok::Number;
    } else if (c == '"') {
      std::string value;
      for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
          const char e = text[++i];
          value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          value += text[i];
        }
      }
      if (i >= text.size() || text[i] != '"') throw ParseError{t.where, "unterminated string"};
      ++i;
      t.kind = Tok::String;
      t.end = i;
      t.text = std::move(value);
      tokens.push_back(std::move(t));
      continue;
    } else {
      // Punctuation is always a single character, so >> comes out as two > tokens and <= as < and
      // =.
      ++i;
      t.kind = Tok::Punct;
    }
    t.end = i;
    t.text = text.substr(t.begin, i - t.begin);
    tokens.push_back(std::move(t));
  }
  // The End token has zero width and sits just past the last character, which gives errors about
  // missing input a position to point at.
  Token end;
  end.begin = end.end = text.size();
  end.where = Where{line, static_cast<int>(text.size() - lineStart) + 1};
  tokens.push_back(end);
  return tokens;
}

// A number token's value; false when it is not a number.
bool NumberValue(const std::string& s, float& value, bool& integer) {
  // The suffix loop strips only u and l here, because a trailing f is a hexadecimal digit. At most
  // 8 digits remain allowed, so the value fits in 32 bits: 0xFFu gives 255, and a 9-digit value is
  // refused.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    std::string digits = s.substr(2);
    while (!digits.empty() && (digits.back() == 'u' || digits.back() == 'U' || digits.back() == 'l' || digits.back() == 'L'))
      digits.pop_back();
    if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return false;
    // Hexadecimal values are bit patterns (masks, colours): kept as 32-bit words.
    const std::uint32_t bits = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    value = static_cast<float>(bits);
    integer = true;
    return true;
  }
  // Decimal form: trailing suffix letters go first, so 1.5f is read as 1.5. A leading zero does
  // not mean octal: 010 is ten.
  std::string body = s;
  while (!body.empty() && std::strchr("fFhHlLuU", body.back())) body.pop_back();
  if (body.empty()) return false;
  // Judged by spelling, not by value: 2.0 and 1e3 are not integers, so Dimension and ArraySize
  // refuse them.
  integer = body.find_first_of(".eE") == std::string::npos;
  char* end = nullptr;
  const double d = std::strtod(body.c_str(), &end);
  // strtod stops at the first character it cannot use, so anything left over, as in 1abc, means
  // the token is not a number.
  if (end != body.c_str() + body.size()) return false;
  value = static_cast<float>(d);
  return true;
}

// Maps scalar spellings to the parameter types kept at run time; several spellings share one type,
// so half and double become float, and uint and dword become int. No name may be a prefix of
// another, since Type picks the entry by prefix.
struct ScalarName {
  const char* name;
  ParameterType type;
};
constexpr ScalarName kScalars[] = {{"bool", TypeBool}, {"int", TypeInt},     {"uint", TypeInt},  {"dword", TypeInt},
                                   {"half", TypeFloat}, {"float", TypeFloat}, {"double", TypeFloat}};

// Recursive-descent parser over the token list. Each method starts at the current token and leaves
// pos_ just after what it consumed; failure is by exception, so no method returns an error code.
class Parser {
 public:
  // shaderText must begin as an exact copy of the source, because token offsets into source.text
  // are later used to blank ranges in it.
  Parser(const Preprocessed& source, Effect& out) : source_(source), out_(out), tokens_(Tokenize(source.text)) {
    out_.shaderText = source.text;
  }

  void Run() {
    while (Peek().kind != Tok::End) TopLevel();
  }

 private:
  const Token& Peek(std::size_t ahead = 0) const {
    // Looking past the end yields the End token again, so lookahead needs no bounds check by the
    // caller.
    return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
  }
  const Token& Next() {
    const Token& t = Peek();
    // Never steps beyond End. Loops that skip tokens must therefore test for End themselves, or
    // they would spin on it forever.
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  // Compares text with case. Strings are excluded so that a literal such as "{" cannot pass for a
  // brace, and the End token matches nothing.
  bool Is(const char* text, std::size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind != Tok::End && t.kind != Tok::String && t.text == text;
  }
  // Compares without regard to case; the argument must already be lower case.
  bool IsWord(const char* lowerText) const { return Peek().kind == Tok::Ident && Lower(Peek().text) == lowerText; }
  bool Eat(const char* text) {
    if (!Is(text)) return false;
    Next();
    return true;
  }
  [[noreturn]] void Fail(const std::string& text) const { Fail(Peek().where, text); }
  [[noreturn]] static void Fail(Where w, const std::string& text) { throw ParseError{w, text}; }
  std::string Describe(const Token& t) const {
    return t.kind == Tok::End ? "the end of the file" : t.kind == Tok::String ? "a string" : "'" + t.text + "'";
  }
  void Expect(const char* text) {
    if (!Eat(text)) Fail(std::string("expected '") + text + "' before " + Describe(Peek()));
  }
  std::string ExpectIdent(const char* what) {
    if (Peek().kind != Tok::Ident) Fail(std::string("expected ") + what + " before " + Describe(Peek()));
    return Next().text;
  }
  // Overwrites a range with spaces but keeps line breaks, so what follows in shaderText stays at
  // the same offset, line and column as in the source.
  void Blank(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < out_.shaderText.size(); ++i)
      if (out_.shaderText[i] != '\n') out_.shaderText[i] = ' ';
  }
  std::size_t Offset() const { return Peek().begin; }
  // Together with Offset this brackets a construct: take Offset before parsing it and PrevEnd
  // after, and the range covers its tokens without the white space that follows.
  std::size_t PrevEnd() const { return pos_ > 0 ? tokens_[pos_ - 1].end : 0; }

  // Skips a balanced group starting at the current open token; returns nothing.
  void SkipGroup(const char* open, const char* close) {
    // The opening position is remembered so that an unclosed group is reported where it starts
    // rather than at the end of the file.
    const Where start = Peek().where;
    Expect(open);
    int depth = 1;
    while (depth > 0) {
      if (Peek().kind == Tok::End) Fail(start, std::string("'") + open + "' is never closed");
      if (Is(open)) ++depth;
      else if (Is(close)) --depth;
      Next();
    }
  }

  void TopLevel() {
    if (Eat(";")) return;
    if (IsWord("technique") || IsWord("technique9")) return TechniqueBlock();
    if (Is("struct")) return StructBlock();
    // A typedef is stepped over and stays in shaderText, but its name is not recorded, so Type
    // does not know it.
    if (Is("typedef")) {
      while (!Is(";") && Peek().kind != Tok::End) Next();
      Expect(";");
      return;
    }
    if (Is("cbuffer") || Is("tbuffer") || Is("namespace") || IsWord("technique10") || IsWord("technique11"))
      Fail("'" + Peek().text + "' blocks are not supported in effect files");
    Declaration();
  }

  std::vector<Annotation> Annotations() {
    std::vector<Annotation> list;
    // Annotations are optional: without a < nothing is consumed and the list is empty. Inside,
    // each entry ends with its own semicolon, as in < string UIName = "Gain"; float Min = 0; >.
    if (!Eat("<")) return list;
    while (!Eat(">")) {
      Annotation a;
      TypeInfo type = Type(nullptr);
      a.Class = type.Class;
      a.Type = type.Type;
      a.Rows = type.Rows;
      a.Columns = type.Columns;
      // This check lets only numeric types and strings through, so below a value is either text or
      // a list of numbers.
      if (type.Struct >= 0 || (a.Class == ClassObject && a.Type != TypeString))
        Fail("annotations are numbers or strings");
      a.Name = ExpectIdent("an annotation name");
      Expect("=");
      if (a.Type == TypeString) {
        if (Peek().kind != Tok::String) Fail("a string annotation needs a string");
        a.Text = Next().text;
      } else {
        bool integer = true;
        Initializer(a.Numbers, integer);
      }
      Expect(";");
      list.push_back(std::move(a));
    }
    return list;
  }

  // Numbers of an initializer: a number, true/false, {..} lists and type(...) constructors, nested.
  void Initializer(std::vector<float>& numbers, bool& integer, int depth = 0) {
    // Bounds the recursion, so deeply nested input ends in an error rather than exhausting the
    // stack. Nested values are flattened in reading order: {1, float2(2, 3.5)} appends 1, 2, 3.5
    // and clears integer.
    if (depth > 32) Fail("initializer nested too deeply");
    if (Eat("{")) {
      while (!Eat("}")) {
        Initializer(numbers, integer, depth + 1);
        // The comma is demanded only when the list goes on, and the loop tests for the closing
        // brace again after it, so a trailing comma as in {1, 2,} is accepted.
        if (!Is("}")) Expect(",");
      }
      return;
    }
    if (Peek().kind == Tok::Ident && Is("(", 1)) {
      // The call only checks that the name is a type and steps over it; the number of arguments is
      // not compared with the type's dimensions.
      Type(nullptr);  // a constructor: float4(...)
      Expect("(");
      while (!Eat(")")) {
        Initializer(numbers, integer, depth + 1);
        if (!Is(")")) Expect(",");
      }
      return;
    }
    bool negative = false;
    if (Eat("-")) negative = true;
    else Eat("+");
    const Token& t = Peek();
    float value = 0;
    bool isInteger = true;
    if (t.kind == Tok::Ident && (t.text == "true" || t.text == "false")) {
      value = t.text == "true" ? 1.0f : 0.0f;
    } else if (t.kind != Tok::Number || !NumberValue(t.text, value, isInteger)) {
      Fail("expected a constant before " + Describe(t));
    }
    Next();
    // The flag is only ever cleared, never set, so callers start it as true and one non-integer
    // value makes the whole list non-integer.
    integer = integer && isInteger;
    if (numbers.size() >= 65536) Fail("initializer with more than 65536 values");
    numbers.push_back(negative ? -value : value);
  }

  // A type name, with its template arguments for vector<> and matrix<>. rowMajor may be none.
  TypeInfo Type(const bool* rowMajor) {
    const Token& t = Peek();
    if (t.kind != Tok::Ident) Fail("expected a type before " + Describe(t));
    const std::string name = Next().text;
    // The object types below match without regard to case, while struct and numeric type names
    // must match exactly.
    const std::string lower = Lower(name);
    TypeInfo info;
    info.Class = ClassObject;
    if (lower == "string") info.Type = TypeString;
    else if (lower == "texture") info.Type = TypeTexture;
    else if (lower == "texture1d") info.Type = TypeTexture1D;
    else if (lower == "texture2d") info.Type = TypeTexture2D;
    else if (lower == "texture3d") info.Type = TypeTexture3D;
    else if (lower == "texturecube") info.Type = TypeTextureCube;
    else if (lower == "sampler" || lower == "sampler_state") info.Type = TypeSampler;
    else if (lower == "sampler1d") info.Type = TypeSampler1D;
    else if (lower == "sampler2d") info.Type = TypeSampler2D;
    else if (lower == "sampler3d") info.Type = TypeSampler3D;
    else if (lower == "samplercube") info.Type = TypeSamplerCube;
    else if (lower == "pixelshader") info.Type = TypePixelShader;
    else if (lower == "vertexshader") info.Type = TypeVertexShader;
    // TypeVoid still in place means that no object name matched, so the search goes on to structs
    // and numeric types.
    if (info.Type != TypeVoid) {
      info.Rows = info.Columns = 1;
      return info;
    }
    // Only structs already closed are in the list, so a struct must be declared before use and
    // cannot contain itself. If a name occurs twice, the first one is found.
    for (std::size_t s = 0; s < out_.structs.size(); ++s)
      if (out_.structs[s].name == name) {
        info.Class = ClassStruct;
        info.Type = TypeVoid;
        info.Struct = static_cast<int>(s);
        info.Rows = info.Columns = 1;
        return info;
      }
    if (name == "void") {
      info.Class = ClassScalar;
      return info;
    }
    // Without template arguments these are float4x4 and float4. With them the scalar name comes
    // first, then rows and columns for a matrix, as in matrix<float, 3, 4>, or only the size for a
    // vector.
    if (name == "vector" || name == "matrix") {
      const bool matrix = name == "matrix";
      info.Type = TypeFloat;
      info.Rows = matrix ? 4 : 1;
      info.Columns = 4;
      if (Eat("<")) {
        const std::string scalar = ExpectIdent("a scalar type");
        info.Type = TypeVoid;
        for (const ScalarName& s : kScalars)
          if (scalar == s.name) info.Type = s.type;
        if (info.Type == TypeVoid) Fail("'" + scalar + "' is not a scalar type");
        Expect(",");
        info.Rows = matrix ? Dimension() : 1;
        if (matrix) Expect(",");
        info.Columns = Dimension();
        Expect(">");
      }
      info.Class = matrix ? (rowMajor && *rowMajor ? ClassMatrixRows : ClassMatrixColumns) : ClassVector;
      return info;
    }
    // Splits the name into a scalar prefix and a shape suffix: float4x3 leaves 4x3, hence 4 rows
    // and 3 columns, and int2 leaves 2. A suffix that fits no shape, as in float5, falls through
    // to the error below. float1 is a vector of one column, not a scalar.
    for (const ScalarName& s : kScalars) {
      const std::size_t n = std::strlen(s.name);
      if (name.compare(0, n, s.name) != 0) continue;
      const std::string rest = name.substr(n);
      info.Type = s.type;
      if (rest.empty()) {
        info.Class = ClassScalar;
        info.Rows = info.Columns = 1;
        return info;
      }
      if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
        info.Class = ClassVector;
        info.Rows = 1;
        info.Columns = static_cast<std::uint32_t>(rest[0] - '0');
        return info;
      }
      if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' && rest[2] <= '4') {
        info.Class = rowMajor && *rowMajor ? ClassMatrixRows : ClassMatrixColumns;
        info.Rows = static_cast<std::uint32_t>(rest[0] - '0');
        info.Columns = static_cast<std::uint32_t>(rest[2] - '0');
        return info;
      }
    }
    Fail("unknown type '" + name + "'");
  }

  // The range is tested on the float before the cast, so the conversion to unsigned cannot go out
  // of range.
  std::uint32_t Dimension() {
    float v = 0;
    bool integer = true;
    if (Peek().kind != Tok::Number || !NumberValue(Peek().text, v, integer) || !integer || v < 1 || v > 4)
      Fail("expected a dimension from 1 to 4");
    Next();
    return static_cast<std::uint32_t>(v);
  }

  // The size must be one integer literal: an empty [] and an expression such as [2*3] are both
  // refused.
  std::uint32_t ArraySize() {
    Expect("[");
    float v = 0;
    bool integer = true;
    if (Peek().kind != Tok::Number || !NumberValue(Peek().text, v, integer) || !integer || v < 1 || v > 65536)
      Fail("expected an array size from 1 to 65536");
    Next();
    Expect("]");
    if (Is("[")) Fail("arrays of arrays are not supported in effect parameters");
    return static_cast<std::uint32_t>(v);
  }

  // Records the member layout, which ValueCount uses to size struct parameters. The text is not
  // blanked, since shader code needs the struct too; member semantics are accepted and dropped.
  void StructBlock() {
    Expect("struct");
    StructDef def;
    def.name = ExpectIdent("a struct name");
    Expect("{");
    while (!Eat("}")) {
      bool rowMajor = false;
      while (Is("row_major") || Is("column_major") || Is("linear") || Is("centroid") || Is("nointerpolation") ||
             Is("noperspective") || Is("sample")) {
        rowMajor = Next().text == "row_major" || rowMajor;
      }
      Member m;
      m.type = Type(&rowMajor);
      if (m.type.Class == ClassObject) Fail("struct members are numbers or structs");
      while (true) {
        // Each declarator starts from a fresh copy, so in float a[2], b; the array size of a does
        // not carry over to b.
        Member each = m;
        each.name = ExpectIdent("a member name");
        if (Is("[")) each.elements = ArraySize();
        while (Eat(":")) {
          ExpectIdent("a semantic");
          if (Is("(")) SkipGroup("(", ")");
        }
        def.members.push_back(each);
        if (!Eat(",")) break;
      }
      Expect(";");
    }
    Expect(";");
    if (out_.structs.size() >= 4096) Fail("too many structs");
    // Added only once complete, so member types refer to earlier structs only. That is what makes
    // the recursion in ValueCount end.
    out_.structs.push_back(std::move(def));
  }

  // Handles everything that starts with qualifiers and a type: functions, static globals and
  // effect parameters. Which one it is shows only after the name.
  void Declaration() {
    const std::size_t start = Offset();
    const Where where = Peek().where;
    bool isStatic = false, rowMajor = false;
    while (Peek().kind == Tok::Ident) {
      const std::string& w = Peek().text;
      if (w == "static" || w == "groupshared") isStatic = true;
      else if (w == "row_major") rowMajor = true;
      else if (!(w == "uniform" || w == "extern" || w == "shared" || w == "const" || w == "volatile" ||
                 w == "column_major" || w == "inline" || w == "precise" || w == "nointerpolation"))
        break;
      Next();
    }
    const std::size_t typeStart = Offset();
    const TypeInfo type = Type(&rowMajor);
    const std::size_t typeEnd = PrevEnd();
    Where nameWhere = Peek().where;
    const std::string firstName = ExpectIdent("a name");
    // Tested before the static branch, so static functions are recorded like other functions. It
    // also comes before the void check, because void is valid only as a return type.
    if (Is("(")) return FunctionBody(firstName, where, typeStart, typeEnd);
    if (type.Class == ClassScalar && type.Type == TypeVoid) Fail(where, "a variable cannot be void");
    if (isStatic) {
      // Shader-side globals: their initialisers are the compiler's business.
      if (type.Class == ClassObject) Fail(where, "static objects are not supported");
      // Skips to the semicolon outside all brackets. The text is left in shaderText and no
      // parameter is recorded, so the value cannot be set from outside the shader.
      int depth = 0;
      while (Peek().kind != Tok::End && !(depth == 0 && Is(";"))) {
        if (Is("(") || Is("{") || Is("[")) ++depth;
        if (Is(")") || Is("}") || Is("]")) --depth;
        Next();
      }
      Expect(";");
      return;
    }
    // Texture, string and shader parameters disappear from shaderText altogether. Samplers and
    // numeric parameters keep their declaration, as shader functions refer to them by name.
    const bool blankAll = type.Class == ClassObject && !IsSamplerType(type.Type);
    std::string name = firstName;
    while (true) {
      Parameter p;
      p.name = name;
      p.type = type;
      p.rowMajor = rowMajor;
      p.where = nameWhere;
      if (Is("[")) p.elements = ArraySize();
      const std::size_t extrasStart = PrevEnd();
      Extras(p);
      if (Eat("=")) Default(p);
      // Removes semantic, register, annotations and default but keeps type, name and array size:
      // float4 c[2] : register(c4) = {...}; leaves float4 c[2] and the semicolon. The register is
      // thus known only through Parameter.
      Blank(extrasStart, PrevEnd());
      {
        for (const Parameter& other : out_.parameters)
          if (other.name == p.name) Fail(p.where, "parameter '" + p.name + "' is declared twice");
        if (out_.parameters.size() >= 65536) Fail(p.where, "too many parameters");
        out_.parameters.push_back(std::move(p));
      }
      if (!Eat(",")) break;
      // In float a, b; the second name gets its own position, so a duplicate is reported at the
      // name that repeats.
      nameWhere = Peek().where;
      name = ExpectIdent("a name");
    }
    Expect(";");
    if (blankAll) Blank(start, PrevEnd());
  }

  // Semantics, registers and annotations after a parameter's name.
  void Extras(Parameter& p) {
    // Semantic and register may come in either order, and a later one of the same sort replaces
    // the earlier. Annotations must follow them.
    while (Eat(":")) {
      if (Is("register")) {
        Next();
        Expect("(");
        const Token& r = Peek();
        const std::string reg = r.kind == Tok::Ident ? Lower(r.text) : std::string();
        // Accepts one of the letters c, i, b, s and then 1 to 5 digits, which keeps atoi within
        // range: c4 gives set c and index 4. Whether the device has such a register is not checked
        // here.
        if (reg.size() < 2 || std::strchr("cibs", reg[0]) == nullptr ||
            reg.find_first_not_of("0123456789", 1) != std::string::npos || reg.size() > 6)
          Fail("expected a register such as c4 or s0");
        p.registerSet = reg[0];
        p.registerIndex = std::atoi(reg.c_str() + 1);
        Next();
        Expect(")");
      } else if (Is("packoffset")) {
        Fail("packoffset is not supported in effect files");
      } else {
        p.semantic = ExpectIdent("a semantic");
      }
    }
    p.annotations = Annotations();
  }

  // Called after the = has been consumed; the parameter's type decides which form of value is
  // legal. A shader set to NULL has hasDefault set but names no compile entry.
  void Default(Parameter& p) {
    p.hasDefault = true;
    if (IsSamplerType(p.type.Type)) {
      if (!IsWord("sampler_state")) Fail("a sampler's value is a sampler_state block");
      Next();
      Expect("{");
      while (!Eat("}")) p.samplerStates.push_back(State());
      return;
    }
    if (p.type.Type == TypeString) {
      if (Peek().kind != Tok::String) Fail("a string parameter needs a string");
      p.text = Next().text;
      return;
    }
    if (p.type.Type == TypeVertexShader || p.type.Type == TypePixelShader) {
      if (Is("NULL")) {
        Next();
        return;
      }
      if (!Is("compile")) Fail("a shader parameter's value is a compile entry");
      p.hasCompile = true;
      p.compile = Compile();
      return;
    }
    if (p.type.Class == ClassObject) Fail("a texture parameter takes no value");
    bool integer = true;
    Initializer(p.defaults, integer);
  }

  // Each argument becomes its own list of numbers: compile vs_3_0 Main(1, float2(2, 3)) gives {1}
  // and {2, 3}. The function name is stored without checking that it exists, so a technique may
  // name one defined further down.
  CompileEntry Compile() {
    CompileEntry c;
    c.where = Peek().where;
    Expect("compile");
    c.profile = Lower(ExpectIdent("a shader profile"));
    c.function = ExpectIdent("an entry function");
    Expect("(");
    while (!Eat(")")) {
      std::vector<float> arg;
      bool integer = true;
      Initializer(arg, integer);
      c.arguments.push_back(std::move(arg));
      if (c.arguments.size() > 64) Fail("too many compile arguments");
      if (!Is(")")) Expect(",");
    }
    return c;
  }

  // Parses one assignment with its semicolon, for passes and sampler_state blocks alike. State
  // names are kept as written and are not checked here.
  StateAssignment State() {
    StateAssignment s;
    s.where = Peek().where;
    s.name = ExpectIdent("a state name");
    if (Eat("[")) {
      float v = 0;
      bool integer = true;
      if (Peek().kind != Tok::Number || !NumberValue(Peek().text, v, integer) || !integer || v < 0 || v > 65535)
        Fail("expected a state index");
      Next();
      s.index = static_cast<int>(v);
      Expect("]");
    }
    Expect("=");
    StateValue& v = s.value;
    // The order of the tests matters. A parenthesised identifier such as (Tex) is a parameter
    // reference, like <Tex>. A bare identifier is a named constant unless ( follows, since
    // float4(...) is a constructor; that and true or false go on to Initializer.
    if (Is("compile")) {
      v.kind = StateValue::Compile;
      v.compile = Compile();
    } else if (Is("NULL")) {
      Next();
      v.kind = StateValue::Null;
    } else if (Is("<") || (Is("(") && Peek(1).kind == Tok::Ident && Is(")", 2))) {
      const bool angle = Is("<");
      Next();
      v.kind = StateValue::Reference;
      v.reference = ExpectIdent("a parameter name");
      Expect(angle ? ">" : ")");
    } else if (Peek().kind == Tok::String) {
      v.kind = StateValue::Text;
      v.text = Next().text;
    } else if (Peek().kind == Tok::Ident && !(Peek().text == "true" || Peek().text == "false") && !Is("(", 1)) {
      v.kind = StateValue::Names;
      v.names.push_back(Next().text);
      while (Eat("|")) v.names.push_back(ExpectIdent("a constant"));
    } else {
      v.kind = StateValue::Numbers;
      Initializer(v.numbers, v.integer);
      while (Eat("|")) {
        // Masks written as numbers joined by '|'.
        std::vector<float> more;
        bool integer = true;
        Initializer(more, integer);
        if (more.size() != 1 || v.numbers.size() != 1 || !integer || !v.integer) Fail(s.where, "'|' joins single integers");
        // Values are stored as floats, so they go through unsigned integers for the bitwise or: 1
        // | 2 | 8 becomes 3, then 11.
        v.numbers[0] = static_cast<float>(static_cast<std::uint32_t>(v.numbers[0]) | static_cast<std::uint32_t>(more[0]));
      }
    }
    Expect(";");
    return s;
  }

  // Records the function's header and steps over its body by matching braces. Nothing is blanked,
  // so the shader compiler still sees the function in shaderText.
  void FunctionBody(const std::string& name, Where where, std::size_t typeStart, std::size_t typeEnd) {
    Function f;
    f.name = name;
    f.where = where;
    f.returnType = source_.text.substr(typeStart, typeEnd - typeStart);
    Expect("(");
    if (!Is(")")) {
      while (true) {
        FunctionParam param;
        const std::size_t begin = Offset();
        int depth = 0;
        std::string lastIdent;
        bool afterColon = false, afterEquals = false;
        // A parameter ends at a comma or ) outside nested brackets. Its name is the last
        // identifier there before any colon or equals sign: uniform float4 c[2] : TEXCOORD0 gives
        // c, since the semantic comes after the colon.
        while (Peek().kind != Tok::End && !(depth == 0 && (Is(",") || Is(")")))) {
          if (Is("(") || Is("[")) ++depth;
          if (Is(")") || Is("]")) --depth;
          if (depth == 0 && Is(":")) afterColon = true;
          if (depth == 0 && Is("=")) afterEquals = true;
          if (Is("uniform")) param.uniform = true;
          if (depth == 0 && !afterColon && !afterEquals && Peek().kind == Tok::Ident) lastIdent = Peek().text;
          Next();
        }
        if (Peek().kind == Tok::End) Fail(where, "the parameter list of '" + name + "' is never closed");
        param.name = lastIdent;
        param.text = source_.text.substr(begin, PrevEnd() - begin);
        if (param.name.empty()) Fail(where, "a parameter of '" + name + "' has no name");
        f.params.push_back(std::move(param));
        if (f.params.size() > 64) Fail(where, "too many parameters of '" + name + "'");
        if (Eat(")")) break;
        Expect(",");
      }
    } else {
      Next();
    }
    if (Eat(":")) f.semantic = ExpectIdent("a semantic");
    // A prototype is recorded too, with defined not set here. Entries are not merged, so one name
    // can occur several times in functions and lookups must allow for that.
    if (Is(";")) {
      Next();
    } else {
      if (!Is("{")) Fail("expected the body of '" + name + "'");
      SkipGroup("{", "}");
      f.defined = true;
    }
    if (out_.functions.size() >= 65536) Fail(where, "too many functions");
    out_.functions.push_back(std::move(f));
  }

  void TechniqueBlock() {
    const std::size_t start = Offset();
    Technique t;
    t.where = Peek().where;
    Next();
    // Names of techniques and passes are optional; an unnamed one keeps its empty name.
    if (Peek().kind == Tok::Ident) t.name = Next().text;
    t.annotations = Annotations();
    Expect("{");
    while (!Eat("}")) {
      if (!IsWord("pass")) Fail("expected a pass before " + Describe(Peek()));
      Pass p;
      p.where = Peek().where;
      Next();
      if (Peek().kind == Tok::Ident) p.name = Next().text;
      p.annotations = Annotations();
      Expect("{");
      while (!Eat("}")) {
        if (p.states.size() >= 4096) Fail("too many states in one pass");
        p.states.push_back(State());
      }
      if (t.passes.size() >= 256) Fail("too many passes in one technique");
      t.passes.push_back(std::move(p));
    }
    Eat(";");
    // The whole block, with its optional semicolon, is removed from shaderText, as technique
    // syntax is not part of the shader functions.
    Blank(start, PrevEnd());
    if (out_.techniques.size() >= 4096) Fail(t.where, "too many techniques");
    out_.techniques.push_back(std::move(t));
  }

  // Held by reference, like out_, so both objects must outlive the parser.
  const Preprocessed& source_;
  Effect& out_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

}  // namespace

// Translates a position in the preprocessed text to the original file and line through the line
// table. A line outside the table falls back to the first file name, or "effect" if there is none,
// with the line counted from 1. The column is passed on unchanged.
void ReportAt(const Preprocessed& source, Diagnostics& diagnostics, Where where, const std::string& text, bool warning) {
  std::string file = source.files.empty() ? std::string("effect") : source.files[0];
  int line = where.line + 1;
  if (where.line >= 0 && static_cast<std::size_t>(where.line) < source.lines.size()) {
    const SourceLine& s = source.lines[static_cast<std::size_t>(where.line)];
    file = source.files[static_cast<std::size_t>(s.file)];
    line = s.line;
  }
  if (warning) diagnostics.Warning(file, line, where.column, text);
  else diagnostics.Error(file, line, where.column, text);
}

// Counts the 32-bit values in one element of a type; the array size of a parameter itself is left
// to the caller. For struct { float3 a; float b[4]; } it gives 3 + 4 = 7. Objects hold no values
// and give 0.
std::uint32_t ValueCount(const Effect& effect, const TypeInfo& type) {
  if (type.Class == ClassStruct) {
    std::uint32_t n = 0;
    if (type.Struct < 0 || static_cast<std::size_t>(type.Struct) >= effect.structs.size()) return 0;
    for (const Member& m : effect.structs[static_cast<std::size_t>(type.Struct)].members)
      n += ValueCount(effect, m.type) * std::max<std::uint32_t>(1, m.elements);
    return n;
  }
  if (type.Class == ClassObject) return 0;
  return type.Rows * type.Columns;
}

// Clears out first, so results of an earlier parse never mix in. On failure out may hold whatever
// was read before the error and must not be used as a complete effect.
bool ParseEffect(const Preprocessed& source, Effect& out, Diagnostics& diagnostics) {
  out = Effect();
  try {
    // Built inside the try block because the constructor already tokenizes and can throw for an
    // unterminated string.
    Parser parser(source, out);
    parser.Run();
  } catch (const ParseError& e) {
    ReportAt(source, diagnostics, e.where, e.text);
    return false;
  }
  return true;
}

}  // namespace parse
}  // namespace fx
