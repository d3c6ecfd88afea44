/*
 * Creates, loads, locks and copies the Direct3D objects behind textures. The base class does the
 * checking, error raising and lock counting, and calls small virtual steps (MakeObject,
 * LoadObject, LevelDesc, DeviceLock, DeviceUnlock) that the plain, volume and cube classes fill
 * in; the depth-stencil class has its own Create and GetDesc. Two tables carry the locking: locks_
 * has one entry per surface, deviceLocks_ tracks the real device locks that several surface locks
 * may share. Both are sized from the live object, so they are rebuilt after each successful create
 * or load. Download and Upload move texels between the object and dynamic data through those
 * locks.
 */
#include "Engine/d3dTexture/d3dAllocators.h"

#include <algorithm>
#include <cstring>

#include "Engine/d3dRenderer/d3dFormats.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/TextureError.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/debug/Trace.h"
#include "Foundation/poly/PolyContext.h"
#include "Platform/Image/TextureFiles.h"

namespace render {
namespace d3dRender {

namespace {

std::wstring Selected(const SurfaceSelector& s) {
  return (common::format(L"level %d, slice %d, face %d") % s.Level % s.Slice % s.Face).str();
}

// Releases a lock of dynamic data however the copy in between ends.
class DataLock {
 public:
  // If Acquire raises, the constructor does not finish and the destructor does not run, so a lock
  // that was never taken is not released.
  DataLock(TextureMipLevelData::SurfaceData& surface, int mode) : surface_(surface) { surface_.Lock.Acquire(mode); }
  ~DataLock() { surface_.Lock.Release(); }
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

 private:
  TextureMipLevelData::SurfaceData& surface_;
};

// The record of a dynamic data surface.
SurfaceData DataRecord(const TextureMipLevelData& level, TextureMipLevelData::SurfaceData& surface,
                       const SurfaceSelector& selector, int mode) {
  // Data points into the surface's own storage, so the record is valid only while that storage is
  // neither resized nor freed.
  SurfaceData r;
  r.Level = selector.Level;
  r.Slice = selector.Slice;
  r.Face = selector.Face;
  r.Mode = mode;
  r.Width = level.Width;
  r.Height = level.Height;
  r.BytesPerPixel = level.BPP;
  r.Pitch = level.Pitch;
  r.Format = level.Format;
  r.Data = surface.Data.data();
  return r;
}

}  // namespace

// Copies the shared top-left rectangle row by row, each side stepping by its own pitch. Bytes are
// moved as they are, with no format conversion. From 8 x 8 to 4 x 4 at 4 bytes per texel, it
// copies 4 rows of 16 bytes.
void CopyLockedTexels(const SurfaceData& from, SurfaceData& to) {
  // Only texels inside both: the source may be smaller than the destination.
  const int bytes = std::min(from.BytesPerPixel, to.BytesPerPixel);
  // An unknown texel size or a missing buffer on either side makes the copy do nothing, without an
  // error.
  if (bytes <= 0 || !from.Data || !to.Data) return;
  const int width = std::min(from.Width, to.Width), height = std::min(from.Height, to.Height);
  const auto* source = static_cast<const std::uint8_t*>(from.Data);
  auto* target = static_cast<std::uint8_t*>(to.Data);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(y) * from.Pitch;
    std::uint8_t* t = target + static_cast<std::ptrdiff_t>(y) * to.Pitch;
    // Equal texel sizes let a row go in one block. Padding between the row's end and the pitch is
    // not touched.
    if (from.BytesPerPixel == to.BytesPerPixel) {
      std::memcpy(t, s, static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes));
      continue;
    }
    // With unequal sizes each texel keeps its own stride and only the smaller size is copied. From
    // 4 to 2 bytes, the first 2 bytes of each source texel survive; from 2 to 4, the last 2 bytes
    // of each target texel keep their old value.
    for (int x = 0; x < width; ++x)
      std::memcpy(t + x * to.BytesPerPixel, s + x * from.BytesPerPixel, static_cast<std::size_t>(bytes));
  }
}

// ---- base

_BaseAllocator::~_BaseAllocator() = default;

gfx::Device* _BaseAllocator::Device() const { return context_ ? context_->device : nullptr; }

unsigned _BaseAllocator::SurfacesOf(unsigned) const { return 1; }

// By default each surface has a device lock of its own. The selector must already have passed
// EntryIndex, because -1 would turn into a huge index here.
std::size_t _BaseAllocator::DeviceLockIndex(const SurfaceSelector& selector) const {
  return static_cast<std::size_t>(EntryIndex(selector));
}

// Gives the position of a surface in locks_, or -1 if the selector names none. Surfaces are laid
// out level by level: a volume with 4, 2 and 1 slices has 7 entries, and level 1, slice 1 is entry
// 4 + 1 = 5.
long _BaseAllocator::EntryIndex(const SurfaceSelector& s) const {
  const unsigned levels = Levels();
  if (s.Level < 0 || static_cast<unsigned>(s.Level) >= levels) return -1;
  const unsigned level = static_cast<unsigned>(s.Level);
  const int within = GetType() == TextureVolume ? s.Slice : GetType() == TextureCube ? s.Face : 0;
  // The coordinate that the texture type does not use must be 0. For a plain texture both are
  // unused, and the bitwise or is nonzero as soon as either one is set.
  const int other = GetType() == TextureVolume ? s.Face : GetType() == TextureCube ? s.Slice : s.Slice | s.Face;
  if (within < 0 || static_cast<unsigned>(within) >= SurfacesOf(level) || other != 0) return -1;
  long index = 0;
  for (unsigned l = 0; l < level; ++l) index += static_cast<long>(SurfacesOf(l));
  return index + within;
}

// Starts with every surface unlocked. Levels and SurfacesOf may ask the texture object, so this
// runs after the object has been made or loaded. Locks counted before the call are forgotten.
void _BaseAllocator::ResetLocks() {
  std::size_t count = 0;
  for (unsigned l = 0; l < Levels(); ++l) count += SurfacesOf(l);
  locks_.assign(count, SurfaceLock());
  deviceLocks_.assign(count, DeviceLockState());
}

// Checks the format, then the size, and only then drops the old object, so a refused request
// leaves the existing texture in place. A failure of MakeObject itself comes after the drop and
// leaves no object.
void _BaseAllocator::Create(const TextureDesc& d) {
  gfx::Device* device = Device();
  if (device == nullptr)
    throw TextureError(COMMON_HERE, gfx::ResultInvalidCall, TextureCreateFailed, L"no device");
  const std::uint32_t usage = d.Usage == UsageRenderTarget   ? gfx::UsageRenderTarget
                              : d.Usage == UsageDepthStencil ? gfx::UsageDepthStencil
                                                             : 0u;
  // Direct3D 9 accepts render targets and depth-stencil textures only in the default pool.
  // Everything else, volumes included, goes to the managed pool, whose contents survive a device
  // reset.
  const gfx::Pool pool = (usage != 0 && ResourceType() != gfx::ResourceVolumeTexture) ? gfx::PoolDefault
                                                                                       : gfx::PoolManaged;
  const gfx::Format format = ToD3DFormat(d.Format);
  const gfx::Result check = context_->CheckFormat(usage, ResourceType(), format);
  if (gfx::Failed(check)) {
    throw TextureError(COMMON_HERE, check, TextureNotSupported,
                       (common::format(L"%s as %s") % GetPixelFormatName(d.Format) % GetUsageText(usage)).str());
  }
  // The device's limits: a size past them is refused before any memory is asked for.
  const gfx::Caps& caps = context_->caps;
  const bool volume = ResourceType() == gfx::ResourceVolumeTexture;
  const std::uint32_t maxWidth = volume ? caps.MaxVolumeExtent : caps.MaxTextureWidth;
  const std::uint32_t maxHeight = volume ? caps.MaxVolumeExtent : caps.MaxTextureHeight;
  // Depth matters for volumes alone.
  const bool depthFits = !volume || (d.Depth >= 1 && static_cast<std::uint32_t>(d.Depth) <= caps.MaxVolumeExtent);
  // The tests below 1 come first, so negative sizes are refused before the unsigned casts. A mip
  // count of 0 passes, as it asks Direct3D for the full chain.
  if (d.Width < 1 || d.Height < 1 || static_cast<std::uint32_t>(d.Width) > maxWidth ||
      static_cast<std::uint32_t>(d.Height) > maxHeight || !depthFits || d.MipLevels < 0) {
    throw TextureError(COMMON_HERE, gfx::ResultInvalidCall, TextureCreateFailed,
                       (common::format(L"size %d x %d x %d") % d.Width % d.Height % d.Depth).str());
  }
  DropObject();
  const gfx::Result r = MakeObject(d, usage, pool);
  if (gfx::Failed(r)) {
    DropObject();
    throw TextureError(COMMON_HERE, r, TextureCreateFailed,
                       (common::format(L"%d x %d %s") % d.Width % d.Height % GetPixelFormatName(d.Format)).str());
  }
  // Read back from the new object instead of copied from d, so the record holds the size, format
  // and level count actually made.
  description_ = GetDesc(d.Usage);
  ResetLocks();
}

// Unlike Create, this drops the old object before the new one is known to be good: a failed load
// leaves the allocator without a texture. The loader's own explanation is added to the error after
// the name.
void _BaseAllocator::LoadFromMemory(const void* bytes, std::size_t size, const std::wstring& name) {
  gfx::Device* device = Device();
  if (device == nullptr) throw TextureError(COMMON_HERE, gfx::ResultInvalidCall, TextureLoadingError, name);
  DropObject();
  std::string why;
  const gfx::Result r = LoadObject(bytes, size, &why);
  if (gfx::Failed(r)) {
    DropObject();
    ResetLocks();
    throw TextureError(COMMON_HERE, r, TextureLoadingError, name + L": " + common::NarrowToWide(why.c_str()));
  }
  description_ = GetDesc(UsageStatic);
  ResetLocks();
}

// Reading failures of any standard exception type become TextureReadError, and at that point the
// old texture is still there. LoadFromMemory is called outside the try block, so its own errors
// keep their code.
void _BaseAllocator::LoadFromFile(const std::wstring& name) {
  poly::PolyBuf bytes;
  try {
    bytes = poly::PolyContext().Confined().LoadFile(poly::PolyPath(name));
  } catch (const std::exception& error) {
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureReadError,
                       name + L": " + common::NarrowToWide(error.what()));
  }
  LoadFromMemory(bytes.Data(), static_cast<std::size_t>(bytes.Size()), name);
}

// Describes level 0 of the live object. Without an object, or if the query fails, the last
// recorded description is returned with the requested usage. The usage is always the caller's,
// never read from the device.
TextureDesc _BaseAllocator::GetDesc(int usage) const {
  unsigned w = 0, h = 0, depth = 0;
  gfx::Format format = gfx::FormatUnknown;
  if (!HasObject() || !LevelDesc(0, w, h, depth, format)) {
    TextureDesc d = description_;
    d.Usage = usage;
    return d;
  }
  return TextureDesc(GetType(), usage, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
                     GetType() == TextureVolume ? static_cast<std::int32_t>(depth) : 1,
                     static_cast<std::int32_t>(Levels()), FromD3DFormat(format));
}

gfx::Ptr<gfx::Surface> _BaseAllocator::GetSurface(const SurfaceSelector&) const { return {}; }

// Takes the surface's entry in locks_ first, then the device lock if nobody holds it yet, and
// fills out with a pointer to the texels. Mode 1 reads and mode 2 writes. Each successful call
// needs one Unlock with the same selector, and the pointer is dead after the device lock ends.
void _BaseAllocator::Lock(SurfaceData& out, int mode, const SurfaceSelector& selector) {
  const long index = EntryIndex(selector);
  if (!HasObject() || index < 0)
    throw TextureError(COMMON_HERE, gfx::ResultInvalidCall, TextureLockError, L"no surface at " + Selected(selector));
  SurfaceLock& entry = locks_[static_cast<std::size_t>(index)];
  // Kept so that a failing device lock can put the entry back; otherwise the surface would stay
  // locked with no one to unlock it.
  const SurfaceLock before = entry;
  entry.Acquire(mode);  // raises for a mode against the rule, the entry untouched
  // For volumes this record is shared by all slices of a level. Reading slices 0 and 1 of level 0
  // gives two entries with one lock each, but one device record with a count of 2.
  DeviceLockState& device = deviceLocks_[DeviceLockIndex(selector)];
  if (device.count == 0) {
    // Readers share the device lock of the first; a writer is always the first and the only one.
    const gfx::Result r = DeviceLock(selector, mode == 1, device.bits, device.pitch);
    if (gfx::Failed(r)) {
      entry = before;
      throw TextureError(COMMON_HERE, r, TextureLockError, Selected(selector));
    }
  }
  // Counted only after success, so a failed first lock leaves 0 and the next caller tries the
  // device again.
  ++device.count;
  unsigned w = 0, h = 0, depth = 0;
  gfx::Format format = gfx::FormatUnknown;
  LevelDesc(static_cast<unsigned>(selector.Level), w, h, depth, format);
  out.Level = selector.Level;
  out.Slice = selector.Slice;
  out.Face = selector.Face;
  out.Mode = mode;
  out.Width = static_cast<std::int32_t>(w);
  out.Height = static_cast<std::int32_t>(h);
  out.Format = FromD3DFormat(format);
  out.BytesPerPixel = GetBytesPerPixel(out.Format);
  out.Pitch = device.pitch;
  // The device gives the start of what it locked; the offset moves on to the selected surface
  // within it.
  out.Data = device.bits + SurfaceOffset(selector);
}

// Does nothing for a selector without a surface or for a surface that is not locked, so an extra
// call cannot take away a device lock that another surface still needs.
void _BaseAllocator::Unlock(const SurfaceSelector& selector) {
  const long index = EntryIndex(selector);
  if (index < 0) return;
  SurfaceLock& entry = locks_[static_cast<std::size_t>(index)];
  if (entry.Count <= 0) return;
  entry.Release();
  DeviceLockState& device = deviceLocks_[DeviceLockIndex(selector)];
  // The device is unlocked when the last sharer leaves. With slices 0 and 1 both locked, the first
  // Unlock takes the count from 2 to 1 and the texels stay mapped for the other slice.
  if (device.count > 0 && --device.count == 0) {
    DeviceUnlock(selector);
    device.bits = nullptr;
  }
}

// Returns a copy, so changing it does not affect the lock. A selector without a surface looks like
// an unlocked one.
SurfaceLock _BaseAllocator::GetLockEntry(const SurfaceSelector& selector) const {
  const long index = EntryIndex(selector);
  return index < 0 ? SurfaceLock() : locks_[static_cast<std::size_t>(index)];
}

// Copies device to dynamic data, surface by surface, whether or not the data was modified. A lock
// error ends the loop: surfaces already done stay copied, and DataLock frees the one in progress.
void _BaseAllocator::Download(_DynamicTextureData& data) {
  const int type = data.Description.Type;
  for (std::size_t l = 0; l < data.Levels.size(); ++l) {
    TextureMipLevelData& level = data.Levels[l];
    // Surfaces are slices for a volume and faces for a cube. Other types use the first surface
    // only.
    const unsigned surfaces = type == TextureVolume || type == TextureCube ? static_cast<unsigned>(level.Surfaces.size()) : 1u;
    for (unsigned s = 0; s < surfaces && s < level.Surfaces.size(); ++s) {
      SurfaceSelector selector{static_cast<int>(l), type == TextureVolume ? static_cast<int>(s) : 0,
                               type == TextureCube ? static_cast<int>(s) : 0};
      TextureMipLevelData::SurfaceData& surface = level.Surfaces[s];
      DataLock dataLock(surface, 2);
      SurfaceData target = DataRecord(level, surface, selector, 2), source;
      Lock(source, 1, selector);
      CopyLockedTexels(source, target);
      Unlock(selector);
      // Both sides now agree, so a later unforced Upload skips this surface.
      surface.Modified = false;
    }
  }
}

// Copies changed surfaces, or all of them with force, from dynamic data to the device. Returns
// false if at least one had to be passed over, which lets the caller try again.
bool _BaseAllocator::Upload(_DynamicTextureData& data, bool force) {
  bool complete = true;
  const int type = data.Description.Type;
  for (std::size_t l = 0; l < data.Levels.size(); ++l) {
    TextureMipLevelData& level = data.Levels[l];
    const unsigned surfaces = type == TextureVolume || type == TextureCube ? static_cast<unsigned>(level.Surfaces.size()) : 1u;
    for (unsigned s = 0; s < surfaces && s < level.Surfaces.size(); ++s) {
      TextureMipLevelData::SurfaceData& surface = level.Surfaces[s];
      if (!force && !surface.Modified) continue;
      // Someone is still writing this surface. It is skipped rather than failed, and its Modified
      // flag is left alone, so a change stays pending for the next call.
      if (surface.Lock.Mode == 2) {
        complete = false;
        continue;
      }
      SurfaceSelector selector{static_cast<int>(l), type == TextureVolume ? static_cast<int>(s) : 0,
                               type == TextureCube ? static_cast<int>(s) : 0};
      DataLock dataLock(surface, 1);
      const SurfaceData source = DataRecord(level, surface, selector, 1);
      SurfaceData target;
      Lock(target, 2, selector);
      CopyLockedTexels(source, target);
      Unlock(selector);
      surface.Modified = false;
    }
  }
  return complete;
}

// description_ is kept, so GetDesc can still answer from it without an object.
void _BaseAllocator::Release() {
  DropObject();
  locks_.clear();
  deviceLocks_.clear();
}

void _BaseAllocator::Describe() const {
  // The braces matter: with parentheses the line would declare a local function called Text and
  // print nothing.
  debug::trace{Text()};
  debug::trace(L"(Format=%s)\n") % GetPixelFormatName(GetDesc(0).Format);
}

// ---- plain

_PlainAllocator::~_PlainAllocator() = default;

gfx::Result _PlainAllocator::MakeObject(const TextureDesc& d, std::uint32_t usage, gfx::Pool pool) {
  return Device()->CreateTexture(static_cast<std::uint32_t>(d.Width), static_cast<std::uint32_t>(d.Height),
                                 static_cast<std::uint32_t>(d.MipLevels), usage, ToD3DFormat(d.Format), pool,
                                 texture_.out());
}

gfx::Result _PlainAllocator::LoadObject(const void* bytes, std::size_t size, std::string* why) {
  return image::CreateTextureFromFileInMemory(*Device(), bytes, size, texture_.out(), why);
}

bool _PlainAllocator::LevelDesc(unsigned level, unsigned& w, unsigned& h, unsigned& depth, gfx::Format& format) const {
  gfx::SurfaceDesc d;
  if (!texture_ || gfx::Failed(texture_->GetLevelDesc(level, &d))) return false;
  w = d.Width;
  h = d.Height;
  depth = 1;
  format = d.Format;
  return true;
}

gfx::Ptr<gfx::Surface> _PlainAllocator::GetSurface(const SurfaceSelector& selector) const {
  gfx::Ptr<gfx::Surface> surface;
  // The surface stays empty without a texture or for a negative level, so callers have to test the
  // result.
  if (texture_ && selector.Level >= 0) texture_->GetSurfaceLevel(static_cast<std::uint32_t>(selector.Level), surface.out());
  return surface;
}

gfx::Result _PlainAllocator::DeviceLock(const SurfaceSelector& s, bool readOnly, std::uint8_t*& bits,
                                        std::int32_t& pitch) {
  gfx::LockedRect locked;
  const gfx::Result r =
      texture_->LockRect(static_cast<std::uint32_t>(s.Level), &locked, nullptr, readOnly ? gfx::LockReadOnly : 0u);
  // Filled even when the lock fails. Lock throws on that result before it uses them, and the next
  // first lock overwrites them.
  bits = static_cast<std::uint8_t*>(locked.Bits);
  pitch = locked.Pitch;
  return r;
}

void _PlainAllocator::DeviceUnlock(const SurfaceSelector& s) {
  if (texture_) texture_->UnlockRect(static_cast<std::uint32_t>(s.Level));
}

// ---- volume

_VolumeAllocator::~_VolumeAllocator() = default;

gfx::Result _VolumeAllocator::MakeObject(const TextureDesc& d, std::uint32_t usage, gfx::Pool pool) {
  return Device()->CreateVolumeTexture(static_cast<std::uint32_t>(d.Width), static_cast<std::uint32_t>(d.Height),
                                       static_cast<std::uint32_t>(d.Depth), static_cast<std::uint32_t>(d.MipLevels),
                                       usage, ToD3DFormat(d.Format), pool, texture_.out());
}

gfx::Result _VolumeAllocator::LoadObject(const void* bytes, std::size_t size, std::string* why) {
  return image::CreateVolumeTextureFromFileInMemory(*Device(), bytes, size, texture_.out(), why);
}

bool _VolumeAllocator::LevelDesc(unsigned level, unsigned& w, unsigned& h, unsigned& depth,
                                 gfx::Format& format) const {
  gfx::VolumeDesc d;
  if (!texture_ || gfx::Failed(texture_->GetLevelDesc(level, &d))) return false;
  w = d.Width;
  h = d.Height;
  depth = d.Depth;
  format = d.Format;
  return true;
}

// Each mip level has its own depth, so the slice count is asked per level. A failed query gives 0,
// which makes EntryIndex refuse every slice there.
unsigned _VolumeAllocator::SurfacesOf(unsigned level) const {
  unsigned w = 0, h = 0, depth = 0;
  gfx::Format format;
  return LevelDesc(level, w, h, depth, format) ? depth : 0u;
}

// One device lock per level, because LockBox maps all slices at once. The table has an entry per
// slice, so a level number always fits: 4, 2 and 1 slices give 7 entries, of which levels use 0 to
// 2.
std::size_t _VolumeAllocator::DeviceLockIndex(const SurfaceSelector& selector) const {
  return static_cast<std::size_t>(selector.Level);
}

// Depends on the box that DeviceLock stored for this level, so it is meaningful only while the
// level is locked. With a slice pitch of 64 bytes, slice 2 starts at byte 128.
std::size_t _VolumeAllocator::SurfaceOffset(const SurfaceSelector& selector) const {
  const auto level = static_cast<std::size_t>(selector.Level);
  if (level >= boxes_.size()) return 0;
  return static_cast<std::size_t>(selector.Slice) * static_cast<std::size_t>(boxes_[level].SlicePitch);
}

// The read-only request is ignored on purpose of sharing: the first slice may be locked for
// reading and another slice of the same level for writing under the same device lock.
gfx::Result _VolumeAllocator::DeviceLock(const SurfaceSelector& s, bool, std::uint8_t*& bits, std::int32_t& pitch) {
  // The whole level, which every slice of it shares; a slice's texels start a slice pitch apart.
  const auto level = static_cast<std::size_t>(s.Level);
  // Boxes are kept per level because slices locked later skip this call but still need the slice
  // pitch.
  if (boxes_.size() <= level) boxes_.resize(level + 1);
  gfx::LockedBox& box = boxes_[level];
  const gfx::Result r = texture_->LockBox(static_cast<std::uint32_t>(s.Level), &box, nullptr, 0);
  bits = static_cast<std::uint8_t*>(box.Bits);
  pitch = box.RowPitch;
  return r;
}

void _VolumeAllocator::DeviceUnlock(const SurfaceSelector& s) {
  if (texture_) texture_->UnlockBox(static_cast<std::uint32_t>(s.Level));
}

// ---- cube

_CubeAllocator::~_CubeAllocator() = default;

gfx::Result _CubeAllocator::MakeObject(const TextureDesc& d, std::uint32_t usage, gfx::Pool pool) {
  // Cube faces are square, so only the width is passed on and the height is not used.
  return Device()->CreateCubeTexture(static_cast<std::uint32_t>(d.Width), static_cast<std::uint32_t>(d.MipLevels),
                                     usage, ToD3DFormat(d.Format), pool, texture_.out());
}

gfx::Result _CubeAllocator::LoadObject(const void* bytes, std::size_t size, std::string* why) {
  return image::CreateCubeTextureFromFileInMemory(*Device(), bytes, size, texture_.out(), why);
}

bool _CubeAllocator::LevelDesc(unsigned level, unsigned& w, unsigned& h, unsigned& depth, gfx::Format& format) const {
  gfx::SurfaceDesc d;
  if (!texture_ || gfx::Failed(texture_->GetLevelDesc(level, &d))) return false;
  w = d.Width;
  h = d.Height;
  depth = 1;
  format = d.Format;
  return true;
}

gfx::Ptr<gfx::Surface> _CubeAllocator::GetSurface(const SurfaceSelector& s) const {
  gfx::Ptr<gfx::Surface> surface;
  // The face is checked before the cast, since a cube has faces 0 to 5 only. Anything else gives
  // an empty surface.
  if (texture_ && s.Level >= 0 && s.Face >= 0 && s.Face < 6)
    texture_->GetCubeMapSurface(static_cast<gfx::CubeFace>(s.Face), static_cast<std::uint32_t>(s.Level),
                                surface.out());
  return surface;
}

gfx::Result _CubeAllocator::DeviceLock(const SurfaceSelector& s, bool readOnly, std::uint8_t*& bits,
                                       std::int32_t& pitch) {
  gfx::LockedRect locked;
  // Each face and level pair is locked separately, so two faces can be held at once under their
  // own device records.
  const gfx::Result r = texture_->LockRect(static_cast<gfx::CubeFace>(s.Face), static_cast<std::uint32_t>(s.Level),
                                           &locked, nullptr, readOnly ? gfx::LockReadOnly : 0u);
  bits = static_cast<std::uint8_t*>(locked.Bits);
  pitch = locked.Pitch;
  return r;
}

void _CubeAllocator::DeviceUnlock(const SurfaceSelector& s) {
  if (texture_) texture_->UnlockRect(static_cast<gfx::CubeFace>(s.Face), static_cast<std::uint32_t>(s.Level));
}

// ---- depth-stencil surface

void _SurfaceAllocator::Create(const TextureDesc& d) {
  // Makes a standalone depth-stencil surface: no mip levels, and the lock tables are not touched.
  // The format is checked as a surface, not as a texture, since a device may support the two
  // differently.
  if (!context_ || context_->device == nullptr)
    throw TextureError(COMMON_HERE, gfx::ResultInvalidCall, TextureCreateFailed, L"no device");
  const gfx::Format format = ToD3DFormat(d.Format);
  const gfx::Result check = context_->CheckFormat(gfx::UsageDepthStencil, gfx::ResourceSurface, format);
  if (gfx::Failed(check)) throw TextureError(COMMON_HERE, check, TextureNotSupported, GetPixelFormatName(d.Format));
  const gfx::Caps& caps = context_->caps;
  if (d.Width < 1 || d.Height < 1 || static_cast<std::uint32_t>(d.Width) > caps.MaxTextureWidth ||
      static_cast<std::uint32_t>(d.Height) > caps.MaxTextureHeight)
    throw TextureError(COMMON_HERE, gfx::ResultInvalidCall, TextureCreateFailed,
                       (common::format(L"depth surface %d x %d") % d.Width % d.Height).str());
  // No multisampling, and discard is false, so Direct3D keeps the depth contents when another
  // depth surface is set.
  const gfx::Result r = context_->device->CreateDepthStencilSurface(
      static_cast<std::uint32_t>(d.Width), static_cast<std::uint32_t>(d.Height), format, gfx::MultiSampleNone, 0,
      false, surface_.out());
  if (gfx::Failed(r)) throw TextureError(COMMON_HERE, r, TextureCreateFailed, GetPixelFormatName(d.Format));
  description_ = d;
}

// Prefers the live surface and falls back to the recorded request. A surface always counts as
// plain, with depth 1 and one level.
TextureDesc _SurfaceAllocator::GetDesc(int usage) const {
  gfx::SurfaceDesc d;
  if (!surface_ || gfx::Failed(surface_->GetDesc(&d))) {
    TextureDesc out = description_;
    out.Usage = usage;
    return out;
  }
  return TextureDesc(TexturePlain, usage, static_cast<std::int32_t>(d.Width), static_cast<std::int32_t>(d.Height), 1,
                     1, FromD3DFormat(d.Format));
}

void _SurfaceAllocator::Describe() const {
  debug::trace(L"Direct3D Plain (Standard) Surface Allocator\n");
  debug::trace(L"(Format=%s)\n") % GetPixelFormatName(GetDesc(0).Format);
}

}  // namespace d3dRender
}  // namespace render
