#pragma once
// The C-style preprocessor of effect files: #include through the caller's callback, #define and #undef
// (object-like and function-like macros), #if/#ifdef/#ifndef/#elif/#else/#endif with integer
// expressions and defined(), #error; #pragma and #line lines are dropped. The effect parser and the
// shader compiler both read its output, so both see the same text.
//
// The output keeps one line for every line read: comments become spaces, lines of skipped blocks and
// directives become empty, and a line without macros keeps its columns. Lines gives the file and line
// each output line came from, so every message can name the place in the file it was written in.
// Limits on include depth, macro nesting and output size keep hostile files from exhausting the
// process; a file that hits one is an error like any other.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace fx {

// Reads an include file: the name as written, its contents out; false with a reason on failure.
using IncludeCallback = std::function<bool(const std::string& name, std::string& contents, std::string& error)>;

struct SourceLine {
  int file = 0;  // index into Preprocessed::files
  int line = 1;
};

struct Preprocessed {
  std::string text;                // lines joined with '\n'
  std::vector<SourceLine> lines;   // one per line of text
  std::vector<std::string> files;  // files[0] is the main file's name
};

// Collects messages in the "file(line,column): error: text" form.
class Diagnostics {
 public:
  void Error(const std::string& file, int line, int column, const std::string& text);
  void Warning(const std::string& file, int line, int column, const std::string& text);
  // A message already in the final form (from the shader compiler).
  void Raw(const std::string& line, bool error);
  bool HasErrors() const { return errors_ > 0; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int errors_ = 0;
};

// False when an error was reported; the output is then incomplete.
bool Preprocess(const std::string& source, const std::string& fileName, const IncludeCallback& include,
                Preprocessed& out, Diagnostics& diagnostics);

// Whether an include name stays inside the folder effects are read from: relative, no "..", no
// drive or root.
bool IsSafeIncludeName(const std::string& name);

}  // namespace fx
