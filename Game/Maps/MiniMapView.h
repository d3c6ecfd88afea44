#pragma once
// The projection between the world and a minimap picture, shared by the map windows of the game
// screens: world points to minimap coordinates and back, the outline of what the camera sees, and a
// click on the minimap turned into a camera jump.
//
// Minimap coordinates (u, v) run from 0 to 1, u to the right and v downwards. In the whole-map mode the
// picture covers the map square; in the tactical mode it is centred on the point the camera looks at,
// turned with the camera, and spans the view size in world units.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/render/RenderFwd.h"
#include "Foundation/math/Vector.h"

// The grid the whole-map pictures draw, from the ini file's section "StrategicMap": "GridColor" (R, G,
// B, A in 0..1, packed as ARGB, each channel truncated) and the line pattern "PatternID". A bad value is
// logged, naming the file and key, and its default taken: a wrong line costs the grid, not the screen.
struct MiniMapGrid {
  std::uint32_t colour = 0xFFBFBFBFu;
  int pattern = 0;
  static std::uint32_t PackColour(const float rgba[4]);
  static MiniMapGrid Read(const std::wstring& iniFile);
};

class MiniMapView {
 public:
  static constexpr int WholeMap = 1;
  static constexpr float DefaultViewSize = 512.0f;

  // Mode 1 the whole map, any other the tactical view; the picture is the map's minimap texture.
  explicit MiniMapView(int mode);
  ~MiniMapView();
  MiniMapView(const MiniMapView&) = delete;
  MiniMapView& operator=(const MiniMapView&) = delete;

  math::vec2 WorldToMap(const math::vec3& point) const;
  // The point on the ground under the minimap point. In the tactical mode a point outside the map
  // (less the camera's border) gives the point the camera looks at.
  math::vec3 MapToWorld(float u, float v) const;
  // The outline quad and list from the map view's outline on the ground; unchanged without a view.
  void GetViewOutline();
  // The camera looks at the clicked point. While the command stream is recorded (and orders are
  // taken) the jump is recorded as a camera order.
  void JumpCamera(float u, float v);

  int GetMode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }
  float GetViewSize() const { return viewSize_; }
  void SetViewSize(float size) { viewSize_ = size; }  // For tests.
  const render::TexturePtr& GetTexture() const { return texture_; }
  const std::array<math::vec2, 4>& GetOutlineQuad() const { return quad_; }  // For tests.
  const std::vector<math::vec2>& GetOutlinePoints() const { return points_; }

 private:
  std::array<math::vec2, 4> quad_{};
  std::vector<math::vec2> points_;
  render::TexturePtr texture_;
  int mode_;
  float viewSize_ = DefaultViewSize;
};
