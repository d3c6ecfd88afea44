#pragma once
// One square cell of the map's path grid. The A* search keeps its bookkeeping beside the cells, in
// flat arrays of the grid (see AStar.h), so a cell holds only what the map knows of its ground.
//
// Cells are counted, but most never die: the cells the grid stores are static (count -1, never
// deleted through a reference) and live as long as the grid; only the cells made on demand for
// uniform or missing patches and for places outside the grid are counted from 0 and go with their
// last reference. Counts are plain integers: cells are touched by the main thread alone.
#include <cstdint>

#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/math/Vector.h"

namespace map {

namespace astar {

// The count of a node; -1 marks a static node that references neither hold nor free.
class node_counted {
 public:
  static constexpr std::int32_t StaticCount = -1;

  node_counted() = default;
  // A copy is a new node: counted from 0, whatever the original was.
  node_counted(const node_counted&) {}
  node_counted& operator=(const node_counted&) { return *this; }
  virtual ~node_counted();

  bool IsStatic() const { return count_ == StaticCount; }
  std::int32_t UseCount() const { return count_; }  // For tests.
  // Only for nodes nobody holds yet.
  void MakeStatic() { count_ = StaticCount; }

  friend void intrusive_ptr_add_ref(node_counted* node) {
    if (node->count_ != StaticCount) ++node->count_;
  }
  friend void intrusive_ptr_release(node_counted* node) {
    if (node->count_ != StaticCount && --node->count_ == 0) delete node;
  }

 private:
  std::int32_t count_ = 0;
};

}  // namespace astar

// What the search's metric reads of a cell's ground. The grid keeps a copy of it for every place in
// a flat table beside the cells (GridMap::Grid::GetGround), which the search reads.
struct CellGround {
  float MinHeight = 0.0f;  // lowest and highest ground in the cell
  float MaxHeight = 0.0f;
  float WaterDepth = 0.0f;  // depth of water over the cell (0 on land)
  std::int8_t Passability = 0;  // cost for vehicles, larger is harder
  std::int8_t HumanPassability = 0;  // the same for infantry
  std::int8_t TerrainType = 0;  // 0 to 9, 9 water
};

class Cell : public astar::node_counted, public CellGround {
 public:
  // A cell made outside a file: no place yet (X = Y = -1), flat, dry, transparent, all bytes 0.
  Cell() = default;

  // The terrain values of the template (everything but the place).
  void CopyTerrain(const Cell& from);

  // Class version 3: "X", "Y", "MinHeight", "MaxHeight", "WaterDepth", "InclineCosine" (versions 0
  // to 2 only), "Transparency", "Passability", "HumanPassability" (from 1; before, Passability),
  // "Normal" (from 2; before, up), "TerrainType". InclineCosine follows the normal read.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

  // The centre in grid coordinates (world x = X - HalfSize, world z = Y - HalfSize).
  std::int32_t X = -1;
  std::int32_t Y = -1;
  std::uint8_t DecalCount = 0;  // decals lying on the cell, at most 4
  float InclineCosine = 0.0f;
  float Transparency = 1.0f;
  math::vec3 Normal{0.0f, 1.0f, 0.0f};
};

using CellPtr = boost::intrusive_ptr<Cell>;

}  // namespace map

BOOST_CLASS_VERSION(map::Cell, 3)
