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
ChildResult RunCrashingChild(const ScratchFolder& folder, const wchar_t* dumpName, const wchar_t* comment,
                             const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (::chdir(folder.Path().c_str()) != 0) ::_exit(90);
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(91);
    platform::InstallCrashHandler(dumpName, comment);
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

TEST(CrashHandler, FaultsWriteADumpNamedByCommentCounterAndFileAndSaySo) {
  struct Case {
    const char* what;
    const wchar_t* comment;
    std::function<void()> body;
    int signal;
    const char* fileName;
    const char* signalLine;
    const char* extraLine;
  };
  const Case cases[] = {
      {"null write", L"", WriteToLowAddress, SIGSEGV, "1_VRK.dmp", "Signal: 11 SIGSEGV",
       "Fault address: 0x0000000000000008"},
      {"stack overflow on the alternate stack", L"Test build", [] { Recurse(0); }, SIGSEGV,
       "Test build_1_VRK.dmp", "Signal: 11 SIGSEGV", "Registers:"},
      {"abort, with a slash in the comment", L"Build 12/05", [] { std::abort(); }, SIGABRT,
       "Build 12_05_1_VRK.dmp", "Signal: 6 SIGABRT", "Comment: Build 12/05"},
      {"raised floating-point fault", L"", [] { std::raise(SIGFPE); }, SIGFPE, "1_VRK.dmp", "Signal: 8 SIGFPE",
       "Code: "},
      {"exception through noexcept", L"", ThrowThroughNoexcept, SIGABRT, "1_VRK.dmp",
       "Signal: none (std::terminate)", "Reason: std::terminate with an exception of type i"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const ChildResult result = RunCrashingChild(folder, L"VRK.dmp", c.comment, c.body);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.standardError, "[Unknown error] Check dump file.\n");
    ASSERT_TRUE(fs::exists(folder.Path() / c.fileName));
    const std::string dump = folder.Read(c.fileName);
    EXPECT_NE(dump.find("Crash dump\n"), std::string::npos);
    EXPECT_NE(dump.find(c.signalLine), std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.find(c.extraLine), std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.find("Backtrace:\n"), std::string::npos);
    // The memory map lists the program's stack.
    EXPECT_NE(dump.find("Memory map:\n"), std::string::npos);
    EXPECT_NE(dump.find("[stack]"), std::string::npos);
  }
}

TEST(CrashHandler, ADumpThatCannotBeWrittenIsReportedAsNotWritten) {
  ScratchFolder folder;
  const ChildResult result = RunCrashingChild(folder, L"no-such-folder/VRK.dmp", L"", WriteToLowAddress);
  EXPECT_EQ(result.signal, SIGSEGV);
  EXPECT_EQ(result.standardError, "[Unknown error] No dump file was written.\n");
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
  platform::ResetCrashHandler();
}

}  // namespace
