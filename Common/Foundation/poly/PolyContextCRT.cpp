#include "Foundation/poly/PolyContextCRT.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Foundation/common/CaseFold.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"

namespace poly {

namespace {

// Wide text to a UTF-8 file name; nothing for text that cannot name a file.
std::optional<std::string> ToNative(const std::wstring& text) {
  if (text.find(L'\0') != std::wstring::npos) return std::nullopt;
  try {
    return common::WideToNarrow(text);
  } catch (const std::bad_cast&) {
    return std::nullopt;
  }
}

std::optional<std::wstring> FromNative(const std::string& text) {
  try {
    return common::MultiByteTextToWString(text.data(), text.size());
  } catch (const std::bad_cast&) {
    return std::nullopt;
  }
}

// Case folding for names written where case does not matter: the one rule of the game, the same on
// every machine whatever its locale.
std::wstring Fold(const std::wstring& text) { return common::FoldCase(text); }

bool Exists(const std::string& name) {
  struct stat status {};
  return ::lstat(name.c_str(), &status) == 0;
}

bool IsFolder(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

timespec Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The case-insensitive names of folders, read once per folder and read again when the folder changes.
// A folder changed within the coarse clock tick of its file system may keep its time stamp: a listing
// read that soon after the change is checked again before it reports a name missing.
class CaseTable {
 public:
  static CaseTable& Instance() {
    static CaseTable table;
    return table;
  }

  // The actual name in folder (ending with '/') that matches name ignoring case.
  std::optional<std::string> Find(const std::string& folder, const std::string& name) {
    const auto wide = FromNative(name);
    if (!wide) return std::nullopt;
    const std::wstring key = Fold(*wide);
    std::lock_guard<std::mutex> lock(mutex_);
    for (int attempt = 0; attempt < 2; ++attempt) {
      struct stat status {};
      if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
      auto at = folders_.find(folder);
      bool fresh = false;
      if (attempt > 0 || at == folders_.end() || at->second->inode != status.st_ino ||
          at->second->device != status.st_dev || !SameTime(at->second->modified, status.st_mtim)) {
        if (at == folders_.end() && folders_.size() >= MaxFolders) folders_.clear();
        at = folders_.insert_or_assign(folder, Read(folder, status)).first;
        fresh = true;
      }
      const Folder& entry = *at->second;
      const auto found = entry.names.find(key);
      if (found != entry.names.end() && Exists(folder + found->second)) return found->second;
      if (fresh || (found == entry.names.end() && entry.settled)) return std::nullopt;
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t MaxFolders = 512;

  struct Folder {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    bool settled = false;
    std::map<std::wstring, std::string> names;  // folded name -> the smallest actual name
  };

  static std::unique_ptr<Folder> Read(const std::string& folder, const struct stat& status) {
    auto entry = std::make_unique<Folder>();
    entry->device = status.st_dev;
    entry->inode = status.st_ino;
    entry->modified = status.st_mtim;
    const timespec now = Now();
    entry->settled = now.tv_sec > status.st_mtim.tv_sec + 2;
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (const dirent* found = ::readdir(dir)) {
        const std::string actual = found->d_name;
        if (actual == "." || actual == "..") continue;
        const auto wide = FromNative(actual);
        if (!wide) continue;
        auto [at, added] = entry->names.emplace(Fold(*wide), actual);
        if (!added && actual < at->second) at->second = actual;
      }
      ::closedir(dir);
    }
    return entry;
  }

  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Folder>> folders_;
};

// The native name of a path below a folder (base ends with '/') as it is written, and its components.
std::optional<std::string> Join(const std::string& base, const PolyPath& path, std::vector<std::string>* parts) {
  std::string exact = base;
  bool first = true;
  for (const auto& component : path) {
    auto part = ToNative(component);
    if (!part) return std::nullopt;
    if (!first) exact += '/';
    first = false;
    exact += *part;
    if (parts != nullptr) parts->push_back(std::move(*part));
  }
  return exact;
}

// The native name of a path below a folder: exact where the entry exists, else the case-insensitive
// match of each component, else as given.
std::optional<std::string> Resolve(const std::string& base, const PolyPath& path) {
  std::vector<std::string> parts;
  auto exact = Join(base, path, &parts);
  if (!exact || parts.empty() || Exists(*exact)) return exact;

  std::string current = base;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) current += '/';
    const std::string candidate = current + parts[i];
    if (Exists(candidate)) {
      current = candidate;
      continue;
    }
    if (auto actual = CaseTable::Instance().Find(current.empty() ? "./" : current, parts[i])) {
      current += *actual;
      continue;
    }
    // Missing: the rest stays as given (a file to create, or an error to report).
    current = candidate;
    for (std::size_t j = i + 1; j < parts.size(); ++j) current += '/' + parts[j];
    break;
  }
  return current;
}

// A ".." component leads out of any folder: no context follows one.
bool HasParentComponent(const PolyPath& path) {
  for (const auto& component : path) {
    if (component.find(L"..") == std::wstring::npos) continue;
    // A component made by Append may hold separators of its own.
    for (const auto& piece : PolyPath(component)) {
      if (piece == L"..") return true;
    }
  }
  return false;
}

void RefuseParent(const PolyPath& path) {
  if (HasParentComponent(path)) throw common::path_not_found_error(path.ToString(L'/'));
}

// A file written beside the one it replaces (a dot name, so listings leave it out) and renamed over it
// on Commit; removed when dropped without.
class ReplacingStream : public PolyStream_Impl_CRT {
 public:
  ReplacingStream(std::FILE* file, std::string temporary, std::string target)
      : PolyStream_Impl_CRT(file), temporary_(std::move(temporary)), target_(std::move(target)) {}
  ~ReplacingStream() override {
    if (file_ != nullptr) {
      std::fclose(file_);
      file_ = nullptr;
      ::unlink(temporary_.c_str());
    }
  }

  bool Commit() override {
    if (file_ == nullptr) return false;
    bool good = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    good = std::fclose(file_) == 0 && good;
    file_ = nullptr;
    if (good && ::rename(temporary_.c_str(), target_.c_str()) == 0) {
      SyncFolder();
      return true;
    }
    ::unlink(temporary_.c_str());
    return false;
  }

 private:
  // The rename itself reaches the disk with its folder.
  void SyncFolder() const {
    const auto slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target_.substr(0, slash + 1);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
  }

  std::string temporary_;
  std::string target_;
};

// Opens the temporary file that will replace the native name; null when it cannot be made.
boost::intrusive_ptr<PolyStream::Impl> OpenReplacing(const std::string& native) {
  // A link is replaced where it leads, as writing through it would.
  std::string target = native;
  char resolved[PATH_MAX];
  struct stat old {};
  const bool exists = ::lstat(native.c_str(), &old) == 0;
  if (exists && S_ISLNK(old.st_mode) && ::realpath(native.c_str(), resolved) != nullptr) target = resolved;
  if (exists && ::stat(target.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) return nullptr;
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
                                  std::to_string(serial.fetch_add(1)) + ".tmp";
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    if (exists) ::fchmod(descriptor, old.st_mode & 07777);
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (file == nullptr) {
      ::close(descriptor);
      ::unlink(temporary.c_str());
      return nullptr;
    }
    return new ReplacingStream(file, temporary, target);
  }
  return nullptr;
}

[[noreturn]] void RaiseRemoveError(int error, const std::wstring& nativeName) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      throw common::path_not_found_error(nativeName);
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case EISDIR:
      throw common::access_violation_error(nativeName);
    default:
      throw common::unknown_error(nativeName);
  }
}

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId& other) const { return device == other.device && inode == other.inode; }
};

std::optional<FolderId> IdOf(const std::string& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return std::nullopt;
  return FolderId{status.st_dev, status.st_ino};
}

std::optional<std::string> RealPath(const std::string& name) {
  char resolved[PATH_MAX];
  if (::realpath(name.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

bool Within(const std::string& real, const std::string& boundary) {
  if (boundary == "/") return true;
  return real == boundary || (real.size() > boundary.size() && real.compare(0, boundary.size(), boundary) == 0 &&
                              real[boundary.size()] == '/');
}

// Whether the native name, or what of it exists, lies inside the boundary (a real path).
bool ResolvesWithin(const std::string& native, const std::string& boundary) {
  std::string probe = native;
  std::string child;
  for (;;) {
    if (auto real = RealPath(probe)) {
      // The entry below the existing part must not exist at all: a dangling link would be followed
      // by a create.
      if (!child.empty() && Exists(child)) return false;
      return Within(*real, boundary);
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
    while (!probe.empty() && probe.back() == '/') probe.pop_back();
    const auto slash = probe.rfind('/');
    child = probe;
    if (slash == std::string::npos) {
      probe = ".";
    } else {
      probe = probe.substr(0, slash + 1);
    }
    if (probe == child) return false;
  }
}

// Whether any entry on the way from the boundary folder (its text as written) down to the native name
// is a symbolic link. Entries past the first missing one do not exist, so they are not links either.
bool LinkBelow(const std::string& native, const std::string& boundaryText) {
  if (native.compare(0, boundaryText.size(), boundaryText) != 0) return true;
  std::size_t at = boundaryText.size();
  while (at < native.size()) {
    std::size_t next = native.find('/', at);
    if (next == std::string::npos) next = native.size();
    if (next > at) {
      struct stat status {};
      if (::lstat(native.substr(0, next).c_str(), &status) != 0) return false;
      if (S_ISLNK(status.st_mode)) return true;
    }
    at = next + 1;
  }
  return false;
}

struct ListRules {
  const Confinement* confinement = nullptr;
  std::string boundary;  // real path, when confined
};

struct Found {
  std::string name;
  std::wstring wide;
  unsigned char type;
};

void ListFolder(const std::string& folder, const std::wstring& prefix, const PolyContext::EnumCallback& callback,
                bool recursive, const ListRules& rules, std::vector<FolderId>& chain) {
  std::vector<Found> entries;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return;
    while (const dirent* found = ::readdir(dir.get())) {
      std::string name = found->d_name;
      // Dot names are hidden; a name holding a '\' could not be addressed as one component.
      if (name.empty() || name[0] == '.' || name.find('\\') != std::string::npos) continue;
      auto wide = FromNative(name);
      if (!wide) continue;
      entries.push_back(Found{std::move(name), std::move(*wide), found->d_type});
    }
  }
  // Every machine and every run sees the same order.
  std::sort(entries.begin(), entries.end(), [](const Found& a, const Found& b) { return a.name < b.name; });

  for (const auto& entry : entries) {
    const std::string full = folder + entry.name;
    bool isLink = entry.type == DT_LNK;
    bool isDirectory = entry.type == DT_DIR;
    if (entry.type == DT_UNKNOWN || isLink) {
      struct stat status {};
      if (::lstat(full.c_str(), &status) != 0) continue;
      isLink = S_ISLNK(status.st_mode);
      isDirectory = isLink ? IsFolder(full) : S_ISDIR(status.st_mode);
    }
    if (isLink && rules.confinement != nullptr && !ResolvesWithin(full, rules.boundary)) continue;

    callback(PolyContext::EnumValue{prefix + entry.wide, isDirectory, isLink});

    if (recursive && isDirectory) {
      const auto id = IdOf(full);
      // A folder already being listed further up is a link loop.
      if (!id || std::find(chain.begin(), chain.end(), *id) != chain.end()) continue;
      chain.push_back(*id);
      ListFolder(full + '/', prefix + entry.wide + L'/', callback, recursive, rules, chain);
      chain.pop_back();
    }
  }
}

}  // namespace

boost::intrusive_ptr<PolyContext_Impl_CRT> PolyContext_Impl_CRT::Create(const std::wstring& root) {
  // Folder texts written for the other platform separate with '\'; here it would be part of a name.
  std::wstring folder = root;
  std::replace(folder.begin(), folder.end(), L'\\', L'/');
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  return boost::intrusive_ptr<PolyContext_Impl_CRT>(new PolyContext_Impl_CRT(folder, folder));
}

PolyContext_Impl_CRT::PolyContext_Impl_CRT(const std::wstring& root, const std::wstring& boundary)
    : root_(root), boundary_(boundary) {}

std::wstring PolyContext_Impl_CRT::NativePath(const PolyPath& path) const {
  return (root_.empty() ? std::wstring(L"/") : root_) + path.ToString(L'/');
}

namespace {

// The root as a file name ending with '/'; nothing when the root text cannot name a folder.
std::optional<std::string> NativeBase(const std::wstring& root) {
  if (root.empty()) return std::string("/");
  return ToNative(root);
}

std::optional<std::string> ResolveBelow(const std::wstring& root, const PolyPath& path) {
  const auto base = NativeBase(root);
  return base ? Resolve(*base, path) : std::nullopt;
}

}  // namespace

boost::intrusive_ptr<PolyContext::Impl> PolyContext_Impl_CRT::OpenContext(const PolyPath& path, bool create) {
  if (path.IsEmpty()) return this;
  RefuseParent(path);
  const auto base = NativeBase(root_);
  std::string full = base ? *base : std::string();
  bool exists = base.has_value();
  for (const auto& component : path) {
    const auto part = ToNative(component);
    if (!part || !exists) {
      exists = false;
      break;
    }
    std::string candidate = full + *part;
    exists = IsFolder(candidate);
    if (!exists) {
      if (auto actual = CaseTable::Instance().Find(full.empty() ? "./" : full, *part)) {
        if (IsFolder(full + *actual)) {
          candidate = full + *actual;
          exists = true;
        }
      }
    }
    if (!exists && create) {
      ::mkdir(candidate.c_str(), 0777);
      exists = IsFolder(candidate);
    }
    full = candidate + '/';
  }
  const auto root = exists ? FromNative(full) : std::nullopt;
  if (!root) throw common::path_not_found_error(path.ToString(L'/'));
  boost::intrusive_ptr<PolyContext_Impl_CRT> sub(new PolyContext_Impl_CRT(*root, boundary_));
  sub->boundaryReal_ = boundaryReal_;
  return sub;
}

void PolyContext_Impl_CRT::Mount(const std::wstring& name, const boost::intrusive_ptr<PolyContext::Impl>&) {
  throw common::unsupported_error(name);
}

void PolyContext_Impl_CRT::Unmount(const std::wstring& name) { throw common::unsupported_error(name); }

namespace {

// The status of the entry a path names: by its name as written first, the case-insensitive search only
// for names that miss.
bool StatBelow(const std::wstring& root, const PolyPath& path, struct stat& status) {
  if (HasParentComponent(path)) return false;
  const auto base = NativeBase(root);
  if (!base) return false;
  const auto exact = Join(*base, path, nullptr);
  if (!exact) return false;
  if (::stat(exact->c_str(), &status) == 0) return true;
  if (errno != ENOENT && errno != ENOTDIR) return false;
  const auto native = Resolve(*base, path);
  return native && *native != *exact && ::stat(native->c_str(), &status) == 0;
}

}  // namespace

bool PolyContext_Impl_CRT::IsFile(const PolyPath& path) {
  struct stat status {};
  return StatBelow(root_, path, status) && S_ISREG(status.st_mode);
}

bool PolyContext_Impl_CRT::IsDirectory(const PolyPath& path) {
  struct stat status {};
  return StatBelow(root_, path, status) && S_ISDIR(status.st_mode);
}

boost::intrusive_ptr<PolyStream::Impl> PolyContext_Impl_CRT::OpenStream(const PolyPath& path, int mode) {
  RefuseParent(path);
  const int access = mode & PolyStreamDefs::AccessMask;
  const int share = mode & ~PolyStreamDefs::AccessMask;
  // Sharing is checked but not enforced: nothing else on this machine opens the game's files.
  if (access > PolyStreamDefs::Replace || (share & ~PolyStreamDefs::DenyReadWrite) != 0) {
    throw common::file_open_error(NativePath(path));
  }
  const bool writes = access != PolyStreamDefs::Read;
  // Not blocking keeps a pipe from stalling the game; plain files ignore the flag.
  int flags = O_CLOEXEC | O_NONBLOCK;
  const char* text = "rb";
  if (access == PolyStreamDefs::ReadWrite) {
    flags |= O_RDWR;
    text = "r+b";
  } else if (writes) {
    flags |= O_WRONLY | O_CREAT | O_TRUNC;
    text = "wb";
  } else {
    flags |= O_RDONLY;
  }

  const auto base = NativeBase(root_);
  int descriptor = -1;
  // The name the file was opened under, as it is on the disk.
  std::optional<std::string> opened;
  if (!writes && base) {
    // The name as written first: the case-insensitive search only runs for names that miss.
    opened = Join(*base, path, nullptr);
    if (opened) descriptor = ::open(opened->c_str(), flags);
  }
  if (descriptor < 0) {
    const auto native = base ? Resolve(*base, path) : std::nullopt;
    if (!native) throw common::file_open_error(NativePath(path));
    opened = native;
    if (writes) {
      // Read-only is the owner's write bit: running as root, the system would let us write anyway.
      struct stat status {};
      if (::stat(native->c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) {
        throw common::file_open_error(NativePath(path));
      }
      if (access == PolyStreamDefs::Replace) {
        auto stream = OpenReplacing(*native);
        if (!stream) throw common::file_open_error(NativePath(path));
        return stream;
      }
    }
    descriptor = ::open(native->c_str(), flags, 0666);
  }
  if (descriptor < 0) throw common::file_open_error(NativePath(path));
  // Only plain files are streams: folders, pipes and devices are refused.
  struct stat status {};
  std::FILE* file = nullptr;
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) file = ::fdopen(descriptor, text);
  if (file == nullptr) {
    ::close(descriptor);
    throw common::file_open_error(NativePath(path));
  }
  if (!writes && opened && ReadJournal::IsOpen()) ReadJournal::Note(*opened);
  return PolyStream_Impl_CRT::Create(file);
}

namespace {

struct Journal {
  std::mutex lock;
  std::atomic<bool> open{false};
  bool complete = true;
  std::set<std::string> paths;
};

Journal& TheJournal() {
  static Journal journal;
  return journal;
}

}  // namespace

void ReadJournal::Open() {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> hold(journal.lock);
  journal.paths.clear();
  journal.complete = true;
  journal.open = true;
}

std::vector<std::string> ReadJournal::Close(bool* complete) {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> hold(journal.lock);
  journal.open = false;
  if (complete != nullptr) *complete = journal.complete;
  std::vector<std::string> paths(journal.paths.begin(), journal.paths.end());
  journal.paths.clear();
  return paths;
}

bool ReadJournal::IsOpen() { return TheJournal().open; }

void ReadJournal::Note(const std::string& path) {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> hold(journal.lock);
  if (!journal.open) return;
  if (journal.paths.size() < MaxFiles || journal.paths.count(path) != 0) {
    journal.paths.insert(path);
  } else {
    journal.complete = false;
  }
}

void PolyContext_Impl_CRT::Enumerate(PolyContext::EnumCallback callback, bool recursive, const std::wstring& prefix) {
  List(callback, recursive, prefix, nullptr);
}

void PolyContext_Impl_CRT::EnumerateInside(PolyContext::EnumCallback callback, bool recursive,
                                           const std::wstring& prefix, const Confinement& rules) {
  if (!IsInside(PolyPath(), rules)) return;
  List(callback, recursive, prefix, &rules);
}

void PolyContext_Impl_CRT::List(const PolyContext::EnumCallback& callback, bool recursive, const std::wstring& prefix,
                                const Confinement* confinement) {
  const auto base = NativeBase(root_);
  if (!base) return;
  const std::string& folder = *base;
  ListRules rules;
  if (confinement != nullptr && !boundary_.empty()) {
    const auto real = BoundaryRealPath();
    if (!real) return;
    rules.confinement = confinement;
    rules.boundary = *real;
  }
  std::vector<FolderId> chain;
  if (const auto id = IdOf(folder)) chain.push_back(*id);
  ListFolder(folder, prefix, callback, recursive, rules, chain);
}

void PolyContext_Impl_CRT::RemoveFile(const PolyPath& path) {
  RefuseParent(path);
  const auto native = ResolveBelow(root_, path);
  if (!native) throw common::path_not_found_error(NativePath(path));
  struct stat status {};
  if (::lstat(native->c_str(), &status) != 0) RaiseRemoveError(errno, NativePath(path));
  // Folders are not files, and read-only files stay.
  if (S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0)) {
    throw common::access_violation_error(NativePath(path));
  }
  if (::unlink(native->c_str()) != 0) RaiseRemoveError(errno, NativePath(path));
}

void PolyContext_Impl_CRT::RemoveDirectory(const PolyPath& path) {
  RefuseParent(path);
  const auto native = ResolveBelow(root_, path);
  if (!native) throw common::path_not_found_error(NativePath(path));
  if (::rmdir(native->c_str()) != 0) {
    const int error = errno;
    if (error == ENOTEMPTY || error == EEXIST) throw common::unknown_error(NativePath(path));
    RaiseRemoveError(error, NativePath(path));
  }
}

std::optional<std::string> PolyContext_Impl_CRT::BoundaryRealPath() {
  if (!boundaryReal_) {
    const auto boundary = ToNative(boundary_);
    if (!boundary) return std::nullopt;
    auto real = RealPath(*boundary);
    // Found once: a mount's folder does not move while the game runs.
    if (!real) return std::nullopt;
    boundaryReal_ = std::make_shared<const std::string>(std::move(*real));
  }
  return *boundaryReal_;
}

bool PolyContext_Impl_CRT::IsInside(const PolyPath& path, const Confinement& rules) {
  if (!PolyContext::Impl::IsInside(path, rules)) return false;
  if (boundary_.empty()) return rules.wholeMachine;
  const auto real = BoundaryRealPath();
  // A mount folder that does not exist has nothing to leave through.
  if (!real) return true;
  // A folder that is the machine's root is the whole machine, however it was named.
  if (*real == "/" && !rules.wholeMachine) return false;
  const auto native = ResolveBelow(root_, path);
  if (!native) return true;
  // Without links on the way the name stays inside; only links need the full resolution.
  const auto boundaryText = ToNative(boundary_);
  return (boundaryText && !LinkBelow(*native, *boundaryText)) || ResolvesWithin(*native, *real);
}

std::wstring NativePathOf(const PolyPath& path) {
  const boost::intrusive_ptr<PolyContext::Impl> root = GetRootContext();
  if (!root || path.IsEmpty()) return std::wstring();
  try {
    const boost::intrusive_ptr<PolyContext::Impl> mount = root->OpenContext(PolyPath(path.First()), false);
    const auto* native = dynamic_cast<const PolyContext_Impl_CRT*>(mount.get());
    return native != nullptr ? native->NativePath(path.Tail()) : std::wstring();
  } catch (const common::exception&) {
    return std::wstring();
  }
}

}  // namespace poly
