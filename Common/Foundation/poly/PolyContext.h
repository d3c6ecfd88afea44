#pragma once
#include <functional>
#include <iterator>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/poly/PolyBuf.h"
#include "Foundation/poly/PolyPath.h"
#include "Foundation/poly/PolyStream.h"

namespace poly {

// What a confined caller may reach besides the inside of the mounts it names.
struct Confinement {
  // The "FS" mount and any other context on the whole machine.
  bool wholeMachine = false;
};

template <class T>
class PolyIteratorImpl : public common::basic_counted {
 public:
  // The current entry, null when there is none. It stays valid until the next advance.
  virtual const T* Current() = 0;
  virtual const T* Next() = 0;
  virtual bool Equals(const PolyIteratorImpl& other) const = 0;
};

// A folder seen through one interface. The default handle is the process-wide root (the mount table).
class PolyContext {
 public:
  struct EnumValue {
    std::wstring name;  // the listing's prefix followed by the entry's own name
    bool isDirectory = false;
    // A symbolic link (to a folder or not): removing it removes the link, never what it points to.
    bool isLink = false;
  };
  using EnumCallback = std::function<void(const EnumValue&)>;

  class Impl : public common::basic_counted {
   public:
    // The context of the sub-folder named by the path; with create, missing folders are made first.
    virtual boost::intrusive_ptr<Impl> OpenContext(const PolyPath& path, bool create) = 0;
    virtual void Mount(const std::wstring& name, const boost::intrusive_ptr<Impl>& context) = 0;
    virtual void Unmount(const std::wstring& name) = 0;
    virtual bool IsFile(const PolyPath& path) = 0;
    virtual bool IsDirectory(const PolyPath& path) = 0;
    // mode: the open-mode word of PolyStreamDefs.
    virtual boost::intrusive_ptr<PolyStream::Impl> OpenStream(const PolyPath& path, int mode) = 0;
    // Calls the callback once per entry, synchronously; the entry lives only during the call.
    virtual void Enumerate(EnumCallback callback, bool recursive, const std::wstring& prefix) = 0;
    virtual void RemoveFile(const PolyPath& path) = 0;
    virtual void RemoveDirectory(const PolyPath& path) = 0;

    // For paths that come from data and scripts (see PolyContext::Confined). Whether the path stays
    // inside this context: no ".." component, no symbolic link out of the folder the context was
    // made on, and no whole-machine context unless the rules allow it. Never raises.
    virtual bool IsInside(const PolyPath& path, const Confinement& rules);
    // OpenContext for a confined caller, after IsInside said yes: it makes folders, never mounts.
    virtual boost::intrusive_ptr<Impl> OpenContextInside(const PolyPath& path, bool create, const Confinement& rules);
    // Enumerate that leaves out entries a confined caller may not reach and never descends into them.
    virtual void EnumerateInside(EnumCallback callback, bool recursive, const std::wstring& prefix,
                                 const Confinement& rules);
  };

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = EnumValue;
    using difference_type = std::ptrdiff_t;
    using pointer = const EnumValue*;
    using reference = const EnumValue&;

    iterator() = default;
    explicit iterator(boost::intrusive_ptr<PolyIteratorImpl<EnumValue>> impl) : impl_(std::move(impl)) {}

    const EnumValue& operator*() const { return *impl_->Current(); }
    const EnumValue* operator->() const { return impl_->Current(); }
    iterator& operator++() {
      impl_->Next();
      return *this;
    }
    // A default-made iterator is at its end.
    bool operator==(const iterator& other) const {
      if (!impl_ || !other.impl_) return AtEnd() && other.AtEnd();
      return impl_->Equals(*other.impl_);
    }
    bool operator!=(const iterator& other) const { return !(*this == other); }

   private:
    bool AtEnd() const { return !impl_ || impl_->Current() == nullptr; }
    boost::intrusive_ptr<PolyIteratorImpl<EnumValue>> impl_;
  };

  // The root context, with a new reference (null only before the first CreateRootContext).
  PolyContext();
  PolyContext(boost::intrusive_ptr<Impl> impl);  // NOLINT: contexts convert freely to handles

  PolyContext GetSubContext(const PolyPath& path, bool create = false) const;
  PolyStream OpenStream(const PolyPath& path, int mode = PolyStreamDefs::Read) const;
  // The whole file in memory; a short read raises common::read_write_error.
  PolyBuf LoadFile(const PolyPath& path) const;

  // The entries of this folder with their bare names, listed lazily. The iterator keeps the context.
  iterator begin() const;
  iterator end() const;
  // Removes every entry (sub-folders too when recursive); entries that cannot be removed stay.
  void RemoveAll(bool recursive) const;

  // A handle for paths that come from data and scripts: it refuses (common::access_violation_error
  // naming the path) any path with a ".." component, any path that leaves its mount's folder through
  // a symbolic link, and the whole machine unless the rules allow it. Its sub-contexts stay confined.
  PolyContext Confined(const Confinement& rules = Confinement()) const;

  // Raises common::failure when there is no implementation (no root context yet).
  Impl* GetImpl() const;
  Impl* operator->() const { return GetImpl(); }
  const boost::intrusive_ptr<Impl>& GetPointer() const { return impl_; }

 private:
  boost::intrusive_ptr<Impl> impl_;
};

// The process-wide root; null before the first CreateRootContext.
boost::intrusive_ptr<PolyContext::Impl> GetRootContext();

}  // namespace poly
