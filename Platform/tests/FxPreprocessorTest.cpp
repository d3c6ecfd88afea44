/*
 * Runs short effect sources, held as strings, through the preprocessor and checks the output text,
 * the map from output lines back to file and line, and the messages. The Preprocess helper hands
 * the source and a map of include files to fx::Preprocess and packs the results into an Outcome,
 * whose text Lines then cuts up for comparison by line. The last test passes the preprocessed
 * result on to the parser, which needs the text and line map made by the first stage.
 */
#include <gtest/gtest.h>

#include "FxTestSupport.h"
#include "Platform/Fx/EffectParser.h"
#include "Platform/Fx/Preprocessor.h"

namespace {

// The messages travel with the result so that a failed check can print why the source was refused.
struct Outcome {
  bool ok = false;
  fx::Preprocessed out;
  std::string messages;
};

// The source goes by the name main.fx, which the expected messages below rely on. An include
// missing from the map is looked for in the fixture folder.
Outcome Preprocess(const std::string& source, std::map<std::string, std::string> includes = {}) {
  Outcome r;
  fx::Diagnostics d;
  r.ok = fx::Preprocess(source, "main.fx", fx_test::Includes(std::move(includes)), r.out, d);
  r.messages = d.Text();
  return r;
}

// Text with n line breaks gives n + 1 entries, so "a\n" gives "a" and "". Even empty text gives
// one entry, which is why back() can be called on the result.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    // After a final line break, start equals the text's size. substr accepts that position and
    // returns an empty string, so the last empty line is kept.
    start = end + 1;
  }
}

TEST(FxPreprocessorTest, KeepsLinesAndColumns) {
  const Outcome r = Preprocess("float a; // note\n/* two\nlines */ float b;\n  float c;");
  ASSERT_TRUE(r.ok) << r.messages;
  const auto lines = Lines(r.out.text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "float a;        ");
  EXPECT_EQ(lines[2], "         float b;");
  EXPECT_EQ(lines[3], "  float c;");
  EXPECT_EQ(r.out.lines[3].line, 4);
}

TEST(FxPreprocessorTest, ExpandsMacros) {
  // Each source ends with the line under test, since the directives before it leave lines of their
  // own in the output. In the MUL case N is not defined and must come through untouched. In the F
  // case the inner brackets keep the comma from splitting the argument. In the LONG case the blank
  // before the backslash and the two that indent the next line add up to three.
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"#define N 4\nfloat x[N];", "float x[4];"},
      {"#define MUL(a, b) ((a) * (b))\nfloat y = MUL(2, N + 1);", "float y = ((2) * (N + 1));"},
      {"#define A B\n#define B A\nA", "A"},  // no endless recursion
      {"#define F(x) x\nF((1, 2))", "(1, 2)"},
      {"#define E()\nE() z", " z"},
      {"#define S \"N\"\nS", "\"N\""},
      {"#define N 4\n#undef N\nN", "N"},
      {"#define LONG first \\\n  second\nLONG", "first   second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const Outcome r = Preprocess(c.source);
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(Lines(r.out.text).back(), c.expected);
  }
}

TEST(FxPreprocessorTest, EvaluatesConditions) {
  // TWO * 3 is 6, so the first block is kept. 2 << 4 is 32, more than 31, so the #elif is taken.
  // The 1/0 sits inside a skipped block and must not be evaluated, or the run would fail with a
  // division by zero.
  const Outcome r = Preprocess(
      "#define TWO 2\n"
      "#if TWO * 3 == 6 && defined(TWO) && !defined MISSING\nyes1\n#else\nno1\n#endif\n"
      "#ifdef MISSING\nno2\n#elif (TWO << 4) > 31 ? 1 : 0\nyes2\n#else\nno3\n#endif\n"
      "#ifndef TWO\nno4\n#if 1/0\n#endif\n#endif\n");
  ASSERT_TRUE(r.ok) << r.messages;
  EXPECT_NE(r.out.text.find("yes1"), std::string::npos);
  EXPECT_NE(r.out.text.find("yes2"), std::string::npos);
  // One search covers no1 to no4, as none of the kept text contains "no".
  EXPECT_EQ(r.out.text.find("no"), std::string::npos);
}

TEST(FxPreprocessorTest, IncludesKeepTheirOwnLines) {
  const Outcome r = Preprocess("a\n#include \"inc.fxh\"\nb\n", {{"inc.fxh", "x\ny\n"}});
  ASSERT_TRUE(r.ok) << r.messages;
  ASSERT_EQ(r.out.files.size(), 2u);
  EXPECT_EQ(r.out.files[1], "inc.fxh");
  // a, the directive's own empty line, x, y, the include's last empty line, b.
  const auto lines = Lines(r.out.text);
  const std::size_t b = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), "b") - lines.begin());
  // A failed find gives lines.size(), which must not be used as an index into the line map.
  ASSERT_LT(b, lines.size());
  EXPECT_EQ(r.out.lines[b].file, 0);
  EXPECT_EQ(r.out.lines[b].line, 3);
  const std::size_t y = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), "y") - lines.begin());
  EXPECT_EQ(r.out.lines[y].file, 1);
  EXPECT_EQ(r.out.lines[y].line, 2);
}

TEST(FxPreprocessorTest, ReportsErrorsWithTheirPlace) {
  // The message only has to occur somewhere in the text, so a case gives the file, line and column
  // just where the place matters. "\n#endif" has its directive on the second line, hence
  // main.fx(2,1).
  const struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"\n#endif", "main.fx(2,1): error: #endif without #if"},
      {"#else", "#else without #if"},
      {"#if 1 +\n#endif", "#if needs an integer expression"},
      {"#if 1 / 0\n#endif", "division by zero in #if"},
      {"#bogus", "main.fx(1,1): error: unknown directive #bogus"},
      {"#error stop here", "#error stop here"},
      {"#define P(a) a\nP(1, 2)", "main.fx(2,1): error: macro P takes 1 arguments, not 2"},
      {"#define P(a) a\nP(1,\n2)", "does not close on its line"},
      {"#define Q(a) #a", "# and ## in macros are not supported"},
      {"#include \"self.fxh\"", "\"self.fxh\" includes itself"},
      {"#include \"/etc/passwd\"", "leaves the effects folder"},
      {"#include \"a\\..\\b\"", "leaves the effects folder"},
      {"#include \"c:x\"", "leaves the effects folder"},
      {"/* open", "unterminated comment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // The include map is the same for all cases, but only the self.fxh case reads from it: main.fx
    // includes the file, which then names itself.
    const Outcome r = Preprocess(c.source, {{"self.fxh", "#include \"self.fxh\"\n"}});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
  }
}

TEST(FxPreprocessorTest, MacroBombsStopAtTheLimit) {
  std::string source = "#define A0 x x x x x x x x x x x x x x x x\n";
  // Each level uses the one before it eight times, so A7 stands for 16 * 8^7 = 33,554,432 letters,
  // far past 8 MiB, from a source of only nine lines.
  for (int i = 1; i < 8; ++i)
    source += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + " A" +
              std::to_string(i - 1) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + " A" +
              std::to_string(i - 1) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
  source += "A7\n";
  const Outcome r = Preprocess(source);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.messages.find("more than 8 MiB"), std::string::npos) << r.messages;
}

// Macros that expand to nothing, each to two of the one before: no output, but doubled work at every
// level (a few hundred bytes of file stopped the start-up). The file is refused, named.
TEST(FxPreprocessorTest, EmptyMacroBombsStopAtTheWorkLimit) {
  std::string source = "#define A0\n";
  for (int i = 1; i <= 40; ++i) {
    source += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
  }
  source += "A40\nA40\n";
  const Outcome r = Preprocess(source);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.messages.find("main.fx(42,1): error: more than 1 Mi macro expansions"), std::string::npos) << r.messages;
  EXPECT_EQ(r.messages.find("main.fx(43"), std::string::npos) << "one error, not one per line: " << r.messages;
}

// Two dots are refused only as a whole path part: "a..b.fxh" is a plain file name, while
// "a/../../x" climbs out of the folder.
TEST(FxPreprocessorTest, IncludeNamesStayInside) {
  EXPECT_TRUE(fx::IsSafeIncludeName("common.fxh"));
  EXPECT_TRUE(fx::IsSafeIncludeName("shared/lights.fxh"));
  EXPECT_TRUE(fx::IsSafeIncludeName("a..b.fxh"));
  EXPECT_FALSE(fx::IsSafeIncludeName(""));
  EXPECT_FALSE(fx::IsSafeIncludeName("../x"));
  EXPECT_FALSE(fx::IsSafeIncludeName("a/../../x"));
  EXPECT_FALSE(fx::IsSafeIncludeName("\\x"));
  EXPECT_FALSE(fx::IsSafeIncludeName(".."));
}

// The parser takes out the effect's own parts and leaves the shader code where it was.
TEST(FxParserTest, BlanksTheEffectsOwnPartsInPlace) {
  fx::Preprocessed pp;
  fx::Diagnostics d;
  // The include callback may be null here because the source has no #include.
  ASSERT_TRUE(fx::Preprocess("float4 c : COLOR0 <int a = 1;> = {1, 2, 3, 4};\ntexture t;\n"
                             "float4 f() { return c; }\ntechnique T { pass P { ZEnable = true; } }\n",
                             "x.fx", nullptr, pp, d));
  fx::parse::Effect e;
  ASSERT_TRUE(fx::parse::ParseEffect(pp, e, d)) << d.Text();
  const auto lines = Lines(e.shaderText);
  // The name ends at column 9. The semantic, annotation and default value after it turn into
  // blanks, while the closing semicolon stays so that the declaration is still complete.
  EXPECT_EQ(lines[0].substr(0, 9), "float4 c ");
  EXPECT_EQ(lines[0].find_first_of(":<={", 9), std::string::npos);
  EXPECT_EQ(lines[0].back(), ';');
  // A texture declaration goes entirely, its semicolon included, but its line remains so that the
  // function below keeps its line number.
  EXPECT_EQ(lines[1].find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(lines[2], "float4 f() { return c; }");
  EXPECT_EQ(lines[3].find_first_not_of(' '), std::string::npos);
  // The blanked texture still counts as a parameter, next to c.
  ASSERT_EQ(e.parameters.size(), 2u);
  EXPECT_EQ(e.parameters[0].semantic, "COLOR0");
  EXPECT_EQ(e.parameters[0].annotations.at(0).Name, "a");
  EXPECT_EQ(e.parameters[0].defaults, (std::vector<float>{1, 2, 3, 4}));
  ASSERT_EQ(e.techniques.size(), 1u);
  EXPECT_EQ(e.techniques[0].passes[0].states[0].name, "ZEnable");
  ASSERT_EQ(e.functions.size(), 1u);
  EXPECT_TRUE(e.functions[0].defined);
}

}  // namespace
