#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "Platform/Crash/CrashHandler.h"

namespace {

namespace fs = std::filesystem;

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "crash-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  fs::path path_;
};

struct ChildResult {
  int signal = 0;  // the signal that ended the child, 0 when it exited
  std::string standardError;
};

// Runs the body in a child whose current folder is the scratch folder and whose standard error goes to
// a file there; the child installs the crash writer first.
// The child's build line, which its dumps carry.
constexpr const wchar_t* BuildLine = L"Test label, commit 0123abcd (Debug, sanitizers)";

// symboliser: the symboliser the child's handler runs; null: the one on the PATH, empty: none.
ChildResult RunCrashingChild(const ScratchFolder& folder, const wchar_t* dumpName, const wchar_t* comment,
                             const std::function<void()>& body, const char* symboliser = nullptr) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (::chdir(folder.Path().c_str()) != 0) ::_exit(90);
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(91);
    platform::InstallCrashHandler(dumpName, comment);
    platform::SetCrashBuild(BuildLine);
    if (symboliser != nullptr) platform::SetCrashSymboliser(symboliser);
    body();
    ::_exit(0);
  }
  ChildResult result;
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.standardError = folder.Read("stderr.txt");
  return result;
}

// Address 8 rather than null: the sanitizer build stops at a null store before it faults.
void WriteToLowAddress() {
  volatile int* volatile nowhere = reinterpret_cast<int*>(std::uintptr_t{8});
  *nowhere = 1;
}

int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  static volatile int limit = 1 << 30;
  if (depth < limit) return Recurse(depth + 1) + frame[0];
  return frame[0];
}

void ThrowInt() {
  // Not a std::exception: what the entry point rethrows to reach the crash writer.
  throw 42;
}
void (*volatile thrower)() = ThrowInt;

void ThrowThroughNoexcept() noexcept { thrower(); }

// The part of the dump from the line that begins with `from` up to the one that begins with `to`.
std::string DumpSection(const std::string& dump, const std::string& from, const std::string& to) {
  const std::size_t begin = dump.find("\n" + from);
  if (begin == std::string::npos) return std::string();
  const std::size_t end = dump.find("\n" + to, begin + 1);
  return dump.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin);
}

// What the user reads on standard error: the dump's full path.
std::string DumpCheckLine(const ScratchFolder& folder, const std::string& name) {
  return "[Unknown error] Check dump file " + (fs::canonical(folder.Path()) / name).string() + ".\n";
}

TEST(CrashHandler, FaultsWriteADumpNamedByCommentCounterAndFileAndSaySo) {
  struct Case {
    const char* what;
    const wchar_t* comment;
    std::function<void()> body;
    int signal;
    const char* fileName;
    const char* signalLine;
    const char* extraLine;
    const char* function;  // a function of the test that the symbolised backtrace names
  };
  const Case cases[] = {
      {"null write", L"", WriteToLowAddress, SIGSEGV, "1_VRK.dmp", "Signal: 11 SIGSEGV",
       "Fault address: 0x0000000000000008", "(anonymous namespace)::WriteToLowAddress()"},
      {"stack overflow on the alternate stack", L"Test build", [] { Recurse(0); }, SIGSEGV,
       "Test build_1_VRK.dmp", "Signal: 11 SIGSEGV", "Registers:", "(anonymous namespace)::Recurse(int)"},
      {"abort, with a slash in the comment", L"Build 12/05", [] { std::abort(); }, SIGABRT,
       "Build 12_05_1_VRK.dmp", "Signal: 6 SIGABRT", "Comment: Build 12/05",
       "FaultsWriteADumpNamedByCommentCounterAndFileAndSaySo"},
      {"raised floating-point fault", L"", [] { std::raise(SIGFPE); }, SIGFPE, "1_VRK.dmp", "Signal: 8 SIGFPE",
       "Code: ", "FaultsWriteADumpNamedByCommentCounterAndFileAndSaySo"},
      {"exception through noexcept", L"", ThrowThroughNoexcept, SIGABRT, "1_VRK.dmp",
       "Signal: none (std::terminate)", "Reason: std::terminate with an exception of type i",
       "(anonymous namespace)::ThrowThroughNoexcept()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const ChildResult result = RunCrashingChild(folder, L"VRK.dmp", c.comment, c.body);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.standardError, DumpCheckLine(folder, c.fileName));
    ASSERT_TRUE(fs::exists(folder.Path() / c.fileName));
    const std::string dump = folder.Read(c.fileName);
    EXPECT_EQ(dump.rfind("Crash dump\n", 0), 0u);
    EXPECT_NE(dump.find(c.signalLine), std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.find(c.extraLine), std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.find("\nBuild: Test label, commit 0123abcd (Debug, sanitizers)\n"), std::string::npos);
    // Every frame names its module and the address in it; the first is this test's own program.
    const std::string frames = DumpSection(dump, "Backtrace of the crashing thread", "Symbolised backtrace");
    EXPECT_NE(frames.find("  # 0 0x"), std::string::npos) << frames;
    EXPECT_NE(frames.find(fs::read_symlink("/proc/self/exe").string() + " + 0x"), std::string::npos) << frames;
    // Symbolised: the test's own function by its name (static ones too) and its source file and line.
    const std::string symbols = DumpSection(dump, "Symbolised backtrace", "Memory map:");
    EXPECT_NE(symbols.find(c.function), std::string::npos) << symbols;
    EXPECT_NE(symbols.find("CrashTest.cpp:"), std::string::npos) << symbols;
    EXPECT_EQ(symbols.find("By hand:"), std::string::npos) << symbols;
    // The memory map lists the program's stack.
    EXPECT_NE(dump.find("Memory map:\n"), std::string::npos);
    EXPECT_NE(dump.find("[stack]"), std::string::npos);
  }
}

// The frames a fault interrupted come first: the handler's own are left out.
TEST(CrashHandler, TheBacktraceBeginsAtTheFaultingFunction) {
  ScratchFolder folder;
  const ChildResult result = RunCrashingChild(folder, L"VRK.dmp", L"", WriteToLowAddress);
  EXPECT_EQ(result.signal, SIGSEGV);
  const std::string symbols = DumpSection(folder.Read("1_VRK.dmp"), "Symbolised backtrace", "Memory map:");
  EXPECT_NE(symbols.find("\n  # 0 (anonymous namespace)::WriteToLowAddress() at "), std::string::npos) << symbols;
  EXPECT_EQ(symbols.find("SignalHandler"), std::string::npos) << symbols;
}

// Without a symboliser the dump keeps the raw frames and says how to symbolise them by hand; done so,
// the first frame's module and address name the faulting function.
TEST(CrashHandler, WithoutASymboliserTheDumpSaysHowToSymboliseByHand) {
  struct Case {
    const char* what;
    const char* symboliser;
    const char* says;
  };
  const Case cases[] = {
      {"none on the PATH", "", "none: no symboliser (addr2line, from binutils) was found"},
      {"one that cannot be started", "/nonexistent/addr2line", "(the symboliser could not be started: /nonexistent/addr2line)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const ChildResult result = RunCrashingChild(folder, L"VRK.dmp", L"", WriteToLowAddress, c.symboliser);
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_EQ(result.standardError, DumpCheckLine(folder, "1_VRK.dmp"));
    const std::string dump = folder.Read("1_VRK.dmp");
    const std::string symbols = DumpSection(dump, "Symbolised backtrace", "Memory map:");
    EXPECT_NE(symbols.find(c.says), std::string::npos) << symbols;
    EXPECT_NE(symbols.find("By hand: addr2line -f -C -i -e MODULE ADDRESS..."), std::string::npos) << symbols;
    EXPECT_EQ(symbols.find("WriteToLowAddress"), std::string::npos) << symbols;

    // "  # 0 0xADDRESS MODULE + 0xLOOKUP"
    const std::string frames = DumpSection(dump, "Backtrace of the crashing thread", "Symbolised backtrace");
    const std::size_t first = frames.find("\n  # 0 0x");
    ASSERT_NE(first, std::string::npos) << frames;
    const std::size_t lineEnd = frames.find('\n', first + 1);
    const std::string line = frames.substr(first + 1, lineEnd - first - 1);
    const std::size_t plus = line.rfind(" + ");
    const std::size_t module = line.find(' ', line.find("0x"));
    ASSERT_NE(plus, std::string::npos) << line;
    const std::string command = "addr2line -f -C -e '" + line.substr(module + 1, plus - module - 1) + "' " +
                                line.substr(plus + 3) + " > '" + (folder.Path() / "byhand.txt").string() + "'";
    if (std::system("command -v addr2line > /dev/null") != 0) GTEST_SKIP() << "no addr2line here";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_NE(folder.Read("byhand.txt").find("(anonymous namespace)::WriteToLowAddress()"), std::string::npos)
        << folder.Read("byhand.txt");
  }
}

TEST(CrashHandler, ADumpThatCannotBeWrittenIsReportedAsNotWritten) {
  ScratchFolder folder;
  const ChildResult result = RunCrashingChild(folder, L"no-such-folder/VRK.dmp", L"", WriteToLowAddress);
  EXPECT_EQ(result.signal, SIGSEGV);
  EXPECT_EQ(result.standardError, "[Unknown error] No dump file was written to " +
                                      (fs::canonical(folder.Path()) / "1_no-such-folder/VRK.dmp").string() + ".\n");
  EXPECT_FALSE(fs::exists(folder.Path() / "1_no-such-folder"));
}

TEST(CrashHandler, NamesFollowTheCommentAndKeepAtMost255CharactersOfEachText) {
  struct Case {
    std::wstring dumpName;
    std::wstring comment;
    std::wstring expected;
  };
  const std::wstring longText(300, L'x');
  const Case cases[] = {
      {L"VRK.dmp", L"", L"1_VRK.dmp"},
      {L"VRK.dmp", L"Label 1.0", L"Label 1.0_1_VRK.dmp"},
      {L"VRK.dmp", L"a/b", L"a_b_1_VRK.dmp"},
      {longText, longText, std::wstring(255, L'x') + L"_1_" + std::wstring(255, L'x')},
  };
  for (const Case& c : cases) {
    platform::InstallCrashHandler(c.dumpName.c_str(), c.comment.c_str());
    EXPECT_EQ(platform::NextCrashDumpName(), c.expected);
    platform::ResetCrashHandler();
  }
  // Null texts keep what was there; the comment can be set later.
  platform::InstallCrashHandler(nullptr, nullptr);
  EXPECT_EQ(platform::NextCrashDumpName(), L"1_crash.dmp");
  platform::SetCrashComment(L"Later");
  platform::SetCrashComment(nullptr);
  EXPECT_EQ(platform::NextCrashDumpName(), L"Later_1_crash.dmp");
  // The path is the current folder's, where the dump goes.
  EXPECT_EQ(platform::NextCrashDumpPath(), (fs::current_path() / "Later_1_crash.dmp").wstring());
  platform::ResetCrashHandler();
}

}  // namespace
