/*
 * Checks the log from the text streamed into debug::Log to the bytes in the file. A thread
 * collects its text in a line of its own; ending or flushing the line passes it to the one
 * LogFile, whose flags, mask and open file decide what is written. The tests share that instance,
 * so the fixture resets it around each of them. A manual clock stands still unless a test advances
 * it, which makes the expected prefixes exact.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Platform/Clock/Clock.h"
#include "TempFolder.h"

namespace {

using debug::LogFile;

class Log : public ::testing::Test {
 protected:
  void SetUp() override { LogFile::Instance().Reset(); }
  void TearDown() override { LogFile::Instance().Reset(); }

  LogFile& log() { return LogFile::Instance(); }
  void Open(const std::string& name = "game.log") { log().Open(folder_.Path(name)); }
  std::string Text(const std::string& name = "game.log") const { return folder_.Read(name); }

  // 1234 ms after the system started.
  platform::ManualClock clock_{1000, 1234};
  platform::ScopedClock installedClock_{clock_};
  TempFolder folder_;
};

TEST_F(Log, LinesCarryTheMillisecondsPrefix) {
  Open();
  debug::Log << L"Tank " << 5 << L" ready" << std::endl;
  clock_.AdvanceCounter(1);
  debug::Log() << L"next\n";
  EXPECT_EQ(Text(), "      1234  Tank 5 ready\n      1235  next\n");
}

TEST_F(Log, TextBeforeOpeningIsLostExceptTheBegunLine) {
  debug::Log << L"lost" << std::endl;
  // Without a file the ended line is dropped, but this one stays in the thread's buffer and is
  // written whole when it ends.
  debug::Log << L"begun ";
  Open();
  debug::Log << L"ended" << std::endl;
  EXPECT_EQ(Text(), "      1234  begun ended\n");
}

TEST_F(Log, FlushInTheMiddleContinuesTheSameLine) {
  Open();
  debug::Log << L"part one, " << std::flush;
  EXPECT_EQ(Text(), "      1234  part one, ");
  clock_.AdvanceCounter(10);
  // The clock now stands at 1244, but a line gets its prefix once, so the second part follows
  // bare.
  debug::Log << L"part two" << std::endl;
  EXPECT_EQ(Text(), "      1234  part one, part two\n");
}

TEST_F(Log, EndLineOnlyEndsABegunLine) {
  Open();
  log().EndLine();
  EXPECT_EQ(Text(), "");
  debug::Log << L"script says";
  log().EndLine();
  log().EndLine();
  EXPECT_EQ(Text(), "      1234  script says\n");
}

TEST_F(Log, FileOutputBitGatesTheFile) {
  Open();
  log().SetFlags(LogFile::MillisecondsPrefix);
  debug::Log << L"hidden" << std::endl;
  debug::Log << L"hidden too, ";
  log().EndLine();
  log().SetFlags(LogFile::DefaultFlags);
  debug::Log << L"shown" << std::endl;
  EXPECT_EQ(Text(), "      1234  shown\n");
}

TEST_F(Log, PrefixBits) {
  Open();
  log().SetFlags(LogFile::FileOutput);
  debug::Log << L"bare" << std::endl;
  log().SetFlags(LogFile::FileOutput | LogFile::DatePrefix | LogFile::TimePrefix | LogFile::MillisecondsPrefix);
  debug::Log << L"full" << std::endl;
  const std::string text = Text();
  // One space precedes the text even with no prefix; each prefix adds its own space after it.
  EXPECT_TRUE(std::regex_match(text, std::regex(" bare\n\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d       1234  full\n")))
      << text;
}

TEST_F(Log, SecondFileTakesOverAndFailedOpenKeepsTheFirst) {
  Open("first.log");
  debug::Log << L"one" << std::endl;
  Open("second.log");
  debug::Log << L"two" << std::endl;
  EXPECT_THROW(log().Open(folder_.Path("no/such/folder.log")), common::file_open_error);
  EXPECT_TRUE(log().IsOpen());
  debug::Log << L"three" << std::endl;
  EXPECT_EQ(Text("first.log"), "      1234  one\n");
  EXPECT_EQ(Text("second.log"), "      1234  two\n      1234  three\n");
}

TEST_F(Log, OpensTheFileTheSettingsName) {
  const std::string wrong = "[Sound]\nLogFile=" + common::WideToNarrow(folder_.Path("wrong.log")) + "\n";
  folder_.Write("Common.ini", wrong);
  const common::IniFile settings(folder_.Path("Common.ini"));
  log().OpenFromSettings(settings);  // no key in "Game": the log stays closed
  EXPECT_FALSE(log().IsOpen());

  const std::string name = common::WideToNarrow(folder_.Path("from-settings.log"));
  // The settings object is not rebuilt: its next lookup sees the rewritten file. The [Sound] entry
  // stays, to show that the section counts.
  folder_.Write("Common.ini", "[Game]\nLogFile=" + name + "\n" + wrong);
  log().OpenFromSettings(settings);
  ASSERT_TRUE(log().IsOpen());
  debug::Log << L"configured" << std::endl;
  EXPECT_EQ(Text("from-settings.log"), "      1234  configured\n");

  folder_.Write("Common.ini", "[Game]\nLogFile=\n");
  log().OpenFromSettings(settings);  // an empty value changes nothing
  debug::Log << L"still here" << std::endl;
  EXPECT_EQ(Text("from-settings.log"), "      1234  configured\n      1234  still here\n");
}

TEST_F(Log, AnyTextBecomesUtf8) {
  Open();
  // 0xD800 is half of a surrogate pair; alone it has no UTF-8 form and becomes a question mark.
  debug::Log << L"H\u00e4user \u20ac \U0001F600 " << wchar_t(0xD800) << std::endl;
  EXPECT_EQ(Text(), "      1234  H\xc3\xa4user \xe2\x82\xac \xf0\x9f\x98\x80 ?\n");
}

TEST_F(Log, AFailedInsertionDoesNotSilenceLaterLines) {
  Open();
  // The null pointer puts the stream into a failed state, so its std::endl writes nothing either;
  // the next line needs a working stream again.
  debug::Log << static_cast<const wchar_t*>(nullptr) << std::endl;
  debug::Log << L"after" << std::endl;
  EXPECT_EQ(Text(), "      1234  after\n");
}

TEST_F(Log, LineFunctions) {
  Open();
  debug::LogText(L"text");
  // A null text here gives an empty line with its prefix, unlike a null streamed into debug::Log.
  debug::WriteLogLine(nullptr);
  debug::LogLine(L"line");
  debug::LogFormat(common::format(L"%s has %d") % std::wstring(L"unit"));  // a missing argument prints as nothing
  EXPECT_EQ(Text(), "      1234  text\n      1234  \n      1234  line\n      1234  unit has \n");
}

// A line judged at a time shows that time, whenever it is written; it leaves the thread's own line as
// it was, and is gated as every line is.
TEST_F(Log, ALineAtAGivenTimeCarriesThatTime) {
  Open();
  debug::Log << L"begun ";
  debug::LogLineAt(L"counted", 1200);
  // The begun line is written at 1239 but shows 1234, the time it was begun. It follows the
  // counted line, which was written first.
  clock_.AdvanceCounter(5);
  debug::Log << L"ended" << std::endl;
  log().SetMask(0);
  debug::LogLineAt(L"filtered", 1300);
  EXPECT_EQ(Text(), "      1200  counted\n      1234  begun ended\n");
}

TEST_F(Log, MaskFiltersWholeStreams) {
  Open();
  log().SetMask(0);
  debug::Log << L"filtered" << std::endl;
  log().SetMask(-1);
  debug::Log << L"kept" << std::endl;
  EXPECT_EQ(Text(), "      1234  kept\n");
}

TEST_F(Log, LinesOfConcurrentWritersStayWhole) {
  Open();
  constexpr int Threads = 4;
  constexpr int Lines = 300;
  std::vector<std::thread> writers;
  for (int t = 0; t < Threads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < Lines; ++i) {
        // Several pieces per line, so that an unguarded log would interleave them.
        debug::Log << L"thread " << t << L" line " << i << L" \u00e9nd" << std::endl;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::istringstream text(Text());
  std::string line;
  std::vector<int> next(Threads, 0);
  int count = 0;
  const std::regex shape("      1234  thread (\\d) line (\\d+) \xc3\xa9nd");
  while (std::getline(text, line)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    const int t = std::stoi(match[1]);
    // Lines of different threads may alternate freely, but each thread's own numbers must run from
    // 0 to 299 without a gap or a swap.
    EXPECT_EQ(std::stoi(match[2]), next[t]++);
    ++count;
  }
  EXPECT_EQ(count, Threads * Lines);
}

TEST_F(Log, ThreadEndingMidLineStillGetsItsLineWritten) {
  Open();
  // The thread does not end its line; the end of the thread does, newline included.
  std::thread([] { debug::Log << L"unfinished"; }).join();
  EXPECT_EQ(Text(), "      1234  unfinished\n");
}

// Destructors of statics run after the main thread's own log is gone; they can still log.
void LogAtExit(const std::wstring& path) {
  // The exit handler cannot capture, so the path goes through a static. It is constructed before
  // std::atexit is called, so it is destroyed only after the handler has run.
  static std::string file;
  file = common::WideToNarrow(path);
  debug::LogFile::Instance().Open(path);
  debug::Log << L"main ";
  std::atexit([] {
    debug::Log << L"late" << std::endl;
    std::ifstream in(file);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    // The test's folder object never ends in this process: remove the folder here.
    std::filesystem::remove_all(std::filesystem::path(file).parent_path());
    std::_Exit(first.find("main") != std::string::npos && second.find("late") != std::string::npos ? 3 : 4);
  });
  // std::exit destroys the main thread's own objects first, which ends the line "main "; only then
  // does the handler log "late" as a second line.
  std::exit(0);
}

TEST(LogDeathTest, LogsAfterTheMainThreadEnded) {
  // In this style the child process runs the test program again up to EXPECT_EXIT, so it makes a
  // folder of its own. Code 3 comes from the handler's check of the file: std::exit itself was
  // given 0.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempFolder folder;
  EXPECT_EXIT(LogAtExit(folder.Path("exit.log")), ::testing::ExitedWithCode(3), "");
}

}  // namespace
