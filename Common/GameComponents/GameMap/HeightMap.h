#pragma once
// The heights of one relief patch: a square grid of 16-bit height codes with a one-sample border
// ring outside the patch, a water flag per sample, and the two analysis arrays the level-of-detail
// trees are built from (one variance byte per inner sample, one water-split flag per sample).
//
// Sizes and the height coding come from the map parameters (MapInfoData). Samples are addressed by
// (i, j), i along x and j along z, from -border to side - border - 1; inner sample (i, j) lies at
// patch-local (i x ReliefDetail, j x ReliefDetail), so the inner samples 0 and n - 1 lie on the
// patch's edges. A sample outside the grid, or outside the arrays held, raises std::out_of_range
// and never reads outside.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/serialization/version.hpp>

#include "Foundation/math/Vector.h"

namespace math {
struct box;
}

namespace map {

class MapInfoData;

// Computes new heights for an edit.
class HeightFunction {
 public:
  virtual ~HeightFunction() = default;
  // The new height in metres of the sample at world (x, z) that now holds `height`.
  virtual float Apply(float height, float x, float z) = 0;
  // Whether a sample whose code stays the same is written (and counted as changed) all the same.
  virtual bool WriteUnchanged() = 0;
};

// Edge directions of the grid: 0 the +z edge, 1 the +x edge, 2 the -z edge, 3 the -x edge.
enum EdgeDirection { EdgePlusZ = 0, EdgePlusX = 1, EdgeMinusZ = 2, EdgeMinusX = 3 };

class HeightMap {
 public:
  struct WaterVariance {
    std::vector<std::uint8_t> WaterMap;        // 1 where the sample is water
    std::vector<std::uint8_t> WaterSplitInfo;  // split flags of the water trees

    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);
  };

  // A corner of the inner grid with what the trees need of it.
  struct CornerSample {
    int i;
    float height;
    int j;
    bool water;
    float depth;  // SeaLevel - height
  };

  // Every array sized by the parameters, all zero.
  void Allocate(const MapInfoData& parameters);
  bool Empty() const { return Data.empty(); }

  float GetSample(int i, int j) const;
  std::uint16_t GetCode(int i, int j) const;
  bool IsWater(int i, int j) const;
  math::vec3 GetSamplePoint(int i, int j) const;
  // Bilinear height at a patch-local point.
  float GetHeight(float x, float z) const;
  // Unit normal at a sample from its eight neighbours; the zero vector on degenerate ground.
  math::vec3 GetNormal(int i, int j) const;
  // Lowest height held, and the larger of the sea level and the highest height held, plus 5.
  void GetRange(float& minHeight, float& maxHeight) const;
  // Corner k: 0 (0, N), 1 (N, N), 2 (0, 0), 3 (N, 0), N the last inner sample.
  CornerSample GetCorner(int k) const;

  // Every sample at one height (allocating first when empty), water flags following.
  void Fill(float height);
  // Applies the function to every sample of the area (a world box, border ring included) of the
  // patch at `origin`; true when a sample changed.
  bool Edit(const math::vec3& origin, const math::box& area, HeightFunction& function);
  bool SetSample(const math::vec3& origin, int i, int j, HeightFunction& function);
  // Re-samples the heights to other parameters' spacing, interpolating the present samples.
  void Resample(const MapInfoData& parameters);

  // Heights along an edge in order of increasing i or j; setting stops when the list runs out and
  // leaves the water flags as they are.
  void GetEdge(int direction, std::vector<float>& heights) const;
  void SetEdge(int direction, const std::vector<float>& heights);

  // The codes as a binary archive in a string (an editor's copy of the heights); importing
  // recomputes the water flags. A damaged text raises common::archive_error.
  void ExportText(std::string& text) const;
  void ImportText(const std::string& text);

  // Analysis support for the level-of-detail trees.
  void ResetAnalysis();
  // The variance byte of inner sample (i, j) raised to at least `value`; returns the stored byte.
  std::uint8_t RaiseVariance(int i, int j, std::uint8_t value);
  std::uint8_t GetVariance(int i, int j) const;
  // Non-zero value: stores it at sample (i, j) and returns it. Zero: whether the stored flag is set.
  std::uint8_t WaterSplitFlag(int i, int j, std::uint8_t value);

  // Class version 1: "Data", "Water" (version 1: "WaterMap", then "WaterSplitInfo"), "ReliefVariance".
  // Version 0 lacks the split flags and the variance; the variance then reads as zeros. Readers
  // refuse arrays whose sizes do not belong to one square grid.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

  std::vector<std::uint16_t> Data;
  std::vector<std::uint8_t> ReliefVariance;
  WaterVariance Water;

 private:
  std::size_t SampleIndex(int i, int j) const;
  std::size_t InnerIndex(int i, int j) const;
  void SetCode(std::size_t index, std::uint16_t code);
};

}  // namespace map

BOOST_CLASS_VERSION(map::HeightMap, 1)
BOOST_CLASS_VERSION(map::HeightMap::WaterVariance, 1)
