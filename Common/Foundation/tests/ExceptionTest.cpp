/*
 * Follows an error from its format text to the user: placeholders are filled with %, the result is
 * read as wide text or UTF-8, and a message box or debug line puts it out. Boxes and traces go to
 * process-wide sinks, which the tests swap for recorders and must put back. Reference counting and
 * the delete helpers are checked with an object that counts its own destructions.
 */
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/MessageBox.h"
#include "Foundation/common/Ownership.h"
#include "Foundation/debug/Trace.h"
#include "Foundation/geometry/Mesh.h"
#include "Platform/Debug/Sinks.h"

namespace {

TEST(Failure, LocationPrefixAndPlaceholder) {
  common::failure bound(common::SourceLocation{L"src/Vertex.h", 182}, L"Invalid Vertex FVF (%s)");
  bound % std::wstring(L"0");
  EXPECT_EQ(bound.message(), L"src/Vertex.h(182): Invalid Vertex FVF (0)");
  EXPECT_STREQ(bound.what(), "src/Vertex.h(182): Invalid Vertex FVF (0)");

  // A placeholder still waiting for its argument prints as nothing, which leaves the two spaces
  // around it.
  common::failure unbound(common::SourceLocation{L"a.cpp", 7}, L"missing %s here");
  EXPECT_EQ(unbound.message(), L"a.cpp(7): missing  here");

  // The location is text: a '%' in its path neither breaks the format nor takes an argument.
  common::failure oddPath(common::SourceLocation{L"build%d/b.cpp", 9}, L"got %s");
  oddPath % std::wstring(L"it");
  EXPECT_EQ(oddPath.message(), L"build%d/b.cpp(9): got it");
}

// The place before a failure's text is the file's path in the source tree, however the build reached
// the file (its library's include folder, a unity batch, the source folder) and wherever the machine
// that built it keeps the tree: never an absolute path, never the build folder.
TEST(Failure, HereNamesTheFileByItsPathInTheSourceTree) {
  const common::failure here(COMMON_HERE, L"boom");
  std::wstring raised;
  try {
    // Vertex format 0 is refused inside the library, so this text carries a location from another
    // source file. Should nothing be thrown, raised stays empty and the prefix check below fails.
    geometry::VertexBuffer buffer(0, 1);
  } catch (const common::failure& error) {
    raised = error.message();
  }
  struct Case {
    std::wstring message;
    std::wstring file;
    std::wstring text;
  };
  // The expected file ends at the bracket, so the line number inside it may change freely.
  for (const Case& c : {Case{here.message(), L"Common/Foundation/tests/ExceptionTest.cpp(", L"): boom"},
                        Case{raised, L"Common/Foundation/geometry/Mesh.cpp(", L"): Invalid Vertex FVF (0)"}}) {
    SCOPED_TRACE(std::string(c.message.begin(), c.message.end()));
    // rfind with position 0 can match nowhere but at the start, which makes it a prefix test.
    EXPECT_EQ(c.message.rfind(c.file, 0), 0u);
    EXPECT_NE(c.message.find(c.text), std::wstring::npos);
    EXPECT_EQ(c.message.find(L"build"), std::wstring::npos);
  }
}

TEST(FormatedException, SurplusArgumentsAreIgnoredAndWhatFollowsBinding) {
  common::formated_exception error(L"%d and %d");
  error % 1;
  EXPECT_STREQ(error.what(), "1 and ");
  error % 2;
  EXPECT_STREQ(error.what(), "1 and 2");
  // Formatting an error must not raise a different error, so the third argument is dropped here,
  // whereas common::format throws too_many_args.
  EXPECT_NO_THROW(error % 3);
  EXPECT_EQ(error.message(), L"1 and 2");

  // Only the arguments are quiet: a malformed text is still refused while the exception is built.
  EXPECT_THROW(common::formated_exception(L"100%"), boost::io::bad_format_string);
  EXPECT_THROW(common::failure(common::SourceLocation{L"a.cpp", 1}, L"%1"), boost::io::bad_format_string);
}

TEST(FormatedException, ThrowKeepsTheStaticType) {
  try {
    // throw copies its operand by static type, so % has to hand back a failure. A reference to the
    // base would throw just the base part, and this handler would not match.
    throw common::failure(L"name %s") % std::wstring(L"x");
  } catch (const common::failure& e) {
    EXPECT_EQ(e.message(), L"name x");
    return;
  }
  FAIL() << "failure was sliced";
}

TEST(Exception, CopyCarriesFullText) {
  common::formated_exception original(L"%s!");
  original % std::wstring(L"hi");
  // Copying into the base type drops the derived part on purpose; the bound text has to survive in
  // what remains.
  const common::exception copy(original);
  EXPECT_EQ(copy.message(), L"hi!");
}

TEST(FormatedException, CopyKeepsTheBoundArgumentsAndBindsOnItsOwn) {
  common::failure original(L"%d and %d");
  original % 1;
  EXPECT_STREQ(original.what(), "1 and ");
  // The copy takes over the 1 already bound, then binds 2 without touching the original's format.
  common::failure copy(original);
  copy % 2;
  EXPECT_STREQ(copy.what(), "1 and 2");
  EXPECT_STREQ(original.what(), "1 and ");
}

TEST(Exception, WhatNeverThrowsOnUnencodableText) {
  // A lone surrogate has no UTF-8 form and comes out as '?'. std::exception::what is noexcept, so
  // an exception leaving it would end the program.
  const common::exception error(std::wstring(L"bad ") + wchar_t(0xD800) + L" text");
  const char* text = nullptr;
  EXPECT_NO_THROW(text = error.what());
  EXPECT_STREQ(text, "bad ? text");
}

TEST(Exception, WhatIsUtf8) {
  const common::exception error(L"H\u00e4user");
  // U+00E4 becomes the two bytes C3 A4; the hex escape ends there because 'u' is no hex digit.
  EXPECT_STREQ(error.what(), "H\xc3\xa4user");
}

TEST(IoError, MessagesAndCopies) {
  struct Case {
    std::wstring expected;
    std::wstring actual;
  };
  const Case cases[] = {
      {L"a/b (FileOpen error)", common::file_open_error(L"a/b").message()},
      {L"a/b (ReadWrite error)", common::read_write_error(L"a/b").message()},
      {L"a/b (Unsupported)", common::unsupported_error(L"a/b").message()},
      {L"a/b (Path not found)", common::path_not_found_error(L"a/b").message()},
      {L"a/b (Access violation)", common::access_violation_error(L"a/b").message()},
      {L"a/b (Unknown error)", common::unknown_error(L"a/b").message()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);

  // The path can be read apart from the message, and both survive a copy.
  const common::file_open_error original(L"Maps/x.dat");
  const common::file_open_error copy(original);
  EXPECT_EQ(copy.message(), L"Maps/x.dat (FileOpen error)");
  EXPECT_EQ(copy.path(), L"Maps/x.dat");
}

TEST(Format, KeepsErrorReporting) {
  // Unlike the exceptions, the plain format throws on too few as well as too many arguments.
  common::format f(L"%d");
  EXPECT_THROW(f.str(), boost::io::too_few_args);
  f % 1;
  EXPECT_THROW(f % 2, boost::io::too_many_args);
  EXPECT_EQ((common::format(L"%02d:%0.02f %%") % 5 % 1.5).str(), L"05:1.50 %");
}

// Records requests instead of opening boxes. The answer 7 is arbitrary, there to show that the
// sink's return value reaches the caller.
class CapturedBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::SetMessageBoxSink([this](const platform::MessageBoxRequest& r) {
      shown_.push_back(r);
      return 7;
    });
  }
  // The sink captures this fixture, so it must be gone before the fixture is destroyed.
  void TearDown() override { platform::SetMessageBoxSink(previous_); }

  std::vector<platform::MessageBoxRequest> shown_;
  platform::MessageBoxSink previous_;
};

TEST_F(CapturedBoxes, ShownWhenComplete) {
  // Without placeholders the text is complete at once and the constructor shows the box; with one,
  // the box waits for its % argument. MB_TASKMODAL is added to the caller's flags.
  common::msgbox immediate(L"no args", L"", platform::MB_ICONINFORMATION);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, L"no args");
  EXPECT_EQ(shown_[0].type, platform::MB_ICONINFORMATION | platform::MB_TASKMODAL);
  EXPECT_EQ(immediate.result(), 7);

  common::msgbox oneArg(L"value %d", L"cap", platform::MB_ICONINFORMATION);
  EXPECT_EQ(shown_.size(), 1u);
  oneArg % 5;
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].text, L"value 5");
  EXPECT_EQ(shown_[1].caption, L"cap");
}

TEST_F(CapturedBoxes, ManualShowOnly) {
  // The final false turns off showing on completion, so even a fully bound text waits for Show.
  common::msgbox box(L"x %d", L"", 0, nullptr, false);
  box % 1;
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(box.Show(), 7);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, L"x 1");
}

TEST_F(CapturedBoxes, FromExceptionShowsTheMessageAsItStands) {
  const struct {
    std::wstring path;
    std::wstring shown;
  } cases[] = {
      {L"p", L"p (FileOpen error)"},
      // '%' in a message is text: no placeholder waits for an argument, no malformed format.
      {L"Maps/100%d.map", L"Maps/100%d.map (FileOpen error)"},
      {L"50%", L"50% (FileOpen error)"},
  };
  for (const auto& c : cases) {
    // Each case expects exactly one box, so the record starts empty.
    shown_.clear();
    common::msgbox box(common::file_open_error(c.path), L"", platform::MB_ICONINFORMATION);
    ASSERT_EQ(shown_.size(), 1u) << c.path;
    EXPECT_EQ(shown_[0].text, c.shown);
  }
}

TEST_F(CapturedBoxes, TopLevelReportOfAnyError) {
  // exception_ptr lets one table hold unrelated types. The library's own errors show their message
  // as it stands, others are wrapped as "Error (...)". The byte FF cannot occur in UTF-8 and turns
  // into U+FFFD.
  const struct {
    std::exception_ptr error;
    std::wstring shown;
  } cases[] = {
      {std::make_exception_ptr(common::failure(common::SourceLocation{L"a.cpp", 3}, L"bad %s") % std::wstring(L"x")),
       L"a.cpp(3): bad x"},
      {std::make_exception_ptr(common::path_not_found_error(L"Maps/50%")), L"Maps/50% (Path not found)"},
      {std::make_exception_ptr(std::runtime_error("boom")), L"Error (boom)"},
      {std::make_exception_ptr(std::runtime_error("bad \xff byte")), L"Error (bad \ufffd byte)"},
  };
  for (const auto& c : cases) {
    shown_.clear();
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& error) {
      EXPECT_EQ(common::ShowError(error), 7);
    }
    ASSERT_EQ(shown_.size(), 1u) << c.shown;
    EXPECT_EQ(shown_[0].text, c.shown);
    EXPECT_EQ(shown_[0].caption, L"");
    EXPECT_EQ(shown_[0].owner, nullptr);
    EXPECT_EQ(shown_[0].type, platform::MB_ICONINFORMATION | platform::MB_TASKMODAL);
  }
}

TEST(Trace, WritesWhenLastArgumentIsBound) {
  std::vector<std::wstring> lines;
  auto previous = platform::SetDebugOutputSink([&](const std::wstring& t) { lines.push_back(t); });
  debug::trace(L"plain\n");
  // Two lines in total prove that nothing is written after the first argument, when the text is
  // still incomplete.
  debug::trace(L"%d-%s") % 1 % std::wstring(L"two");
  // Restored before the assertions: ASSERT_EQ returns on failure, and the sink would be left with
  // a reference to the dead lines vector.
  platform::SetDebugOutputSink(previous);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], L"plain\n");
  EXPECT_EQ(lines[1], L"1-two");
}

// The counter is held by reference, so a copy reports its death to the same place.
struct Tracked : common::basic_counted {
  explicit Tracked(int& deaths) : deaths_(deaths) {}
  ~Tracked() override { ++deaths_; }
  int& deaths_;
};

TEST(BasicCounted, CountsAndDeletes) {
  int deaths = 0;
  auto* raw = new Tracked(deaths);
  // A new object has no holders; the first intrusive_ptr raises the count to 1, and dropping the
  // last one deletes it.
  EXPECT_EQ(raw->use_count(), 0);
  {
    boost::intrusive_ptr<Tracked> first(raw);
    EXPECT_EQ(raw->use_count(), 1);
    {
      boost::intrusive_ptr<Tracked> second(first);
      EXPECT_EQ(raw->use_count(), 2);
    }
    EXPECT_EQ(deaths, 0);
    // A copy is another object: it starts without holders of its own.
    const Tracked copy(*raw);
    EXPECT_EQ(copy.use_count(), 0);
    EXPECT_EQ(raw->use_count(), 1);
  }
  // One death is the copy leaving its block, the other the original losing its last holder.
  EXPECT_EQ(deaths, 2);
}

TEST(Ownership, DeleteHelpers) {
  int deaths = 0;
  Tracked* one = new Tracked(deaths);
  common::DeleteAndNull(one);
  EXPECT_EQ(one, nullptr);
  // A second call on the pointer, now null, does nothing.
  common::DeleteAndNull(one);
  std::vector<Tracked*> many{new Tracked(deaths), nullptr, new Tracked(deaths)};
  common::DeleteOwnedPointers(many);
  EXPECT_EQ(deaths, 3);
  EXPECT_TRUE(many.empty());
  // Clearing alone would keep the storage; a capacity of 0 shows it was released. The deaths are
  // one plus the two non-null entries.
  EXPECT_EQ(many.capacity(), 0u);
}

}  // namespace
