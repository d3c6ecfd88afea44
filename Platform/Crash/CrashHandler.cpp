#include "Platform/Crash/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <cxxabi.h>

#include "Platform/Text/CodePage.h"

namespace platform {
namespace {

constexpr std::size_t TextCapacity = 256;
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t SignalCount = sizeof(CrashSignals) / sizeof(CrashSignals[0]);
constexpr std::size_t AlternateStackSize = 256 * 1024;
constexpr int MaxFrames = 128;

// What the handler reads: made outside the handler, published whole, never freed (an old one may still
// be read by a handler running on another thread).
struct PreparedDump {
  std::string path;  // UTF-8, the counter character at counterPosition
  std::size_t counterPosition = 0;
  std::string comment;  // UTF-8, for the dump's first lines
};

wchar_t dumpFileName[TextCapacity] = L"crash.dmp";
wchar_t comment[TextCapacity] = L"";
std::atomic<wchar_t> counter{L'0'};
std::atomic<PreparedDump*> prepared{nullptr};
std::atomic<long> writerThread{0};

struct Installation {
  bool installed = false;
  struct sigaction previous[SignalCount];
  stack_t previousStack{};
  std::terminate_handler previousTerminate = nullptr;
};
Installation installation;

void CopyText(wchar_t (&target)[TextCapacity], const wchar_t* text) {
  std::size_t length = 0;
  while (length + 1 < TextCapacity && text[length] != L'\0') ++length;
  std::wmemcpy(target, text, length);
  target[length] = L'\0';
}

std::wstring CommentForFileName() {
  std::wstring text = comment;
  for (wchar_t& c : text) {
    if (c == L'/') c = L'_';
  }
  return text;
}

std::wstring DumpName(wchar_t counterCharacter) {
  std::wstring name = CommentForFileName();
  if (!name.empty()) name += L'_';
  name += counterCharacter;
  name += L'_';
  name += dumpFileName;
  return name;
}

// The counter character as the one byte the prepared path holds for it.
char CounterByte(wchar_t c) { return (c > 0x20 && c < 0x7f) ? static_cast<char>(c) : '_'; }

void Prepare() {
  static auto* const retired = new std::vector<std::unique_ptr<PreparedDump>>();
  auto next = std::make_unique<PreparedDump>();
  std::wstring prefix = CommentForFileName();
  if (!prefix.empty()) prefix += L'_';
  next->path = WideToUtf8Lossy(prefix);
  next->counterPosition = next->path.size();
  next->path += CounterByte(static_cast<wchar_t>(counter.load() + 1));
  next->path += '_';
  next->path += WideToUtf8Lossy(dumpFileName);
  next->comment = WideToUtf8Lossy(comment);
  retired->push_back(std::move(next));
  prepared.store(retired->back().get());
}

long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// Output to a file descriptor with async-signal-safe calls only; remembers whether every write worked.
class SafeOut {
 public:
  explicit SafeOut(int fd) : fd_(fd) {}

  bool Ok() const { return ok_; }

  void Bytes(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t written = ::write(fd_, data, size);
      if (written <= 0) {
        if (written < 0 && errno == EINTR) continue;
        ok_ = false;
        return;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  void Text(const char* text) { Bytes(text, std::strlen(text)); }
  void Hex(std::uintptr_t value) {
    char digits[2 + sizeof(value) * 2];
    digits[0] = '0';
    digits[1] = 'x';
    for (std::size_t i = 0; i < sizeof(value) * 2; ++i) {
      const unsigned nibble = static_cast<unsigned>(value >> ((sizeof(value) * 2 - 1 - i) * 4)) & 0xfu;
      digits[2 + i] = "0123456789abcdef"[nibble];
    }
    Bytes(digits, sizeof(digits));
  }
  void Decimal(long long value) {
    char digits[24];
    std::size_t at = sizeof(digits);
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    do {
      digits[--at] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[--at] = '-';
    Bytes(digits + at, sizeof(digits) - at);
  }

 private:
  int fd_;
  bool ok_ = true;
};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void WriteRegisters(SafeOut& out, const void* context) {
  out.Text("Registers:\n");
  if (context == nullptr) {
    out.Text("  none\n");
    return;
  }
  const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  static const char* const names[] = {"r8",  "r9",  "r10", "r11", "r12", "r13",    "r14", "r15",
                                      "rdi", "rsi", "rbp", "rbx", "rdx", "rax",    "rcx", "rsp",
                                      "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
  for (int i = 0; i < NGREG && i < static_cast<int>(sizeof(names) / sizeof(names[0])); ++i) {
    out.Text("  ");
    out.Text(names[i]);
    out.Text(" ");
    out.Hex(static_cast<std::uintptr_t>(user->uc_mcontext.gregs[i]));
    out.Text("\n");
  }
#elif defined(__aarch64__)
  for (int i = 0; i < 31; ++i) {
    out.Text("  x");
    out.Decimal(i);
    out.Text(" ");
    out.Hex(static_cast<std::uintptr_t>(user->uc_mcontext.regs[i]));
    out.Text("\n");
  }
  out.Text("  sp ");
  out.Hex(static_cast<std::uintptr_t>(user->uc_mcontext.sp));
  out.Text("\n  pc ");
  out.Hex(static_cast<std::uintptr_t>(user->uc_mcontext.pc));
  out.Text("\n  pstate ");
  out.Hex(static_cast<std::uintptr_t>(user->uc_mcontext.pstate));
  out.Text("\n");
#else
  (void)user;
  out.Text("  not available on this machine\n");
#endif
}

void CopyMemoryMap(SafeOut& out) {
  out.Text("Memory map:\n");
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) {
    out.Text("  not available\n");
    return;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(maps, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.Bytes(buffer, static_cast<std::size_t>(got));
  }
  ::close(maps);
}

// Writes the dump and tells the user. `reason` is an extra line (for std::terminate), may be null.
void WriteDumpAndReport(int signal, const siginfo_t* info, const void* context, const char* reason) {
  const int savedErrno = errno;
  const wchar_t number = static_cast<wchar_t>(counter.fetch_add(1) + 1);
  PreparedDump* dump = prepared.load();
  bool written = false;
  if (dump != nullptr) {
    dump->path[dump->counterPosition] = CounterByte(number);
    const int fd = ::open(dump->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      SafeOut out(fd);
      out.Text("Crash dump\nComment: ");
      out.Text(dump->comment.c_str());
      out.Text("\nProcess: ");
      out.Decimal(static_cast<long long>(::getpid()));
      out.Text("\nThread: ");
      out.Decimal(ThreadId());
      if (signal != 0) {
        out.Text("\nSignal: ");
        out.Decimal(signal);
        out.Text(" ");
        out.Text(SignalName(signal));
        out.Text("\nCode: ");
        out.Decimal(info != nullptr ? info->si_code : 0);
        out.Text("\nFault address: ");
        out.Hex(info != nullptr ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0);
      } else {
        out.Text("\nSignal: none (std::terminate)");
      }
      if (reason != nullptr) {
        out.Text("\nReason: ");
        out.Text(reason);
      }
      out.Text("\n");
      WriteRegisters(out, context);
      out.Text("Backtrace:\n");
      void* frames[MaxFrames];
      const int count = ::backtrace(frames, MaxFrames);
      ::backtrace_symbols_fd(frames, count, fd);
      CopyMemoryMap(out);
      written = out.Ok() && ::close(fd) == 0;
      if (!out.Ok()) ::close(fd);
    }
  }
  SafeOut message(STDERR_FILENO);
  message.Text(written ? "[Unknown error] Check dump file.\n" : "[Unknown error] No dump file was written.\n");
  errno = savedErrno;
}

[[noreturn]] void DieBy(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

// True when this thread may write the dump; a second thread that faults meanwhile waits for the first
// to end the process, and a fault inside the writer ends it at once.
bool EnterWriter() {
  long expected = 0;
  const long self = ThreadId();
  if (writerThread.compare_exchange_strong(expected, self)) return true;
  if (expected == self) return false;
  for (;;) ::pause();
}

void SignalHandler(int signal, siginfo_t* info, void* context) {
  if (EnterWriter()) WriteDumpAndReport(signal, info, context, nullptr);
  DieBy(signal);
}

void TerminateHandler() {
  // Not a signal: the reason may be worked out with ordinary calls.
  std::string reason = "std::terminate";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      reason += " with an exception: ";
      reason += error.what();
    } catch (...) {
      reason += " with an exception of type ";
      const std::type_info* type = abi::__cxa_current_exception_type();
      reason += type != nullptr ? type->name() : "unknown";
    }
  }
  if (EnterWriter()) WriteDumpAndReport(0, nullptr, nullptr, reason.c_str());
  DieBy(SIGABRT);
}

void InstallAlternateStack() {
  static char* stack = new char[AlternateStackSize];
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = AlternateStackSize;
  alternate.ss_flags = 0;
  ::sigaltstack(&alternate, &installation.previousStack);
}

}  // namespace

void InstallCrashHandler(const wchar_t* dumpName, const wchar_t* commentText) {
  if (dumpName != nullptr) CopyText(dumpFileName, dumpName);
  if (commentText != nullptr) CopyText(comment, commentText);
  Prepare();
  if (installation.installed) return;

  // The first backtrace loads the unwinder, which allocates: do it now, not in the handler.
  void* warmUp[4];
  ::backtrace(warmUp, 4);

  InstallAlternateStack();
  for (std::size_t i = 0; i < SignalCount; ++i) {
    struct sigaction action {};
    action.sa_sigaction = SignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(CrashSignals[i], &action, &installation.previous[i]);
  }
  installation.previousTerminate = std::set_terminate(TerminateHandler);
  installation.installed = true;
}

void SetCrashComment(const wchar_t* commentText) {
  if (commentText == nullptr) return;
  CopyText(comment, commentText);
  Prepare();
}

std::wstring NextCrashDumpName() { return DumpName(static_cast<wchar_t>(counter.load() + 1)); }

void ResetCrashHandler() {
  if (installation.installed) {
    for (std::size_t i = 0; i < SignalCount; ++i) ::sigaction(CrashSignals[i], &installation.previous[i], nullptr);
    std::set_terminate(installation.previousTerminate);
    ::sigaltstack(&installation.previousStack, nullptr);
    installation.installed = false;
  }
  CopyText(dumpFileName, L"crash.dmp");
  CopyText(comment, L"");
  counter.store(L'0');
  writerThread.store(0);
  Prepare();
}

}  // namespace platform
