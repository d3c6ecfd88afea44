#include "Scripts/ScriptFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "Foundation/common/CaseFold.h"
#include "Foundation/common/Fnv1a.h"
#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Scripts/LuaValueFile.h"

namespace scripts {

namespace {

// What the scripts of a shared game wrote below the script data folder. Found by the folded path, as
// the disk, which ignores case, finds a file; listed under the names first written.
struct KeptFiles {
  struct Entry {
    std::wstring name;
    std::shared_ptr<const std::string> bytes;  // none for a folder
    // Its part in the digest (EntryPart), made when it was written.
    std::uint64_t part = 0;
  };
  // Folded path (components joined by '/') -> the entry.
  std::map<std::wstring, Entry> entries;
  // ScriptFilesDigest: the sum of the entries' parts.
  std::uint64_t digest = 0;
};

// An entry's part in ScriptFilesDigest: its folded path, the name it is listed under and, for a file,
// its bytes, spread so that every bit of each reaches the sum.
std::uint64_t EntryPart(const std::wstring& key, const KeptFiles::Entry& entry) {
  common::Fnv1a fold;
  for (const std::wstring* text : {&key, &entry.name}) {
    fold.PutWord(static_cast<std::uint32_t>(text->size()));
    for (const wchar_t c : *text) fold.PutWord(static_cast<std::uint32_t>(c));
  }
  fold.PutWord(entry.bytes ? 1 : 0);
  if (entry.bytes) {
    fold.PutWord(static_cast<std::uint32_t>(entry.bytes->size()));
    fold.PutBlock(entry.bytes->data(), entry.bytes->size());
  }
  return common::Spread(fold.Value());
}

std::mutex filesMutex;
bool sharedGame = false;
std::vector<std::wstring> machineKeys;
// Replaced, never changed, by every write: a view keeps the files as they were when it was made.
std::shared_ptr<const KeptFiles> keptFiles = std::make_shared<KeptFiles>();
// keptFiles->digest, read by every check without the lock.
std::atomic<std::uint64_t> keptDigest{0};

// The components of a path as the file system takes them: a separator inside a component splits it,
// "." names the folder itself.
std::vector<std::wstring> Parts(const poly::PolyPath& path, std::vector<std::wstring> parts = {}) {
  for (const std::wstring& component : path) {
    for (const std::wstring& piece : poly::PolyPath(component)) {
      if (piece != L".") parts.push_back(piece);
    }
  }
  return parts;
}

std::wstring Key(const std::vector<std::wstring>& parts, std::size_t count) {
  std::wstring key;
  for (std::size_t i = 0; i < count; ++i) key += (i == 0 ? L"" : L"/") + common::FoldCase(parts[i]);
  return key;
}

std::wstring Key(const std::vector<std::wstring>& parts) { return Key(parts, parts.size()); }

// A kept file, read.
class KeptStream : public poly::PolyStream::Impl {
 public:
  explicit KeptStream(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

  int Read(void* buffer, int count) override {
    if (count <= 0 || position_ >= bytes_->size()) return 0;
    const std::size_t read = std::min(bytes_->size() - position_, static_cast<std::size_t>(count));
    std::memcpy(buffer, bytes_->data() + position_, read);
    position_ += read;
    return static_cast<int>(read);
  }
  int Write(const void*, int) override { return 0; }
  int Seek(int offset, int origin) override {
    const long long base = origin == Begin ? 0 : origin == Current ? static_cast<long long>(position_)
                                                                   : static_cast<long long>(bytes_->size());
    if (base + offset < 0) return -1;
    position_ = static_cast<std::size_t>(base + offset);
    return 0;
  }
  int Tell() override { return static_cast<int>(position_); }
  int Size() override { return static_cast<int>(bytes_->size()); }
  std::FILE* GetFile() override { return nullptr; }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::size_t position_ = 0;
};

// A folder of the kept files, read only.
class KeptFolder : public poly::PolyContext::Impl {
 public:
  KeptFolder(std::shared_ptr<const KeptFiles> files, std::vector<std::wstring> at)
      : kept_(std::move(files)), at_(std::move(at)) {}

  boost::intrusive_ptr<poly::PolyContext::Impl> OpenContext(const poly::PolyPath& path, bool) override {
    std::vector<std::wstring> parts = Parts(path, at_);
    if (parts.size() != at_.size() && !IsFolder(parts)) throw common::path_not_found_error(path.ToString(L'/'));
    return new KeptFolder(kept_, std::move(parts));
  }
  void Mount(const std::wstring& name, const boost::intrusive_ptr<poly::PolyContext::Impl>&) override {
    throw common::unsupported_error(name);
  }
  void Unmount(const std::wstring& name) override { throw common::unsupported_error(name); }
  bool IsFile(const poly::PolyPath& path) override {
    const KeptFiles::Entry* entry = Find(Parts(path, at_));
    return entry != nullptr && entry->bytes;
  }
  bool IsDirectory(const poly::PolyPath& path) override {
    const std::vector<std::wstring> parts = Parts(path, at_);
    return parts.empty() || IsFolder(parts);
  }
  boost::intrusive_ptr<poly::PolyStream::Impl> OpenStream(const poly::PolyPath& path, int mode) override {
    // The scripts write through the disk's folder, never through this one.
    if ((mode & poly::PolyStreamDefs::AccessMask) != poly::PolyStreamDefs::Read) {
      throw common::access_violation_error(path.ToString(L'/'));
    }
    const KeptFiles::Entry* entry = Find(Parts(path, at_));
    if (entry == nullptr || !entry->bytes) throw common::file_open_error(path.ToString(L'/'));
    return new KeptStream(entry->bytes);
  }
  void Enumerate(poly::PolyContext::EnumCallback callback, bool recursive, const std::wstring& prefix) override {
    // The entries of this folder, in the order of their folded names.
    const std::wstring here = Key(at_);
    const std::wstring below = here.empty() ? std::wstring() : here + L'/';
    std::vector<const KeptFiles::Entry*> inside;
    for (const auto& [key, entry] : kept_->entries) {
      if (key.size() > below.size() && key.compare(0, below.size(), below) == 0 &&
          key.find(L'/', below.size()) == std::wstring::npos) {
        inside.push_back(&entry);
      }
    }
    for (const KeptFiles::Entry* entry : inside) {
      const bool folder = !entry->bytes;
      callback(poly::PolyContext::EnumValue{prefix + entry->name, folder});
      if (recursive && folder) {
        std::vector<std::wstring> sub = at_;
        sub.push_back(entry->name);
        KeptFolder(kept_, std::move(sub)).Enumerate(callback, recursive, prefix + entry->name + L'/');
      }
    }
  }
  void RemoveFile(const poly::PolyPath& path) override { throw common::access_violation_error(path.ToString(L'/')); }
  void RemoveDirectory(const poly::PolyPath& path) override {
    throw common::access_violation_error(path.ToString(L'/'));
  }

 private:
  const KeptFiles::Entry* Find(const std::vector<std::wstring>& parts) const {
    const auto found = kept_->entries.find(Key(parts));
    return found == kept_->entries.end() ? nullptr : &found->second;
  }
  bool IsFolder(const std::vector<std::wstring>& parts) const {
    const KeptFiles::Entry* entry = Find(parts);
    return entry != nullptr && !entry->bytes;
  }

  std::shared_ptr<const KeptFiles> kept_;
  std::vector<std::wstring> at_;
};

std::wstring MountKey(const std::wstring& name) {
  const poly::PolyPath path(name);
  return path.IsEmpty() ? std::wstring() : path.First();
}

}  // namespace

void BeginScriptFiles(bool isShared, const std::vector<std::wstring>& machineMounts) {
  const std::lock_guard<std::mutex> lock(filesMutex);
  sharedGame = isShared;
  machineKeys.clear();
  for (const std::wstring& name : machineMounts) machineKeys.push_back(MountKey(name));
}

bool AreScriptFilesShared() {
  const std::lock_guard<std::mutex> lock(filesMutex);
  return sharedGame;
}

poly::PolyContext ScriptFiles() {
  std::shared_ptr<const KeptFiles> files;
  std::vector<std::wstring> hidden;
  {
    const std::lock_guard<std::mutex> lock(filesMutex);
    if (!sharedGame) return poly::PolyContext().Confined();
    files = keptFiles;
    hidden = machineKeys;
  }
  hidden.push_back(MountKey(ScriptDataMount));
  // The mounts as they stand, less this machine's own; the script data folder is the game's.
  const boost::intrusive_ptr<poly::PolyContext::Impl> root = poly::GetRootContext();
  const auto table = poly::PolyContext_Impl_VFS::Create();
  if (root) {
    root->Enumerate(
        [&](const poly::PolyContext::EnumValue& mount) {
          if (std::find(hidden.begin(), hidden.end(), mount.name) != hidden.end()) return;
          table->Mount(mount.name + L'/', root->OpenContext(poly::PolyPath(mount.name), false));
        },
        false, std::wstring());
  }
  table->Mount(ScriptDataMount, new KeptFolder(std::move(files), {}));
  return poly::PolyContext(table).Confined();
}

void KeepScriptFile(const std::vector<std::wstring>& path, const std::string& bytes) {
  poly::PolyPath named;
  for (const std::wstring& component : path) named.Append(component);
  const std::vector<std::wstring> parts = Parts(named);
  if (parts.empty()) return;
  const std::lock_guard<std::mutex> lock(filesMutex);
  if (!sharedGame) return;
  auto next = std::make_shared<KeptFiles>(*keptFiles);
  // The folders its path names, then the file; the digest takes what each replaces out and puts what
  // it holds now in.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::wstring key = Key(parts, i);
    const auto [folder, made] = next->entries.emplace(key, KeptFiles::Entry{parts[i - 1], nullptr});
    if (!made) continue;
    folder->second.part = EntryPart(key, folder->second);
    next->digest += folder->second.part;
  }
  const std::wstring key = Key(parts);
  KeptFiles::Entry& file = next->entries[key];
  next->digest -= file.part;
  if (file.name.empty()) file.name = parts.back();
  file.bytes = std::make_shared<const std::string>(bytes);
  file.part = EntryPart(key, file);
  next->digest += file.part;
  keptDigest.store(next->digest, std::memory_order_relaxed);
  keptFiles = std::move(next);
}

std::uint64_t ScriptFilesDigest() { return keptDigest.load(std::memory_order_relaxed); }

void ForgetKeptScriptFiles() {
  const std::lock_guard<std::mutex> lock(filesMutex);
  keptFiles = std::make_shared<KeptFiles>();
  keptDigest.store(0, std::memory_order_relaxed);
}

}  // namespace scripts
