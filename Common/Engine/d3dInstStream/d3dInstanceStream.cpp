/*
 * Writes per-instance data into a vertex buffer through a moving write pointer, and pools the
 * streams by capacity. GetWritePointer locks the buffer on first use, HasRoom and Advance then
 * work from the distance between base_ and write_, and Unlock ends the writing. The set owns the
 * streams, and Take and GiveBack only switch their InUse flag.
 */
#include "Engine/d3dInstStream/d3dInstanceStream.h"

#include "Foundation/common/Exception.h"

namespace render {
namespace d3dRender {

namespace {

constexpr int LineCreate = 21;

}  // namespace

d3dInstanceStream::d3dInstanceStream(d3dDeviceContextPtr context, int capacity)
    : context_(std::move(context)), capacity_(capacity) {
  RecreateBuffer();
}

d3dInstanceStream::~d3dInstanceStream() { ReleaseBuffer(); }

void d3dInstanceStream::RecreateBuffer() {
  // The old buffer goes first, so a failure here leaves the stream with no buffer.
  ReleaseBuffer();
  gfx::Device* device = context_ ? context_->device : nullptr;
  if (device == nullptr || capacity_ <= 0 ||
      gfx::Failed(device->CreateVertexBuffer(static_cast<std::uint32_t>(capacity_),
                                             gfx::UsageDynamic | gfx::UsageWriteOnly, 0, gfx::PoolDefault,
                                             buffer_.out())))
    throw common::failure(common::SourceLocation{L"Common/Engine/d3dInstStream", LineCreate},
                          L"Can't create instance stream");
}

void d3dInstanceStream::ReleaseBuffer() {
  Unlock();
  buffer_.reset();
}

void d3dInstanceStream::Unlock() {
  if (base_ != nullptr && buffer_) buffer_->Unlock();
  // Both pointers are cleared together, which makes the used size 0 and lets the next
  // GetWritePointer lock again.
  base_ = write_ = nullptr;
}

std::uint8_t* d3dInstanceStream::GetWritePointer() {
  // Only the first call locks; later calls return the current position, so data already written is
  // kept.
  if (base_ == nullptr && buffer_) {
    void* data = nullptr;
    if (gfx::Succeeded(buffer_->Lock(0, 0, &data, gfx::LockDiscard)))
      base_ = write_ = static_cast<std::uint8_t*>(data);
  }
  return write_;
}

int d3dInstanceStream::GetUsedBytes() { return static_cast<int>(write_ - base_); }

// Returns the offset where the new data starts: with 64 bytes used, Advance(32) returns 64 and
// leaves 96 used.
int d3dInstanceStream::Advance(int bytes) {
  const int used = GetUsedBytes();
  if (write_ != nullptr) write_ += bytes;
  return used;
}

// The comparison is strict: with capacity 100 and 60 used, 39 more bytes fit but 40 do not.
bool d3dInstanceStream::HasRoom(int bytes) { return GetUsedBytes() + bytes < capacity_; }

d3dInstanceStream* d3dInstanceStreamSet::Take(const d3dDeviceContextPtr& context, int capacity) {
  for (auto& stream : streams_)
    if (!stream->InUse && stream->GetCapacity() == capacity) {
      stream->InUse = true;
      return stream.get();
    }
  // A new stream starts with InUse true. If its constructor throws, the pool is unchanged.
  streams_.push_back(std::make_unique<d3dInstanceStream>(context, capacity));
  return streams_.back().get();
}

bool d3dInstanceStreamSet::Contains(const InstanceStreamImpl* stream) const {
  for (const auto& s : streams_)
    if (s.get() == stream) return true;
  return false;
}

void d3dInstanceStreamSet::GiveBack(InstanceStreamImpl* stream) {
  for (auto& s : streams_)
    if (s.get() == stream) {
      s->Unlock();
      s->InUse = false;
    }
}

void d3dInstanceStreamSet::ReleaseBuffers() {
  for (auto& s : streams_) s->ReleaseBuffer();
}

void d3dInstanceStreamSet::RecreateBuffers() {
  for (auto& s : streams_) s->RecreateBuffer();
}

}  // namespace d3dRender
}  // namespace render
