#pragma once
#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

namespace poly {

// Bytes in memory, usually a whole file. One zero byte always follows the content, so text can go to
// parsers as it is.
class PolyBuf {
 public:
  class Impl : public common::basic_counted {
   public:
    virtual int Size() = 0;
    virtual char* Data() = 0;
  };

  PolyBuf() = default;
  explicit PolyBuf(boost::intrusive_ptr<Impl> impl) : impl_(std::move(impl)) {}

  int Size() const { return impl_->Size(); }
  char* Data() const { return impl_->Data(); }

  Impl* GetImpl() const { return impl_.get(); }
  Impl* operator->() const { return impl_.get(); }
  explicit operator bool() const { return impl_ != nullptr; }

 private:
  boost::intrusive_ptr<Impl> impl_;
};

// A heap block of length + 1 bytes, the last one 0; the content is not cleared.
class PolyBuf_Impl_HeapMem : public PolyBuf::Impl {
 public:
  // A negative length raises common::failure.
  static boost::intrusive_ptr<PolyBuf_Impl_HeapMem> Create(int length);
  ~PolyBuf_Impl_HeapMem() override;

  int Size() override { return length_; }
  char* Data() override { return data_; }

 private:
  explicit PolyBuf_Impl_HeapMem(int length);
  char* data_;
  int length_;
};

}  // namespace poly
