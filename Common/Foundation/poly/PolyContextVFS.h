#pragma once
#include <map>
#include <string>
#include <vector>

#include "Foundation/poly/PolyContext.h"

namespace poly {

// The mount table: the first component of a path names a mount (case-sensitive), the rest goes to the
// mounted context.
class PolyContext_Impl_VFS : public PolyContext::Impl {
 public:
  static boost::intrusive_ptr<PolyContext_Impl_VFS> Create();

  boost::intrusive_ptr<PolyContext::Impl> OpenContext(const PolyPath& path, bool create) override;
  // The key is the name's first component ("./" binds ".", "FS/" binds "FS"); a later mount replaces.
  void Mount(const std::wstring& name, const boost::intrusive_ptr<PolyContext::Impl>& context) override;
  void Unmount(const std::wstring& name) override;
  bool IsFile(const PolyPath& path) override;
  bool IsDirectory(const PolyPath& path) override;
  boost::intrusive_ptr<PolyStream::Impl> OpenStream(const PolyPath& path, int mode) override;
  void Enumerate(PolyContext::EnumCallback callback, bool recursive, const std::wstring& prefix) override;
  void RemoveFile(const PolyPath& path) override;
  void RemoveDirectory(const PolyPath& path) override;
  bool IsInside(const PolyPath& path, const Confinement& rules) override;
  // An unmounted name is missing even with create: confined callers never add mounts.
  boost::intrusive_ptr<PolyContext::Impl> OpenContextInside(const PolyPath& path, bool create,
                                                            const Confinement& rules) override;
  void EnumerateInside(PolyContext::EnumCallback callback, bool recursive, const std::wstring& prefix,
                       const Confinement& rules) override;

 private:
  PolyContext_Impl_VFS() = default;
  PolyContext::Impl& Resolve(const PolyPath& path) const;

  std::map<std::wstring, boost::intrusive_ptr<PolyContext::Impl>> mounts_;
};

// Makes a new empty mount table the root. Handles made before keep the table they hold.
boost::intrusive_ptr<PolyContext_Impl_VFS> CreateRootContext();

struct BuiltInMount {
  const wchar_t* name;
  const wchar_t* folder;  // below the base folder
};
// The game's standard mounts on its "Media/" folders, in mounting order.
const std::vector<BuiltInMount>& BuiltInMounts();
// Mounts every built-in entry on a native context of baseFolder + folder ('/' is put between them
// when baseFolder does not end with one; an empty baseFolder means the working folder).
void MountBuiltInFolders(PolyContext::Impl& table, const std::wstring& baseFolder);

}  // namespace poly
