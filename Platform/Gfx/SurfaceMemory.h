#pragma once
// Pieces both devices share: texels kept in memory with the lock rule of the layer (one lock at a time
// per surface), and the surface object that stands for one level or face of a texture and counts on
// its texture.
#include <cstdint>
#include <utility>
#include <vector>

#include "Platform/Gfx/Device.h"

namespace gfx {
namespace detail {

class SurfaceMemory {
 public:
  void Allocate(Format format, unsigned width, unsigned height, unsigned depth = 1);

  Format format() const { return format_; }
  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  unsigned depth() const { return depth_; }
  unsigned pitch() const { return RowPitch(format_, width_); }
  unsigned slicePitch() const { return pitch() * RowCount(format_, height_); }
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool locked() const { return locked_; }

  // A rectangle past the surface, or a second lock, is refused with ResultInvalidCall.
  Result Lock(LockedRect* locked, const Rect* rect);
  Result LockBox(LockedBox* locked, const Box* box);
  Result Unlock();

 private:
  Format format_ = FormatUnknown;
  unsigned width_ = 0, height_ = 0, depth_ = 1;
  std::vector<std::uint8_t> bytes_;
  bool locked_ = false;
};

// What a texture offers to the surfaces that stand for its levels.
class SurfaceOwner {
 public:
  virtual ~SurfaceOwner() = default;
  virtual Object& Container() = 0;
  virtual Result DescribeSurface(unsigned face, unsigned level, SurfaceDesc* desc) = 0;
  virtual Result LockSurface(unsigned face, unsigned level, LockedRect* locked, const Rect* rect,
                             std::uint32_t flags) = 0;
  virtual Result UnlockSurface(unsigned face, unsigned level) = 0;
};

// A level (of a face) of a texture: counted on its texture, so holding it holds the texture.
class LevelSurface : public Surface {
 public:
  LevelSurface(SurfaceOwner& owner, unsigned face, unsigned level) : owner_(owner), face_(face), level_(level) {}

  std::uint32_t AddRef() override { return owner_.Container().AddRef(); }
  std::uint32_t Release() override { return owner_.Container().Release(); }

  Result GetDesc(SurfaceDesc* desc) override { return owner_.DescribeSurface(face_, level_, desc); }
  Result LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags) override {
    return owner_.LockSurface(face_, level_, locked, rect, flags);
  }
  Result UnlockRect() override { return owner_.UnlockSurface(face_, level_); }

  unsigned face() const { return face_; }
  unsigned level() const { return level_; }
  SurfaceOwner& owner() const { return owner_; }

  // Deleted only by its texture.
  static void Destroy(LevelSurface* s) { delete s; }

 private:
  SurfaceOwner& owner_;
  unsigned face_, level_;
};

// A swap chain's parameters and back buffer, as both devices hand them out.
class BasicSwapChain : public SwapChain {
 public:
  BasicSwapChain(const PresentParameters& params, Ptr<Surface> back) : params_(params), back_(std::move(back)) {}
  Result GetBackBuffer(std::uint32_t index, BackBufferType, Surface** surface) override {
    if (!surface || index != 0) return ResultInvalidCall;
    back_->AddRef();
    *surface = back_.get();
    return ResultOk;
  }
  Result GetPresentParameters(PresentParameters* params) override {
    if (!params) return ResultInvalidCall;
    *params = params_;
    return ResultOk;
  }

 protected:
  PresentParameters params_;
  Ptr<Surface> back_;
};

// Size of a mip level: halved per level, never below 1.
inline unsigned LevelSize(unsigned size, unsigned level) {
  const unsigned s = size >> level;
  return s ? s : 1;
}
// The full chain length for that size when levels is 0.
unsigned LevelCountFor(unsigned levels, unsigned w, unsigned h, unsigned d = 1);

}  // namespace detail
}  // namespace gfx
