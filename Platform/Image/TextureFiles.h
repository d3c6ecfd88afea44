#pragma once
// The texture services the renderer was written against, over the gfx device layer: textures made
// from image files held in memory, copies between surfaces and volumes with format conversion and
// box filtering, and textures and surfaces saved to image files in memory. The renderer's texture
// allocators, read-back and saving call these in place of the platform's texture library.
//
// Loading: the file's image keeps its own size and format; an image of one level gets the full mip
// chain (block-compressed images keep the levels they have); when the device refuses the format, the
// image is converted to A8R8G8B8 (A32B32G32R32F for float images) and tried once more. Textures are
// made in the managed pool without usage flags.
//
// Every function answers a result code and never throws; those that read outside data also give
// the reason of a refusal in `why`. Locks are taken and released inside each call.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gfx/Device.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/Resample.h"

namespace image {

// A plain texture from a plain image file.
gfx::Result CreateTextureFromFileInMemory(gfx::Device& device, const void* data, std::size_t size, gfx::Texture** out,
                                          std::string* why = nullptr);
// A volume texture from a volume (or plain) image file.
gfx::Result CreateVolumeTextureFromFileInMemory(gfx::Device& device, const void* data, std::size_t size,
                                                gfx::VolumeTexture** out, std::string* why = nullptr);
// A cube texture from a cube-map image file.
gfx::Result CreateCubeTextureFromFileInMemory(gfx::Device& device, const void* data, std::size_t size,
                                              gfx::CubeTexture** out, std::string* why = nullptr);

// Copies a rectangle of one surface into a rectangle of another (none: the whole surface),
// converting the format and resampling with the filter when the sizes differ. ResultInvalidCall for
// rectangles outside their surfaces, the same surface on both sides, a source that cannot be read or
// a destination format that cannot be written (block-compressed ones unless the copy is exact).
gfx::Result LoadSurfaceFromSurface(gfx::Surface* destination, const gfx::Rect* destinationRect, gfx::Surface* source,
                                   const gfx::Rect* sourceRect, unsigned filter = FilterBox);
// The same for a box of one level of a volume texture into a box of a level of another.
gfx::Result LoadVolumeFromVolume(gfx::VolumeTexture* destination, unsigned destinationLevel,
                                 const gfx::Box* destinationBox, gfx::VolumeTexture* source, unsigned sourceLevel,
                                 const gfx::Box* sourceBox, unsigned filter = FilterBox);
// An image file's top level (a rectangle of it, or all) into a rectangle of a surface.
gfx::Result LoadSurfaceFromFileInMemory(gfx::Surface* destination, const gfx::Rect* destinationRect, const void* data,
                                        std::size_t size, const gfx::Rect* sourceRect, unsigned filter = FilterBox,
                                        std::string* why = nullptr);

// Every level (and face or slice) of a texture, or one surface, read into an image.
gfx::Result ReadTexture(gfx::BaseTexture* texture, Image& out);
gfx::Result ReadSurface(gfx::Surface* surface, Image& out);

// A texture (DDS: all of it; other kinds: its top level) or a surface as an image file of the kind
// (FileFormat) in memory.
gfx::Result SaveTextureToFileInMemory(std::vector<std::uint8_t>& out, int fileFormat, gfx::BaseTexture* texture,
                                      std::string* why = nullptr);
gfx::Result SaveSurfaceToFileInMemory(std::vector<std::uint8_t>& out, int fileFormat, gfx::Surface* surface,
                                      std::string* why = nullptr);

}  // namespace image
