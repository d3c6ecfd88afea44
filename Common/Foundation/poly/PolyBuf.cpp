/*
 * Allocates and frees the heap blocks behind buffers, with a terminating zero that Size leaves
 * out.
 */
#include "Foundation/poly/PolyBuf.h"

#include "Foundation/common/Exception.h"

namespace poly {

boost::intrusive_ptr<PolyBuf_Impl_HeapMem> PolyBuf_Impl_HeapMem::Create(int length) {
  // Without this, -1 would allocate zero bytes and then write before the block.
  if (length < 0) throw common::failure(COMMON_HERE, L"Invalid buffer length %d") % length;
  return boost::intrusive_ptr<PolyBuf_Impl_HeapMem>(new PolyBuf_Impl_HeapMem(length));
}

PolyBuf_Impl_HeapMem::PolyBuf_Impl_HeapMem(int length)
    : data_(new char[static_cast<std::size_t>(length) + 1]), length_(length) {
  data_[length] = 0;
}

PolyBuf_Impl_HeapMem::~PolyBuf_Impl_HeapMem() { delete[] data_; }

}  // namespace poly
