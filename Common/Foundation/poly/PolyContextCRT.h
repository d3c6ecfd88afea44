#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/poly/PolyContext.h"

namespace poly {

// One folder of the machine. An empty root is the whole machine ("/"). Names are UTF-8 on disk. When
// a name is missing as given, each path component falls back to a case-insensitive match (files
// written where case does not matter); exact matches win. Listings are sorted by name.
class PolyContext_Impl_CRT : public PolyContext::Impl {
 public:
  // root: a folder text ending in '/' (one is added when it is missing), or empty for the whole machine.
  static boost::intrusive_ptr<PolyContext_Impl_CRT> Create(const std::wstring& root);

  boost::intrusive_ptr<PolyContext::Impl> OpenContext(const PolyPath& path, bool create) override;
  void Mount(const std::wstring& name, const boost::intrusive_ptr<PolyContext::Impl>& context) override;
  void Unmount(const std::wstring& name) override;
  bool IsFile(const PolyPath& path) override;
  bool IsDirectory(const PolyPath& path) override;
  boost::intrusive_ptr<PolyStream::Impl> OpenStream(const PolyPath& path, int mode) override;
  void Enumerate(PolyContext::EnumCallback callback, bool recursive, const std::wstring& prefix) override;
  void RemoveFile(const PolyPath& path) override;
  void RemoveDirectory(const PolyPath& path) override;
  bool IsInside(const PolyPath& path, const Confinement& rules) override;
  void EnumerateInside(PolyContext::EnumCallback callback, bool recursive, const std::wstring& prefix,
                       const Confinement& rules) override;

  const std::wstring& GetRoot() const { return root_; }
  // The folder of the context this one was opened from, at the top (where it was mounted).
  const std::wstring& GetBoundary() const { return boundary_; }
  // root followed by the path joined with '/' (the whole machine's root is "/").
  std::wstring NativePath(const PolyPath& path) const;

 private:
  PolyContext_Impl_CRT(const std::wstring& root, const std::wstring& boundary);
  void List(const PolyContext::EnumCallback& callback, bool recursive, const std::wstring& prefix,
            const Confinement* rules);

  // The boundary's real path, found on first need.
  std::optional<std::string> BoundaryRealPath();

  std::wstring root_;
  std::wstring boundary_;
  std::shared_ptr<const std::string> boundaryReal_;
};

// The files opened for reading through folders of the machine while the journal is open, each once:
// their paths on the machine (UTF-8), at most MaxFiles of them. A caller learns so what a stretch of
// its work read (the game, what a mission's load read, for the digest a network game's join compares).
// Process-wide; any thread.
class ReadJournal {
 public:
  static constexpr std::size_t MaxFiles = 65536;
  // Opens it empty (again, when it was open).
  static void Open();
  // What was noted since Open, sorted, and the journal closed; `complete` (when given) is false when
  // more files were read than it keeps.
  static std::vector<std::string> Close(bool* complete = nullptr);
  static bool IsOpen();
  // Called for each file opened for reading.
  static void Note(const std::string& path);
};

// The folder of the machine a path of the root context stands for ("Games/Sample" may be
// "/home/p/game/Media/Games/Sample"), for messages that must say where something was looked for; empty
// when its first component is no mount on a folder of the machine.
std::wstring NativePathOf(const PolyPath& path);

}  // namespace poly
