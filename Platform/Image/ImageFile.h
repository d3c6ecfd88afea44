#pragma once
// Image files to images and back. Reading takes DDS files through our own reader and TGA, BMP, JPEG,
// PNG and Radiance HDR files through stb_image (built into this library with only those decoders);
// writing makes BMP and DIB, PNG, JPEG and HDR files through stb_image_write and DDS and PFM files
// with our own writers.
//
// Files other than DDS keep their own size (nothing is stretched to powers of two) and become one
// level: 8-bit images X8R8G8B8 or A8R8G8B8 by whether they carry alpha (grey ones L8 or A8L8), HDR
// images A32B32G32R32F. Image files are outside data: every failure is a result with a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Image/Image.h"

namespace image {

// The kind of file the bytes hold, by their first bytes: FileDds, FilePng, FileJpg, FileBmp, FileHdr,
// or FileTga when nothing else matches (TGA files have no magic); -1 for fewer than 4 bytes.
int SniffFileFormat(const std::uint8_t* data, std::size_t size);

// Reads an image file of any kind listed above.
gfx::Result ReadImageFile(const std::uint8_t* data, std::size_t size, Image& out, std::string* why = nullptr);

// Writes an image file. DDS files hold the whole image; the other kinds hold its top level (of the
// first face, the first slice): BMP, DIB, PNG and JPEG as 8-bit colour (JPEG without alpha), HDR and
// PFM as floats. ResultInvalidCall with a reason for a kind that cannot be written (TGA, PPM) or a
// format that cannot be read.
gfx::Result WriteImageFile(const Image& image, int fileFormat, std::vector<std::uint8_t>& out,
                           std::string* why = nullptr);

// Writes the image file of an image given as rows of pixels (a locked surface, say), the same bytes
// WriteImageFile writes for that image. The rows of 32-bit colour (A8R8G8B8, X8R8G8B8) become BMP,
// DIB, PNG and JPEG files straight from the pixels; other formats and kinds go through an image.
gfx::Result WriteImageFileFromRows(gfx::Format format, unsigned width, unsigned height, const std::uint8_t* rows,
                                   std::size_t pitch, int fileFormat, std::vector<std::uint8_t>& out,
                                   std::string* why = nullptr);

// The image converted to another format (every level and face); false when either format cannot be
// converted (block-compressed targets among them).
bool ConvertImage(const Image& image, gfx::Format format, Image& out);

}  // namespace image
