/*
 * Implements the handles to file-system contexts and the work built on them: loading whole files,
 * iterating and deleting contents. A handle made without a context takes the shared root, and its
 * operations reach the virtual Impl interface through GetImpl, which raises when there is no
 * context. Iteration runs a callback listing as a coroutine. Confined wraps a context in one that
 * asks it whether a path stays inside before acting on that path, and that passes its rules along
 * when it opens folders or lists them.
 */
#include "Foundation/poly/PolyContext.h"

#include "Foundation/common/Exception.h"
#include "Foundation/poly/CoRoutineIterator.h"
#include "Foundation/poly/PolyContextVFS.h"

namespace poly {

namespace {

// Every handle made without a context holds the root, on whatever thread makes it (the loading
// thread too): the atomic count keeps it exact.
boost::intrusive_ptr<PolyContext::Impl>& Root() {
  // Empty until CreateRootContext runs; a handle made earlier stays empty and raises on use.
  static boost::intrusive_ptr<PolyContext::Impl> root;
  return root;
}

// A ".." piece leads out of any folder; a zero character would cut the native name short.
bool HasUnsafeComponent(const PolyPath& path) {
  for (const auto& component : path) {
    // Most names pass here without the cost of a split. One like "a..b" goes on to the split but
    // is still accepted, because no piece of it equals "..".
    if (component.find(L"..") == std::wstring::npos && component.find(L'\0') == std::wstring::npos) continue;
    // A component made by Append may hold separators of its own.
    const PolyPath pieces(component);
    for (const auto& piece : pieces) {
      if (piece == L"..") return true;
    }
    if (component.find(L'\0') != std::wstring::npos) return true;
  }
  return false;
}

// A context seen by callers that pass on paths from data and scripts.
class ConfinedContext : public PolyContext::Impl {
 public:
  ConfinedContext(boost::intrusive_ptr<PolyContext::Impl> inner, const Confinement& rules)
      : inner_(std::move(inner)), rules_(rules) {}

  boost::intrusive_ptr<PolyContext::Impl> OpenContextInside(const PolyPath& path, bool create,
                                                            const Confinement& rules) override {
    return inner_->OpenContextInside(path, create, Narrowest(rules));
  }
  boost::intrusive_ptr<PolyContext::Impl> OpenContext(const PolyPath& path, bool create) override {
    Check(path);
    // The folder is wrapped again, so everything opened through it keeps the same rules.
    return new ConfinedContext(inner_->OpenContextInside(path, create, rules_), rules_);
  }
  void Mount(const std::wstring& name, const boost::intrusive_ptr<PolyContext::Impl>&) override {
    throw common::access_violation_error(name);
  }
  void Unmount(const std::wstring& name) override { throw common::access_violation_error(name); }
  bool IsFile(const PolyPath& path) override {
    // A refused path raises here rather than answering false.
    Check(path);
    return inner_->IsFile(path);
  }
  bool IsDirectory(const PolyPath& path) override {
    Check(path);
    return inner_->IsDirectory(path);
  }
  boost::intrusive_ptr<PolyStream::Impl> OpenStream(const PolyPath& path, int mode) override {
    Check(path);
    return inner_->OpenStream(path, mode);
  }
  void Enumerate(PolyContext::EnumCallback callback, bool recursive, const std::wstring& prefix) override {
    // There is no path to check, so the rules go to the inner context, which applies them to its
    // own listing.
    inner_->EnumerateInside(std::move(callback), recursive, prefix, rules_);
  }
  void RemoveFile(const PolyPath& path) override {
    Check(path);
    inner_->RemoveFile(path);
  }
  void RemoveDirectory(const PolyPath& path) override {
    Check(path);
    inner_->RemoveDirectory(path);
  }
  bool IsInside(const PolyPath& path, const Confinement& rules) override {
    return inner_->IsInside(path, Narrowest(rules));
  }
  void EnumerateInside(PolyContext::EnumCallback callback, bool recursive, const std::wstring& prefix,
                       const Confinement& rules) override {
    inner_->EnumerateInside(std::move(callback), recursive, prefix, Narrowest(rules));
  }

 private:
  // Wrapping can only take rights away: wholeMachine survives when both sides grant it, so true
  // with false gives false. A field added to Confinement has to be merged here too, or it falls
  // back to its default.
  Confinement Narrowest(const Confinement& rules) const {
    Confinement narrowest;
    narrowest.wholeMachine = rules.wholeMachine && rules_.wholeMachine;
    return narrowest;
  }
  void Check(const PolyPath& path) {
    // With nested wrappers the inner one merges its own rules into this question, so both sets
    // apply.
    if (!inner_->IsInside(path, rules_)) throw common::access_violation_error(path.ToString(L'/'));
  }

  boost::intrusive_ptr<PolyContext::Impl> inner_;
  Confinement rules_;
};

}  // namespace

// The default judges names alone and ignores the rules; a context that needs them overrides this.
bool PolyContext::Impl::IsInside(const PolyPath& path, const Confinement&) { return !HasUnsafeComponent(path); }

boost::intrusive_ptr<PolyContext::Impl> PolyContext::Impl::OpenContextInside(const PolyPath& path, bool create,
                                                                             const Confinement&) {
  // By default the rules have no effect on opening, and likewise on listing below.
  return OpenContext(path, create);
}

void PolyContext::Impl::EnumerateInside(EnumCallback callback, bool recursive, const std::wstring& prefix,
                                        const Confinement&) {
  Enumerate(std::move(callback), recursive, prefix);
}

boost::intrusive_ptr<PolyContext::Impl> GetRootContext() { return Root(); }

boost::intrusive_ptr<PolyContext_Impl_VFS> CreateRootContext() {
  auto table = PolyContext_Impl_VFS::Create();
  // Handles made from now on get the new table, while existing ones keep the context they already
  // hold.
  Root() = table;
  return table;
}

PolyContext::PolyContext() : impl_(Root()) {}

PolyContext::PolyContext(boost::intrusive_ptr<Impl> impl) : impl_(std::move(impl)) {}

PolyContext::Impl* PolyContext::GetImpl() const {
  if (!impl_) throw common::failure(COMMON_HERE, L"No file-system context");
  return impl_.get();
}

PolyContext PolyContext::GetSubContext(const PolyPath& path, bool create) const {
  return PolyContext(GetImpl()->OpenContext(path, create));
}

PolyStream PolyContext::OpenStream(const PolyPath& path, int mode) const {
  return PolyStream(GetImpl()->OpenStream(path, mode));
}

PolyBuf PolyContext::LoadFile(const PolyPath& path) const {
  PolyStream stream = OpenStream(path, PolyStreamDefs::Read);
  const int size = stream.Size();
  // Tested before Create, so an unknown size is reported as a read error with the path and not as
  // a bad buffer length.
  if (size < 0) throw common::read_write_error(path.ToString(L'/'));
  PolyBuf buffer(PolyBuf_Impl_HeapMem::Create(size));
  // A short read is an error, since the rest of the buffer would be uninitialised.
  if (stream.Read(buffer.Data(), size) != buffer.Size()) throw common::read_write_error(path.ToString(L'/'));
  return buffer;
}

PolyContext::iterator PolyContext::begin() const {
  // The listing holds its context, so a context dropped by its caller outlives the loop.
  boost::intrusive_ptr<Impl> context(GetImpl());
  // Constructing the iterator already runs the listing up to its first entry, so begin() itself
  // can raise.
  return iterator(new CoRoutineIteratorImpl(
      [context](EnumCallback callback) { context->Enumerate(std::move(callback), false, std::wstring()); }));
}

PolyContext::iterator PolyContext::end() const { return iterator(CoRoutineIteratorImpl::EndIterator()); }

// Failed removals are skipped so that one stuck entry does not stop the rest, but a failure to
// list or to open a subfolder still raises.
void PolyContext::RemoveAll(bool recursive) const {
  const iterator last = end();
  for (iterator i = begin(); i != last; ++i) {
    const EnumValue entry = *i;
    // The name is one component even when it holds a separator, so it can never lead elsewhere.
    const PolyPath name = PolyPath().Append(entry.name);
    // A link is removed as a file and never entered, which leaves the contents of its target
    // alone.
    if (entry.isDirectory && recursive && !entry.isLink) {
      // The folder is emptied before it is removed; this level's listing stays suspended
      // meanwhile.
      GetSubContext(name, false).RemoveAll(recursive);
      try {
        GetImpl()->RemoveDirectory(name);
      } catch (const common::io_error&) {
      }
    } else {
      try {
        GetImpl()->RemoveFile(name);
      } catch (const common::io_error&) {
      }
    }
  }
}

PolyContext PolyContext::Confined(const Confinement& rules) const {
  return PolyContext(new ConfinedContext(GetImpl(), rules));
}

}  // namespace poly
