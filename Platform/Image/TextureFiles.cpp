/*
 * Moves pixels between image files, images in memory and the device's textures and surfaces. The
 * three creators read a file with Prepare, make the texture through MakeWithFallback and copy
 * every level into it row by row. The Load functions decode a source region to texels, resample it
 * and encode it into the destination, though two surfaces that match in format and size can be
 * copied as bytes. In the other direction ReadSurface and ReadTexture copy locked memory into an
 * Image, and the Save functions pass pixels on to the image file writers.
 */
#include "Platform/Image/TextureFiles.h"

#include <cstring>

#include "Platform/Image/ImageFile.h"
#include "Platform/Image/PixelCodec.h"

namespace image {
namespace {

using gfx::Result;

// The two pitches are separate because a locked surface may pad its rows; only rowBytes of each
// row are written, so padding in the target stays as it was. For block-compressed formats a row is
// a row of blocks, and rows counts those.
void CopyRows(const std::uint8_t* from, std::size_t fromPitch, std::uint8_t* to, std::size_t toPitch,
              std::size_t rowBytes, unsigned rows) {
  for (unsigned y = 0; y < rows; ++y) std::memcpy(to + y * toPitch, from + y * fromPitch, rowBytes);
}

// The format to try when the device refuses the image's own.
gfx::Format Fallback(gfx::Format format) {
  // Float images fall back to a float format so that values outside 0..1 survive; all others go to
  // 8 bits a channel.
  return IsFloatFormat(format) ? gfx::FormatA32B32G32R32F : gfx::FormatA8R8G8B8;
}

// Reads the file and checks it holds the kind of image the texture needs.
Result Prepare(const void* data, std::size_t size, ImageType wanted, Image& image, std::string* why) {
  const Result r = ReadImageFile(static_cast<const std::uint8_t*>(data), size, image, why);
  if (gfx::Failed(r)) return r;
  // A plain image may also stand in for a volume; no other mismatch passes.
  const bool fits = image.type == wanted || (wanted == ImageVolume && image.type == ImagePlain);
  if (!fits) {
    // Indexed by ImageType, so the strings must stay in the order of that enum's values.
    static const char* const names[] = {"plain", "cube-map", "volume"};
    return Refuse(why, std::string("a ") + names[image.type] + " image cannot make a " + names[wanted] + " texture");
  }
  if (wanted == ImageVolume) image.type = ImageVolume;
  // Adds levels only to a single-level image in a format that can be encoded. A block-compressed
  // image with one level leaves here with one level.
  CompleteMipChain(image);
  return gfx::ResultOk;
}

// Makes the device object with `make`, converting the image once when the device refuses its format.
template <class Make>
Result MakeWithFallback(Image& image, Make make, std::string* why) {
  // make runs at most twice: on the image as read, then on the converted copy. It must take its
  // sizes and format from its argument, not from the caller's image, because the second call
  // passes a different one.
  Result r = make(image);
  if (gfx::Succeeded(r)) return r;
  Image converted;
  // An image already in the fallback format has nothing left to try, so the device's first error
  // is the one reported.
  if (image.format == Fallback(image.format) || !ConvertImage(image, Fallback(image.format), converted)) {
    return Refuse(why, "the device cannot make a texture of the image's format", r);
  }
  // Prepare could not add levels to a block-compressed image; once converted, the format can be
  // encoded and a single level gets its full chain.
  CompleteMipChain(converted);
  r = make(converted);
  if (gfx::Failed(r)) return Refuse(why, "the device cannot make the texture", r);
  // The caller's image is replaced so that the bytes it copies next match the format and levels of
  // the texture just made.
  image = std::move(converted);
  return r;
}

// The texels of a locked rectangle region as Texels. The surface is decoded whole so that block rows
// are read as blocks.
bool DecodeRegion(gfx::Format format, const std::uint8_t* bits, std::size_t pitch, unsigned width, unsigned height,
                  const gfx::Rect& r, std::vector<Texel>& out) {
  // The rectangle must already have been checked against width and height; nothing here tests it.
  // On a surface 8 texels wide, a region with Left 2 and Top 1 starts at index 1 * 8 + 2 = 10 of
  // the whole. When the format cannot be decoded, out is left as it was.
  std::vector<Texel> whole(static_cast<std::size_t>(width) * height);
  if (!DecodeSurface(format, bits, pitch, width, height, whole.data())) return false;
  const unsigned w = static_cast<unsigned>(r.Right - r.Left), h = static_cast<unsigned>(r.Bottom - r.Top);
  out.resize(static_cast<std::size_t>(w) * h);
  for (unsigned y = 0; y < h; ++y)
    std::memcpy(&out[static_cast<std::size_t>(y) * w],
                &whole[(static_cast<std::size_t>(r.Top) + y) * width + static_cast<unsigned>(r.Left)],
                w * sizeof(Texel));
  return true;
}

// Right and Bottom are exclusive: on a 64 x 64 surface a Right of 64 passes and 65 fails. Empty
// and inverted rectangles are refused. The signed tests come first, so Right and Bottom are known
// to be positive when they are cast to unsigned.
bool InsideRect(const gfx::Rect& r, unsigned width, unsigned height) {
  return r.Left >= 0 && r.Top >= 0 && r.Left < r.Right && r.Top < r.Bottom &&
         static_cast<unsigned>(r.Right) <= width && static_cast<unsigned>(r.Bottom) <= height;
}

// The rule of InsideRect on three axes: far edges exclusive, empty boxes refused. There is no test
// against zero, so the edges are taken to be unsigned.
bool InsideBox(const gfx::Box& b, unsigned width, unsigned height, unsigned depth) {
  return b.Left < b.Right && b.Top < b.Bottom && b.Front < b.Back && b.Right <= width && b.Bottom <= height &&
         b.Back <= depth;
}

// Left and Top are not set, so this relies on a new Rect holding zero in both.
gfx::Rect WholeRect(unsigned width, unsigned height) {
  gfx::Rect r;
  r.Right = static_cast<std::int32_t>(width);
  r.Bottom = static_cast<std::int32_t>(height);
  return r;
}

// Writes texels resampled from a source block into a region of a locked destination.
Result StoreRegion(gfx::Format format, std::uint8_t* bits, std::size_t pitch, const gfx::Rect& r,
                   const std::vector<Texel>& texels) {
  // Finds the region's first texel and lets EncodeSurface step by the full surface pitch, so
  // texels outside the region are untouched. With 4 bytes a texel and a pitch of 64, a region at
  // Left 2, Top 1 starts at byte 1 * 64 + 2 * 4 = 72. The offset counts single texels, which does
  // not suit block-compressed formats; EncodeSurface refuses those.
  const unsigned w = static_cast<unsigned>(r.Right - r.Left), h = static_cast<unsigned>(r.Bottom - r.Top);
  std::uint8_t* at = bits + static_cast<std::size_t>(r.Top) * pitch +
                     static_cast<std::size_t>(r.Left) * gfx::FormatBytes(format);
  return EncodeSurface(format, texels.data(), w, h, at, pitch) ? gfx::ResultOk : gfx::ResultInvalidCall;
}

}  // namespace

// Once out itself is known to be there it is set to null, so every later failure leaves the caller
// with null. On success the caller owns one reference to the texture.
Result CreateTextureFromFileInMemory(gfx::Device& device, const void* data, std::size_t size, gfx::Texture** out,
                                     std::string* why) {
  if (!out) return gfx::ResultInvalidCall;
  *out = nullptr;
  Image image;
  Result r = Prepare(data, size, ImagePlain, image, why);
  if (gfx::Failed(r)) return r;
  // The Ptr's own reference ends with this function, on early returns too; that is why the
  // finished texture needs the AddRef at the end before it is handed out.
  gfx::Ptr<gfx::Texture> texture;
  r = MakeWithFallback(
      image,
      [&](const Image& i) {
        return device.CreateTexture(i.width, i.height, i.levels, 0, i.format, gfx::PoolManaged, texture.out());
      },
      why);
  if (gfx::Failed(r)) return r;
  // image may have been swapped for its converted copy by now, so levels, row sizes and format are
  // read from it afresh and not remembered from before the call.
  for (unsigned l = 0; l < image.levels; ++l) {
    gfx::LockedRect locked;
    if (gfx::Failed(r = texture->LockRect(l, &locked, nullptr, 0))) return Refuse(why, "texture cannot be locked", r);
    // Rows of the image are packed, so RowBytes serves both as the source pitch and as the length
    // to copy; the device's pitch applies to the target only.
    CopyRows(image.At(0, l).data(), image.RowBytes(l), static_cast<std::uint8_t*>(locked.Bits),
             static_cast<std::size_t>(locked.Pitch), image.RowBytes(l), gfx::RowCount(image.format, image.LevelHeight(l)));
    texture->UnlockRect(l);
  }
  *out = texture.get();
  (*out)->AddRef();
  return gfx::ResultOk;
}

// Follows the same steps as CreateTextureFromFileInMemory, but each level is a stack of slices. A
// plain image file is accepted here as well.
Result CreateVolumeTextureFromFileInMemory(gfx::Device& device, const void* data, std::size_t size,
                                           gfx::VolumeTexture** out, std::string* why) {
  if (!out) return gfx::ResultInvalidCall;
  *out = nullptr;
  Image image;
  Result r = Prepare(data, size, ImageVolume, image, why);
  if (gfx::Failed(r)) return r;
  gfx::Ptr<gfx::VolumeTexture> texture;
  r = MakeWithFallback(
      image,
      [&](const Image& i) {
        return device.CreateVolumeTexture(i.width, i.height, i.depth, i.levels, 0, i.format, gfx::PoolManaged,
                                          texture.out());
      },
      why);
  if (gfx::Failed(r)) return r;
  for (unsigned l = 0; l < image.levels; ++l) {
    gfx::LockedBox locked;
    if (gfx::Failed(r = texture->LockBox(l, &locked, nullptr, 0))) return Refuse(why, "texture cannot be locked", r);
    // The row count belongs to the level and holds for all of its slices. Each slice is found by
    // SliceBytes in the image and by SlicePitch in the locked box, which may differ through
    // padding.
    const unsigned rows = gfx::RowCount(image.format, image.LevelHeight(l));
    for (unsigned z = 0; z < image.LevelDepth(l); ++z)
      CopyRows(image.At(0, l).data() + z * image.SliceBytes(l), image.RowBytes(l),
               static_cast<std::uint8_t*>(locked.Bits) + static_cast<std::size_t>(z) * locked.SlicePitch,
               static_cast<std::size_t>(locked.RowPitch), image.RowBytes(l), rows);
    texture->UnlockBox(l);
  }
  *out = texture.get();
  (*out)->AddRef();
  return gfx::ResultOk;
}

// Needs a cube-map image; Prepare refuses a plain or a volume one. Every level of every face is
// locked, filled and unlocked separately.
Result CreateCubeTextureFromFileInMemory(gfx::Device& device, const void* data, std::size_t size,
                                         gfx::CubeTexture** out, std::string* why) {
  if (!out) return gfx::ResultInvalidCall;
  *out = nullptr;
  Image image;
  Result r = Prepare(data, size, ImageCube, image, why);
  if (gfx::Failed(r)) return r;
  gfx::Ptr<gfx::CubeTexture> texture;
  r = MakeWithFallback(
      image,
      [&](const Image& i) {
        // Only the width is passed, as the faces of a cube texture are square.
        return device.CreateCubeTexture(i.width, i.levels, 0, i.format, gfx::PoolManaged, texture.out());
      },
      why);
  if (gfx::Failed(r)) return r;
  for (unsigned f = 0; f < 6; ++f)
    for (unsigned l = 0; l < image.levels; ++l) {
      // The face index is cast directly, so the image's faces must be stored in the order of the
      // CubeFace values.
      const auto face = static_cast<gfx::CubeFace>(f);
      gfx::LockedRect locked;
      if (gfx::Failed(r = texture->LockRect(face, l, &locked, nullptr, 0)))
        return Refuse(why, "texture cannot be locked", r);
      CopyRows(image.At(f, l).data(), image.RowBytes(l), static_cast<std::uint8_t*>(locked.Bits),
               static_cast<std::size_t>(locked.Pitch), image.RowBytes(l),
               gfx::RowCount(image.format, image.LevelHeight(l)));
      texture->UnlockRect(face, l);
    }
  *out = texture.get();
  (*out)->AddRef();
  return gfx::ResultOk;
}

Result LoadSurfaceFromSurface(gfx::Surface* destination, const gfx::Rect* destinationRect, gfx::Surface* source,
                              const gfx::Rect* sourceRect, unsigned filter) {
  // Both surfaces are locked at the same time further down, so a surface cannot be copied onto
  // itself, not even between separate rectangles.
  if (!destination || !source || destination == source) return gfx::ResultInvalidCall;
  gfx::SurfaceDesc from, to;
  if (gfx::Failed(source->GetDesc(&from)) || gfx::Failed(destination->GetDesc(&to))) return gfx::ResultInvalidCall;
  const gfx::Rect s = sourceRect ? *sourceRect : WholeRect(from.Width, from.Height);
  const gfx::Rect d = destinationRect ? *destinationRect : WholeRect(to.Width, to.Height);
  if (!InsideRect(s, from.Width, from.Height) || !InsideRect(d, to.Width, to.Height)) return gfx::ResultInvalidCall;
  const unsigned sw = static_cast<unsigned>(s.Right - s.Left), sh = static_cast<unsigned>(s.Bottom - s.Top);
  const unsigned dw = static_cast<unsigned>(d.Right - d.Left), dh = static_cast<unsigned>(d.Bottom - d.Top);
  const bool exact = from.Format == to.Format && sw == dw && sh == dh;
  // A rectangle inside a block-compressed surface need not fall on block edges, so such a surface
  // is only copied as bytes when both rectangles cover everything.
  const bool wholeBlocks = !gfx::IsCompressedFormat(to.Format) || (s.Left == 0 && s.Top == 0 && d.Left == 0 &&
                                                                    d.Top == 0 && sw == from.Width && sh == from.Height &&
                                                                    dw == to.Width && dh == to.Height);
  // A byte copy needs no codec, so it also works for formats the codec cannot read. Anything else
  // has to be decoded and encoded: a part of a compressed surface copied to an equal part of
  // another in the same format is exact but not wholeBlocks, and ends here because the target
  // cannot be encoded. Testing before the locks means a refusal has nothing to undo.
  if (!(exact && wholeBlocks) && (!CanDecode(from.Format) || !CanEncode(to.Format))) return gfx::ResultInvalidCall;

  gfx::LockedRect in, out;
  // The whole surface is locked, not the rectangle, since the offsets below are counted from the
  // surface's first row.
  Result r = source->LockRect(&in, nullptr, gfx::LockReadOnly);
  if (gfx::Failed(r)) return r;
  r = destination->LockRect(&out, nullptr, 0);
  if (gfx::Failed(r)) {
    // The source is already locked at this point and must be released before leaving.
    source->UnlockRect();
    return r;
  }
  const auto* bits = static_cast<const std::uint8_t*>(in.Bits);
  auto* target = static_cast<std::uint8_t*>(out.Bits);
  if (exact && wholeBlocks) {
    const std::size_t bpp = gfx::FormatBytes(from.Format);
    if (gfx::IsCompressedFormat(from.Format)) {
      // No offset is needed: both rectangles are known to start at 0, 0 and to cover their
      // surfaces.
      CopyRows(bits, static_cast<std::size_t>(in.Pitch), target, static_cast<std::size_t>(out.Pitch),
               gfx::RowPitch(from.Format, sw), gfx::RowCount(from.Format, sh));
    } else {
      CopyRows(bits + static_cast<std::size_t>(s.Top) * in.Pitch + s.Left * bpp, static_cast<std::size_t>(in.Pitch),
               target + static_cast<std::size_t>(d.Top) * out.Pitch + d.Left * bpp,
               static_cast<std::size_t>(out.Pitch), sw * bpp, sh);
    }
  } else {
    std::vector<Texel> region, resampled(static_cast<std::size_t>(dw) * dh);
    // The result can be ignored because CanDecode accepted the format before the locks were taken.
    DecodeRegion(from.Format, bits, static_cast<std::size_t>(in.Pitch), from.Width, from.Height, s, region);
    // With equal sizes this copies the texels unchanged, so only the format conversion has an
    // effect.
    Resample(region.data(), sw, sh, 1, resampled.data(), dw, dh, 1, filter);
    r = StoreRegion(to.Format, target, static_cast<std::size_t>(out.Pitch), d, resampled);
  }
  // Reached from both branches, also when StoreRegion failed; r carries that result past the
  // unlocks.
  destination->UnlockRect();
  source->UnlockRect();
  return r;
}

Result LoadVolumeFromVolume(gfx::VolumeTexture* destination, unsigned destinationLevel, const gfx::Box* destinationBox,
                            gfx::VolumeTexture* source, unsigned sourceLevel, const gfx::Box* sourceBox,
                            unsigned filter) {
  // Two levels of the same texture are allowed; only the same level on both sides is refused,
  // since both are locked together.
  if (!destination || !source || (destination == source && destinationLevel == sourceLevel))
    return gfx::ResultInvalidCall;
  gfx::VolumeDesc from, to;
  if (gfx::Failed(source->GetLevelDesc(sourceLevel, &from)) || gfx::Failed(destination->GetLevelDesc(destinationLevel, &to)))
    return gfx::ResultInvalidCall;
  // Box lists Left, Top, Right, Bottom and only then Front and Back, hence the two depth values at
  // the end.
  const gfx::Box s = sourceBox ? *sourceBox : gfx::Box{0, 0, from.Width, from.Height, 0, from.Depth};
  const gfx::Box d = destinationBox ? *destinationBox : gfx::Box{0, 0, to.Width, to.Height, 0, to.Depth};
  if (!InsideBox(s, from.Width, from.Height, from.Depth) || !InsideBox(d, to.Width, to.Height, to.Depth))
    return gfx::ResultInvalidCall;
  // Unlike LoadSurfaceFromSurface there is no byte copy here: equal boxes in equal formats go
  // through texels as well, and a block-compressed destination is refused in every case.
  if (!CanDecode(from.Format) || !CanEncode(to.Format)) return gfx::ResultInvalidCall;

  gfx::LockedBox in, out;
  Result r = source->LockBox(sourceLevel, &in, nullptr, gfx::LockReadOnly);
  if (gfx::Failed(r)) return r;
  r = destination->LockBox(destinationLevel, &out, nullptr, 0);
  if (gfx::Failed(r)) {
    source->UnlockBox(sourceLevel);
    return r;
  }
  const unsigned sw = s.Right - s.Left, sh = s.Bottom - s.Top, sd = s.Back - s.Front;
  const unsigned dw = d.Right - d.Left, dh = d.Bottom - d.Top, dd = d.Back - d.Front;
  // DecodeRegion and StoreRegion work on one slice at a time, so the boxes are flattened to
  // rectangles and the depth is handled by the loops.
  const gfx::Rect sRect{static_cast<std::int32_t>(s.Left), static_cast<std::int32_t>(s.Top),
                        static_cast<std::int32_t>(s.Right), static_cast<std::int32_t>(s.Bottom)};
  const gfx::Rect dRect{static_cast<std::int32_t>(d.Left), static_cast<std::int32_t>(d.Top),
                        static_cast<std::int32_t>(d.Right), static_cast<std::int32_t>(d.Bottom)};
  std::vector<Texel> block, slice, resampled(static_cast<std::size_t>(dw) * dh * dd);
  // Slices are appended front to back, which gives the order Resample reads: along a row, then by
  // row, then by slice.
  block.reserve(static_cast<std::size_t>(sw) * sh * sd);
  for (unsigned z = s.Front; z < s.Back; ++z) {
    DecodeRegion(from.Format, static_cast<const std::uint8_t*>(in.Bits) + static_cast<std::size_t>(z) * in.SlicePitch,
                 static_cast<std::size_t>(in.RowPitch), from.Width, from.Height, sRect, slice);
    block.insert(block.end(), slice.begin(), slice.end());
  }
  Resample(block.data(), sw, sh, sd, resampled.data(), dw, dh, dd, filter);
  // r is still the success of the second lock, so the first slice is always stored; a failure
  // stops the loop but still reaches the unlocks.
  for (unsigned z = 0; z < dd && gfx::Succeeded(r); ++z) {
    // Cuts one slice out of the resampled block: with dw and dh of 4, slice 2 is texels 32 up to
    // but not including 48.
    const std::vector<Texel> part(resampled.begin() + static_cast<std::ptrdiff_t>(z) * dw * dh,
                                  resampled.begin() + static_cast<std::ptrdiff_t>(z + 1) * dw * dh);
    r = StoreRegion(to.Format,
                    static_cast<std::uint8_t*>(out.Bits) + static_cast<std::size_t>(d.Front + z) * out.SlicePitch,
                    static_cast<std::size_t>(out.RowPitch), dRect, part);
  }
  destination->UnlockBox(destinationLevel);
  source->UnlockBox(sourceLevel);
  return r;
}

// The source rectangle is in pixels of the image file, the destination rectangle in pixels of the
// surface; a null one stands for the whole area.
Result LoadSurfaceFromFileInMemory(gfx::Surface* destination, const gfx::Rect* destinationRect, const void* data,
                                   std::size_t size, const gfx::Rect* sourceRect, unsigned filter, std::string* why) {
  if (!destination) return gfx::ResultInvalidCall;
  Image image;
  Result r = ReadImageFile(static_cast<const std::uint8_t*>(data), size, image, why);
  if (gfx::Failed(r)) return r;
  gfx::SurfaceDesc to;
  destination->GetDesc(&to);
  const gfx::Rect s = sourceRect ? *sourceRect : WholeRect(image.width, image.height);
  const gfx::Rect d = destinationRect ? *destinationRect : WholeRect(to.Width, to.Height);
  if (!InsideRect(s, image.width, image.height) || !InsideRect(d, to.Width, to.Height))
    return Refuse(why, "rectangle outside the image or the surface", gfx::ResultInvalidCall);
  // The pixels always pass through texels, so a block-compressed surface is refused even when the
  // file holds the same format.
  if (!CanDecode(image.format) || !CanEncode(to.Format))
    return Refuse(why, "the image cannot be converted to the surface's format", gfx::ResultInvalidCall);
  std::vector<Texel> region;
  // Only the top level of the first face is used, and of a volume only the first slice; other
  // levels in the file are ignored.
  DecodeRegion(image.format, image.At(0, 0).data(), image.RowBytes(0), image.width, image.height, s, region);
  const unsigned dw = static_cast<unsigned>(d.Right - d.Left), dh = static_cast<unsigned>(d.Bottom - d.Top);
  std::vector<Texel> resampled(static_cast<std::size_t>(dw) * dh);
  Resample(region.data(), static_cast<unsigned>(s.Right - s.Left), static_cast<unsigned>(s.Bottom - s.Top), 1,
           resampled.data(), dw, dh, 1, filter);
  gfx::LockedRect out;
  // The lock is taken only after decoding and resampling are done, so it is held just for the
  // encoding.
  if (gfx::Failed(r = destination->LockRect(&out, nullptr, 0))) return Refuse(why, "surface cannot be locked", r);
  r = StoreRegion(to.Format, static_cast<std::uint8_t*>(out.Bits), static_cast<std::size_t>(out.Pitch), d, resampled);
  destination->UnlockRect();
  return r;
}

Result ReadSurface(gfx::Surface* surface, Image& out) {
  if (!surface) return gfx::ResultInvalidCall;
  gfx::SurfaceDesc desc;
  if (gfx::Failed(surface->GetDesc(&desc)) || gfx::FormatBytes(desc.Format) == 0) return gfx::ResultInvalidCall;
  // Filled locally and moved out at the end, so out keeps its old contents on every failure.
  Image image;
  image.format = desc.Format;
  image.width = desc.Width;
  image.height = desc.Height;
  // Must follow the format and the sizes, which decide how much storage the surface needs.
  image.Allocate();
  gfx::LockedRect locked;
  const Result r = surface->LockRect(&locked, nullptr, gfx::LockReadOnly);
  if (gfx::Failed(r)) return r;
  CopyRows(static_cast<const std::uint8_t*>(locked.Bits), static_cast<std::size_t>(locked.Pitch),
           image.At(0, 0).data(), image.RowBytes(0), image.RowBytes(0), gfx::RowCount(desc.Format, desc.Height));
  surface->UnlockRect();
  out = std::move(image);
  return gfx::ResultOk;
}

// Copies all levels, and all faces of a cube, in the texture's own format without decoding. As in
// ReadSurface, out changes only on success.
Result ReadTexture(gfx::BaseTexture* texture, Image& out) {
  if (!texture) return gfx::ResultInvalidCall;
  Image image;
  image.levels = texture->GetLevelCount();
  if (image.levels == 0) return gfx::ResultInvalidCall;
  Result r = gfx::ResultOk;
  // GetType decides which class the pointer is cast to, here and again in the copy loop through
  // image.type; the two must agree.
  switch (texture->GetType()) {
    case gfx::ResourceTexture: {
      auto* plain = static_cast<gfx::Texture*>(texture);
      gfx::SurfaceDesc desc;
      if (gfx::Failed(r = plain->GetLevelDesc(0, &desc))) return r;
      image.format = desc.Format;
      image.width = desc.Width;
      image.height = desc.Height;
      break;
    }
    case gfx::ResourceCubeTexture: {
      auto* cube = static_cast<gfx::CubeTexture*>(texture);
      gfx::SurfaceDesc desc;
      if (gfx::Failed(r = cube->GetLevelDesc(0, &desc))) return r;
      image.type = ImageCube;
      image.format = desc.Format;
      // Cube faces are square, so the width serves for both.
      image.width = image.height = desc.Width;
      break;
    }
    case gfx::ResourceVolumeTexture: {
      auto* volume = static_cast<gfx::VolumeTexture*>(texture);
      gfx::VolumeDesc desc;
      if (gfx::Failed(r = volume->GetLevelDesc(0, &desc))) return r;
      image.type = ImageVolume;
      image.format = desc.Format;
      image.width = desc.Width;
      image.height = desc.Height;
      image.depth = desc.Depth;
      break;
    }
    default:
      return gfx::ResultInvalidCall;
  }
  // Depth formats are turned away, as are formats without a known texel size; both tests come
  // before any storage is allocated.
  if (gfx::FormatBytes(image.format) == 0 || gfx::IsDepthFormat(image.format)) return gfx::ResultInvalidCall;
  image.Allocate();
  for (unsigned f = 0; f < image.Faces(); ++f)
    for (unsigned l = 0; l < image.levels; ++l) {
      const unsigned rows = gfx::RowCount(image.format, image.LevelHeight(l));
      std::uint8_t* to = image.At(f, l).data();
      // Each lock is released before the next is taken, so a failed lock can return at once with
      // nothing left locked.
      if (image.type == ImageVolume) {
        auto* volume = static_cast<gfx::VolumeTexture*>(texture);
        gfx::LockedBox locked;
        if (gfx::Failed(r = volume->LockBox(l, &locked, nullptr, gfx::LockReadOnly))) return r;
        for (unsigned z = 0; z < image.LevelDepth(l); ++z)
          CopyRows(static_cast<const std::uint8_t*>(locked.Bits) + static_cast<std::size_t>(z) * locked.SlicePitch,
                   static_cast<std::size_t>(locked.RowPitch), to + z * image.SliceBytes(l), image.RowBytes(l),
                   image.RowBytes(l), rows);
        volume->UnlockBox(l);
        continue;
      }
      gfx::LockedRect locked;
      if (image.type == ImageCube) {
        auto* cube = static_cast<gfx::CubeTexture*>(texture);
        const auto face = static_cast<gfx::CubeFace>(f);
        if (gfx::Failed(r = cube->LockRect(face, l, &locked, nullptr, gfx::LockReadOnly))) return r;
        CopyRows(static_cast<const std::uint8_t*>(locked.Bits), static_cast<std::size_t>(locked.Pitch), to,
                 image.RowBytes(l), image.RowBytes(l), rows);
        cube->UnlockRect(face, l);
      } else {
        auto* plain = static_cast<gfx::Texture*>(texture);
        if (gfx::Failed(r = plain->LockRect(l, &locked, nullptr, gfx::LockReadOnly))) return r;
        CopyRows(static_cast<const std::uint8_t*>(locked.Bits), static_cast<std::size_t>(locked.Pitch), to,
                 image.RowBytes(l), image.RowBytes(l), rows);
        plain->UnlockRect(l);
      }
    }
  out = std::move(image);
  return gfx::ResultOk;
}

// out is emptied first, so it holds no bytes from an earlier file when the texture cannot be read.
// A null texture is refused by ReadTexture.
Result SaveTextureToFileInMemory(std::vector<std::uint8_t>& out, int fileFormat, gfx::BaseTexture* texture,
                                 std::string* why) {
  out.clear();
  Image image;
  const Result r = ReadTexture(texture, image);
  if (gfx::Failed(r)) return Refuse(why, "the texture cannot be read", r);
  return WriteImageFile(image, fileFormat, out, why);
}

Result SaveSurfaceToFileInMemory(std::vector<std::uint8_t>& out, int fileFormat, gfx::Surface* surface,
                                 std::string* why) {
  out.clear();
  // The file's pixels come straight from the locked rows (a frame capture writes one a frame).
  gfx::SurfaceDesc desc;
  if (!surface || gfx::Failed(surface->GetDesc(&desc)) || gfx::FormatBytes(desc.Format) == 0) {
    return Refuse(why, "the surface cannot be read", gfx::ResultInvalidCall);
  }
  gfx::LockedRect locked;
  const Result r = surface->LockRect(&locked, nullptr, gfx::LockReadOnly);
  if (gfx::Failed(r)) return Refuse(why, "the surface cannot be read", r);
  // The writer reads the locked memory itself, so the surface must stay locked until it returns;
  // the result is kept aside to unlock first. The pitch goes along because the rows may be padded.
  const Result written = WriteImageFileFromRows(desc.Format, desc.Width, desc.Height,
                                                static_cast<const std::uint8_t*>(locked.Bits),
                                                static_cast<std::size_t>(locked.Pitch), fileFormat, out, why);
  surface->UnlockRect();
  return written;
}

}  // namespace image
