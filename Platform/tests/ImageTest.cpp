/*
 * Checks the image library from single texels up to textures on a device. Small images built by
 * Patterned and Argb are encoded, written to file bytes in memory, read back and compared with the
 * source or with values worked out by hand. Refusals are checked by result code and mostly also by
 * a word in the reason, so that the intended check has to be the one that fired. The last group
 * runs the texture loading, copying and saving calls on a recording device, which must have no
 * live objects left after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Platform/Gfx/RecordingDevice.h"
#include "Platform/Image/Dds.h"
#include "Platform/Image/ImageFile.h"
#include "Platform/Image/PixelCodec.h"
#include "Platform/Image/Resample.h"
#include "Platform/Image/TextureFiles.h"

namespace image {
namespace {

// A plain image of the format whose every byte is its index (mod 251), so that levels and faces differ.
Image Patterned(ImageType type, gfx::Format format, unsigned w, unsigned h, unsigned depth, unsigned levels) {
  // The fields have to be set before Allocate, because the loop below fills whatever surfaces it
  // made for them. The counter runs on from one surface to the next and wraps at 251 rather than
  // 256, so a 256-byte surface is followed by one that starts at 5, not at 0 again. Swapped levels
  // or faces then show up in a plain comparison.
  Image image;
  image.type = type;
  image.format = format;
  image.width = w;
  image.height = h;
  image.depth = depth;
  image.levels = levels;
  image.Allocate();
  unsigned n = 0;
  for (auto& s : image.surfaces)
    for (auto& b : s) b = static_cast<std::uint8_t>(n++ % 251);
  return image;
}

// Texels are given row by row from the top as 0xAARRGGBB. The copy trusts the caller: the format
// must take 4 bytes a texel and the list must not be longer than w * h, or it runs past the
// surface. Type, depth and levels keep the defaults of Image.
Image Argb(unsigned w, unsigned h, const std::vector<std::uint32_t>& texels, gfx::Format format = gfx::FormatA8R8G8B8) {
  Image image;
  image.format = format;
  image.width = w;
  image.height = h;
  image.Allocate();
  std::memcpy(image.At(0, 0).data(), texels.data(), texels.size() * 4);
  return image;
}

// Reads from the top level of the first face only and takes rows as packed without padding: in an
// image 3 texels wide, texel (1, 1) lies at byte (1 * 3 + 1) * 4 = 16. The copy through memcpy
// avoids reading a byte buffer through a pointer of another type.
std::uint32_t ArgbAt(const Image& image, unsigned x, unsigned y) {
  std::uint32_t v;
  std::memcpy(&v, image.At(0, 0).data() + (static_cast<std::size_t>(y) * image.width + x) * 4, 4);
  return v;
}

// ---- texels

TEST(PixelCodecTest, EveryWritableFormatReadsBackWhatItHolds) {
  // The zeros and ones are exact in these formats, so they catch swapped channels; the last sample
  // falls between steps and tests the rounding.
  const Texel samples[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0.5f, 0.25f, 0.75f, 0.5f}};
  struct Case {
    gfx::Format format;
    float tolerance;  // one step of the narrowest channel
    bool grey, alphaOnly;
  };
  // The narrowest channel can be alpha. A1R5G5B5 gets 1.0 because its one alpha bit turns 0.5 into
  // 0 or 1, and the 2-bit alpha of the 10-bit formats gives 1/3.
  const Case cases[] = {
      {gfx::FormatA8R8G8B8, 1 / 255.f, false, false},   {gfx::FormatX8R8G8B8, 1 / 255.f, false, false},
      {gfx::FormatA8B8G8R8, 1 / 255.f, false, false},   {gfx::FormatX8B8G8R8, 1 / 255.f, false, false},
      {gfx::FormatR8G8B8, 1 / 255.f, false, false},     {gfx::FormatR5G6B5, 1 / 31.f, false, false},
      {gfx::FormatX1R5G5B5, 1 / 31.f, false, false},    {gfx::FormatA1R5G5B5, 1.0f, false, false},
      {gfx::FormatA4R4G4B4, 1 / 15.f, false, false},    {gfx::FormatX4R4G4B4, 1 / 15.f, false, false},
      {gfx::FormatR3G3B2, 1 / 3.f, false, false},       {gfx::FormatA8R3G3B2, 1 / 3.f, false, false},
      {gfx::FormatA2R10G10B10, 1 / 3.f, false, false},  {gfx::FormatA2B10G10R10, 1 / 3.f, false, false},
      {gfx::FormatA16B16G16R16, 1 / 65535.f, false, false}, {gfx::FormatA16B16G16R16F, 1e-3f, false, false},
      {gfx::FormatA32B32G32R32F, 0.0f, false, false},   {gfx::FormatL8, 1 / 255.f, true, false},
      {gfx::FormatA8L8, 1 / 255.f, true, false},        {gfx::FormatL16, 1 / 65535.f, true, false},
      {gfx::FormatA8, 1 / 255.f, false, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CanEncode(c.format)) << c.format;
    // Taken by value, since the grey formats change the sample before it is encoded.
    for (Texel t : samples) {
      if (c.grey) t.r = t.g = t.b;  // grey formats keep the luminance of a grey texel
      // Sixteen bytes hold one texel of the widest format in the table, four 32-bit floats.
      std::uint8_t bytes[16] = {};
      ASSERT_TRUE(EncodeSurface(c.format, &t, 1, 1, bytes, 16));
      Texel back;
      ASSERT_TRUE(DecodeSurface(c.format, bytes, 16, 1, 1, &back));
      // Rounding to the nearest step is off by half a step at most. In 5 bits 0.5 becomes 16/31 =
      // 0.516, which is 0.016 away, just half of 1/31; the small extra covers float error at that
      // limit.
      const float tolerance = c.tolerance / 2 + 1e-6f;
      if (!c.alphaOnly) {
        EXPECT_NEAR(back.r, t.r, tolerance) << "format " << c.format;
        EXPECT_NEAR(back.g, t.g, tolerance) << "format " << c.format;
        EXPECT_NEAR(back.b, t.b, tolerance) << "format " << c.format;
      }
      const bool alpha = HasAlpha(c.format);
      // A format without alpha must read exactly 1, even for the samples whose alpha is 0 or 0.5.
      EXPECT_NEAR(back.a, alpha ? t.a : 1.0f, alpha ? tolerance : 0.0f) << "format " << c.format;
    }
  }
}

TEST(PixelCodecTest, MissingChannelsReadAsTheDeviceSamplesThem) {
  std::uint8_t r32[4];
  const float v = 0.25f;
  std::memcpy(r32, &v, 4);
  Texel t;
  ASSERT_TRUE(DecodeSurface(gfx::FormatR32F, r32, 4, 1, 1, &t));
  EXPECT_EQ(t.r, 0.25f);
  EXPECT_EQ(t.g, 1.0f);
  EXPECT_EQ(t.b, 1.0f);
  EXPECT_EQ(t.a, 1.0f);
  // In memory the bytes run blue, green, red, X, so the zero at the end is the X byte.
  const std::uint8_t x8[4] = {0x10, 0x20, 0x30, 0x00};
  ASSERT_TRUE(DecodeSurface(gfx::FormatX8R8G8B8, x8, 4, 1, 1, &t));
  EXPECT_EQ(t.a, 1.0f) << "the X byte is not alpha";
  std::uint8_t out[4];
  EncodeSurface(gfx::FormatX8R8G8B8, &t, 1, 1, out, 4);
  EXPECT_EQ(out[3], 0xFF) << "unused bits written as ones";
}

TEST(PixelCodecTest, HalfFloatsConvertBothWays) {
  // Beside plain values the table holds the limits of the format: 65504 is the largest finite
  // half, and 5.9604645e-8 (2 to the power -24) is the smallest one above zero, which has no
  // implicit leading bit.
  const std::pair<float, std::uint16_t> cases[] = {{0.0f, 0x0000}, {1.0f, 0x3C00}, {-2.0f, 0xC000},
                                                   {0.5f, 0x3800}, {65504.0f, 0x7BFF}, {5.9604645e-8f, 0x0001}};
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToHalf(c.first), c.second) << c.first;
    EXPECT_EQ(HalfToFloat(c.second), c.first) << c.second;
  }
  EXPECT_EQ(FloatToHalf(1e6f), 0x7C00) << "too large: infinity";
  // All exponent bits set with a mantissa other than zero is a NaN. It is unequal to itself, so it
  // can't go in the table above, which compares with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
}

TEST(PixelCodecTest, DxtBlocksDecodeToTheirPalettes) {
  // DXT1, four-colour mode: c0 red, c1 blue; texel indices 0, 1, 2, 3 on the first row.
  const std::uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
  Texel t[16];
  // The pitch is that of a row of blocks, here one block of 8 bytes. Index byte 0xE4 is 11 10 01
  // 00 in binary and is read from the low bits up, which gives 0, 1, 2, 3. Index 2 is two thirds
  // c0 and one third c1, index 3 the reverse.
  ASSERT_TRUE(DecodeSurface(gfx::FormatDXT1, dxt1, 8, 4, 4, t));
  EXPECT_FLOAT_EQ(t[0].r, 1.0f);
  EXPECT_FLOAT_EQ(t[1].b, 1.0f);
  EXPECT_FLOAT_EQ(t[2].r, 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(t[3].b, 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(t[4].r, 1.0f) << "index 0 on the second row";
  // Three-colour mode (c0 <= c1): index 3 is transparent black.
  const std::uint8_t dxt1t[8] = {0x1F, 0x00, 0x00, 0xF8, 0xC0, 0x00, 0x00, 0x00};
  // The colours are those of the first block swapped, so c0 = 0x001F is below c1 = 0xF800. Index
  // byte 0xC0 sets only the top two bits, giving texel 3 index 3 and the others of the row index
  // 0, which stays opaque.
  ASSERT_TRUE(DecodeSurface(gfx::FormatDXT1, dxt1t, 8, 4, 4, t));
  EXPECT_EQ(t[3].a, 0.0f);
  EXPECT_EQ(t[0].a, 1.0f);
  // DXT5 alpha: a0 255, a1 0, index 1 for texel 0 reads 0; index 0 for the rest reads 1.
  std::uint8_t dxt5[16] = {0xFF, 0x00, 0x01, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0};
  // Alpha indices take 3 bits each from the third byte on, so the 0x01 there concerns texel 0
  // alone. Both colour endpoints are 0x07E0, pure green.
  ASSERT_TRUE(DecodeSurface(gfx::FormatDXT5, dxt5, 16, 4, 4, t));
  EXPECT_EQ(t[0].a, 0.0f);
  EXPECT_EQ(t[1].a, 1.0f);
  EXPECT_FLOAT_EQ(t[1].g, 1.0f);
  // DXT3 explicit alpha: texel 1 has 0xF, texel 0 has 0.
  std::uint8_t dxt3[16] = {0xF0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  ASSERT_TRUE(DecodeSurface(gfx::FormatDXT3, dxt3, 16, 4, 4, t));
  EXPECT_EQ(t[0].a, 0.0f);
  EXPECT_EQ(t[1].a, 1.0f);
  // This format can be decoded but not encoded, so callers have to ask CanEncode before they
  // convert to it.
  EXPECT_FALSE(CanEncode(gfx::FormatDXT3));
}

// ---- DDS

TEST(DdsTest, WrittenImagesReadBackWhole) {
  // The sizes are chosen for their edges. The 16 x 4 DXT5 chain goes 16 x 4, 8 x 2, 4 x 1, 2 x 1,
  // 1 x 1, and its small levels still take a whole block each. The 3 x 5 image halves with
  // rounding down: 3 x 5, 1 x 2, 1 x 1.
  const Image images[] = {
      Patterned(ImagePlain, gfx::FormatA8R8G8B8, 8, 4, 1, 4),   Patterned(ImagePlain, gfx::FormatDXT1, 8, 8, 1, 4),
      Patterned(ImagePlain, gfx::FormatDXT5, 16, 4, 1, 5),      Patterned(ImageCube, gfx::FormatX8R8G8B8, 4, 4, 1, 3),
      Patterned(ImageVolume, gfx::FormatA8R8G8B8, 4, 4, 4, 3),  Patterned(ImagePlain, gfx::FormatA16B16G16R16F, 2, 2, 1, 1),
      Patterned(ImagePlain, gfx::FormatR5G6B5, 3, 5, 1, 3),     Patterned(ImagePlain, gfx::FormatL8, 4, 4, 1, 1),
      Patterned(ImagePlain, gfx::FormatA8L8, 4, 4, 1, 1),       Patterned(ImagePlain, gfx::FormatR32F, 4, 4, 1, 2),
  };
  for (const Image& image : images) {
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(WriteDds(image, file)) << image.format;
    ASSERT_TRUE(IsDds(file.data(), file.size()));
    Image back;
    std::string why;
    ASSERT_EQ(ReadDds(file.data(), file.size(), back, &why), gfx::ResultOk) << why;
    EXPECT_EQ(back.type, image.type);
    EXPECT_EQ(back.format, image.format);
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.depth, image.depth);
    EXPECT_EQ(back.levels, image.levels);
    // Compares the bytes of the whole image, so a level or face stored in the wrong place fails
    // here even when the header fields agree.
    EXPECT_EQ(back.surfaces, image.surfaces) << "format " << image.format;
  }
}

// Header fields by byte offset, for damaging a good file.
void Poke(std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t value) {
  std::memcpy(file.data() + offset, &value, 4);
}

TEST(DdsTest, DamagedFilesAreRefusedWithAReason) {
  // An 8 x 8 image has at most 4 levels (8, 4, 2, 1), so this file holds the full chain. After 128
  // bytes of magic and header come 256 + 64 + 16 + 4 = 340 bytes of texels.
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(WriteDds(Patterned(ImagePlain, gfx::FormatA8R8G8B8, 8, 8, 1, 4), good));
  std::vector<std::uint8_t> cube;
  ASSERT_TRUE(WriteDds(Patterned(ImageCube, gfx::FormatA8R8G8B8, 4, 4, 1, 1), cube));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* reason;
  };
  // The file comes in by value, so the good one stays intact for the next case, and calls can be
  // nested to change several fields.
  auto with = [](std::vector<std::uint8_t> f, std::size_t offset, std::uint32_t v) {
    Poke(f, offset, v);
    return f;
  };
  auto cut = [](std::vector<std::uint8_t> f, std::size_t size) {
    f.resize(size);
    return f;
  };
  // Offset 112 holds the flags for cubes and volumes: 0x200 marks a cube, 0xFC00 its six faces
  // (0x400 is just one of them) and 0x200000 a volume. A volume also needs the depth flag 0x800000
  // at offset 8 and its depth at 24. With depth 64 the top level alone takes 8 * 8 * 64 * 4 =
  // 16384 bytes, far more than the 340 in the file.
  const Case cases[] = {
      {"empty", {}, "shorter than"},
      {"header cut", cut(good, 100), "shorter than"},
      {"texels cut by one byte", cut(good, good.size() - 1), "asks for"},
      {"header only", cut(good, 128), "asks for"},
      {"magic", with(good, 0, 0x20534444u + 1), "magic"},
      {"header size", with(good, 4, 120), "header size"},
      {"pixel-format size", with(good, 76, 0), "pixel-format size"},
      {"width 0", with(good, 16, 0), "outside"},
      {"huge height", with(good, 12, 0x40000000u), "outside"},
      {"mip count past the chain", with(good, 28, 5), "mip count"},
      {"unknown four characters", with(with(good, 80, 4), 84, 0x31545844u + 0x100), "not supported"},
      {"unknown masks", with(good, 92, 0x12345678u), "not supported"},
      {"cube missing faces", with(cube, 112, 0x200 | 0x400), "lacks faces"},
      {"cube and volume", with(cube, 112, 0x200 | 0xFC00 | 0x200000), "both"},
      {"volume depth 0", with(with(with(good, 112, 0x200000), 8, 0x1007 | 0x800000), 24, 0), "depth"},
      {"volume deeper than the file", with(with(with(good, 112, 0x200000), 8, 0x1007 | 0x800000), 24, 64), "asks for"},
  };
  for (const Case& c : cases) {
    // Both are new for each case, so a reason left by the case before can't satisfy the search
    // below.
    Image out;
    std::string why;
    EXPECT_EQ(ReadDds(c.file.data(), c.file.size(), out, &why), ResultInvalidData) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}

TEST(DdsTest, SniffingNeedsTheWholeMagicAndHeaderSize) {
  const std::uint8_t shortMagic[3] = {'D', 'D', 'S'};
  EXPECT_FALSE(IsDds(shortMagic, 3));
  EXPECT_FALSE(IsDds(nullptr, 0));
  // Eight bytes are enough to recognise a file: the four characters and the header size 124, low
  // byte first. Nothing after them is needed for sniffing.
  const std::uint8_t header[8] = {'D', 'D', 'S', ' ', 124, 0, 0, 0};
  EXPECT_TRUE(IsDds(header, 8));
}

// ---- other image files

TEST(ImageFileTest, WrittenFilesOfEveryKindReadBack) {
  // The alphas 0x80 and 0x00 are there for the exact kinds, which must keep alpha and also the
  // colour under a fully transparent texel.
  const Image source = Argb(3, 2, {0xFF102030u, 0x80FF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00FFFFFFu, 0xFF000000u});
  struct Case {
    int kind;
    gfx::Format readFormat;
    bool exact;
  };
  // The read format follows from what the file can hold: JPEG has no alpha and comes back as
  // X8R8G8B8, HDR comes back as floats. Only the exact kinds are compared byte for byte.
  const Case cases[] = {{FilePng, gfx::FormatA8R8G8B8, true},
                        {FileBmp, gfx::FormatA8R8G8B8, true},
                        {FileDds, gfx::FormatA8R8G8B8, true},
                        {FileJpg, gfx::FormatX8R8G8B8, false},
                        {FileHdr, gfx::FormatA32B32G32R32F, false}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file;
    std::string why;
    ASSERT_EQ(WriteImageFile(source, c.kind, file, &why), gfx::ResultOk) << c.kind << " " << why;
    EXPECT_EQ(SniffFileFormat(file.data(), file.size()), c.kind);
    Image back;
    ASSERT_EQ(ReadImageFile(file.data(), file.size(), back, &why), gfx::ResultOk) << c.kind << " " << why;
    EXPECT_EQ(back.format, c.readFormat) << c.kind;
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.levels, 1u);
    if (c.exact) {
      EXPECT_EQ(back.At(0, 0), source.At(0, 0)) << c.kind;
    }
  }
  // Lossy kinds, on one colour: JPEG averages colours over blocks, HDR keeps 8 bits of mantissa.
  const Image flat = Argb(8, 8, std::vector<std::uint32_t>(64, 0xFF336699u), gfx::FormatX8R8G8B8);
  for (int kind : {FileJpg, FileHdr}) {
    std::vector<std::uint8_t> file;
    ASSERT_EQ(WriteImageFile(flat, kind, file), gfx::ResultOk);
    Image back, argb;
    ASSERT_EQ(ReadImageFile(file.data(), file.size(), back), gfx::ResultOk);
    // Brings the float image from HDR and the colour image from JPEG to one format, so that ArgbAt
    // can read both.
    ASSERT_TRUE(ConvertImage(back, gfx::FormatX8R8G8B8, argb));
    const std::uint32_t texel = ArgbAt(argb, 3, 3);
    EXPECT_NEAR(static_cast<int>(texel >> 16 & 0xFF), 0x33, 4) << kind;
    EXPECT_NEAR(static_cast<int>(texel >> 8 & 0xFF), 0x66, 4) << kind;
    EXPECT_NEAR(static_cast<int>(texel & 0xFF), 0x99, 4) << kind;
  }
}

TEST(ImageFileTest, ColourRowsBecomeTheFileTheTexelsWouldGive) {
  // 32-bit colour goes to BMP, DIB, PNG and JPEG files straight from its bytes; the same pixels in the
  // byte order of the texel path (A8B8G8R8, X8B8G8R8) must give the same file, byte for byte. Three
  // texels a row: 24-bit BMP rows are padded.
  const std::vector<std::uint32_t> texels = {0xFF102030u, 0x80FF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00FFFFFFu, 0x7F123456u};
  struct Pair {
    gfx::Format straight;
    gfx::Format byTexels;
  };
  for (const Pair pair : {Pair{gfx::FormatA8R8G8B8, gfx::FormatA8B8G8R8}, Pair{gfx::FormatX8R8G8B8, gfx::FormatX8B8G8R8}}) {
    const Image source = Argb(3, 2, texels, pair.straight);
    Image other;
    // Only the byte order changes, not the pixels, so any difference between the files comes from
    // the path that wrote them.
    ASSERT_TRUE(ConvertImage(source, pair.byTexels, other));
    for (int kind : {FileBmp, FileDib, FilePng, FileJpg}) {
      std::vector<std::uint8_t> straight, byTexels;
      ASSERT_EQ(WriteImageFile(source, kind, straight), gfx::ResultOk);
      ASSERT_EQ(WriteImageFile(other, kind, byTexels), gfx::ResultOk);
      EXPECT_EQ(straight, byTexels) << "format " << pair.straight << ", kind " << kind;
      // Rows further apart than their pixels (a locked surface's pitch) give the same file too.
      std::vector<std::uint8_t> rows(2 * 20, 0xEE);
      for (int y = 0; y < 2; ++y) std::memcpy(rows.data() + y * 20, source.At(0, 0).data() + y * 12, 12);
      std::vector<std::uint8_t> fromRows;
      ASSERT_EQ(WriteImageFileFromRows(pair.straight, 3, 2, rows.data(), 20, kind, fromRows), gfx::ResultOk);
      EXPECT_EQ(fromRows, straight) << "format " << pair.straight << ", kind " << kind;
    }
  }
  // Other formats and kinds go through an image: a float image to HDR, colour to DDS.
  const Image source = Argb(3, 2, texels);
  std::vector<std::uint8_t> dds, fromRows;
  ASSERT_EQ(WriteImageFile(source, FileDds, dds), gfx::ResultOk);
  // Here the pitch of 12 is exactly the 3 texels of a row.
  ASSERT_EQ(WriteImageFileFromRows(gfx::FormatA8R8G8B8, 3, 2, source.At(0, 0).data(), 12, FileDds, fromRows),
            gfx::ResultOk);
  EXPECT_EQ(fromRows, dds);
}

TEST(ImageFileTest, TgaFilesAreRead) {
  // An uncompressed 24-bit TGA of 2 x 1 texels, stored bottom up (origin bit clear): blue, then red.
  const std::uint8_t tga[18 + 6] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0,
                                    0xFF, 0, 0, 0, 0, 0xFF};
  Image image;
  std::string why;
  ASSERT_EQ(ReadImageFile(tga, sizeof tga, image, &why), gfx::ResultOk) << why;
  // 24-bit texels carry no alpha, so the image has an X byte, and the values below show it filled
  // with 0xFF.
  EXPECT_EQ(image.format, gfx::FormatX8R8G8B8);
  EXPECT_EQ(ArgbAt(image, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(ArgbAt(image, 1, 0), 0xFFFF0000u);
}

TEST(ImageFileTest, PfmAndDibFilesHaveTheirLayouts) {
  const Image source = Argb(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  std::vector<std::uint8_t> pfm;
  ASSERT_EQ(WriteImageFile(source, FilePfm, pfm), gfx::ResultOk);
  // The minus sign of the scale says that the floats are stored low byte first.
  const std::string header = "PF\n2 2\n-1.0\n";
  // A texel is three floats, 12 bytes, with no alpha: 12 bytes of header and 48 of texels make 60.
  ASSERT_EQ(pfm.size(), header.size() + 2 * 2 * 12);
  EXPECT_EQ(std::string(pfm.begin(), pfm.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
  float first[3];
  std::memcpy(first, pfm.data() + header.size(), 12);
  // The bottom row begins with the third texel of the source, 0xFF0000FF, whose blue is the last
  // of the three floats.
  EXPECT_EQ(first[2], 1.0f) << "the bottom row comes first: blue";
  std::vector<std::uint8_t> dib, bmp;
  ASSERT_EQ(WriteImageFile(source, FileDib, dib), gfx::ResultOk);
  ASSERT_EQ(WriteImageFile(source, FileBmp, bmp), gfx::ResultOk);
  EXPECT_EQ(dib, std::vector<std::uint8_t>(bmp.begin() + 14, bmp.end())) << "the BMP without its file header";
  std::vector<std::uint8_t> none;
  std::string why;
  // TGA is a kind that is read but not written; asking for it is a wrong call, not bad data.
  EXPECT_EQ(WriteImageFile(source, FileTga, none, &why), gfx::ResultInvalidCall);
}

TEST(ImageFileTest, BrokenFilesAreRefused) {
  std::vector<std::uint8_t> png;
  ASSERT_EQ(WriteImageFile(Argb(2, 2, {1, 2, 3, 4}), FilePng, png), gfx::ResultOk);
  // The front half keeps the PNG signature, so the file is still taken for a PNG and the reason
  // can name the kind.
  png.resize(png.size() / 2);
  Image image;
  std::string why;
  EXPECT_EQ(ReadImageFile(png.data(), png.size(), image, &why), ResultInvalidData);
  EXPECT_NE(why.find("PNG"), std::string::npos) << why;
  // Two bytes end before a DDS or PNG signature is complete.
  const std::uint8_t tiny[2] = {1, 2};
  EXPECT_EQ(ReadImageFile(tiny, 2, image, &why), ResultInvalidData);
}

// Inputs the fuzzer found: each is refused with its reason, and nothing is read or written out of
// place on the way.
TEST(ImageFileTest, FilesTheFuzzerFoundAreRefused) {
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {{"jpeg-huffman-overflow.jpg", "Huffman"},
               {"jpeg-huffman-past-end.jpg", "Huffman"},
               {"jpeg-after-fill-bytes.jpg", "Huffman"},
               {"png-chunk-past-end.png", "chunk past its end"}};
  for (const auto& c : cases) {
    // TEST_DATA_DIR must come from the build as a string literal. Binary mode keeps line-end bytes
    // as they are on platforms that would translate them.
    std::ifstream in(std::string(TEST_DATA_DIR) + "/images/" + c.file, std::ios::binary);
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be opened gives no bytes; stopping here tells a missing test file apart
    // from a wrong reason.
    ASSERT_FALSE(bytes.empty()) << c.file;
    Image image;
    std::string why;
    EXPECT_EQ(ReadImageFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), image, &why),
              ResultInvalidData)
        << c.file;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.file << ": " << why;
  }
}

// ---- resampling

TEST(ResampleTest, TheBoxAveragesWhatEachTexelCovers) {
  const Texel source[4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0.5f, 0, 0, 1}, {0.5f, 0, 0, 1}};
  Texel half[2];
  // Each result covers two source texels: red is (0 + 1) / 2 for the first and (0.5 + 0.5) / 2 for
  // the second. Alpha is averaged in the same way.
  Resample(source, 4, 1, 1, half, 2, 1, 1);
  EXPECT_FLOAT_EQ(half[0].r, 0.5f);
  EXPECT_FLOAT_EQ(half[1].r, 0.5f);
  EXPECT_FLOAT_EQ(half[0].a, 0.5f);
  Texel same[4];
  // At equal size each texel covers exactly one source texel, so the values must come back
  // unchanged, without rounding.
  Resample(source, 2, 2, 1, same, 2, 2, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(same[i].r, source[i].r);
  Texel third[1];
  // One result over the first three texels: (0 + 1 + 0.5) / 3 = 0.5.
  Resample(source, 3, 1, 1, third, 1, 1, 1);
  EXPECT_FLOAT_EQ(third[0].r, 0.5f);
  Texel wide[8];
  // When enlarging from 2 to 4, each result lies inside a single source texel, so the box repeats
  // values (0, 0, 1, 1) and doesn't blend between them.
  Resample(source, 2, 1, 1, wide, 4, 1, 1);
  EXPECT_EQ(wide[0].r, 0.0f);
  EXPECT_EQ(wide[1].r, 0.0f);
  EXPECT_EQ(wide[2].r, 1.0f);
  Texel point[2];
  // The first result spans source texels 0 and 1, and its centre falls on the border between them.
  // The point filter takes the later one, whose red is 1.
  Resample(source, 4, 1, 1, point, 2, 1, 1, FilterPoint);
  EXPECT_EQ(point[0].r, 1.0f) << "the texel under the centre";
}

TEST(ResampleTest, OneLevelImagesGetTheFullChain) {
  // The left half is black and the right half white in both rows, so level 1 (2 x 1) is still one
  // black and one white texel, and they only mix in level 2 (1 x 1).
  Image image = Argb(4, 2, {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu,
                            0xFFFFFFFFu});
  CompleteMipChain(image);
  ASSERT_EQ(image.levels, 3u);
  EXPECT_EQ(image.At(0, 1).size(), 2u * 1 * 4);
  EXPECT_EQ(ArgbAt(image, 0, 0), 0xFF000000u);
  std::uint32_t texel;
  // ArgbAt reads the top level only, so the lower levels are copied out by hand. Four bytes in is
  // the second texel of level 1.
  std::memcpy(&texel, image.At(0, 1).data() + 4, 4);
  EXPECT_EQ(texel, 0xFFFFFFFFu);
  std::memcpy(&texel, image.At(0, 2).data(), 4);
  // The mean of 0 and 255 is 127.5, which rounds up to 0x80; alpha is 0xFF in both and stays so.
  EXPECT_EQ(texel, 0xFF808080u);
  Image compressed = Patterned(ImagePlain, gfx::FormatDXT1, 8, 8, 1, 1);
  CompleteMipChain(compressed);
  EXPECT_EQ(compressed.levels, 1u) << "block-compressed images keep their levels";
}

// ---- the texture services on the recording device

class TextureFilesTest : public testing::Test {
 protected:
  // Each test gets its own device with a small windowed back buffer. A fatal failure here keeps
  // the test body from running, so the tests use the device without checking it.
  void SetUp() override {
    gfx::PresentParameters params;
    params.BackBufferWidth = params.BackBufferHeight = 16;
    params.Windowed = 1;
    ASSERT_EQ(d3d->CreateDevice(gfx::DefaultAdapter, gfx::DeviceTypeHal, nullptr, 0, &params, device.out()),
              gfx::ResultOk);
  }
  // The device has to go before the count is taken, as it would otherwise be counted itself.
  // Pointers local to a test body are gone by now, so a count above zero means a reference was
  // leaked.
  void TearDown() override {
    device.reset();
    EXPECT_EQ(d3d->script().liveObjects, 0);
  }
  // DDS is the default because it keeps levels, cube faces and volume slices, which the tests need
  // to get back.
  static std::vector<std::uint8_t> File(const Image& image, int kind = FileDds) {
    std::vector<std::uint8_t> file;
    WriteImageFile(image, kind, file);
    return file;
  }

  // Declared before the device, so it is destroyed after it. TearDown still reads its script once
  // the device is released.
  gfx::Ptr<gfx::RecordingDirect3D> d3d = gfx::Ptr<gfx::RecordingDirect3D>::Adopt(new gfx::RecordingDirect3D());
  gfx::Ptr<gfx::Device> device;
};

TEST_F(TextureFilesTest, TexturesOfEveryTypeLoadWithTheirLevels) {
  const Image plain = Patterned(ImagePlain, gfx::FormatDXT5, 8, 8, 1, 4);
  auto file = File(plain);
  gfx::Ptr<gfx::Texture> texture;
  ASSERT_EQ(CreateTextureFromFileInMemory(*device, file.data(), file.size(), texture.out()), gfx::ResultOk);
  Image back;
  ASSERT_EQ(ReadTexture(texture.get(), back), gfx::ResultOk);
  // The pattern isn't what filtering the top level would give, so equal surfaces show that the
  // levels came from the file and weren't made anew.
  EXPECT_EQ(back.surfaces, plain.surfaces);

  const Image cube = Patterned(ImageCube, gfx::FormatA8R8G8B8, 4, 4, 1, 3);
  file = File(cube);
  gfx::Ptr<gfx::CubeTexture> cubeTexture;
  ASSERT_EQ(CreateCubeTextureFromFileInMemory(*device, file.data(), file.size(), cubeTexture.out()), gfx::ResultOk);
  ASSERT_EQ(ReadTexture(cubeTexture.get(), back), gfx::ResultOk);
  EXPECT_EQ(back.type, ImageCube);
  EXPECT_EQ(back.surfaces, cube.surfaces);

  // All three sides halve together, and a side stops at 1: 4 x 2 x 4, 2 x 1 x 2, 1 x 1 x 1.
  const Image volume = Patterned(ImageVolume, gfx::FormatA8R8G8B8, 4, 2, 4, 3);
  file = File(volume);
  gfx::Ptr<gfx::VolumeTexture> volumeTexture;
  ASSERT_EQ(CreateVolumeTextureFromFileInMemory(*device, file.data(), file.size(), volumeTexture.out()),
            gfx::ResultOk);
  ASSERT_EQ(ReadTexture(volumeTexture.get(), back), gfx::ResultOk);
  EXPECT_EQ(back.depth, 4u);
  EXPECT_EQ(back.surfaces, volume.surfaces);
}

TEST_F(TextureFilesTest, ImagesWithoutMipsGetTheChainAndKeepTheirSize) {
  const auto png = File(Argb(3, 5, std::vector<std::uint32_t>(15, 0xFF336699u), gfx::FormatX8R8G8B8), FilePng);
  gfx::Ptr<gfx::Texture> texture;
  ASSERT_EQ(CreateTextureFromFileInMemory(*device, png.data(), png.size(), texture.out()), gfx::ResultOk);
  // A PNG holds one level and the loader adds the rest: 3 x 5, 1 x 2, 1 x 1. The size isn't
  // rounded up to powers of two, as the description of level 0 shows.
  EXPECT_EQ(texture->GetLevelCount(), 3u);
  gfx::SurfaceDesc desc;
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 3u);
  EXPECT_EQ(desc.Height, 5u);
  EXPECT_EQ(desc.Format, gfx::FormatX8R8G8B8);
  EXPECT_EQ(desc.Pool, gfx::PoolManaged);
}

TEST_F(TextureFilesTest, WrongKindsAndBrokenFilesAreRefused) {
  const auto cube = File(Patterned(ImageCube, gfx::FormatA8R8G8B8, 4, 4, 1, 1));
  gfx::Ptr<gfx::Texture> texture;
  std::string why;
  EXPECT_EQ(CreateTextureFromFileInMemory(*device, cube.data(), cube.size(), texture.out(), &why), ResultInvalidData);
  EXPECT_NE(why.find("cube-map"), std::string::npos) << why;
  const auto plain = File(Patterned(ImagePlain, gfx::FormatA8R8G8B8, 4, 4, 1, 1));
  gfx::Ptr<gfx::CubeTexture> cubeTexture;
  EXPECT_EQ(CreateCubeTextureFromFileInMemory(*device, plain.data(), plain.size(), cubeTexture.out()),
            ResultInvalidData);
  gfx::Ptr<gfx::VolumeTexture> volume;
  EXPECT_EQ(CreateVolumeTextureFromFileInMemory(*device, plain.data(), plain.size(), volume.out()), gfx::ResultOk)
      << "a plain image is a volume of one slice";
  // 100 bytes end inside the 128 bytes of magic and header. The pointer must be empty after this
  // and the earlier refusal, so callers can test it.
  EXPECT_EQ(CreateTextureFromFileInMemory(*device, plain.data(), 100, texture.out(), &why), ResultInvalidData);
  EXPECT_FALSE(texture);
}

TEST_F(TextureFilesTest, SurfacesCopyWithConversionAndTheBoxFilter) {
  gfx::Ptr<gfx::Surface> source, scratch;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 2, gfx::FormatR5G6B5, gfx::PoolScratch, source.out()), gfx::ResultOk);
  gfx::LockedRect locked;
  source->LockRect(&locked, nullptr, 0);
  const std::uint16_t texels[8] = {0xF800, 0xF800, 0x001F, 0x001F, 0xF800, 0xF800, 0x001F, 0x001F};
  // Copied row by row because the pitch of a locked surface may be larger than the 8 bytes of four
  // 16-bit texels.
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<std::uint8_t*>(locked.Bits) + y * locked.Pitch, texels + y * 4, 8);
  source->UnlockRect();
  ASSERT_EQ(device->CreateOffscreenPlainSurface(2, 1, gfx::FormatA8R8G8B8, gfx::PoolScratch, scratch.out()),
            gfx::ResultOk);
  // Null rectangles stand for the whole surface on both sides. Each target texel covers a 2 x 2
  // square of one colour, red on the left and blue on the right, so the averages are exact, and
  // alpha comes out as 0xFF since the source has none.
  ASSERT_EQ(LoadSurfaceFromSurface(scratch.get(), nullptr, source.get(), nullptr), gfx::ResultOk);
  Image back;
  ASSERT_EQ(ReadSurface(scratch.get(), back), gfx::ResultOk);
  EXPECT_EQ(ArgbAt(back, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(ArgbAt(back, 1, 0), 0xFF0000FFu);
  // The right edge 5 lies past the width of 4. The rectangle is refused, not clipped.
  const gfx::Rect outside{0, 0, 5, 2};
  EXPECT_EQ(LoadSurfaceFromSurface(scratch.get(), nullptr, source.get(), &outside), gfx::ResultInvalidCall);
  // A surface can't be both source and target of a copy.
  EXPECT_EQ(LoadSurfaceFromSurface(scratch.get(), nullptr, scratch.get(), nullptr), gfx::ResultInvalidCall);
}

TEST_F(TextureFilesTest, OneVolumeSliceCopiesIntoAVolumeOfOne) {
  Image volume = Patterned(ImageVolume, gfx::FormatA8R8G8B8, 2, 2, 3, 1);
  const auto file = File(volume);
  gfx::Ptr<gfx::VolumeTexture> source, target;
  ASSERT_EQ(CreateVolumeTextureFromFileInMemory(*device, file.data(), file.size(), source.out()), gfx::ResultOk);
  ASSERT_EQ(device->CreateVolumeTexture(2, 2, 1, 1, 0, gfx::FormatA8R8G8B8, gfx::PoolScratch, target.out()),
            gfx::ResultOk);
  // The last two numbers are front and back, with the back excluded, so this box takes slice 1
  // alone. Its depth matches the target's single slice.
  const gfx::Box slice{0, 0, 2, 2, 1, 2};
  ASSERT_EQ(LoadVolumeFromVolume(target.get(), 0, nullptr, source.get(), 0, &slice), gfx::ResultOk);
  Image back;
  ASSERT_EQ(ReadTexture(target.get(), back), gfx::ResultOk);
  // A slice is 2 * 2 * 4 = 16 bytes and slices follow each other within the level, so slice 1
  // starts at byte 16.
  EXPECT_TRUE(std::equal(back.At(0, 0).begin(), back.At(0, 0).end(), volume.At(0, 0).begin() + 16));
}

TEST_F(TextureFilesTest, TexturesSaveToFilesThatLoadAgain) {
  const Image plain = Patterned(ImagePlain, gfx::FormatA8R8G8B8, 4, 4, 1, 3);
  const auto file = File(plain);
  gfx::Ptr<gfx::Texture> texture;
  ASSERT_EQ(CreateTextureFromFileInMemory(*device, file.data(), file.size(), texture.out()), gfx::ResultOk);
  std::vector<std::uint8_t> saved;
  ASSERT_EQ(SaveTextureToFileInMemory(saved, FileDds, texture.get()), gfx::ResultOk);
  // The first file was written from the image and this one from the texture, so equal bytes mean
  // that nothing was lost or reordered on the way through the device.
  EXPECT_EQ(saved, file);
  ASSERT_EQ(SaveTextureToFileInMemory(saved, FilePng, texture.get()), gfx::ResultOk);
  Image png;
  ASSERT_EQ(ReadImageFile(saved.data(), saved.size(), png), gfx::ResultOk);
  EXPECT_EQ(png.At(0, 0), plain.At(0, 0)) << "the top level";
}

}  // namespace
}  // namespace image
