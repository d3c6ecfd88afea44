/*
 * Builds the two stb libraries into this unit and wraps their in-memory calls. Decoding returns a
 * buffer stb allocated, which the caller hands back through Free. Writing passes Append to stb as
 * its output callback, with the caller's vector as the context.
 */
#include "Platform/Image/StbCodecs.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_HDR
// stb refuses an image wider or taller than this.
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace image {
namespace stb {

namespace {

// stb may deliver one file in many pieces; each goes after what the vector already holds, so
// earlier contents stay.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (size > 0) out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool Info(const std::uint8_t* data, int size, int* width, int* height, int* channels) {
  return stbi_info_from_memory(data, size, width, height, channels) != 0;
}

bool IsHdr(const std::uint8_t* data, int size) { return stbi_is_hdr_from_memory(data, size) != 0; }

// channels receives the file's own count even when wanted asks for another; a wanted of 0 keeps
// the file's count.
std::uint8_t* Load(const std::uint8_t* data, int size, int* width, int* height, int* channels, int wanted) {
  return stbi_load_from_memory(data, size, width, height, channels, wanted);
}

// Files with 8-bit channels are turned into linear floats by stb's gamma curve; HDR files skip
// that curve.
float* LoadFloat(const std::uint8_t* data, int size, int* width, int* height, int* channels, int wanted) {
  return stbi_loadf_from_memory(data, size, width, height, channels, wanted);
}

void Free(void* texels) { stbi_image_free(texels); }

const char* FailureReason() {
  const char* reason = stbi_failure_reason();
  return reason ? reason : "unknown error";
}

// stride is the bytes from one row to the next; the other writers take none, so their rows must be
// packed.
bool WritePng(std::vector<std::uint8_t>& out, int width, int height, int channels, const void* texels, int stride) {
  return stbi_write_png_to_func(Append, &out, width, height, channels, texels, stride) != 0;
}

bool WriteBmp(std::vector<std::uint8_t>& out, int width, int height, int channels, const void* texels) {
  return stbi_write_bmp_to_func(Append, &out, width, height, channels, texels) != 0;
}

bool WriteJpg(std::vector<std::uint8_t>& out, int width, int height, int channels, const void* texels, int quality) {
  return stbi_write_jpg_to_func(Append, &out, width, height, channels, texels, quality) != 0;
}

bool WriteHdr(std::vector<std::uint8_t>& out, int width, int height, int channels, const float* texels) {
  return stbi_write_hdr_to_func(Append, &out, width, height, channels, texels) != 0;
}

}  // namespace stb
}  // namespace image
