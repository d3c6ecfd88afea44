// Height records of relief patches: a height map read through both readers, and the same bytes as a
// patch's heights file (ReliefPatch::LoadHeights, which also holds the grid to the map's parameters).
// Heights that load on the map's grid must answer every sample, normal and corner query.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "GameComponents/GameMap/HeightMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "RecordReaders.h"

namespace {

std::filesystem::path folder;
poly::PolyContext context;

// Every query the patch code makes of its heights, over the whole grid.
void Query(const map::HeightMap& heights) {
  const map::MapInfoData& p = map::MapInfoData::Instance();
  if (heights.Data.size() != static_cast<std::size_t>(p.SamplesPerPatch)) return;
  try {
    const int border = p.SampleBorder;
    const int last = p.SamplesPerSide - border - 1;
    for (int j = -border; j <= last; ++j) {
      for (int i = -border; i <= last; ++i) {
        heights.GetSample(i, j);
        heights.IsWater(i, j);
        if (i > -border && j > -border && i < last && j < last) heights.GetNormal(i, j);
        if (i >= 0 && j >= 0 && i < last + 1 - border && j < last + 1 - border) heights.GetVariance(i, j);
      }
    }
    float low = 0.0f, high = 0.0f;
    heights.GetRange(low, high);
    for (int k = 0; k < 4; ++k) heights.GetCorner(k);
    heights.GetHeight(p.PatchSize * 0.5f, p.PatchSize * 0.25f);
  } catch (const std::exception& e) {
    fuzz::Finding(std::string("heights on the map's grid refused a query: ") + e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  map::MapInfoData::Instance().Reset();
  // The heights file is read through the file system, as the game reads it; memory-backed where possible.
  const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  folder = base / ("fuzz-heights-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  context = poly::PolyContext(poly::PolyContext_Impl_CRT::Create(common::NarrowToWide((folder.string() + "/").c_str())));
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Bytes(data, size);
  fuzz::ReadWithBoth<map::HeightMap>(bytes, "HeightMap", Query);

  std::ofstream(folder / "hm00000.dat", std::ios::binary | std::ios::trunc) << bytes;
  map::ReliefPatch patch;
  if (fuzz::Documented([&] { patch.LoadHeights(context, L"hm00000.dat"); })) Query(patch.Heights);
  return 0;
}
