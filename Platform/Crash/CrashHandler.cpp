#include "Platform/Crash/CrashHandler.h"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
namespace crashdump {
namespace {

constexpr std::size_t TextCapacity = 256;
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t SignalCount = sizeof(CrashSignals) / sizeof(CrashSignals[0]);
constexpr std::size_t AlternateStackSize = 256 * 1024;
constexpr int MaxFrames = 128;
constexpr int MaxModules = 48;
constexpr std::size_t PathCapacity = 4096;
constexpr std::size_t SymbolCapacity = 512 * 1024;

// What the handler reads: made outside the handler, published whole, never freed (an old one may still
// be read by a handler running on another thread).
struct PreparedDump {
  std::string path;  // UTF-8, absolute where the current folder could be read; the counter character at counterPosition
  std::size_t counterPosition = 0;
  std::string comment;  // UTF-8, for the dump's first lines
  std::string build;
  std::string symboliser;  // the symboliser's full path; empty when there is none
};

wchar_t dumpFileName[TextCapacity] = L"crash.dmp";
wchar_t comment[TextCapacity] = L"";
wchar_t build[TextCapacity] = L"";
std::atomic<wchar_t> counter{L'0'};
std::atomic<PreparedDump*> prepared{nullptr};
std::atomic<long> writerThread{0};
// Empty: looked for on the PATH; "-": none (tests).
std::string symboliserAsked;
std::uintptr_t pageSize = 4096;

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

// The folder the dump goes to, with its '/'; empty when the current folder cannot be read (the dump
// then goes to whatever is current when it is written).
std::string DumpFolder() {
  std::vector<char> buffer(PathCapacity);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data()) + '/';
    if (errno != ERANGE || buffer.size() > 64 * PathCapacity) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string FindSymboliser() {
  if (symboliserAsked == "-") return std::string();
  if (!symboliserAsked.empty()) return symboliserAsked;
  const char* path = std::getenv("PATH");
  const std::string folders = (path != nullptr && *path != '\0') ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t begin = 0;
  while (begin <= folders.size()) {
    std::size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > begin ? folders.substr(begin, end - begin) : std::string(".");
    const std::string candidate = folder + "/addr2line";
    if (candidate[0] == '/' && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return std::string();
}

// The counter character as the one byte the prepared path holds for it.
char CounterByte(wchar_t c) { return (c > 0x20 && c < 0x7f) ? static_cast<char>(c) : '_'; }

void Prepare() {
  static auto* const retired = new std::vector<std::unique_ptr<PreparedDump>>();
  auto next = std::make_unique<PreparedDump>();
  std::wstring prefix = CommentForFileName();
  if (!prefix.empty()) prefix += L'_';
  next->path = DumpFolder() + WideToUtf8Lossy(prefix);
  next->counterPosition = next->path.size();
  next->path += CounterByte(static_cast<wchar_t>(counter.load() + 1));
  next->path += '_';
  next->path += WideToUtf8Lossy(dumpFileName);
  next->comment = WideToUtf8Lossy(comment);
  next->build = WideToUtf8Lossy(build);
  next->symboliser = FindSymboliser();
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

// A hex number as addr2line reads it, into 19 bytes at most with its terminating zero.
void HexText(std::uintptr_t value, char* out) {
  char digits[2 * sizeof(value)];
  std::size_t count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value & 0xfu];
    value >>= 4;
  } while (value != 0);
  *out++ = '0';
  *out++ = 'x';
  while (count > 0) *out++ = digits[--count];
  *out = '\0';
}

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

// Where the interrupted thread was: the program counter of the signal's context, 0 when unknown.
std::uintptr_t ContextPc(const void* context) {
  if (context == nullptr) return 0;
  const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(user->uc_mcontext.pc);
#else
  (void)user;
  return 0;
#endif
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

// ---- the backtrace: frames, their modules, their symbols ------------------------------------------
// Static: the handler allocates nothing, and its stack is the alternate one.

struct Frame {
  std::uintptr_t address = 0;  // as the backtrace gave it
  bool returnAddress = true;   // a caller's frame: the call is the byte before
  int module = -1;             // index in modules; -1 not in a file
  std::uintptr_t lookup = 0;   // the address within the module to symbolise
  char place[32] = {};         // where a frame outside a file is ("[vdso]"); empty: memory of no name
  const char* symbol = nullptr;  // into symbols: the symboliser's lines for this frame
  std::size_t symbolLength = 0;
};

struct Module {
  char path[PathCapacity];
};

Frame frames[MaxFrames];
int frameCount = 0;
Module modules[MaxModules];
int moduleCount = 0;
char mapsChunk[4096];
char mapsLine[PathCapacity + 256];
char lastFirstPath[PathCapacity];  // the last mapping of a file at its offset 0: its path, start, end
std::uintptr_t lastFirstStart = 0;
std::uintptr_t lastFirstEnd = 0;
char symbols[SymbolCapacity];
std::size_t symbolsUsed = 0;
char addressTexts[MaxFrames][2 + 2 * sizeof(std::uintptr_t) + 1];
const char* symboliserArguments[MaxFrames + 16];

bool ParseHex(const char*& at, std::uintptr_t& value) {
  value = 0;
  const char* begin = at;
  for (;; ++at) {
    const char c = *at;
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    value = value << 4 | digit;
  }
  return at != begin;
}

// The load bias of the ELF file whose first mapping (offset 0) is [start, end): what its addresses
// (as its symbols and line tables give them) are moved by in this process. Read from its header and
// program headers in memory: the lowest loaded segment's address, to the page, is where the first
// mapping begins. A fixed-position program has a bias of 0; a position-independent one its base.
std::uintptr_t LoadBias(std::uintptr_t start, std::uintptr_t end) {
  const std::uintptr_t size = end - start;
  if (size < sizeof(ElfW(Ehdr))) return start;
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(start);
  if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
      header->e_phentsize != sizeof(ElfW(Phdr))) {
    return start;
  }
  if (header->e_phoff > size || header->e_phnum > (size - header->e_phoff) / sizeof(ElfW(Phdr))) return start;
  const auto* programHeaders = reinterpret_cast<const ElfW(Phdr)*>(start + header->e_phoff);
  bool found = false;
  std::uintptr_t lowest = 0;
  for (int i = 0; i < header->e_phnum; ++i) {
    if (programHeaders[i].p_type != PT_LOAD) continue;
    const std::uintptr_t address = static_cast<std::uintptr_t>(programHeaders[i].p_vaddr);
    if (!found || address < lowest) lowest = address;
    found = true;
  }
  if (!found) return start;
  return start - (lowest & ~(pageSize - 1));
}

int ModuleOf(const char* path) {
  for (int i = 0; i < moduleCount; ++i) {
    if (std::strcmp(modules[i].path, path) == 0) return i;
  }
  if (moduleCount == MaxModules) return -1;
  const std::size_t length = std::strlen(path);
  if (length >= PathCapacity) return -1;
  std::memcpy(modules[moduleCount].path, path, length + 1);
  return moduleCount++;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
void TakeMapsLine(char* line) {
  const char* at = line;
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::uintptr_t offset = 0;
  if (!ParseHex(at, start) || *at++ != '-' || !ParseHex(at, end) || *at++ != ' ') return;
  const char readable = *at;
  for (int i = 0; i < 4 && *at != '\0'; ++i) ++at;
  if (*at++ != ' ' || !ParseHex(at, offset)) return;
  // The device and the inode, then the blanks before the path.
  for (int field = 0; field < 2; ++field) {
    while (*at == ' ') ++at;
    while (*at != ' ' && *at != '\0') ++at;
  }
  while (*at == ' ') ++at;
  const char* path = at;
  const bool file = path[0] == '/';
  if (file && offset == 0 && readable == 'r') {
    const std::size_t length = std::strlen(path);
    if (length < PathCapacity) {
      std::memcpy(lastFirstPath, path, length + 1);
      lastFirstStart = start;
      lastFirstEnd = end;
    }
  }
  for (int i = 0; i < frameCount; ++i) {
    Frame& frame = frames[i];
    if (frame.module >= 0 || frame.place[0] != '\0' || frame.address < start || frame.address >= end) continue;
    if (!file) {
      std::size_t length = std::strlen(path);
      if (length == 0) continue;
      if (length >= sizeof(frame.place)) length = sizeof(frame.place) - 1;
      std::memcpy(frame.place, path, length);
      frame.place[length] = '\0';
      continue;
    }
    frame.module = ModuleOf(path);
    const std::uintptr_t bias =
        std::strcmp(path, lastFirstPath) == 0 ? LoadBias(lastFirstStart, lastFirstEnd) : start - offset;
    frame.lookup = frame.address - bias - (frame.returnAddress ? 1 : 0);
  }
}

// Finds each frame's module and its address in it, from the process's memory map.
void ResolveFrames() {
  moduleCount = 0;
  lastFirstPath[0] = '\0';
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  std::size_t lineLength = 0;
  bool overlong = false;
  for (;;) {
    const ssize_t got = ::read(maps, mapsChunk, sizeof(mapsChunk));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = mapsChunk[i];
      if (c == '\n') {
        mapsLine[lineLength] = '\0';
        if (!overlong) TakeMapsLine(mapsLine);
        lineLength = 0;
        overlong = false;
      } else if (lineLength + 1 < sizeof(mapsLine)) {
        mapsLine[lineLength++] = c;
      } else {
        overlong = true;
      }
    }
  }
  ::close(maps);
}

long long MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

enum class SymboliserEnd { Done, NotStarted, Failed, TimedOut };

// Runs the symboliser for the frames of one module, its output appended to symbols; then hands each of
// those frames its lines, in the order the addresses were given.
SymboliserEnd Symbolise(const char* symboliser, int module, long long deadline) {
  int count = 0;
  int argument = 0;
  symboliserArguments[argument++] = "addr2line";
  for (const char* option : {"-a", "-f", "-C", "-i", "-p", "-e"}) symboliserArguments[argument++] = option;
  symboliserArguments[argument++] = modules[module].path;
  for (int i = 0; i < frameCount; ++i) {
    if (frames[i].module != module) continue;
    HexText(frames[i].lookup, addressTexts[count]);
    symboliserArguments[argument++] = addressTexts[count++];
  }
  symboliserArguments[argument] = nullptr;
  if (count == 0) return SymboliserEnd::Done;

  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return SymboliserEnd::NotStarted;
  // _Fork runs no fork handlers (the allocator's, the sanitizer's), which could wait for locks that
  // the crashed thread holds; the child only redirects its output and becomes the symboliser.
  const pid_t child = ::_Fork();
  if (child < 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return SymboliserEnd::NotStarted;
  }
  if (child == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    const int nothing = ::open("/dev/null", O_WRONLY);
    if (nothing >= 0) ::dup2(nothing, STDERR_FILENO);
    static const char* const environment[] = {"LC_ALL=C", nullptr};
    ::execve(symboliser, const_cast<char* const*>(symboliserArguments), const_cast<char* const*>(environment));
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  const std::size_t begin = symbolsUsed;
  SymboliserEnd end = SymboliserEnd::Done;
  for (;;) {
    const long long left = deadline - MonotonicMilliseconds();
    if (left <= 0) {
      end = SymboliserEnd::TimedOut;
      break;
    }
    pollfd readable{pipeEnds[0], POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left > 1000 ? 1000 : left));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (symbolsUsed == SymbolCapacity) break;
    const ssize_t got = ::read(pipeEnds[0], symbols + symbolsUsed, SymbolCapacity - symbolsUsed);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    symbolsUsed += static_cast<std::size_t>(got);
  }
  ::close(pipeEnds[0]);
  if (end == SymboliserEnd::TimedOut) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (end == SymboliserEnd::Done && WIFEXITED(status) && WEXITSTATUS(status) == 127 && symbolsUsed == begin) {
    end = SymboliserEnd::NotStarted;
  } else if (end == SymboliserEnd::Done && symbolsUsed == begin) {
    end = SymboliserEnd::Failed;
  }

  // Each address's output begins with "0x...: "; the lines of the calls inlined there follow it.
  int next = 0;
  Frame* current = nullptr;
  std::size_t at = begin;
  while (at < symbolsUsed) {
    std::size_t lineEnd = at;
    while (lineEnd < symbolsUsed && symbols[lineEnd] != '\n') ++lineEnd;
    if (symbols[at] == '0' && at + 1 < lineEnd && symbols[at + 1] == 'x') {
      current = nullptr;
      while (next < frameCount && frames[next].module != module) ++next;
      if (next < frameCount) {
        current = &frames[next++];
        std::size_t text = at;
        while (text < lineEnd && symbols[text] != ' ') ++text;
        if (text < lineEnd) ++text;
        current->symbol = symbols + text;
        current->symbolLength = lineEnd - text;
      }
    } else if (current != nullptr) {
      current->symbolLength = lineEnd - static_cast<std::size_t>(current->symbol - symbols);
    }
    at = lineEnd + 1;
  }
  return end;
}

void WriteFrameHead(SafeOut& out, int index) {
  out.Text("  #");
  if (index < 10) out.Text(" ");
  out.Decimal(index);
  out.Text(" ");
}

void WriteBacktrace(SafeOut& out, const char* symboliser, std::uintptr_t pc) {
  void* raw[MaxFrames];
  const int count = ::backtrace(raw, MaxFrames);
  // The frames of the handler itself go: the crashing thread's own begin at the interrupted address.
  int first = 0;
  if (pc != 0) {
    for (int i = 0; i < count; ++i) {
      if (reinterpret_cast<std::uintptr_t>(raw[i]) == pc) {
        first = i;
        break;
      }
    }
  }
  frameCount = 0;
  for (int i = first; i < count; ++i) {
    Frame& frame = frames[frameCount++];
    frame = Frame();
    frame.address = reinterpret_cast<std::uintptr_t>(raw[i]);
    frame.returnAddress = !(pc != 0 && i == first && frame.address == pc);
  }
  ResolveFrames();

  out.Text("Backtrace of the crashing thread, innermost first (address, module + the address in it to look up):\n");
  for (int i = 0; i < frameCount; ++i) {
    const Frame& frame = frames[i];
    WriteFrameHead(out, i);
    out.Hex(frame.address);
    if (frame.module >= 0) {
      out.Text(" ");
      out.Text(modules[frame.module].path);
      out.Text(" + ");
      char text[sizeof(addressTexts[0])];
      HexText(frame.lookup, text);
      out.Text(text);
    } else {
      out.Text(frame.place[0] != '\0' ? " " : " (memory of no file)");
      out.Text(frame.place);
    }
    out.Text("\n");
  }

  out.Text("Symbolised backtrace (function at source file:line; inlined calls below their frame):\n");
  symbolsUsed = 0;
  SymboliserEnd worst = SymboliserEnd::Done;
  if (symboliser == nullptr || symboliser[0] == '\0') {
    worst = SymboliserEnd::NotStarted;
  } else {
    const long long deadline = MonotonicMilliseconds() + SymboliserSeconds * 1000LL;
    for (int module = 0; module < moduleCount; ++module) {
      const SymboliserEnd end = Symbolise(symboliser, module, deadline);
      if (end != SymboliserEnd::Done && worst != SymboliserEnd::TimedOut) worst = end;
    }
  }
  if (symboliser == nullptr || symboliser[0] == '\0') {
    out.Text("  none: no symboliser (addr2line, from binutils) was found on the PATH when the program started.\n");
  } else {
    for (int i = 0; i < frameCount; ++i) {
      const Frame& frame = frames[i];
      WriteFrameHead(out, i);
      if (frame.symbol == nullptr) {
        out.Text("?? (not symbolised)\n");
        continue;
      }
      // The lines of inlined calls keep their own indentation, under the frame's.
      for (std::size_t at = 0; at < frame.symbolLength; ++at) {
        out.Bytes(frame.symbol + at, 1);
        if (frame.symbol[at] == '\n') out.Text("     ");
      }
      out.Text("\n");
    }
    if (worst == SymboliserEnd::NotStarted) out.Text("  (the symboliser could not be started: ");
    if (worst == SymboliserEnd::Failed) out.Text("  (the symboliser said nothing for some modules: ");
    if (worst == SymboliserEnd::TimedOut) out.Text("  (the symboliser did not finish in time and was stopped: ");
    if (worst != SymboliserEnd::Done) {
      out.Text(symboliser);
      out.Text(")\n");
    }
  }
  if (worst != SymboliserEnd::Done) {
    out.Text("  By hand: addr2line -f -C -i -e MODULE ADDRESS..., with each frame's module and address above.\n");
  }
}

void CopyMemoryMap(SafeOut& out) {
  out.Text("Memory map:\n");
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) {
    out.Text("  not available\n");
    return;
  }
  for (;;) {
    const ssize_t got = ::read(maps, mapsChunk, sizeof(mapsChunk));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.Bytes(mapsChunk, static_cast<std::size_t>(got));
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
      out.Text("\nBuild: ");
      out.Text(dump->build.empty() ? "not given" : dump->build.c_str());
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
      WriteBacktrace(out, dump->symboliser.c_str(), ContextPc(context));
      CopyMemoryMap(out);
      written = out.Ok() && ::close(fd) == 0;
      if (!out.Ok()) ::close(fd);
    }
  }
  SafeOut message(STDERR_FILENO);
  if (dump == nullptr) {
    message.Text("[Unknown error] No dump file was written.\n");
  } else {
    message.Text(written ? "[Unknown error] Check dump file " : "[Unknown error] No dump file was written to ");
    message.Text(dump->path.c_str());
    message.Text(".\n");
  }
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
}  // namespace crashdump

using namespace crashdump;

void InstallCrashHandler(const wchar_t* dumpName, const wchar_t* commentText) {
  if (dumpName != nullptr) CopyText(dumpFileName, dumpName);
  if (commentText != nullptr) CopyText(comment, commentText);
  pageSize = static_cast<std::uintptr_t>(::getpagesize());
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

void SetCrashBuild(const wchar_t* buildText) {
  if (buildText == nullptr) return;
  CopyText(build, buildText);
  Prepare();
}

std::wstring NextCrashDumpName() { return DumpName(static_cast<wchar_t>(counter.load() + 1)); }

std::wstring NextCrashDumpPath() { return Utf8ToWideLossy(DumpFolder()) + NextCrashDumpName(); }

void SetCrashSymboliser(const std::string& program) {
  symboliserAsked = program.empty() ? "-" : program;
  Prepare();
}

void ResetCrashHandler() {
  if (installation.installed) {
    for (std::size_t i = 0; i < SignalCount; ++i) ::sigaction(CrashSignals[i], &installation.previous[i], nullptr);
    std::set_terminate(installation.previousTerminate);
    ::sigaltstack(&installation.previousStack, nullptr);
    installation.installed = false;
  }
  CopyText(dumpFileName, L"crash.dmp");
  CopyText(comment, L"");
  CopyText(build, L"");
  symboliserAsked.clear();
  counter.store(L'0');
  writerThread.store(0);
  Prepare();
}

}  // namespace platform
