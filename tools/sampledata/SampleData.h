#pragma once
// The sample-data tool writes the game's sample data tree (models and maps now; GUI resources and the
// rest as they come) with the engine's own writers, then reads every file back with the engine's own
// readers. Each kind of data is one generator in a source file of its own, registered with
// SAMPLEDATA_GENERATOR; generators run in name order, each on the same output tree.
//
// A generator raises on any failure (an exception of the engine, or SampleDataError for a file that
// reads back wrong); the tool then reports it and exits with a non-zero code.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "Platform/Image/Image.h"

namespace sampledata {

class SampleDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The output tree, seen through the virtual file system as the game sees its data.
class Output {
 public:
  explicit Output(const std::filesystem::path& root);

  // Makes the folder below the root and mounts it as the file system's `mount` ("Models/"), as the
  // game mounts "Media/Models/".
  void Mount(const std::wstring& mount, const std::filesystem::path& folder) const;
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

using Generator = void (*)(const Output& output);

// An A8R8G8B8 image of one level, each texel from the function (x, y the texel's column and row) as
// 0xAARRGGBB.
image::Image DrawPicture(unsigned width, unsigned height, const std::function<std::uint32_t(unsigned x, unsigned y)>& texel);
// A square A8R8G8B8 image of one level, each texel from the function (x, y in 0..1 at texel centres)
// as 0xAARRGGBB.
image::Image DrawImage(unsigned side, const std::function<std::uint32_t(float x, float y)>& texel);
// The text of a wide string of plain ASCII (descriptor and folder names) as bytes.
std::string Narrow(const std::wstring& text);
// Writes the image as a DDS file; `name` names the file in the error.
void WriteDdsFile(const std::filesystem::path& file, const image::Image& picture, const std::string& name);
// Writes the image as a DDS file at the path and reads it back through the mount's name (as the game
// finds it), failing when the texels differ.
void WriteAndCheck(const image::Image& picture, const std::filesystem::path& path, const std::wstring& name);
// Small value noise for drawn textures: the same values on every run and machine, in 0..1, tiling
// with the period (in cells).
float TileNoise(float x, float y, int period, unsigned seed);
// 0xAARRGGBB from colour components in 0..1, clamped.
std::uint32_t Argb(float r, float g, float b, float a = 1.0f);

// Registers a generator under a name; returns true, for the static initialiser of the macro.
bool RegisterGenerator(const char* name, Generator generator);

#define SAMPLEDATA_GENERATOR(name, function) \
  static const bool sampledataRegistered_##function = ::sampledata::RegisterGenerator(name, &function)

}  // namespace sampledata
