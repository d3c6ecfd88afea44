/*
 * Keeps the texels of one surface or volume in a single run of bytes and hands out pointers into
 * it. Allocate sizes and zeroes the run, and by doing so drops any lock and ends the life of
 * pointers handed out before. Lock and LockBox check the region, turn its corner into a byte
 * offset and set the flag that Unlock clears; a refused call changes nothing.
 */
#include "Platform/Gfx/SurfaceMemory.h"

namespace gfx {
namespace detail {

void SurfaceMemory::Allocate(Format format, unsigned width, unsigned height, unsigned depth) {
  format_ = format;
  width_ = width;
  height_ = height;
  depth_ = depth ? depth : 1;
  bytes_.assign(static_cast<std::size_t>(slicePitch()) * depth_, 0);
  locked_ = false;
}

Result SurfaceMemory::Lock(LockedRect* locked, const Rect* rect) {
  if (locked == nullptr || locked_) return ResultInvalidCall;
  std::size_t offset = 0;
  if (rect) {
    if (rect->Left < 0 || rect->Top < 0 || rect->Right > static_cast<std::int32_t>(width_) ||
        rect->Bottom > static_cast<std::int32_t>(height_) || rect->Left >= rect->Right || rect->Top >= rect->Bottom)
      return ResultInvalidCall;
    const bool blocks = IsCompressedFormat(format_);
    // Compressed rows and columns count in 4x4 blocks: Left 8 and Top 4 give column 2 of row 1,
    // and Top 6 still falls in row 1.
    const unsigned row = blocks ? static_cast<unsigned>(rect->Top) / 4 : static_cast<unsigned>(rect->Top);
    const unsigned col = blocks ? static_cast<unsigned>(rect->Left) / 4 : static_cast<unsigned>(rect->Left);
    offset = static_cast<std::size_t>(row) * pitch() + static_cast<std::size_t>(col) * FormatBytes(format_);
  }
  locked->Pitch = static_cast<std::int32_t>(pitch());
  locked->Bits = bytes_.data() + offset;
  locked_ = true;
  return ResultOk;
}

Result SurfaceMemory::LockBox(LockedBox* locked, const Box* box) {
  if (locked == nullptr || locked_) return ResultInvalidCall;
  std::size_t offset = 0;
  if (box) {
    if (box->Right > width_ || box->Bottom > height_ || box->Back > depth_ || box->Left >= box->Right ||
        box->Top >= box->Bottom || box->Front >= box->Back)
      return ResultInvalidCall;
    offset = static_cast<std::size_t>(box->Front) * slicePitch() + static_cast<std::size_t>(box->Top) * pitch() +
             static_cast<std::size_t>(box->Left) * FormatBytes(format_);
  }
  locked->RowPitch = static_cast<std::int32_t>(pitch());
  locked->SlicePitch = static_cast<std::int32_t>(slicePitch());
  locked->Bits = bytes_.data() + offset;
  locked_ = true;
  return ResultOk;
}

Result SurfaceMemory::Unlock() {
  if (!locked_) return ResultInvalidCall;
  locked_ = false;
  return ResultOk;
}

// The largest side sets the full length: 8x2x1 halves through 8, 4, 2 and 1, which makes 4 levels.
// Asking for 0, or for more than 4, gives 4.
unsigned LevelCountFor(unsigned levels, unsigned w, unsigned h, unsigned d) {
  unsigned largest = w > h ? w : h;
  if (d > largest) largest = d;
  unsigned full = 1;
  while (largest > 1) {
    largest >>= 1;
    ++full;
  }
  return (levels == 0 || levels > full) ? full : levels;
}

}  // namespace detail
}  // namespace gfx
