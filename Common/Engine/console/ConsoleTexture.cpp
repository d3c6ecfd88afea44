/*
 * Gives the texture kinds their memory and their lock behaviour. A static texture owns its bytes,
 * filled by either Create or LoadFromMemory, and its locks are not counted. A dynamic texture owns
 * none: it locks surfaces inside the data it was given, and each Lock needs an Unlock with the
 * same record. Render targets and shadow maps refuse to be locked.
 */
#include "Engine/console/ConsoleTexture.h"

#include <cstring>
#include <limits>

#include "Engine/console/ConsoleRenderer.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/TextureError.h"
#include "Foundation/poly/PolyBuf.h"

namespace render {

// The derived part is already destroyed here, so GetResourceName would no longer reach an override
// in it. Unregister is given the object itself.
ConsoleTextureImpl::~ConsoleTextureImpl() {
  if (renderer_ != nullptr) renderer_->Unregister(*this);
}

// ---- static

StaticConsoleTextureImpl::StaticConsoleTextureImpl(ConsoleRenderer* renderer, const TextureDataPtr& data)
    : ConsoleTextureImpl(renderer), data_(dynamic_cast<_StaticTextureData*>(data.get())) {}

// Data of another kind was dropped by the constructor's cast, so such a texture has no name and is
// registered as unnamed.
std::wstring StaticConsoleTextureImpl::GetResourceName() const { return data_ ? data_->Name : std::wstring(); }

void StaticConsoleTextureImpl::Create(const TextureDesc& description) {
  const int bpp = GetBytesPerPixel(description.Format);
  const bool sized = bpp > 0 && description.Width >= 1 && description.Height >= 1;
  // Two sizes from a file multiply within 64 bits; the bytes per texel only once they are known small.
  const std::int64_t texels = sized ? static_cast<std::int64_t>(description.Width) * description.Height : 0;
  // Testing sized first keeps a zero bpp out of the division. At 4 bytes the limit is 536870911
  // texels, so 16384 x 32768, one more than that, is refused.
  if (!sized || texels > std::numeric_limits<std::int32_t>::max() / bpp) {
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureNotSupported,
                       (common::format(L"static texture %d x %d of format %d") % description.Width %
                        description.Height % description.Format)
                           .str());
  }
  // Stored only after the check, so a refused description leaves the earlier one in place.
  desc_ = description;
  buffer_.assign(static_cast<std::size_t>(texels * bpp), 0);
  created_ = true;
}

void StaticConsoleTextureImpl::LoadFromMemory(const poly::PolyBuf& bytes) {
  desc_ = TextureDesc(TexturePlain, UsageStatic, 1, 1, 1, 1, FormatRawFileBytes);
  const int size = bytes ? bytes.Size() : 0;
  // An empty or null file gives an empty buffer, and Lock then reports a null Data.
  buffer_.assign(size > 0 ? bytes.Data() : nullptr, size > 0 ? bytes.Data() + size : nullptr);
  created_ = true;
}

void StaticConsoleTextureImpl::Lock(SurfaceData& out, int mode, const SurfaceSelector&) {
  out.Level = out.Slice = out.Face = 0;
  out.Mode = mode;
  out.Width = desc_.Width;
  out.Height = desc_.Height;
  out.Format = desc_.Format;
  if (desc_.Format == FormatRawFileBytes) {
    // A file of 500 bytes locks as 1 x 1 with a pitch of 500, so pitch times height is still the
    // byte count.
    out.BytesPerPixel = out.Pitch = static_cast<std::int32_t>(buffer_.size());
  } else {
    out.BytesPerPixel = GetBytesPerPixel(desc_.Format);
    out.Pitch = desc_.Width * out.BytesPerPixel;
  }
  out.Data = buffer_.empty() ? nullptr : buffer_.data();
}

// ---- dynamic

DynamicConsoleTextureImpl::DynamicConsoleTextureImpl(ConsoleRenderer* renderer, const TextureDataPtr& data)
    : ConsoleTextureImpl(renderer), data_(dynamic_cast<_DynamicTextureData*>(data.get())) {}

void DynamicConsoleTextureImpl::GetDesc(TextureDesc& out) { out = data_ ? data_->Description : TextureDesc(); }

void DynamicConsoleTextureImpl::Lock(SurfaceData& out, int mode, const SurfaceSelector& selector) {
  TextureMipLevelData::SurfaceData* surface = data_ ? data_->FindSurface(selector) : nullptr;
  if (surface == nullptr) {
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureLockError,
                       (common::format(L"no surface at level %d, slice %d, face %d") % selector.Level %
                        selector.Slice % selector.Face)
                           .str());
  }
  // Acquired before out is written, so a refused lock leaves the caller's record unchanged.
  surface->Lock.Acquire(mode);
  const TextureMipLevelData& level = *data_->FindLevel(selector.Level);
  out.Level = selector.Level;
  out.Slice = selector.Slice;
  out.Face = selector.Face;
  out.Mode = mode;
  out.Width = level.Width;
  out.Height = level.Height;
  out.BytesPerPixel = level.BPP;
  out.Pitch = level.Pitch;
  out.Format = level.Format;
  out.Data = surface->Data.data();
}

void DynamicConsoleTextureImpl::Unlock(SurfaceData& record) {
  // The surface is found again from the level, slice and face that Lock wrote into the record, so
  // callers must leave those as they are.
  TextureMipLevelData::SurfaceData* surface = data_ ? data_->FindSurface(record.Selector()) : nullptr;
  // An unlock without a lock is ignored, which keeps the count from going below zero.
  if (surface == nullptr || surface->Lock.Count <= 0) return;
  surface->Modified = record.Modified != 0;
  surface->Lock.Release();
}

// ---- render targets and shadow maps

void RTSMConsoleTextureImpl::Lock(SurfaceData&, int, const SurfaceSelector&) {
  throw common::failure(COMMON_HERE, L"Can't lock Texture");
}

}  // namespace render
