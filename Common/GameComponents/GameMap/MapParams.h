#pragma once
// The global parameters of the loaded map: its height range, size, patch size, sample spacing,
// terrain-map texel size, sea level, default ground level and the kind of patch that fills an empty
// place. Every part of the map code reads them; the derived values (sample counts, height coding,
// texture-coordinate scales, the height-table side) are computed from the nine stored fields by
// UpdateDerived, which the map record's reader runs after reading them.
//
// Heights are stored as 16-bit codes spanning MinHeight to MaxHeight. Parameters read from a file
// are checked (IsSound); those set in code are not.
#include <cstdint>

#include "Foundation/geometry/Box.h"

namespace map {

enum PatchKind { InitialRelief = 0, InitialOcean = 1 };

class MapInfoData {
 public:
  // The process-wide parameters, with the defaults until a map is loaded. Raises std::logic_error
  // "Dead Reference Detected" after its destruction at exit.
  static MapInfoData& Instance();

  // The defaults, with their derived values.
  MapInfoData();

  // Back to the defaults; for tests, which change the parameters of the one instance.
  void Reset() { *this = MapInfoData(); }

  // Bounds of a map file's parameters: beyond them a map could not be built or held.
  static constexpr float MaxPatchSize = 4096.0f;
  static constexpr float MaxPatchesPerSide = 512.0f;
  static constexpr float MaxSamplesPerSide = 4096.0f;
  static constexpr float MaxTexelsPerPatch = 4096.0f;
  // Whether stored parameters can make a map: finite, MaxHeight above MinHeight, a positive patch
  // size the map size holds at most MaxPatchesPerSide times, sample and texel counts per patch
  // within the bounds, a known InitialPatchType. The reader refuses others as damaged.
  bool IsSound() const;

  // MapBox, the height coding with a border of 1, then the terrain-map values.
  void UpdateDerived();
  void UpdateHeightCoding(int border);

  // Decoding and encoding of 16-bit height codes. A height above MaxHeight codes as 0xFFFF, one below
  // MinHeight (or not a number) as 0.
  float DecodeHeight(std::uint16_t code) const { return static_cast<float>(code) * HeightCodeStep + MinHeight; }
  std::uint16_t EncodeHeight(float height) const;
  // A sample is water when the sea level's code is at least its own.
  bool IsWaterCode(std::uint16_t code) const { return SeaLevelCode >= code; }

  // The four entries of a patch's precomputed height table around a point given relative to the
  // patch's origin, and the fractions between them (0 where the two entries on an axis coincide).
  struct HeightTableCell {
    int x0, x1, z0, z1;
    float fx, fz;
    int Entry(int x, int z, int side) const { return x + z * side; }
  };
  HeightTableCell GetHeightTableCell(float x, float z) const;

  // Stored fields, in file order.
  float MinHeight = -100.0f;
  float MaxHeight = 100.0f;
  float MapSize = 1024.0f;
  float PatchSize = 128.0f;
  float ReliefDetail = 4.0f;
  float TerrainDetail = 1.0f;
  float SeaLevel = 0.0f;
  float DefGroundLevel = 3.0f;
  int InitialPatchType = InitialRelief;

  // Derived values.
  math::box MapBox;
  int SampleBorder = 1;
  int SamplesPerSide = 0;
  int SamplesPerPatch = 0;
  float InvReliefDetail = 0.0f;
  float HeightCodeScale = 0.0f;
  float HeightCodeStep = 0.0f;
  std::uint16_t SeaLevelCode = 0;
  int TexelsPerPatch = 0;
  float InvTexelsPerPatch = 0.0f;
  float TexCoordScale = 0.0f;
  float InvTexCoordScale = 0.0f;
  float TexelSize = 0.0f;
  int HeightTableSide = 0;

  // The nine stored fields (defined for the four archive kinds).
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);
};

// The record under which the parameters are stored: reading it writes into the process-wide
// parameters and computes their derived values.
struct MapInfo {
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);
};

}  // namespace map
