/*
 * Converts between world points and minimap coordinates for both map modes, and reads the colour
 * and pattern of the grid lines. The whole-map mode needs only the map size, while the tactical
 * mode reads the camera's centre and axes afresh on every call, so its results hold only until the
 * camera moves. GetViewOutline projects the visible area through WorldToMap, and JumpCamera goes
 * the other way through MapToWorld.
 */
#include "Game/Maps/MiniMapView.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "Engine/render/Texture.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyPath.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/ViewCache.h"
#include "Network/NetGame.h"

namespace {

// The camera's right axis and its forward direction on the ground, each as (x, z).
struct GroundAxes {
  math::vec2 right;
  math::vec2 forward;
};

GroundAxes CameraGroundAxes() {
  const map::MapCamera& camera = Game::Instance().GetCamera();
  return {math::vec2(camera.right.x, camera.right.z), camera.GetHeading()};
}

// The part of (dx, dz) along the axis, in units of the axis's squared length; 0 for a vertical axis.
float AlongAxis(float dx, float dz, const math::vec2& axis) {
  const float lengthSq = axis.x * axis.x + axis.y * axis.y;
  // Dividing by the squared length undoes the scaling by the axis in MapToWorld, so the two agree
  // even for an axis shorter than 1, such as that of a tilted camera, as long as right and forward
  // are perpendicular on the ground.
  return lengthSq > 0.0f ? (dx * axis.x + dz * axis.y) / lengthSq : 0.0f;
}

math::vec3 OnGround(float x, float z) {
  math::vec3 point(x, 0.0f, z);
  // The height starts at 0 so that the point has a defined y even if the query does not set it.
  float height = 0.0f;
  map::GameMap::Instance().GetSurfaceHeight(point, height);
  point.y = height;
  return point;
}

}  // namespace

std::uint32_t MiniMapGrid::PackColour(const float rgba[4]) {
  const auto channel = [](float value) {
    // Truncation makes 0.75 * 255 = 191.25 into 191 (0xBF), which is why the defaults in Read pack
    // to the same 0xFFBFBFBF that the struct starts with. The clamp keeps a value outside 0..1
    // from spilling into the neighbouring channel.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f));
  };
  return channel(rgba[3]) << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2]);
}

MiniMapGrid MiniMapGrid::Read(const std::wstring& iniFile) {
  common::IniFile ini(iniFile);
  ini.section = L"StrategicMap";
  MiniMapGrid grid;
  const float defaults[4] = {0.75f, 0.75f, 0.75f, 1.0f};
  float rgba[4] = {0.75f, 0.75f, 0.75f, 1.0f};
  try {
    ini.getarray(L"GridColor", rgba, 4, defaults);
  } catch (const std::exception& error) {
    debug::LogLine(ini.file + L", section \"StrategicMap\", key \"GridColor\": " + common::NarrowToWide(error.what()) +
                   L"; the default colour is used");
    // All four values are put back, in case some had been read before the bad one.
    std::copy(defaults, defaults + 4, rgba);
  }
  grid.colour = PackColour(rgba);
  try {
    ini.get(L"PatternID", grid.pattern, 0);
  } catch (const std::exception& error) {
    debug::LogLine(ini.file + L", section \"StrategicMap\", key \"PatternID\": " + common::NarrowToWide(error.what()) +
                   L"; pattern 0 is used");
    grid.pattern = 0;
  }
  return grid;
}

MiniMapView::MiniMapView(int mode) : texture_(map::GameMap::Instance().LoadMiniMapTexture()), mode_(mode) {}

MiniMapView::~MiniMapView() = default;

math::vec2 MiniMapView::WorldToMap(const math::vec3& point) const {
  if (mode_ == WholeMap) {
    const float size = map::MapInfoData::Instance().MapSize;
    // The world's origin is the picture's middle and z grows upwards in it: on a map of 1024, x =
    // 256 and z = 256 give (0.75, 0.25).
    return {(size * 0.5f + point.x) / size, (size * 0.5f - point.z) / size};
  }
  const math::vec3 centre = Game::Instance().GetViewCenter();
  const GroundAxes axes = CameraGroundAxes();
  const float dx = point.x - centre.x;
  const float dz = point.z - centre.z;
  // With a view size of 512, a point 128 units to the camera's right lands at u = 0.75, and one
  // 128 units ahead at v = 0.25.
  return {0.5f + AlongAxis(dx, dz, axes.right) / viewSize_, 0.5f - AlongAxis(dx, dz, axes.forward) / viewSize_};
}

math::vec3 MiniMapView::MapToWorld(float u, float v) const {
  const float size = map::MapInfoData::Instance().MapSize;
  if (mode_ == WholeMap) return OnGround(u * size - size * 0.5f, size * 0.5f - v * size);
  Game& game = Game::Instance();
  const math::vec3 centre = game.GetViewCenter();
  const GroundAxes axes = CameraGroundAxes();
  const float a = (u - 0.5f) * viewSize_;
  const float b = (0.5f - v) * viewSize_;
  const float x = centre.x + axes.right.x * a + axes.forward.x * b;
  const float z = centre.z + axes.right.y * a + axes.forward.y * b;
  // World coordinates are centred, so the limit is half the map less the border, and it applies to
  // x and z alike.
  const float limit = size * 0.5f - game.GetCamera().Settings.BorderSize;
  if (std::fabs(x) <= limit && std::fabs(z) <= limit) return OnGround(x, z);
  return centre;
}

void MiniMapView::GetViewOutline() {
  const map::ViewCache* view = Game::Instance().GetMapView();
  if (view == nullptr) return;
  const std::vector<math::vec3>& outline = view->Area.GetMiddlePoints();
  points_.clear();
  // At most four points are taken. A shorter outline leaves the remaining quad corners as they
  // were, while the list holds just the points projected now.
  for (std::size_t k = 0; k < outline.size() && k < quad_.size(); ++k) {
    quad_[k] = WorldToMap(outline[k]);
    points_.push_back(quad_[k]);
  }
}

void MiniMapView::JumpCamera(float u, float v) {
  // The point is worked out before LookAt, because in the tactical mode it depends on the centre
  // that LookAt changes.
  const math::vec3 point = MapToWorld(u, v);
  Game::Instance().LookAt(point);
  network::NetGame& net = network::NetGame::Instance();
  if (net.GetMode() != network::NetGame::ModeRecord) return;
  NetCommand command;
  command.id = NetCommand::CameraLookAt;
  command.objectId = 0;
  command.parameter = 0;
  command.x = point.x;
  command.y = point.y;
  command.z = point.z;
  net.QueueCommand(command);
}

render::TexturePtr Game::GetBriefingTexture() {
  // The pointer is tested first, as a game may have no folder; without the folder or the file the
  // minimap texture stands in.
  if (folder_.GetPointer() && folder_->IsFile(poly::PolyPath(L"briefing.dds"))) {
    return render::TexturePtr(new render::Texture(L"briefing.dds", folder_));
  }
  return map::GameMap::Instance().LoadMiniMapTexture();
}
