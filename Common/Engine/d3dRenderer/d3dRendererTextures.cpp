// The main renderer's texture operations: making, sharing and reloading texture implementations,
// reading texels back, building textures from textures and writing textures to the debugger.
#include <algorithm>
#include <cstring>

#include "Engine/d3dRenderer/d3dFormats.h"
#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/d3dTexture/d3dTexture.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureError.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/debug/Trace.h"
#include "Foundation/poly/PolyContext.h"
#include "Platform/Image/Dds.h"
#include "Platform/Image/PixelCodec.h"
#include "Platform/Image/TextureFiles.h"

namespace render {
namespace d3dRender {

namespace {

// The failures that use this carry a fixed number from the constants below instead of the place of
// the throw, so moving code does not change what they report. Several throws share one number.
common::SourceLocation AtTextures(int line) { return common::SourceLocation{L"Common/Engine/d3dRenderer", line}; }
constexpr int LineScratchSurface = 1503;
constexpr int LineLoadSurface = 1507;
constexpr int LineNoSurface = 1582;
constexpr int LineInvalidTexture = 1592;
constexpr int LineGetDepthData = 1751;

// Read-back copies larger than this on a side are refused as a surface that cannot be made.
constexpr int MaxCopyExtent = 16384;

std::wstring MessageOf(const std::exception& error) {
  // The program's own exceptions carry a wide message that is taken as it is; for others the
  // narrow what() text is widened.
  if (const auto* own = dynamic_cast<const common::exception*>(&error)) return own->message();
  return common::NarrowToWide(error.what());
}

// A static implementation of the texture type, none for a type that has none.
boost::intrusive_ptr<d3dBaseTextureImpl> MakeStatic(d3dRenderer* renderer, int type, const TextureDataPtr& data) {
  switch (type) {
    case TexturePlain: return new d3dStaticTextureImpl<_PlainAllocator>(renderer, data);
    case TextureVolume: return new d3dStaticTextureImpl<_VolumeAllocator>(renderer, data);
    case TextureCube: return new d3dStaticTextureImpl<_CubeAllocator>(renderer, data);
    default: return nullptr;
  }
}

// The same choice by type as MakeStatic, for textures whose usage is dynamic. An unknown type
// gives null, which CreateTextureImpl turns into an empty result.
boost::intrusive_ptr<d3dBaseTextureImpl> MakeDynamic(d3dRenderer* renderer, int type, const TextureDataPtr& data) {
  switch (type) {
    case TexturePlain: return new d3dDynamicTextureImpl<_PlainAllocator>(renderer, data);
    case TextureVolume: return new d3dDynamicTextureImpl<_VolumeAllocator>(renderer, data);
    case TextureCube: return new d3dDynamicTextureImpl<_CubeAllocator>(renderer, data);
    default: return nullptr;
  }
}

// Render targets and shadow maps exist as plain and cube textures only. A volume type gives null
// here, although MakeStatic and MakeDynamic accept it.
boost::intrusive_ptr<d3dBaseTextureImpl> MakeTarget(d3dRenderer* renderer, int type, bool shadow,
                                                    const TextureDataPtr& data) {
  switch (type) {
    case TexturePlain:
      if (shadow) return new d3dShadowMapImpl<_PlainAllocator>(renderer, data);
      return new d3dRenderTargetImpl<_PlainAllocator>(renderer, data);
    case TextureCube:
      if (shadow) return new d3dShadowMapImpl<_CubeAllocator>(renderer, data);
      return new d3dRenderTargetImpl<_CubeAllocator>(renderer, data);
    default: return nullptr;
  }
}

// A whole file read through the context (the root without one), confined as every data path is.
// Read failures are TextureError (1) naming the file.
poly::PolyBuf ReadTextureFile(const std::wstring& fileName, const poly::PolyContext* context) {
  try {
    const poly::PolyContext from = context ? *context : poly::PolyContext();
    // The read goes through a confined context whether or not the caller gave one, so a file name
    // from data is held to the same limits on both ways in.
    return from.Confined().LoadFile(poly::PolyPath(fileName));
  } catch (const std::exception& error) {
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureReadError, fileName + L": " + MessageOf(error));
  }
}

// Copies rows of a locked A8R8G8B8 block into a new array the caller frees with ReleaseTextureData.
void FillRecord(SurfaceData& out, const std::uint8_t* bits, std::size_t pitch, int width, int height) {
  // The rows are packed without padding, while a locked block may have some. With a width of 100
  // and a pitch of 512, row 2 is read at byte 1024 and written at byte 800. The block must still
  // be locked during the copy.
  auto* texels = new std::uint8_t[static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4];
  for (int y = 0; y < height; ++y)
    std::memcpy(texels + static_cast<std::size_t>(y) * width * 4, bits + static_cast<std::size_t>(y) * pitch,
                static_cast<std::size_t>(width) * 4);
  // The record describes the copy, a single image of its own, and not the level, slice or face it
  // was read from.
  out.Level = out.Slice = out.Face = 0;
  out.Modified = 0;
  out.Mode = 1;
  out.Width = width;
  out.Height = height;
  out.BytesPerPixel = 4;
  out.Pitch = 4 * width;
  out.Format = FormatA8R8G8B8;
  // The array now belongs to the caller. Whatever Data held before is overwritten without being
  // freed.
  out.Data = texels;
}

void TraceLevelData(const std::uint8_t* bits, std::size_t pitch, gfx::Format format, unsigned width,
                    unsigned height) {
  const unsigned bytes = gfx::FormatBytes(format);
  // Compressed formats are stored in blocks of 4 by 4 texels, so a row is counted in blocks,
  // rounded up: a width of 10 gives 3. Each group written out is then one block instead of one
  // texel.
  const unsigned columns = gfx::IsCompressedFormat(format) ? (width + 3) / 4 : width;
  const unsigned rows = gfx::RowCount(format, height);
  for (unsigned y = 0; y < rows; ++y) {
    std::wstring line;
    // Rows are found by the pitch, so padding at their ends is stepped over and not written out.
    const std::uint8_t* row = bits + y * pitch;
    for (unsigned x = 0; x < columns; ++x) {
      std::wstring texel;
      for (unsigned b = 0; b < bytes; ++b) texel += (common::format(L"%2X") % row[x * bytes + b]).str();
      line += (common::format(L"%s ") % texel).str();
    }
    debug::trace(L"%s\n") % line;
  }
  debug::trace(L"End_Trace\n");
}

}  // namespace

// ---- making implementations

void d3dRenderer::CreateTextureImpl(TextureImplPtr& out, const TextureDesc& description, TextureDataPtr data) {
  // Cleared at the start, so an unsupported usage or type, and also a throwing Create, leave the
  // caller with an empty pointer and not with the previous implementation.
  out.reset();
  boost::intrusive_ptr<d3dBaseTextureImpl> made;
  switch (description.Usage) {
    case UsageStatic: made = MakeStatic(this, description.Type, data); break;
    case UsageDynamic: made = MakeDynamic(this, description.Type, data); break;
    case UsageRenderTarget: made = MakeTarget(this, description.Type, false, data); break;
    case UsageShadowMap: made = MakeTarget(this, description.Type, true, data); break;
    default: break;
  }
  if (!made) return;
  made->Create(description);  // a failure drops the new implementation on the way out
  // Registered only after Create has succeeded, so a half-made implementation never enters the
  // renderer's list.
  Register(*made);
  out = made;
}

void d3dRenderer::CreateTextureImplShared(TextureImplPtr& out, const std::wstring& fileName, TextureDataPtr data) {
  // Without a context the file is read from the root; CreateTextureImplFrom is the variant that
  // names one.
  TextureFromFile(out, fileName, nullptr, data);
}

void d3dRenderer::CreateTextureImplFrom(TextureImplPtr& out, const std::wstring& fileName,
                                        const poly::PolyContext& context, TextureDataPtr data) {
  TextureFromFile(out, fileName, &context, data);
}

void d3dRenderer::TextureFromFile(TextureImplPtr& out, const std::wstring& fileName, const poly::PolyContext* context,
                                  const TextureDataPtr& data) {
  // The lookup goes by file name alone. When it finds an implementation, the file is not read
  // again, and neither the context nor the data passed with this call is used.
  if (d3dBaseTextureImpl* shared = textures_.Find(fileName)) {
    out = shared;
    return;
  }
  try {
    const poly::PolyBuf bytes = ReadTextureFile(fileName, context);
    // The header decides the class, because plain, volume and cube textures are different
    // implementations. The type function returns just these three, so MakeStatic cannot give null
    // here.
    boost::intrusive_ptr<d3dBaseTextureImpl> made =
        MakeStatic(this, GetDdsTextureType(bytes.Data(), static_cast<std::size_t>(bytes.Size())), data);
    made->LoadFromMemory(bytes);
    Register(*made);
    // Assigned last, after loading and registering. If either throws, the caller's pointer keeps
    // its earlier value, unlike in CreateTextureImpl, which clears it first.
    out = made;
  } catch (const TextureError&) {
    // A TextureError already says what failed and, from ReadTextureFile, names the file. The
    // handler below would put the file name in front a second time.
    throw;
  } catch (const std::exception& error) {
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureReadError, fileName + L": " + MessageOf(error));
  }
}

// Tells the texture type from the header of a DDS file alone. Data that is missing, too short or
// of another format counts as a plain texture, and judging it is left to the loading that follows.
int d3dRenderer::GetDdsTextureType(const void* bytes, std::size_t size) {
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  // Shorter than a header: nothing past the buffer is read.
  if (data == nullptr || size < image::DdsHeaderBytes || !image::IsDds(data, size)) return TexturePlain;
  std::uint32_t caps2;
  // The second caps field lies 108 bytes into the header, after the 4 bytes of the file mark, so
  // at 112. It is copied out because the buffer need not be aligned for a 32-bit read.
  std::memcpy(&caps2, data + 112, sizeof caps2);
  // The cube flag is tested first, so a header with both flags set is taken as a cube.
  if (caps2 & image::DdsCaps2CubeMap) return TextureCube;
  if (caps2 & image::DdsCaps2Volume) return TextureVolume;
  return TexturePlain;
}

void d3dRenderer::ReloadTexture(TexturePtr texture) {
  d3dBaseTextureImpl* impl = ImplOf(texture);
  if (impl == nullptr) return;
  TextureDesc description;
  impl->GetDesc(description);
  const std::wstring name = texture->GetData() ? texture->GetData()->GetName() : std::wstring();
  // Only a static texture that knows its file can be reloaded. Other usages, and static textures
  // without a name, are left as they are, without an error.
  if (description.Usage != UsageStatic || name.empty()) return;
  // The whole file is read before the implementation is touched, so a missing or unreadable file
  // throws and leaves the present contents in place. The name is looked up from the root, even if
  // the texture was first read through another context.
  impl->LoadFromMemory(ReadTextureFile(name, nullptr));
}

void d3dRenderer::GetRenderTargetData(SurfaceData&, TexturePtr) {
  throw common::failure(AtTextures(LineGetDepthData), L"Invalid Texture for GetDepthData");
}

// ---- reading texels back

void d3dRenderer::ComputeCopyRects(int sourceWidth, int sourceHeight, const Rect* requested, Rect& s, Rect& t,
                                   int& width, int& height, int fitMode) {
  // A requested rectangle is clipped to the source. One that lies wholly outside ends up with its
  // right edge left of its left edge; the callers refuse such sizes.
  if (requested) {
    s.Left = std::max(requested->Left, 0);
    s.Top = std::max(requested->Top, 0);
    s.Right = std::min(requested->Right, sourceWidth);
    s.Bottom = std::min(requested->Bottom, sourceHeight);
  } else {
    s = Rect{0, 0, sourceWidth, sourceHeight};
  }
  // The value -1 asks for the size of the source part, and it is resolved after clipping. A
  // request from -10 to 50 therefore gives a width of 50, not 60.
  if (width == -1) width = s.Right - s.Left;
  if (height == -1) height = s.Bottom - s.Top;
  const int sw = s.Right - s.Left, sh = s.Bottom - s.Top;
  // Fitting needs sizes to take aspects of: empty ones are left for the copy to refuse.
  if (width > 0 && height > 0 && sw > 0 && sh > 0) {
    // Mode 0 keeps the destination size and cuts the source to its aspect, holding the top left
    // corner. A 200x100 source copied to 100x100 first gives a height of 200, which is too much,
    // so the part becomes 100x100 and the right half is left out.
    if (fitMode == 0) {
      const float aspect = static_cast<float>(width) / static_cast<float>(height);
      int h = static_cast<int>(static_cast<float>(sw) / aspect);
      int w = sw;
      if (h > sh) {
        h = sh;
        w = static_cast<int>(static_cast<float>(h) * aspect);
      }
      s.Right = s.Left + w;
      s.Bottom = s.Top + h;
    } else if (fitMode == 1) {
      // Mode 1 keeps the whole source and shrinks the destination. The same 200x100 source into
      // 100x100 gives 100x50. A very flat source can round a side down to 0, which the callers
      // then refuse. Any other mode stretches the source over the full destination.
      const float source = static_cast<float>(sw) / static_cast<float>(sh);
      const float destination = static_cast<float>(width) / static_cast<float>(height);
      if (destination > source) width = static_cast<int>(static_cast<float>(height) * source);
      else height = static_cast<int>(static_cast<float>(width) / source);
    }
  }
  // Set at the end, because mode 1 may have changed the width or height. Both are references, so
  // the callers go on to create their scratch surface in the final size.
  t = Rect{0, 0, width, height};
}

// Gives a copy of one level, face or slice as A8R8G8B8, scaled to the requested size. The width
// and height are taken by value, so the size really used is found in the record. Failures are
// thrown and the result is 0 otherwise. The record's Data has to be freed with ReleaseTextureData.
int d3dRenderer::GetTextureSurfaceData(SurfaceData& out, TexturePtr texture, const Rect* rect, int width, int height,
                                       int fitMode, const SurfaceSelector& selector) {
  d3dBaseTextureImpl* impl = ImplOf(texture);
  if (impl == nullptr) throw common::failure(AtTextures(LineInvalidTexture), L"Invalid Texture for LockARGB");
  // Comes before the description and the surface are asked for, so both are taken from the
  // implementation after its update.
  impl->Update(false);
  TextureDesc description;
  impl->GetDesc(description);
  // A volume has no surfaces for its slices, so it needs a way of its own through a scratch
  // volume.
  if (description.Type == TextureVolume) {
    auto* volume = dynamic_cast<gfx::VolumeTexture*>(impl->GetDeviceTexture());
    if (volume == nullptr)
      throw common::failure(AtTextures(LineNoSurface), L"Couldn't extract Direct3DSurface from Texture");
    ReadVolumeSliceARGB(out, volume, rect, width, height, fitMode, selector);
    return 0;
  }
  gfx::Ptr<gfx::Surface> surface = impl->GetSurface(selector);
  if (!surface) throw common::failure(AtTextures(LineNoSurface), L"Couldn't extract Direct3DSurface from Texture");
  ReadSurfaceARGB(out, surface.get(), rect, width, height, fitMode);
  return 0;
}

void d3dRenderer::ReadSurfaceARGB(SurfaceData& out, gfx::Surface* surface, const Rect* rect, int width, int height,
                                  int fitMode) {
  gfx::SurfaceDesc desc;
  surface->GetDesc(&desc);
  Rect s, t;
  ComputeCopyRects(static_cast<int>(desc.Width), static_cast<int>(desc.Height), rect, s, t, width, height, fitMode);
  gfx::Ptr<gfx::Surface> scratch;
  // The size test stands first, so CreateOffscreenPlainSurface is not called with a zero, negative
  // or oversized extent. The sizes in the message are those after fitting and can differ from what
  // the caller asked for.
  if (width <= 0 || height <= 0 || width > MaxCopyExtent || height > MaxCopyExtent || !device_ ||
      gfx::Failed(device_->CreateOffscreenPlainSurface(static_cast<std::uint32_t>(width),
                                                       static_cast<std::uint32_t>(height), gfx::FormatA8R8G8B8,
                                                       gfx::PoolScratch, scratch.out())))
    throw common::failure(AtTextures(LineScratchSurface), L"Couldn't create surface %dx%d [ARGB8]") % width % height;
  const gfx::Rect from{s.Left, s.Top, s.Right, s.Bottom}, to{t.Left, t.Top, t.Right, t.Bottom};
  // One call does the cropping, scaling and format conversion. The scratch surface is needed
  // because the source may have another format or size, or may not allow locking.
  if (gfx::Failed(image::LoadSurfaceFromSurface(scratch.get(), &to, surface, &from, image::FilterBox)))
    throw common::failure(AtTextures(LineLoadSurface), L"Couldn't load surfacefrom surface");
  gfx::LockedRect locked;
  if (gfx::Failed(scratch->LockRect(&locked, nullptr, gfx::LockReadOnly)))
    throw common::failure(AtTextures(LineLoadSurface), L"Couldn't load surfacefrom surface");
  // Has to run before UnlockRect, since the locked bits are valid only until then.
  FillRecord(out, static_cast<const std::uint8_t*>(locked.Bits), static_cast<std::size_t>(locked.Pitch), width, height);
  scratch->UnlockRect();
}

void d3dRenderer::ReadVolumeSliceARGB(SurfaceData& out, gfx::VolumeTexture* volume, const Rect* rect, int width,
                                      int height, int fitMode, const SurfaceSelector& selector) {
  gfx::VolumeDesc desc;
  // Negative numbers are refused before the casts would turn them into large unsigned ones. The
  // depth is that of the chosen level, which shrinks with the level: a volume of depth 8 has
  // slices 0 to 3 at level 1.
  if (selector.Level < 0 || gfx::Failed(volume->GetLevelDesc(static_cast<std::uint32_t>(selector.Level), &desc)) ||
      selector.Slice < 0 || static_cast<std::uint32_t>(selector.Slice) >= desc.Depth)
    throw common::failure(AtTextures(LineNoSurface), L"Couldn't extract Direct3DSurface from Texture");
  Rect s, t;
  ComputeCopyRects(static_cast<int>(desc.Width), static_cast<int>(desc.Height), rect, s, t, width, height, fitMode);
  gfx::Ptr<gfx::VolumeTexture> scratch;
  // The scratch volume has a single level and a depth of 1, as it receives just one slice.
  if (width <= 0 || height <= 0 || width > MaxCopyExtent || height > MaxCopyExtent || !device_ ||
      gfx::Failed(device_->CreateVolumeTexture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1,
                                               1, 0, gfx::FormatA8R8G8B8, gfx::PoolScratch, scratch.out())))
    throw common::failure(AtTextures(LineScratchSurface), L"Couldn't create volume %dx%d [ARGB8]") % width % height;
  // The box below has unsigned edges, so an empty or reversed part is refused here while the edges
  // are still signed.
  if (s.Right <= s.Left || s.Bottom <= s.Top)
    throw common::failure(AtTextures(LineLoadSurface), L"Couldn't load volume from volume");
  const auto slice = static_cast<std::uint32_t>(selector.Slice);
  // The back of a box is exclusive: slice 3 is the range from 3 to 4. In the scratch volume the
  // copy lands in slice 0.
  const gfx::Box from{static_cast<std::uint32_t>(s.Left), static_cast<std::uint32_t>(s.Top),
                      static_cast<std::uint32_t>(s.Right), static_cast<std::uint32_t>(s.Bottom), slice, slice + 1};
  const gfx::Box to{0, 0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 0, 1};
  if (gfx::Failed(image::LoadVolumeFromVolume(scratch.get(), 0, &to, volume,
                                              static_cast<std::uint32_t>(selector.Level), &from, image::FilterBox)))
    throw common::failure(AtTextures(LineLoadSurface), L"Couldn't load volume from volume");
  gfx::LockedBox locked;
  if (gfx::Failed(scratch->LockBox(0, &locked, nullptr, gfx::LockReadOnly)))
    throw common::failure(AtTextures(LineLoadSurface), L"Couldn't load volume from volume");
  // With one slice only the row pitch matters; the slice pitch is not needed.
  FillRecord(out, static_cast<const std::uint8_t*>(locked.Bits), static_cast<std::size_t>(locked.RowPitch), width,
             height);
  scratch->UnlockBox(0);
}

// ---- building a texture from textures

void d3dRenderer::CreateTextureFromData(TexturePtr& out, const std::vector<TexturePtr>& textures,
                                        const TextureDesc& description) {
  // Everything is checked before anything is written.
  std::vector<gfx::Ptr<gfx::Surface>> sources;
  // The first texture without a usable surface ends the call and is named by its place in the
  // list. The surfaces are held until the end, so each texture is looked up only once.
  for (std::size_t i = 0; i < textures.size(); ++i) {
    d3dBaseTextureImpl* impl = ImplOf(textures[i]);
    gfx::Ptr<gfx::Surface> surface = impl ? impl->GetSurface(SurfaceSelector{}) : gfx::Ptr<gfx::Surface>();
    if (!surface)
      throw common::failure(COMMON_HERE, L"CreateTextureFromData: texture %d has no plain level-0 surface") % i;
    sources.push_back(std::move(surface));
  }
  TexturePtr made(new Texture(description));
  // The new texture is held by a local pointer until the last line, so a throw on the way drops it
  // and leaves the caller's pointer unchanged.
  d3dBaseTextureImpl* target = ImplOf(made);
  if (target == nullptr) throw common::failure(COMMON_HERE, L"CreateTextureFromData: the texture cannot be made");
  TextureDesc madeDesc;
  target->GetDesc(madeDesc);
  // The number of images the new texture can take: its depth for a volume, 1 for a plain one and 0
  // for a cube. Three textures for a volume of depth 2 are refused. A negative depth is raised to
  // 0 first, as the cast would make it huge.
  const std::size_t slices = madeDesc.Type == TextureVolume ? static_cast<std::size_t>(std::max(madeDesc.Depth, 0))
                             : madeDesc.Type == TexturePlain ? 1u
                                                          : 0u;
  if (slices < textures.size())
    throw common::failure(COMMON_HERE, L"CreateTextureFromData: %d slices for %d textures") % slices % textures.size();
  // Asked of the format the texture really got, which may differ from the one in the description.
  if (!image::CanEncode(ToD3DFormat(madeDesc.Format)))
    throw common::failure(COMMON_HERE, L"CreateTextureFromData: texels cannot be written as %s") %
        GetPixelFormatName(madeDesc.Format);

  gfx::Ptr<gfx::Surface> scratch;
  if (description.Width <= 0 || description.Height <= 0 || description.Width > MaxCopyExtent ||
      description.Height > MaxCopyExtent || !device_ ||
      gfx::Failed(device_->CreateOffscreenPlainSurface(static_cast<std::uint32_t>(description.Width),
                                                       static_cast<std::uint32_t>(description.Height),
                                                       gfx::FormatA8R8G8B8, gfx::PoolScratch, scratch.out())))
    throw common::failure(AtTextures(LineScratchSurface), L"Couldn't create surface %dx%d [ARGB8]") % description.Width %
        description.Height;
  const auto w = static_cast<unsigned>(description.Width), h = static_cast<unsigned>(description.Height);
  // One scratch surface and one texel array serve all the sources in turn, both in the size of the
  // description.
  std::vector<image::Texel> texels(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Without rectangles the whole surfaces are used, so each source is scaled to the full size of
    // the description, without regard to its aspect.
    if (gfx::Failed(image::LoadSurfaceFromSurface(scratch.get(), nullptr, sources[i].get(), nullptr, image::FilterBox)))
      throw common::failure(AtTextures(LineLoadSurface), L"Couldn't load surfacefrom surface");
    gfx::LockedRect locked;
    if (gfx::Failed(scratch->LockRect(&locked, nullptr, gfx::LockReadOnly)))
      throw common::failure(AtTextures(LineLoadSurface), L"Couldn't load surfacefrom surface");
    image::DecodeSurface(gfx::FormatA8R8G8B8, static_cast<const std::uint8_t*>(locked.Bits),
                         static_cast<std::size_t>(locked.Pitch), w, h, texels.data());
    scratch->UnlockRect();
    SurfaceData record;
    // Texture i goes into slice i of level 0. Slices beyond the last texture, and levels below the
    // first, are not written here.
    target->Lock(record, 2, SurfaceSelector{0, static_cast<int>(i), 0});
    // Written in the new texture's own format, as far as both sizes reach.
    const auto cw = static_cast<unsigned>(std::min<int>(record.Width, description.Width));
    const auto ch = static_cast<unsigned>(std::min<int>(record.Height, description.Height));
    // EncodeSurface is given no pitch for its source, so the part must be packed. With a width of
    // 64 of which 32 are used, row 1 is read at texel 64 and stored at texel 32.
    std::vector<image::Texel> part(static_cast<std::size_t>(cw) * ch);
    for (unsigned y = 0; y < ch; ++y)
      std::copy_n(texels.begin() + static_cast<std::ptrdiff_t>(y) * w, cw, part.begin() + static_cast<std::ptrdiff_t>(y) * cw);
    image::EncodeSurface(ToD3DFormat(record.Format), part.data(), cw, ch, static_cast<std::uint8_t*>(record.Data),
                         static_cast<std::size_t>(record.Pitch));
    // Must be set before Unlock, which gets the record back: it marks the texels as changed.
    // FillRecord sets 0 for a mere copy.
    record.Modified = 1;
    target->Unlock(record);
  }
  out = made;
}

// ---- writing textures to the debugger

void d3dRenderer::DumpTexture(TexturePtr texture) {
  d3dBaseTextureImpl* impl = ImplOf(texture);
  if (impl == nullptr) return;
  gfx::BaseTexture* device = impl->GetDeviceTexture();
  // This test makes the static_cast below valid. Volume and cube textures end here too, with the
  // same message as a texture that has no device object.
  if (device == nullptr || device->GetType() != gfx::ResourceTexture) {
    debug::trace(L"Can't get texture from shadow map\n");
    return;
  }
  gfx::Ptr<gfx::Texture> plain = gfx::Ptr<gfx::Texture>::Share(static_cast<gfx::Texture*>(device));
  TraceTextureLevel(*plain, 0);
}

// Writes one level to the debugger. It locks the level directly if it can; otherwise it copies the
// level to a scratch surface and locks that. Problems on the way are traced and not thrown.
void d3dRenderer::TraceTextureLevel(gfx::Texture& texture, unsigned level) {
  gfx::SurfaceDesc desc;
  if (gfx::Failed(texture.GetLevelDesc(level, &desc))) return;
  debug::trace(L"Texture Level %d data:\n") % level;
  debug::trace(L"W=%d,H=%d,Format=%s,Usage=%s,Type=%s\n") % desc.Width % desc.Height % GetD3DFormatName(desc.Format) %
      GetUsageText(desc.Usage) % GetResourceTypeName(desc.Type);
  gfx::LockedRect locked;
  if (gfx::Succeeded(texture.LockRect(level, &locked, nullptr, gfx::LockReadOnly))) {
    // The locked level is written out in the texture's own format and not as A8R8G8B8, so the dump
    // shows the bytes as they are stored.
    TraceLevelData(static_cast<const std::uint8_t*>(locked.Bits), static_cast<std::size_t>(locked.Pitch), desc.Format,
                   desc.Width, desc.Height);
    texture.UnlockRect(level);
    return;
  }
  debug::trace(L"NonLocable texture, try to get data\n");
  gfx::Ptr<gfx::Surface> scratch, surface;
  // The scratch surface has the size and format of the level, so the copy needs no scaling or
  // conversion and the output can be compared with that of a lockable texture.
  if (!device_ || gfx::Failed(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                                   gfx::PoolScratch, scratch.out()))) {
    debug::trace(L"Can't create surface for import non-locable data\n");
    return;
  }
  if (gfx::Failed(texture.GetSurfaceLevel(level, surface.out()))) {
    debug::trace(L"Can't get surface %d from texture\n") % level;
    return;
  }
  image::LoadSurfaceFromSurface(scratch.get(), nullptr, surface.get(), nullptr, image::FilterBox);
  if (gfx::Failed(scratch->LockRect(&locked, nullptr, gfx::LockReadOnly))) {
    debug::trace(L"Can't lock offscreen surface for non-locable src texture\n");
    return;
  }
  TraceLevelData(static_cast<const std::uint8_t*>(locked.Bits), static_cast<std::size_t>(locked.Pitch), desc.Format,
                 desc.Width, desc.Height);
  scratch->UnlockRect();
}

}  // namespace d3dRender
}  // namespace render
