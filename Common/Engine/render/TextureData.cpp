/*
 * Builds, checks and looks up the mip levels of texture data in memory, and prints descriptions to
 * the debugger output. SetDesc turns a description into zero-filled levels, while CheckLevels
 * walks the same chain over levels read from an archive, so the two must agree on halving, surface
 * counts and formats. FindLevel and FindSurface return pointers into Levels, which the next
 * SetDesc invalidates. SurfaceLock is plain counting and does no synchronization between threads.
 */
#include "Engine/render/TextureData.h"

#include <cstdint>
#include <limits>

#include "Engine/render/PixelFormat.h"
#include "Engine/render/TextureError.h"
#include "Foundation/debug/Trace.h"

namespace render {

namespace {

// No level may pass what a 32-bit size can address.
constexpr std::int64_t MaxSurfaceBytes = std::numeric_limits<std::int32_t>::max();

// Rounds down but stops at 1, so a 5 x 2 level is followed by 2 x 1 and then 1 x 1. Zero and
// negative values come back unchanged.
int Halved(int n) { return n > 1 ? n / 2 : n; }

// Takes 64-bit arguments so that byte counts and 32-bit fields can go through the same helper.
std::wstring Text(const wchar_t* format, std::int64_t a, std::int64_t b = 0) {
  return (common::format(format) % a % b).str();
}

}  // namespace

// ---- TextureDesc

bool operator==(const TextureDesc& a, const TextureDesc& b) {
  return a.Type == b.Type && a.Usage == b.Usage && a.Width == b.Width && a.Height == b.Height &&
         a.Depth == b.Depth && a.MipLevels == b.MipLevels && a.Format == b.Format;
}

void TextureDesc::Describe() const {
  debug::trace(L"=Texture Desc:\nType:");
  static const wchar_t* const Types[] = {L"Proxy Texture\n", L"Plain (Standard) Texture\n", L"Volume Texture\n",
                                         L"CubeMap Texture\n"};
  // The range test keeps an unknown value from indexing past the table; such a type prints nothing
  // after its label.
  if (Type >= 0 && Type < 4) debug::trace{Types[Type]};
  debug::trace(L"Usage:");
  static const wchar_t* const Usages[] = {L"Static\n", L"Dynamic\n", L"RenderTarget\n", L"DepthStencil\n",
                                          L"ShadowMap\n"};
  if (Usage >= 0 && Usage < 5) debug::trace{Usages[Usage]};
  // For these two usages Depth holds a pixel format, so it is printed by name and not as a number
  // of slices.
  if (Usage == UsageRenderTarget || Usage == UsageShadowMap) {
    debug::trace(L"Width:%d\nHeight:%d\nMipLevels:%d\nColorFormat:%s\nDepthFormat:%s\n") % Width % Height %
        MipLevels % GetPixelFormatName(Format) % GetPixelFormatName(Depth);
  } else {
    debug::trace(L"Width:%d\nHeight:%d\nDepth:%d\nMipLevels:%d\nFormat:%s\n") % Width % Height % Depth % MipLevels %
        GetPixelFormatName(Format);
  }
  debug::trace(L"=End Texture Desc\n");
}

// ---- SurfaceLock

void SurfaceLock::Acquire(int mode) {
  // Both tests come before any change, so a refused lock leaves Mode and Count as they were.
  if (mode != 1 && mode != 2) throw TextureError(COMMON_HERE, GenericFailureResult, TextureInvalidLockMode);
  // Passes when unlocked or when a reader joins readers. Two reads give Mode 1 and Count 2, and a
  // write then throws until both are released.
  if (Mode != 0 && !(Mode == 1 && mode == 1)) throw TextureError(COMMON_HERE, GenericFailureResult, TextureMultiLock);
  Mode = mode;
  ++Count;
}

void SurfaceLock::Release() {
  // An unmatched release is ignored, so Count cannot go negative and upset the next Acquire.
  if (Count <= 0) return;
  if (--Count == 0) Mode = 0;
}

// ---- TextureMipLevelData

TextureMipLevelData::TextureMipLevelData(int format, int width, int height, int surfaceCount, int bpp)
    : Width(width), Height(height), BPP(bpp), Pitch(width * bpp), Format(format),
      Surfaces(static_cast<std::size_t>(surfaceCount)) {
  // Widened before multiplying, so the surface size is not computed in int. For 256 x 128 at 4
  // bytes, Pitch is 1024 and each surface gets 131072 bytes.
  for (SurfaceData& surface : Surfaces) surface.Data.assign(static_cast<std::size_t>(Pitch) * height, 0);
}

// ---- _TextureData

_TextureData::~_TextureData() = default;
std::wstring _TextureData::GetName() const { return std::wstring(); }
TextureDesc _TextureData::GetDesc() const { return TextureDesc(); }
bool _TextureData::IsStatic() const { return false; }
bool _TextureData::IsDynamic() const { return false; }
bool _TextureData::IsRenderTarget() const { return false; }
bool _TextureData::IsShadowMap() const { return false; }
void _TextureData::Describe() const { debug::trace(L"Basic Texture Data\n"); }

// The static is made on the first call, once even if several threads arrive together.
// Texture::serialize puts this object in place of a plain _TextureData it has loaded, so loaded
// textures share it too.
const TextureDataPtr& GetDefaultTextureData() {
  static const TextureDataPtr data(new _TextureData());
  return data;
}

void _StaticTextureData::Describe() const {
  debug::trace(L"Static Texture Data\n");
  debug::trace(L"Name=%s\n") % Name;
}

// ---- _DynamicTextureData

_DynamicTextureData::_DynamicTextureData(const TextureDesc& description) { SetDesc(description); }

void _DynamicTextureData::Describe() const {
  debug::trace(L"Dynamic Texture Data\n");
  debug::trace(L"Name=%s\n") % GetName();
  Description.Describe();
}

// Works on the stored copy, so the corrected Height and MipLevels are what GetDesc reports. After
// an exception Levels is empty, but Description already holds the new values.
int _DynamicTextureData::SetDesc(const TextureDesc& description) {
  Levels.clear();
  Description = description;
  TextureDesc& d = Description;
  // Tested before the format, so a proxy needs no format with a byte size. It returns 0 and keeps
  // MipLevels as given.
  if (d.Type != TexturePlain && d.Type != TextureVolume && d.Type != TextureCube) return 0;

  const int bpp = GetBytesPerPixel(d.Format);
  if (bpp <= 0) {
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureNotSupported,
                       L"dynamic texture data of format " + std::to_wstring(d.Format) + L" has no byte size");
  }
  // Cube faces are square: the width wins, and a different height is overwritten before the size
  // is checked.
  if (d.Type == TextureCube) d.Height = d.Width;
  // Depth counts slices only for a volume. Other types use 1, so a plain texture with Depth 0
  // passes the size check.
  const int depth = d.Type == TextureVolume ? d.Depth : 1;
  const int surfacesOfCube = 6;
  // Computed in 64 bits: 20000 x 30000 at 4 bytes is 2400000000, past the int range, and is
  // refused by the limit below.
  const std::int64_t firstBytes = static_cast<std::int64_t>(d.Width) * d.Height * bpp;
  // The limit applies to all surfaces of the first level together. A cube of width 1024 at 4 bytes
  // counts as 6 x 4194304 = 25165824 bytes.
  const std::int64_t firstLevelBytes = firstBytes * (d.Type == TextureCube ? surfacesOfCube : depth);
  if (d.Width < 1 || d.Height < 1 || depth < 1 || firstLevelBytes > MaxSurfaceBytes) {
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureNotSupported,
                       Text(L"dynamic texture data of size %d x %d", d.Width, d.Height) +
                           L" x " + std::to_wstring(depth));
  }

  int w = d.Width, h = d.Height, slices = depth;
  // Builds from the largest level down. A plain 8 x 2 texture with MipLevels 0 gets 8 x 2, 4 x 1,
  // 2 x 1 and 1 x 1, so four levels.
  for (;;) {
    const int surfaces = d.Type == TextureCube ? surfacesOfCube : slices;
    Levels.emplace_back(d.Format, w, h, surfaces, bpp);
    // A volume goes on until its slices reach 1 as well: 2 x 2 x 8 is followed by 1 x 1 x 4, 1 x 1
    // x 2 and 1 x 1 x 1.
    const bool bottom = w == 1 && h == 1 && slices == 1;
    if (d.MipLevels > 0 ? static_cast<int>(Levels.size()) == d.MipLevels : bottom) break;
    // Ends a request for more levels than the chain has: 4 x 4 with MipLevels 10 stops after
    // three.
    if (bottom) break;
    w = Halved(w);
    h = Halved(h);
    if (d.Type == TextureVolume) slices = Halved(slices);
  }
  // Replaces the requested count with the number built; CheckLevels insists on this equality when
  // the data is read back.
  d.MipLevels = static_cast<int>(Levels.size());
  return d.MipLevels;
}

TextureMipLevelData* _DynamicTextureData::FindLevel(int level) {
  return level >= 0 && level < static_cast<int>(Levels.size()) ? &Levels[level] : nullptr;
}

TextureMipLevelData::SurfaceData* _DynamicTextureData::FindSurface(const SurfaceSelector& selector) {
  TextureMipLevelData* level = FindLevel(selector.Level);
  if (level == nullptr) return nullptr;
  // A plain texture uses surface 0 whatever Slice and Face the selector carries.
  int index = 0;
  if (Description.Type == TextureVolume) index = selector.Slice;
  if (Description.Type == TextureCube) index = selector.Face;
  // Tested against this level's own surfaces, so the valid slices of a volume shrink with the
  // level: 8 at level 0 leaves 4 at level 1.
  return index >= 0 && index < static_cast<int>(level->Surfaces.size()) ? &level->Surfaces[index] : nullptr;
}

// Each failed test goes through refuse, which throws, so the code after a test can rely on its
// condition. Reordering the tests would break that.
void _DynamicTextureData::CheckLevels() const {
  auto refuse = [](const std::wstring& what) {
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureLoadingError, what);
  };
  const TextureDesc& d = Description;
  const bool typed = d.Type == TexturePlain || d.Type == TextureVolume || d.Type == TextureCube;
  if (!typed) {
    // Any type but a proxy would be made by the renderer in the description's size.
    if (d.Type != TextureProxy) refuse(L"dynamic texture data of type " + std::to_wstring(d.Type));
    if (!Levels.empty()) refuse(L"dynamic texture data of type " + std::to_wstring(d.Type) + L" with levels");
    return;
  }
  const int bpp = GetBytesPerPixel(d.Format);
  if (bpp <= 0) refuse(L"dynamic texture data of format " + std::to_wstring(d.Format) + L" has no byte size");
  // The renderer makes the texture in the description's size: it must be the size of the texels held,
  // level by level, or a few bytes of file could ask for gigabytes.
  if (Levels.empty() || d.MipLevels != static_cast<std::int32_t>(Levels.size())) {
    refuse(Text(L"dynamic texture data of %d levels holds %d", d.MipLevels, static_cast<std::int64_t>(Levels.size())));
  }
  // These three follow the chain SetDesc would build. slices is halved for each type but read only
  // for volumes.
  int width = d.Width;
  int height = d.Height;
  int slices = d.Depth;
  for (std::size_t i = 0; i < Levels.size(); ++i) {
    const TextureMipLevelData& level = Levels[i];
    const std::wstring where = L"level " + std::to_wstring(i) + L": ";
    if (level.Width < 1 || level.Height < 1 || level.BPP < 1) {
      refuse(where + Text(L"size %d x %d", level.Width, level.Height) + L", " + std::to_wstring(level.BPP) +
             L" bytes per texel");
    }
    if (level.Width != width || level.Height != height) {
      refuse(where + Text(L"size %d x %d", level.Width, level.Height) +
             Text(L" where the description makes it %d x %d", width, height));
    }
    if (level.Format != d.Format || level.BPP != bpp) {
      refuse(where + Text(L"format %d of %d bytes per texel", level.Format, level.BPP) +
             Text(L" where the description has format %d of %d", d.Format, bpp));
    }
    // Pitch may exceed the tight row, so padded rows are accepted; 100 texels of 4 bytes need at
    // least 400.
    if (static_cast<std::int64_t>(level.Pitch) < static_cast<std::int64_t>(level.Width) * level.BPP) {
      refuse(where + Text(L"pitch %d below the width's %d bytes", level.Pitch,
                          static_cast<std::int64_t>(level.Width) * level.BPP));
    }
    int expected = 1;
    if (d.Type == TextureCube) expected = 6;
    if (d.Type == TextureVolume) expected = slices;
    // The second test refuses a volume of Depth 0 whose level holds no surfaces, where the counts
    // alone would match.
    if (static_cast<int>(level.Surfaces.size()) != expected || expected < 1) {
      refuse(where + Text(L"%d surfaces where the type has %d", static_cast<std::int64_t>(level.Surfaces.size()),
                          expected));
    }
    const std::int64_t bytes = static_cast<std::int64_t>(level.Pitch) * level.Height;
    for (const TextureMipLevelData::SurfaceData& surface : level.Surfaces) {
      // Only a shortage is refused, and spare bytes are accepted. Pitch 512 and height 64 need
      // 32768 bytes in each surface.
      if (static_cast<std::int64_t>(surface.Data.size()) < bytes) {
        refuse(where + Text(L"a surface of %d bytes where pitch and height need %d",
                            static_cast<std::int64_t>(surface.Data.size()), bytes));
      }
    }
    width = Halved(width);
    height = Halved(height);
    slices = Halved(slices);
  }
}

// ---- _RenderTargetData

_RenderTargetData::_RenderTargetData(const TextureDesc& description) : Description(description) {
  // The viewport size and texel parameters are taken once here; a later change to the public
  // Description does not reach them.
  ViewportRect.Width = description.Width;
  ViewportRect.Height = description.Height;
  TexelParams = MakeTLParams(description.Width, description.Height);
}

void _RenderTargetData::Describe() const {
  debug::trace(L"RenderTarget Data\n");
  Description.Describe();
}

}  // namespace render
