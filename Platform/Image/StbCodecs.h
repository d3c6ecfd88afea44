#pragma once
// The stb_image and stb_image_write calls the image files need, in a translation unit of their own:
// the libraries are built there with internal linkage and with only the decoders the game reads, and
// the build can treat that unit apart from ours.
#include <cstdint>
#include <vector>

namespace image {
namespace stb {

bool Info(const std::uint8_t* data, int size, int* width, int* height, int* channels);
bool IsHdr(const std::uint8_t* data, int size);
// Texels, rows top first, in the wanted channel count; none on failure. Freed with Free.
std::uint8_t* Load(const std::uint8_t* data, int size, int* width, int* height, int* channels, int wanted);
float* LoadFloat(const std::uint8_t* data, int size, int* width, int* height, int* channels, int wanted);
void Free(void* texels);
const char* FailureReason();

// Files appended to out; false when nothing could be written.
bool WritePng(std::vector<std::uint8_t>& out, int width, int height, int channels, const void* texels, int stride);
bool WriteBmp(std::vector<std::uint8_t>& out, int width, int height, int channels, const void* texels);
bool WriteJpg(std::vector<std::uint8_t>& out, int width, int height, int channels, const void* texels, int quality);
bool WriteHdr(std::vector<std::uint8_t>& out, int width, int height, int channels, const float* texels);

}  // namespace stb
}  // namespace image
