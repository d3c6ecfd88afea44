#pragma once
// Where the sample valley's works lie, shared by the map generator (which digs the river, lays the
// roads and the track as modifier meshes and writes the path grid under them) and the mission
// generators (the railway's spline, the bridge, the objects along the lines). The valley is 1024
// units across, x and z from -512 to 512; the lake lies about (60, 40).
#include <vector>

#include "Foundation/math/Vector.h"

namespace sampledata::layout {

// A line laid over the ground: its points in x and z, in order, and its half width.
struct GroundLine {
  std::vector<math::vec2> points;
  float halfWidth;
};

// The railway runs north-south behind the player's side, between its farmhouse and its airfield.
constexpr float RailwayX = -330.0f;
constexpr float RailwayFromZ = -480.0f;
constexpr float RailwayToZ = 480.0f;
// Its spline's points lie this far apart and this high over the ground (the top of the track).
constexpr float RailPointSpacing = 8.0f;
constexpr float TrackHeight = 0.3f;
// The id of the railway's spline in the missions' "Splines.dat".
constexpr int RailwaySplineId = 1;

// The river leaves the lake northwards along x = RiverX to the map's edge.
constexpr float RiverX = 60.0f;
constexpr float RiverHalfWidth = 14.0f;
constexpr float RiverFromZ = 130.0f;

// Two roads cross the valley from west to east: one south of the lake, over the battlefield, and
// one in the north, over the river by the bridge.
constexpr float SouthRoadZ = -110.0f;
constexpr float NorthRoadZ = 300.0f;
constexpr float RoadHalfWidth = 4.0f;
constexpr float RoadHeight = 0.15f;
// The bridge carries the north road over the river; its deck spans the river's width and more.
constexpr float BridgeX = RiverX;
constexpr float BridgeZ = NorthRoadZ;
constexpr float BridgeHalfLength = 22.0f;
constexpr float BridgeDeck = 6.4f;  // the height of its deck, about the banks' height

// Terrain types the works give the ground under them (path cells and modifier meshes), and the one of
// the cells under water (the lake's and the river's), on which alone the submarine has a speed.
constexpr int RoadTerrain = 6;
constexpr int TrackTerrain = 7;
constexpr int WaterTerrain = 9;

inline GroundLine Railway() { return {{{RailwayX, RailwayFromZ}, {RailwayX, RailwayToZ}}, 2.2f}; }

inline std::vector<GroundLine> Roads() {
  return {{{{-470.0f, SouthRoadZ}, {470.0f, SouthRoadZ}}, RoadHalfWidth},
          {{{-470.0f, NorthRoadZ}, {470.0f, NorthRoadZ}}, RoadHalfWidth}};
}

// Whether (x, z) lies within the bridge's span, where the road is the bridge's deck, not the ground's.
inline bool OnBridge(float x, float z) {
  return x > BridgeX - BridgeHalfLength && x < BridgeX + BridgeHalfLength && z > BridgeZ - RoadHalfWidth - 2.0f &&
         z < BridgeZ + RoadHalfWidth + 2.0f;
}

}  // namespace sampledata::layout
