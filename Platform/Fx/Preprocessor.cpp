/*
 * Turns an effect file and its includes into one text with directives carried out and macros
 * replaced, plus a map from each output line to its source file and line. Each file has its
 * comments blanked and is cut into logical lines, which go either to the directive code or through
 * macro expansion; an include runs the same path from within its directive. Macros, the include
 * stack and the limits are shared by all files of a run, while open conditionals belong to one
 * file. Most errors end only their own line, so one run can report several.
 */
#include "Platform/Fx/Preprocessor.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <set>

namespace fx {

void Diagnostics::Error(const std::string& file, int line, int column, const std::string& text) {
  text_ += file + "(" + std::to_string(line) + "," + std::to_string(column) + "): error: " + text + "\n";
  ++errors_;
}

void Diagnostics::Warning(const std::string& file, int line, int column, const std::string& text) {
  text_ += file + "(" + std::to_string(line) + "," + std::to_string(column) + "): warning: " + text + "\n";
}

void Diagnostics::Raw(const std::string& line, bool error) {
  text_ += line + "\n";
  if (error) ++errors_;
}

// Refuses empty names, names starting with a slash or backslash, and names holding a colon or a
// NUL. The loop then cuts the name at both kinds of slash and refuses a part that is exactly "..":
// "a/../b" has the parts "a", ".." and "b" and fails, while "a/b..c" passes. After a trailing
// slash the last part is empty, with start equal to the size, which compare still accepts.
bool IsSafeIncludeName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.find(':') != std::string::npos || name.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

namespace {

// The main file runs at depth 0 and an include is refused from depth 16 on, so a chain can hold
// the main file and 16 includes below it.
constexpr int kMaxIncludeDepth = 16;
constexpr int kMaxExpansionDepth = 64;
constexpr std::size_t kMaxOutput = 8u << 20;
// Macros that expand to nothing still cost their expansion: nested ones double it at every level,
// which the output limit never sees. The expansions of a whole file are counted; a real effect file
// makes a few hundred.
constexpr std::int64_t kMaxExpansions = 1 << 20;

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Macro {
  // Kept apart from params, since a macro defined with empty parentheses has no parameters but
  // still needs "()" to be expanded.
  bool function = false;
  std::vector<std::string> params;
  std::string body;
};

// Thrown inside the preprocessor for an error that ends the current line; caught per line.
struct LineError {
  // Counted from 1 within the logical line. The line number is not carried; the catch in File adds
  // the first physical line.
  int column;
  std::string text;
};

class Processor {
 public:
  Processor(const IncludeCallback& include, Preprocessed& out, Diagnostics& diagnostics)
      : include_(include), out_(out), diag_(diagnostics) {}

  void File(const std::string& source, int fileIndex, int depth);
  bool Failed() const { return failed_; }

 private:
  // State of one open #if. A branch is read only if the parent is active and no earlier branch was
  // taken. For #if 0, #elif 1, #else in active text, active goes false, true, false: the #elif
  // sets taken, which shuts the #else. If the parent is inactive, every branch stays inactive.
  struct Cond {
    bool parentActive;
    bool active;
    bool taken;
    bool sawElse;
    int line;
  };

  std::string StripComments(const std::string& source, int fileIndex);
  void Emit(const std::string& text, int fileIndex, int line);
  void Directive(const std::string& text, std::size_t hash, int fileIndex, int line, std::vector<Cond>& conds,
                 int depth);
  void Define(const std::string& text, std::size_t at);
  std::int64_t Condition(const std::string& text, std::size_t at);
  void Expand(const std::string& in, std::string& out, std::vector<std::string>& disabled, int depth);
  // Records the error and returns; it does not stop the work. The file's name must already be in
  // out_.files, since the index is used directly.
  void Report(int fileIndex, int line, int column, const std::string& text) {
    diag_.Error(out_.files[fileIndex], line, column, text);
    failed_ = true;
  }

  const IncludeCallback& include_;
  Preprocessed& out_;
  Diagnostics& diag_;
  std::map<std::string, Macro> macros_;
  std::vector<std::string> stack_;
  std::int64_t expansions_ = 0;
  bool failed_ = false;
  // Once set, Emit adds nothing more and the line loops of all nested files end.
  bool full_ = false;
};

// Replaces comments by spaces of equal length and keeps their newlines, so later columns and line
// numbers still fit the source. This runs before the text is cut into lines, so a block comment
// may span several. Quoted text is copied unchanged, which keeps the "//" inside a string from
// starting a comment.
std::string Processor::StripComments(const std::string& s, int fileIndex) {
  std::string r;
  r.reserve(s.size());
  int line = 1;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\n') ++line;
    if (c == '"' || c == '\'') {
      // Literals keep their text; an unterminated one ends at the line's end.
      r += c;
      for (++i; i < s.size() && s[i] != c && s[i] != '\n'; ++i) {
        r += s[i];
        // A backslash takes the next character with it, so an escaped quote does not end the
        // literal. A newline is left for the outer loop, which counts it.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] != '\n') r += s[++i];
      }
      if (i < s.size() && s[i] == c) r += s[i++];
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') {
        r += ' ';
        ++i;
      }
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const int startLine = line;
      r += "  ";
      i += 2;
      while (i < s.size() && !(s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/')) {
        if (s[i] == '\n') ++line;
        r += s[i] == '\n' ? '\n' : ' ';
        ++i;
      }
      if (i >= s.size()) {
        Report(fileIndex, startLine, 1, "unterminated comment");
      } else {
        r += "  ";
        i += 2;
      }
    } else if (c == '\0') {
      r += ' ';
      ++i;
    } else {
      r += c;
      ++i;
    }
  }
  return r;
}

// Keeps one entry in lines for each line of text, on which the map depends. Whether a separator is
// needed is judged by lines and not by text, because the first line may be empty: an empty line
// followed by "x" gives "\nx" with two entries.
void Processor::Emit(const std::string& text, int fileIndex, int line) {
  if (full_) return;
  if (out_.text.size() + text.size() > kMaxOutput) {
    Report(fileIndex, line, 1, "the preprocessed effect is larger than 8 MiB");
    full_ = true;
    return;
  }
  if (!out_.lines.empty()) out_.text += '\n';
  out_.text += text;
  out_.lines.push_back(SourceLine{fileIndex, line});
}

void Processor::File(const std::string& source, int fileIndex, int depth) {
  const std::string text = StripComments(source, fileIndex);
  std::vector<Cond> conds;
  std::size_t pos = 0;
  int line = 1;
  // The bound includes the size itself, so an empty file still gives one line, and a file ending
  // in a newline gives a last empty one.
  while (pos <= text.size() && !full_) {
    // One logical line: backslash-newline joins the next physical line.
    std::string logical;
    const int first = line;
    while (true) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::size_t stop = end;
      if (stop > pos && text[stop - 1] == '\r') --stop;
      // A backslash at the very end of the file joins nothing, as there is no next line; it stays
      // in the text.
      const bool joined = stop > pos && text[stop - 1] == '\\' && end < text.size();
      logical.append(text, pos, (joined ? stop - 1 : stop) - pos);
      pos = end + 1;
      if (!joined) break;
      ++line;
    }
    const bool active = conds.empty() || conds.back().active;
    const std::size_t hash = logical.find_first_not_of(" \t\f\v");
    try {
      if (hash != std::string::npos && logical[hash] == '#') {
        // The directive's own blank line goes out first, because an include adds its lines during
        // the call that follows.
        Emit(std::string(), fileIndex, first);
        Directive(logical, hash, fileIndex, first, conds, depth);
      } else if (active) {
        std::string expanded;
        std::vector<std::string> disabled;
        Expand(logical, expanded, disabled, 0);
        Emit(expanded, fileIndex, first);
      } else {
        Emit(std::string(), fileIndex, first);
      }
    } catch (const LineError& e) {
      Report(fileIndex, first, e.column, e.text);
    }
    for (int extra = first; extra < line; ++extra) Emit(std::string(), fileIndex, extra + 1);
    ++line;
  }
  for (const Cond& c : conds) Report(fileIndex, c.line, 1, "#if without #endif");
}

std::string Word(const std::string& text, std::size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const std::size_t start = at;
  while (at < text.size() && IsIdentChar(text[at])) ++at;
  return text.substr(start, at - start);
}

// Conditionals are handled before the test for a skipped block, since nested ones must be tracked
// there too for each #endif to meet its own #if. The condition of a nested #if in skipped text is
// not evaluated.
void Processor::Directive(const std::string& text, std::size_t hash, int, int line,
                          std::vector<Cond>& conds, int depth) {
  std::size_t at = hash + 1;
  const std::string name = Word(text, at);
  const bool active = conds.empty() || conds.back().active;
  const int column = static_cast<int>(hash) + 1;
  if (name == "if" || name == "ifdef" || name == "ifndef") {
    bool value = false;
    if (active) {
      if (name == "if") {
        value = Condition(text, at) != 0;
      } else {
        const std::string macro = Word(text, at);
        if (macro.empty()) throw LineError{column, "#" + name + " needs a macro name"};
        value = (macros_.count(macro) != 0) == (name == "ifdef");
      }
    }
    conds.push_back(Cond{active, active && value, active && value, false, line});
  } else if (name == "elif") {
    if (conds.empty() || conds.back().sawElse) throw LineError{column, "#elif without #if"};
    Cond& c = conds.back();
    // Cleared before the condition is evaluated, so a malformed #elif leaves its branch skipped.
    // Once a branch was taken, later conditions are not evaluated at all.
    c.active = false;
    if (c.parentActive && !c.taken && Condition(text, at) != 0) c.active = c.taken = true;
  } else if (name == "else") {
    if (conds.empty() || conds.back().sawElse) throw LineError{column, "#else without #if"};
    Cond& c = conds.back();
    c.sawElse = true;
    c.active = c.parentActive && !c.taken;
    c.taken = true;
  } else if (name == "endif") {
    if (conds.empty()) throw LineError{column, "#endif without #if"};
    conds.pop_back();
  } else if (!active) {
    return;  // anything else in a skipped block is not read
  } else if (name == "define") {
    Define(text, at);
  } else if (name == "undef") {
    macros_.erase(Word(text, at));
  } else if (name == "include") {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const char open = at < text.size() ? text[at] : '\0';
    const char close = open == '"' ? '"' : open == '<' ? '>' : '\0';
    const std::size_t end = close ? text.find(close, at + 1) : std::string::npos;
    if (end == std::string::npos) throw LineError{column, "#include needs a \"name\" or <name>"};
    const std::string file = text.substr(at + 1, end - at - 1);
    if (!IsSafeIncludeName(file)) throw LineError{column, "include name \"" + file + "\" leaves the effects folder"};
    if (depth >= kMaxIncludeDepth) throw LineError{column, "includes nested deeper than 16 files"};
    for (const std::string& open_ : stack_)
      if (open_ == file) throw LineError{column, "\"" + file + "\" includes itself"};
    std::string contents, error;
    if (!include_ || !include_(file, contents, error))
      throw LineError{column, "cannot open include file \"" + file + "\"" + (error.empty() ? "" : ": " + error)};
    // The index is the position the name gets in the next statement; a file included twice has two
    // entries. The nested File call catches its own line errors, so the stack is popped even when
    // the included file has some. Macros it defines remain for the lines after the #include.
    const int index = static_cast<int>(out_.files.size());
    out_.files.push_back(file);
    stack_.push_back(file);
    File(contents, index, depth + 1);
    stack_.pop_back();
  } else if (name == "error") {
    throw LineError{column, "#error" + text.substr(at)};
  } else if (name == "pragma" || name == "line" || name.empty()) {
    // Packing and warning pragmas have no meaning here; line numbers are kept by the line map.
  } else {
    throw LineError{column, "unknown directive #" + name};
  }
}

void Processor::Define(const std::string& text, std::size_t at) {
  const std::string name = Word(text, at);
  if (name.empty() || !IsIdentStart(name[0])) throw LineError{static_cast<int>(at) + 1, "#define needs a macro name"};
  Macro m;
  // Only a parenthesis directly after the name starts a parameter list. With a space between, as
  // in "A (x)", the macro is a plain one whose body is "(x)".
  if (at < text.size() && text[at] == '(') {
    m.function = true;
    ++at;
    while (true) {
      const std::string param = Word(text, at);
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
      if (at >= text.size()) throw LineError{static_cast<int>(at) + 1, "unterminated macro parameter list"};
      if (!param.empty()) m.params.push_back(param);
      if (text[at] == ')') {
        ++at;
        break;
      }
      if (text[at] != ',' || param.empty()) throw LineError{static_cast<int>(at) + 1, "bad macro parameter list"};
      ++at;
    }
  }
  const std::size_t start = text.find_first_not_of(" \t", at);
  m.body = start == std::string::npos ? std::string() : text.substr(start);
  while (!m.body.empty() && (m.body.back() == ' ' || m.body.back() == '\t' || m.body.back() == '\r')) m.body.pop_back();
  // Stringizing and pasting are not supported; only outside literals do they mean anything.
  bool inLiteral = false;
  for (char c : m.body) {
    if (c == '"') inLiteral = !inLiteral;
    if (c == '#' && !inLiteral) throw LineError{static_cast<int>(start) + 1, "# and ## in macros are not supported"};
  }
  macros_[name] = std::move(m);
}

// Copies a literal starting at i (a quote) to out; returns the index after it.
std::size_t CopyLiteral(const std::string& in, std::size_t i, std::string& out) {
  const char q = in[i];
  std::size_t j = i + 1;
  while (j < in.size() && in[j] != q) j += in[j] == '\\' ? 2 : 1;
  // An unterminated literal, or one ending in a backslash, can push j past the end; the limit
  // makes it run to the end of the text.
  j = std::min(j + 1, in.size());
  out.append(in, i, j - i);
  return j;
}

// Appends the expansion of one piece of text to out, calling itself for arguments and bodies. The
// disabled list holds the macros being expanded, whose names are copied as they stand: with A
// defined as "A + 1", A gives "A + 1" and stops there. An error leaves the list unrestored, which
// does no harm because each line starts with a new one.
void Processor::Expand(const std::string& in, std::string& out, std::vector<std::string>& disabled, int depth) {
  if (depth > kMaxExpansionDepth) throw LineError{1, "macros nested deeper than 64 expansions"};
  std::size_t i = 0;
  while (i < in.size()) {
    if (out.size() > kMaxOutput) throw LineError{1, "a macro expands to more than 8 MiB"};
    const char c = in[i];
    if (c == '"' || c == '\'') {
      i = CopyLiteral(in, i, out);
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // A number's letters (suffixes, exponents, hex digits) are never macro names.
      while (i < in.size() && (IsIdentChar(in[i]) || in[i] == '.')) out += in[i++];
      continue;
    }
    if (!IsIdentStart(c)) {
      out += c;
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < in.size() && IsIdentChar(in[i])) ++i;
    const std::string ident = in.substr(start, i - start);
    const auto found = macros_.find(ident);
    bool off = found == macros_.end();
    for (const std::string& d : disabled) off = off || d == ident;
    if (off) {
      out += ident;
      continue;
    }
    const Macro& m = found->second;
    std::string body = m.body;
    if (m.function) {
      std::size_t j = i;
      while (j < in.size() && (in[j] == ' ' || in[j] == '\t')) ++j;
      // Without a parenthesis the name of a function-like macro is ordinary text. The index has
      // not moved, so the blanks after it are still copied.
      if (j >= in.size() || in[j] != '(') {
        out += ident;
        continue;
      }
      std::vector<std::string> args(1);
      // Commas split arguments only outside inner parentheses: F(g(a,b),c) has the two arguments
      // "g(a,b)" and "c". An inner ")" lowers the count and is kept as text; one met at count 0
      // ends the call.
      int nesting = 0;
      ++j;
      for (;; ++j) {
        if (j >= in.size()) throw LineError{static_cast<int>(start) + 1, "macro call of " + ident + " does not close on its line"};
        const char a = in[j];
        if (a == '"' || a == '\'') {
          j = CopyLiteral(in, j, args.back()) - 1;
        } else if (a == '(') {
          ++nesting;
          args.back() += a;
        } else if (a == ')' && nesting-- == 0) {
          break;
        } else if (a == ',' && nesting == 0) {
          args.emplace_back();
        } else {
          args.back() += a;
        }
      }
      i = j + 1;
      // Empty parentheses are first read as one blank argument, which has to go before the counts
      // are compared for a macro without parameters.
      if (m.params.empty() && args.size() == 1 && args[0].find_first_not_of(" \t") == std::string::npos) args.clear();
      if (args.size() != m.params.size())
        throw LineError{static_cast<int>(start) + 1, "macro " + ident + " takes " + std::to_string(m.params.size()) +
                                                         " arguments, not " + std::to_string(args.size())};
      std::vector<std::string> expandedArgs;
      for (std::string& a : args) {
        a.erase(0, a.find_first_not_of(" \t"));
        a.erase(a.find_last_not_of(" \t") + 1);
        std::string e;
        Expand(a, e, disabled, depth + 1);
        expandedArgs.push_back(std::move(e));
      }
      // Parameters are replaced as whole words, and the result goes to a separate string that is
      // not searched for parameters again. With SUB(a,b) defined as "a-b", SUB(b,1) gives "b-1"
      // and not "1-1".
      std::string substituted;
      for (std::size_t k = 0; k < m.body.size();) {
        if (m.body[k] == '"' || m.body[k] == '\'') {
          k = CopyLiteral(m.body, k, substituted);
        } else if (IsIdentStart(m.body[k])) {
          const std::size_t s = k;
          while (k < m.body.size() && IsIdentChar(m.body[k])) ++k;
          const std::string word = m.body.substr(s, k - s);
          std::size_t p = 0;
          while (p < m.params.size() && m.params[p] != word) ++p;
          substituted += p < m.params.size() ? expandedArgs[p] : word;
        } else {
          substituted += m.body[k++];
        }
      }
      body = std::move(substituted);
    }
    if (++expansions_ > kMaxExpansions) {
      // The rest of the file would only repeat the error.
      full_ = true;
      throw LineError{static_cast<int>(start) + 1, "more than 1 Mi macro expansions"};
    }
    disabled.push_back(ident);
    Expand(body, out, disabled, depth + 1);
    disabled.pop_back();
  }
}

// Integer expressions of #if and #elif.
class ConditionParser {
 public:
  // Keeps a reference to the text, so the string must outlive the parser.
  explicit ConditionParser(const std::string& text) : s_(text) {}
  std::int64_t Parse() {
    const std::int64_t v = Ternary();
    Skip();
    if (at_ < s_.size()) throw LineError{1, "unexpected '" + s_.substr(at_, 1) + "' in #if"};
    return v;
  }

 private:
  void Skip() {
    while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }
  // Takes an operator only if it is not the start of a longer one. In "1 && 2" the level of "&" is
  // tried before that of "&&" and must refuse. "!" is exempt when another "!" follows, so "!!x"
  // works, while "!=" is still left alone.
  bool Eat(const char* op) {
    Skip();
    const std::size_t n = std::char_traits<char>::length(op);
    if (s_.compare(at_, n, op) != 0) return false;
    // "<" must not take the first half of "<<" or "<=", and so on.
    if (n == 1 && at_ + 1 < s_.size() && std::string("<>&|=!").find(op[0]) != std::string::npos &&
        (s_[at_ + 1] == op[0] || s_[at_ + 1] == '=') && !(op[0] == '!' && s_[at_ + 1] == '!'))
      return false;
    at_ += n;
    return true;
  }
  std::int64_t Ternary() {
    const std::int64_t c = Binary(0);
    if (!Eat("?")) return c;
    const std::int64_t a = Ternary();
    if (!Eat(":")) throw LineError{1, "missing ':' in #if"};
    const std::int64_t b = Ternary();
    return c ? a : b;
  }
  std::int64_t Binary(int level) {
    // Ordered from the loosest operators to the tightest; each level reads its operands from the
    // next, and the last one from Unary. In 1+2*3 the "+" level reads 1, then 2*3 as 6, giving 7.
    // The loop groups from the left, so 10-4-3 is 3.
    static const std::vector<std::vector<const char*>> levels = {
        {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
    if (level == static_cast<int>(levels.size())) return Unary();
    std::int64_t v = Binary(level + 1);
    while (true) {
      const char* matched = nullptr;
      for (const char* op : levels[level])
        if (Eat(op)) {
          matched = op;
          break;
        }
      if (!matched) return v;
      const std::int64_t r = Binary(level + 1);
      const std::string op = matched;
      // Unsigned arithmetic wraps, where signed overflow would be undefined.
      const auto u = [](std::int64_t x) { return static_cast<std::uint64_t>(x); };
      if (op == "||") v = v || r;
      else if (op == "&&") v = v && r;
      else if (op == "|") v |= r;
      else if (op == "^") v ^= r;
      else if (op == "&") v &= r;
      else if (op == "==") v = v == r;
      else if (op == "!=") v = v != r;
      else if (op == "<=") v = v <= r;
      else if (op == ">=") v = v >= r;
      else if (op == "<") v = v < r;
      else if (op == ">") v = v > r;
      else if (op == "<<") v = static_cast<std::int64_t>(u(v) << (u(r) & 63));
      else if (op == ">>") v = static_cast<std::int64_t>(u(v) >> (u(r) & 63));
      else if (op == "+") v = static_cast<std::int64_t>(u(v) + u(r));
      else if (op == "-") v = static_cast<std::int64_t>(u(v) - u(r));
      else if (op == "*") v = static_cast<std::int64_t>(u(v) * u(r));
      else {
        // The smallest value divided by -1 does not fit 64 bits, so it is refused along with a
        // zero divisor.
        if (r == 0 || (r == -1 && v == INT64_MIN)) throw LineError{1, "division by zero in #if"};
        v = op == "/" ? v / r : v % r;
      }
    }
  }
  std::int64_t Unary() {
    // Bounds the recursion that parentheses and prefix operators cause.
    if (++depth_ > 256) throw LineError{1, "#if expression nested too deeply"};
    std::int64_t v;
    if (Eat("!")) v = !Unary();
    else if (Eat("~")) v = ~Unary();
    else if (Eat("-")) v = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(Unary()));
    else if (Eat("+")) v = Unary();
    else if (Eat("(")) {
      v = Ternary();
      if (!Eat(")")) throw LineError{1, "missing ')' in #if"};
    } else {
      Skip();
      if (at_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[at_])))
        throw LineError{1, "#if needs an integer expression"};
      std::size_t end = at_;
      while (end < s_.size() && (IsIdentChar(s_[end]) || s_[end] == '.')) ++end;
      std::string number = s_.substr(at_, end - at_);
      while (!number.empty() && (number.back() == 'u' || number.back() == 'U' || number.back() == 'l' || number.back() == 'L'))
        number.pop_back();
      std::uint64_t value = 0;
      const bool hex = number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
      // A leading 0 means octal, so "010" is 8 and "08" is refused; "0x1F" is 1 * 16 + 15 = 31. A
      // point counts as digit 99, which refuses "1.5".
      const unsigned base = hex ? 16 : number.size() > 1 && number[0] == '0' ? 8 : 10;
      for (std::size_t k = hex ? 2 : 0; k < number.size(); ++k) {
        const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(number[k])));
        const unsigned digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : 99;
        if (digit >= base) throw LineError{1, "bad number '" + s_.substr(at_, end - at_) + "' in #if"};
        value = value * base + digit;
      }
      at_ = end;
      v = static_cast<std::int64_t>(value);
    }
    --depth_;
    return v;
  }

  const std::string& s_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

// The order of the passes matters: expansion would replace the name that defined asks about. With
// A defined and B as 2, "defined(A) && B > 1" becomes "1 && B > 1", then "1 && 2 > 1", which is 1.
// The last pass copies numbers whole, so the letters of 0xFF are not turned into 0.
std::int64_t Processor::Condition(const std::string& text, std::size_t at) {
  // defined X and defined(X) first, then macros, then every name left is 0.
  std::string resolved;
  const std::string rest = text.substr(at);
  for (std::size_t i = 0; i < rest.size();) {
    if (!IsIdentStart(rest[i])) {
      resolved += rest[i++];
      continue;
    }
    std::size_t j = i;
    std::string word = Word(rest, j);
    if (word == "defined") {
      while (j < rest.size() && (rest[j] == ' ' || rest[j] == '\t')) ++j;
      const bool paren = j < rest.size() && rest[j] == '(';
      if (paren) ++j;
      const std::string macro = Word(rest, j);
      while (paren && j < rest.size() && (rest[j] == ' ' || rest[j] == '\t')) ++j;
      if (macro.empty() || (paren && (j >= rest.size() || rest[j++] != ')')))
        throw LineError{static_cast<int>(at + i) + 1, "defined needs a macro name"};
      resolved += macros_.count(macro) ? " 1 " : " 0 ";
    } else {
      resolved += word;
    }
    i = j;
  }
  std::string expanded;
  std::vector<std::string> disabled;
  Expand(resolved, expanded, disabled, 0);
  std::string numeric;
  for (std::size_t i = 0; i < expanded.size();) {
    if (IsIdentStart(expanded[i])) {
      while (i < expanded.size() && IsIdentChar(expanded[i])) ++i;
      numeric += " 0 ";
    } else if (std::isdigit(static_cast<unsigned char>(expanded[i]))) {
      while (i < expanded.size() && (IsIdentChar(expanded[i]) || expanded[i] == '.')) numeric += expanded[i++];
    } else {
      numeric += expanded[i++];
    }
  }
  return ConditionParser(numeric).Parse();
}

}  // namespace

// Clears out but not the diagnostics, so success is judged by this run's own flag and not by the
// error count. The main file takes index 0, matching the File call. On false, out can hold partial
// text.
bool Preprocess(const std::string& source, const std::string& fileName, const IncludeCallback& include,
                Preprocessed& out, Diagnostics& diagnostics) {
  out = Preprocessed();
  out.files.push_back(fileName);
  Processor p(include, out, diagnostics);
  p.File(source, 0, 0);
  return !p.Failed();
}

}  // namespace fx
