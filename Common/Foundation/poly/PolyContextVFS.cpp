/*
 * Routes each path operation to the context mounted under the path's first component, and hands
 * that context the remaining components. Resolve does the lookup where a mount must exist and
 * throws when there is none. OpenContext looks up by itself because it may add a mount, and
 * IsInside because a missing name is no failure there. The closing functions list the standard
 * folders and mount them as native contexts below a base folder.
 */
#include "Foundation/poly/PolyContextVFS.h"

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"

namespace poly {

namespace {

// Parsing the name as a path drops its separators, so L"Games/" and L"Games" give the same key and
// L"a/b" gives L"a". Mount and Unmount both go through here, which keeps their keys equal to what
// First() yields in a lookup.
std::wstring KeyOf(const std::wstring& name) {
  const PolyPath path(name);
  return path.IsEmpty() ? std::wstring() : path.First();
}

}  // namespace

boost::intrusive_ptr<PolyContext_Impl_VFS> PolyContext_Impl_VFS::Create() {
  return boost::intrusive_ptr<PolyContext_Impl_VFS>(new PolyContext_Impl_VFS());
}

// The reference keeps nothing alive: it is good only while the table or another holder keeps the
// context. An empty path names no mount, so it throws as an unknown name does.
PolyContext::Impl& PolyContext_Impl_VFS::Resolve(const PolyPath& path) const {
  if (path.IsEmpty()) throw common::path_not_found_error(std::wstring());
  const auto found = mounts_.find(path.First());
  if (found == mounts_.end()) throw common::path_not_found_error(path.ToString(L'/'));
  return *found->second;
}

boost::intrusive_ptr<PolyContext::Impl> PolyContext_Impl_VFS::OpenContext(const PolyPath& path, bool create) {
  if (path.IsEmpty()) return this;
  auto found = mounts_.find(path.First());
  if (found == mounts_.end()) {
    if (!create) throw common::path_not_found_error(path.ToString(L'/'));
    // The new mount is an empty table, and the call goes on into it with the tail. On an empty
    // table L"A/B" with create leaves A holding B, and returns B.
    found = mounts_.emplace(path.First(), Create()).first;
  }
  // Hold the mounted context: the call may unmount it.
  const boost::intrusive_ptr<PolyContext::Impl> mounted = found->second;
  return mounted->OpenContext(path.Tail(), create);
}

void PolyContext_Impl_VFS::Mount(const std::wstring& name, const boost::intrusive_ptr<PolyContext::Impl>& context) {
  mounts_[KeyOf(name)] = context;
}

void PolyContext_Impl_VFS::Unmount(const std::wstring& name) { mounts_.erase(KeyOf(name)); }

bool PolyContext_Impl_VFS::IsFile(const PolyPath& path) { return Resolve(path).IsFile(path.Tail()); }

bool PolyContext_Impl_VFS::IsDirectory(const PolyPath& path) { return Resolve(path).IsDirectory(path.Tail()); }

boost::intrusive_ptr<PolyStream::Impl> PolyContext_Impl_VFS::OpenStream(const PolyPath& path, int mode) {
  return Resolve(path).OpenStream(path.Tail(), mode);
}

void PolyContext_Impl_VFS::RemoveFile(const PolyPath& path) { Resolve(path).RemoveFile(path.Tail()); }

void PolyContext_Impl_VFS::RemoveDirectory(const PolyPath& path) { Resolve(path).RemoveDirectory(path.Tail()); }

void PolyContext_Impl_VFS::Enumerate(PolyContext::EnumCallback callback, bool recursive, const std::wstring& prefix) {
  // A copy: the callback may mount and unmount.
  const auto mounts = mounts_;
  for (const auto& [key, context] : mounts) {
    callback(PolyContext::EnumValue{prefix + key, true});
    // The mount is reported before its contents, which get the longer prefix: with an empty prefix
    // and the key L"Data", the mounted context receives L"Data/".
    if (recursive) context->Enumerate(callback, recursive, prefix + key + L'/');
  }
}

bool PolyContext_Impl_VFS::IsInside(const PolyPath& path, const Confinement& rules) {
  // The base class judges the whole path first; the mounted context then applies the same rules to
  // the tail, so either level can refuse.
  if (!PolyContext::Impl::IsInside(path, rules)) return false;
  if (path.IsEmpty()) return true;
  const auto found = mounts_.find(path.First());
  // An unmounted name leads nowhere; the operation itself reports it.
  return found == mounts_.end() || found->second->IsInside(path.Tail(), rules);
}

boost::intrusive_ptr<PolyContext::Impl> PolyContext_Impl_VFS::OpenContextInside(const PolyPath& path, bool create,
                                                                                const Confinement& rules) {
  if (path.IsEmpty()) return this;
  // Held by a counted pointer through the call, as in OpenContext. The create flag has no effect
  // on this table and only travels on to the mounted context.
  const boost::intrusive_ptr<PolyContext::Impl> mounted = &Resolve(path);
  return mounted->OpenContextInside(path.Tail(), create, rules);
}

void PolyContext_Impl_VFS::EnumerateInside(PolyContext::EnumCallback callback, bool recursive,
                                           const std::wstring& prefix, const Confinement& rules) {
  const auto mounts = mounts_;
  for (const auto& [key, context] : mounts) {
    // A mount whose own root fails the rules is left out with everything below it, its name
    // included.
    if (!context->IsInside(PolyPath(), rules)) continue;
    callback(PolyContext::EnumValue{prefix + key, true});
    if (recursive) context->EnumerateInside(callback, recursive, prefix + key + L'/', rules);
  }
}

const std::vector<BuiltInMount>& BuiltInMounts() {
  // Some folders lie inside others, so a file can have two paths: L"MapTextures/a" and
  // L"Textures/Map/a" both lead to Media/Textures/Map/a.
  static const std::vector<BuiltInMount> mounts = {
      {L"Cursors/", L"Media/Cursors/"},
      {L"Decals/", L"Media/Decals/"},
      {L"Descs/", L"Media/Descs/"},
      {L"Effects/", L"Media/Effects/"},
      {L"Fonts/", L"Media/Fonts/"},
      {L"Games/", L"Media/Games/"},
      {L"MapsRoot/", L"Media/Maps/"},
      {L"Models/", L"Media/Models/"},
      {L"Particles/", L"Media/Particles/"},
      {L"Textures/", L"Media/Textures/"},
      {L"ModelTextures/", L"Media/Textures/Models/"},
      {L"MapTextures/", L"Media/Textures/Map/"},
      {L"PlayerIcons", L"Media/Textures/PlayerIcons/"},
      {L"WaterTextures/", L"Media/Textures/Water/"},
      {L"Profiles/", L"Media/Profiles/"},
      {L"Scripts", L"Media/Scripts/"},
      {L"Sounds/", L"Media/Sounds/"},
  };
  return mounts;
}

void MountBuiltInFolders(PolyContext::Impl& table, const std::wstring& baseFolder) {
  std::wstring base = baseFolder;
  // An empty base must stay empty: a separator added to it would turn the relative L"Media/Maps/"
  // into a folder at the top of the machine.
  if (!base.empty() && base.back() != L'/' && base.back() != L'\\') base += L'/';
  for (const auto& mount : BuiltInMounts()) {
    table.Mount(mount.name, PolyContext_Impl_CRT::Create(base + mount.folder));
  }
}

}  // namespace poly
