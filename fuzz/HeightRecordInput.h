#pragma once
// One input of the height target, also replayed by the map tests: a height map read through both
// readers, and the same bytes as a patch's heights file (ReliefPatch::LoadHeights, which also holds the
// grid to the map's parameters). Heights that load on the map's grid must answer every sample, normal
// and corner query.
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

namespace fuzz {

// Every query the patch code makes of its heights, over the whole grid.
inline void QueryHeights(const map::HeightMap& heights) {
  const map::MapInfoData& p = map::MapInfoData::Instance();
  if (heights.Data.size() != static_cast<std::size_t>(p.SamplesPerPatch)) return;
  try {
    const int border = p.SampleBorder;
    const int last = p.SamplesPerSide - border - 1;  // the last sample index, border included
    const int inner = p.SamplesPerSide - 2 * border;
    for (int j = -border; j <= last; ++j) {
      for (int i = -border; i <= last; ++i) {
        heights.GetSample(i, j);
        heights.IsWater(i, j);
        if (i > -border && j > -border && i < last && j < last) heights.GetNormal(i, j);
        if (i >= 0 && j >= 0 && i < inner && j < inner) heights.GetVariance(i, j);
      }
    }
    float low = 0.0f, high = 0.0f;
    heights.GetRange(low, high);
    for (int k = 0; k < 4; ++k) heights.GetCorner(k);
    heights.GetHeight(p.PatchSize * 0.5f, p.PatchSize * 0.25f);
  } catch (const std::exception& e) {
    Finding(std::string("heights on the map's grid refused a query: ") + e.what());
  }
}

// A folder of its own for the heights file, memory-backed where the machine has one; removed with
// the object.
class HeightFiles {
 public:
  HeightFiles() {
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    folder_ = base / ("fuzz-heights-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    context_ = poly::PolyContext(poly::PolyContext_Impl_CRT::Create(common::NarrowToWide((folder_.string() + "/").c_str())));
  }
  ~HeightFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  HeightFiles(const HeightFiles&) = delete;
  HeightFiles& operator=(const HeightFiles&) = delete;

  void Read(const std::string& bytes) {
    ReadWithBoth<map::HeightMap>(bytes, "HeightMap", QueryHeights);
    std::ofstream(folder_ / "hm00000.dat", std::ios::binary | std::ios::trunc) << bytes;
    map::ReliefPatch patch;
    if (Documented([&] { patch.LoadHeights(context_, L"hm00000.dat"); })) QueryHeights(patch.Heights);
  }

 private:
  std::filesystem::path folder_;
  poly::PolyContext context_;
};

}  // namespace fuzz
