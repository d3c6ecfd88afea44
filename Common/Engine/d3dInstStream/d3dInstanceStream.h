#pragma once
// The main renderer's per-instance vertex streams and the pool they are lent from. A stream is a
// dynamic, write-only vertex buffer of a fixed capacity in the device's default pool, written from
// its start with the discard flag once per frame and bound as a second vertex stream with stride 0.
// Streams stay in the pool for the renderer's life; a stream given back is lent again to the next
// request of the same capacity. On device loss every stream releases its buffer and makes it again
// after the reset.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/d3dRenderer/d3dDeviceContext.h"
#include "Engine/render/InstanceStream.h"

namespace render {
namespace d3dRender {

class d3dInstanceStream : public InstanceStreamImpl {
 public:
  // Makes the buffer; common::failure "Can't create instance stream" when it cannot be made.
  d3dInstanceStream(d3dDeviceContextPtr context, int capacity);
  ~d3dInstanceStream() override;

  // Locks the whole buffer with discard when unlocked; none when it cannot be locked.
  std::uint8_t* GetWritePointer() override;
  int GetUsedBytes() override;
  int Advance(int bytes) override;
  // Whether used + bytes stays below the capacity.
  bool HasRoom(int bytes) override;

  // Unlocks a locked buffer and forgets the pointers.
  void Unlock();
  void ReleaseBuffer();
  // Makes the buffer again; common::failure when it cannot be made.
  void RecreateBuffer();

  gfx::VertexBuffer* GetBuffer() const { return buffer_.get(); }
  int GetCapacity() const { return capacity_; }
  bool IsLocked() const { return base_ != nullptr; }
  bool InUse = true;

 private:
  d3dDeviceContextPtr context_;
  gfx::Ptr<gfx::VertexBuffer> buffer_;
  std::uint8_t* write_ = nullptr;
  std::uint8_t* base_ = nullptr;
  int capacity_;
};

class d3dInstanceStreamSet {
 public:
  // The first free stream of that capacity, or a new one; set in use.
  d3dInstanceStream* Take(const d3dDeviceContextPtr& context, int capacity);
  // Gives a stream back: unlocked, free. A stream not in the pool is ignored.
  void GiveBack(InstanceStreamImpl* stream);
  bool Contains(const InstanceStreamImpl* stream) const;
  void ReleaseBuffers();
  void RecreateBuffers();
  // Deletes every stream.
  void Clear() { streams_.clear(); }
  std::size_t Size() const { return streams_.size(); }

 private:
  std::vector<std::unique_ptr<d3dInstanceStream>> streams_;
};

}  // namespace d3dRender
}  // namespace render
