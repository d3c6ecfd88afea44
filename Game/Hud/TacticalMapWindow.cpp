/*
 * Draws the minimap picture in depth layers and turns mouse input on it into camera jumps, orders
 * and a cursor. Init has to come first, as it creates the view without which Render and the click
 * handlers return at once. UpdateDepth assigns the depth slots from which each drawing step takes
 * its layer. In strategic mode CollectMarks fills the cell grid while it gathers the marks, so
 * Render calls it before drawing the cells. Two window timers drive the animation: one steps the
 * frame of the order marker, the other stores the start time from which the objective markers'
 * frame is computed.
 */
#include "Game/Hud/TacticalMapWindow.h"

#include <cmath>

#include "Engine/render/Renderer.h"
#include "Foundation/geometry/Primitives.h"
#include "Foundation/managers/TimeManager.h"
#include "Game/Base/Shell.h"
#include "Game/Hud/PanelHost.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Gui/BufferPool.h"
#include "Gui/Message.h"
#include "Gui/WindowManager.h"

namespace {

// The edges count as inside; a NaN coordinate fails the comparisons and so counts as outside.
bool InsideUnitSquare(const math::vec2& p) { return p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f; }

// Turns a fraction of the picture into a pixel, cutting off decimals: with left 100 and right 300,
// x = 0.25 gives 100 + 200 * 0.25 = 150.
gui::Point PixelOf(const gui::Rect& r, const math::vec2& p) {
  return {static_cast<std::int32_t>(static_cast<float>(r.left) + static_cast<float>(r.right - r.left) * p.x),
          static_cast<std::int32_t>(static_cast<float>(r.top) + static_cast<float>(r.bottom - r.top) * p.y)};
}

// A square of 2 by 2 pixels around the point, in slot 2, so that the pluses in slot 1 lie over it.
void AddDot(std::vector<TacticalMapWindow::Mark>& marks, const gui::Point& p, std::uint32_t colour) {
  marks.push_back({gui::Rect{p.x - 1, p.y - 1, p.x + 1, p.y + 1}, colour, 2});
}

// Two crossing bars of 2 by 6 and 6 by 2 pixels, each its own mark because a mark holds one
// rectangle.
void AddPlus(std::vector<TacticalMapWindow::Mark>& marks, const gui::Point& p) {
  marks.push_back({gui::Rect{p.x - 1, p.y - 3, p.x + 1, p.y + 3}, TacticalMapWindow::PointColour, 1});
  marks.push_back({gui::Rect{p.x - 3, p.y - 1, p.x + 3, p.y + 1}, TacticalMapWindow::PointColour, 1});
}

float MinimapGameSeconds() { return managers::TimeManager::Instance().Clock().GameSeconds(); }

}  // namespace

GUI_BEGIN_MESSAGE_MAP(TacticalMapWindow, gui::Window)
  GUI_MESSAGE_ENTRY(gui::MsgMouseMove, 0, 0, TacticalMapWindow, OnMouseMove)
  GUI_MESSAGE_ENTRY(gui::MsgLButtonDown, 0, 0, TacticalMapWindow, OnLButtonDown)
  GUI_MESSAGE_ENTRY(gui::MsgRButtonDown, 0, 0, TacticalMapWindow, OnRButtonDown)
  GUI_MESSAGE_ENTRY(gui::MsgTimer, 0, 0, TacticalMapWindow, OnTimer)
GUI_END_MESSAGE_MAP()

TacticalMapWindow::TacticalMapWindow() = default;

TacticalMapWindow::~TacticalMapWindow() {
  // Timers and the manager's records must not outlive the object.
  if (GetHandle() != 0) Destroy();
}

// May run again for a later mission. The view and textures are replaced, while the effect
// instances are made once and kept; without a renderer they are not made at all.
void TacticalMapWindow::Init(PanelHost* host) {
  host_ = host;
  marker_.reset();
  moveMarker_ = new render::Texture(L"Cursors/circle_green.dds");
  bombardmentMarker_ = new render::Texture(L"Cursors/circle_red.dds");
  objectiveMarker_ = new render::Texture(L"GUI/b_point.dds");
  // Init may run again for a new mission: the earlier timers go first.
  if (markerTimer_ != -1) KillTimer(markerTimer_);
  if (objectiveTimer_ != -1) KillTimer(objectiveTimer_);
  markerTimer_ = SetTimer(MarkerInterval);
  objectiveTimer_ = SetTimer(ObjectiveInterval);
  view_ = std::make_unique<MiniMapView>(Tactical);
  if (render::GetRenderer() != nullptr) {
    if (!mapInstance_) mapInstance_ = std::make_unique<MiniMapEffectInstance>();
    if (!strategicInstance_) strategicInstance_ = std::make_unique<StrategicMiniMapEffectInstance>();
    // The view is new, so kept effect instances must be given its texture or they would go on
    // using the earlier view's.
    mapInstance_->SetTexture(view_->GetTexture());
    strategicInstance_->SetTexture(view_->GetTexture());
  }
  // The side of the grid depends on the map's size and the view's, so this has to follow the
  // creation of view_.
  cells_.Resize(CellGrid::SideFor(map::MapInfoData::Instance().MapSize, view_->GetViewSize()));
  SetMode(Tactical);
  ReadGridSettings(host_ != nullptr ? host_->GetShell().GetIniFileName() : std::wstring());
}

void TacticalMapWindow::ReadGridSettings(const std::wstring& iniFile) {
  const MiniMapGrid grid = MiniMapGrid::Read(iniFile);
  gridColour_ = grid.colour;
  patternId_ = grid.pattern;
}

// Any mode but 0 shows the whole map. Before Init only mode_ changes, and Init then sets it back
// to Tactical.
void TacticalMapWindow::SetMode(int mode) {
  mode_ = mode;
  if (view_) view_->SetMode(mode != 0 ? MiniMapView::WholeMap : 0);
}

// Starts the interval afresh and sends the window a timer message of its own, so OnTimer takes a
// new start time now instead of after up to 5 seconds. Without a timer there is nothing to
// restart.
void TacticalMapWindow::RestartObjectiveBlink() {
  if (objectiveTimer_ == -1) return;
  SetTimerInterval(objectiveTimer_, ObjectiveInterval);
  gui::Message message;
  message.id = gui::MsgTimer;
  message.data = new gui::DefTimerData(this, objectiveTimer_);
  SendMessage(message);
}

// Smaller numbers lie in front. With next = 10 the slots get 10 to 14 and the window itself goes
// on from 15, behind its own drawing. Lines and markers use slot 0, pluses 1, dots and cells 2,
// the background 3.
std::int32_t TacticalMapWindow::UpdateDepth(std::int32_t next) {
  for (int i = 0; i < 5; ++i) depthSlots_[i] = next + i;
  return gui::Window::UpdateDepth(next + 5);
}

// Each object's world position becomes a fraction of the picture and then a pixel; objects outside
// the picture are skipped. The first matching kind decides the mark: strategic point, own, enemy,
// other.
std::vector<TacticalMapWindow::Mark> TacticalMapWindow::CollectMarks(const gui::Rect& rect) {
  std::vector<Mark> marks;
  if (!view_) return marks;
  const bool strategic = mode_ != Tactical;
  // The cells are rebuilt on each strategic call; without this, cells that units have left would
  // keep their tint.
  if (strategic) cells_.Clear();
  for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetObjects()) {
    const std::uint32_t flags = object->GetFlags();
    const std::uint32_t options = object->GetOptions();
    const bool gone = (flags & (objects::flags::Dying | objects::flags::Dead)) != 0;
    // In tactical mode dying and dead objects go on: own ones and visible enemies still get their
    // dot, while one of neither side is dropped by the last branch.
    if (strategic && gone) continue;
    const math::vec2 p = view_->WorldToMap(object->CurrentState().GetPosition());
    if (!InsideUnitSquare(p)) continue;
    const gui::Point pixel = PixelOf(rect, p);
    const bool own = (options & objects::options::Own) != 0;
    const bool enemy = (options & objects::options::Enemy) != 0;
    const bool visible = (flags & objects::flags::Visible) != 0;
    // For a strategic point, which is marked without a visibility test whoever holds it; 0 if it
    // is neither own nor enemy.
    const int cell = (own ? CellGrid::Own : 0) | (enemy ? CellGrid::Enemy : 0);
    if ((flags & objects::flags::Strategic) != 0) {
      if (strategic) cells_.MarkAt(p, cell);
      AddPlus(marks, pixel);
    } else if (own) {
      if (strategic) cells_.MarkAt(p, CellGrid::Own);
      AddDot(marks, pixel, OwnColour);
    } else if (enemy) {
      // An unseen enemy gets neither a dot nor a cell tint, so the map does not give its position
      // away.
      if (!visible) continue;
      if (strategic) cells_.MarkAt(p, CellGrid::Enemy);
      AddDot(marks, pixel, EnemyColour);
    } else if (!gone) {
      AddDot(marks, pixel, OtherColour);
    }
  }
  return marks;
}

std::vector<math::vec2> TacticalMapWindow::OutlinePoints(const gui::Rect& rect) {
  std::vector<math::vec2> points;
  if (!view_) return points;
  view_->GetViewOutline();
  points = view_->GetOutlinePoints();
  // Each call names a point on an edge and a vector into the square: from (0, 0) towards larger x
  // and y, from (1, 1) towards smaller ones. Together they keep the part between 0 and 1, which is
  // why the scaling to pixels comes afterwards.
  math::ClipPolygonByLine(points, math::vec2(0.0f, 0.0f), math::vec2(1.0f, 0.0f));
  math::ClipPolygonByLine(points, math::vec2(0.0f, 0.0f), math::vec2(0.0f, 1.0f));
  math::ClipPolygonByLine(points, math::vec2(1.0f, 1.0f), math::vec2(-1.0f, 0.0f));
  math::ClipPolygonByLine(points, math::vec2(1.0f, 1.0f), math::vec2(0.0f, -1.0f));
  const float w = static_cast<float>(rect.right - rect.left);
  const float h = static_cast<float>(rect.bottom - rect.top);
  for (math::vec2& p : points) {
    p = math::vec2(static_cast<float>(rect.left) + p.x * w, static_cast<float>(rect.top) + p.y * h);
  }
  return points;
}

void TacticalMapWindow::DrawBackground(const gui::Rect& r, float depthFactor) {
  gui::BufferPool& pool = gui::WindowManager::Instance().GetBufferPool();
  const float z = static_cast<float>(depthSlots_[3]) * depthFactor;
  const render::TexturePtr& texture = view_->GetTexture();
  // The whole texture, unturned, as two triangles that share the diagonal from top left to bottom
  // right.
  if (mode_ != Tactical) {
    const gui::Point tl{r.left, r.top};
    const gui::Point tr{r.right, r.top};
    const gui::Point br{r.right, r.bottom};
    const gui::Point bl{r.left, r.bottom};
    pool.AddTexturedTriangle(tl, tr, br, z, texture, math::vec2(0.0f, 0.0f), math::vec2(1.0f, 0.0f), math::vec2(1.0f, 1.0f));
    pool.AddTexturedTriangle(tl, br, bl, z, texture, math::vec2(0.0f, 0.0f), math::vec2(1.0f, 1.0f), math::vec2(0.0f, 1.0f));
    return;
  }
  if (!mapInstance_) return;
  const map::MapCamera& camera = Game::Instance().GetCamera();
  const math::vec3 centre = Game::Instance().GetViewCenter();
  const math::vec2 c(centre.x, centre.z);
  const math::vec2 right(camera.right.x, camera.right.z);
  const math::vec2 forward = camera.GetHeading();
  const float h = view_->GetViewSize() * 0.5f;
  const float mapSize = map::MapInfoData::Instance().MapSize;
  // The corners of a square of the view's size around the point looked at, spanned by the camera's
  // right and heading so that the picture turns with it. They run top left, top right, bottom
  // right, bottom left; xs and ys must keep the same order or the picture twists.
  const math::vec2 world[4] = {c - right * h + forward * h, c + right * h + forward * h, c + right * h - forward * h,
                               c - right * h - forward * h};
  const float xs[4] = {static_cast<float>(r.left), static_cast<float>(r.right), static_cast<float>(r.right),
                       static_cast<float>(r.left)};
  const float ys[4] = {static_cast<float>(r.top), static_cast<float>(r.top), static_cast<float>(r.bottom),
                       static_cast<float>(r.bottom)};
  gui::TextureVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    // The world's origin is the middle of the texture, and v runs against world z: on a map of
    // size 1000, x = 250 and z = 250 give u = 0.75 and v = 0.25.
    quad[i] = gui::TextureVertex{xs[i], ys[i], z, 0.5f + world[i].x / mapSize, 0.5f - world[i].y / mapSize};
  }
  pool.AddQuad(*mapInstance_, quad);
}

void TacticalMapWindow::DrawMarkers(const gui::Rect& r, float depthFactor) {
  gui::BufferPool& pool = gui::WindowManager::Instance().GetBufferPool();
  const float z = static_cast<float>(depthSlots_[0]) * depthFactor;
  // With nothing selected the marker is not drawn, yet OnTimer goes on counting; the next draw
  // with a selection then ends it if its frames have run out.
  if (markerFrame_ != -1 && !map::GameMap::Instance().GetSelection().empty()) {
    if (markerFrame_ > MarkerLastFrame) {
      markerFrame_ = -1;
    } else if (marker_) {
      // The animation runs forward and back: frames 0 to 3 are used as they are, 4, 5 and 6 become
      // 2, 1 and 0. The texture holds 2 by 2 pictures, so k = 2 starts at (0, 0.5) and k = 3 at
      // (0.5, 0.5).
      const int k = markerFrame_ > 3 ? MarkerLastFrame - markerFrame_ : markerFrame_;
      const math::vec2 uv0(static_cast<float>(k % 2) * 0.5f, static_cast<float>(k / 2) * 0.5f);
      const gui::Rect rect{markerPoint_.x - 7, markerPoint_.y - 7, markerPoint_.x + 7, markerPoint_.y + 7};
      pool.AddTexturedRect(rect, z, marker_, uv0, uv0 + math::vec2(0.5f, 0.5f));
    }
  }
  if (objectiveStart_ == -1.0f) return;
  // Twenty frames per game second, rounded to the nearest: 0.5 s gives frame 10. From about 1.125
  // s the frame is 23, and the blink ends until OnTimer sets a new start.
  const int frame = static_cast<int>(std::floor((MinimapGameSeconds() - objectiveStart_) * 20.0f + 0.5f));
  if (frame >= ObjectiveFrames) {
    objectiveStart_ = -1.0f;
    return;
  }
  const objects::PlayerPtr player = objects::GetCurrentPlayer();
  if (!player) return;
  // Each frame is a strip of 1/32 of the texture's height, so frame 10 starts at 0.3125.
  const float v0 = static_cast<float>(frame) * 0.03125f;
  for (const scripts::MissionObjectivePtr& objective : player->MissionObjectives) {
    math::vec3 position;
    if (objective->State != scripts::MissionObjective::Active || !objective->GetPosition(position)) continue;
    const math::vec2 p = view_->WorldToMap(position);
    if (!InsideUnitSquare(p)) continue;
    const gui::Point pixel = PixelOf(r, p);
    const gui::Rect rect{pixel.x - 16, pixel.y - 16, pixel.x + 16, pixel.y + 16};
    pool.AddTexturedRect(rect, z, objectiveMarker_, math::vec2(0.0f, v0), math::vec2(1.0f, v0 + 0.03125f));
  }
}

void TacticalMapWindow::Render(float depthFactor) {
  if (!view_) return;
  gui::BufferPool& pool = gui::WindowManager::Instance().GetBufferPool();
  const gui::Rect& r = GetWindowRect();
  DrawBackground(r, depthFactor);
  // Must run in strategic mode before DrawCells, which shows what this call puts into cells_.
  const std::vector<Mark> marks = CollectMarks(r);
  if (mode_ != Tactical) {
    cells_.DrawLines(pool, r, static_cast<float>(depthSlots_[0]) * depthFactor, patternId_, gridColour_);
    if (strategicInstance_) cells_.DrawCells(pool, r, static_cast<float>(depthSlots_[2]) * depthFactor, *strategicInstance_);
  }
  for (const Mark& mark : marks) {
    pool.AddColorRect(mark.rect, static_cast<float>(depthSlots_[mark.slot]) * depthFactor, mark.colour);
  }
  const std::vector<math::vec2> outline = OutlinePoints(r);
  const float z = static_cast<float>(depthSlots_[0]) * depthFactor;
  // The modulo joins the last point to the first. Clipping may leave no points, and then nothing
  // is drawn.
  for (std::size_t i = 0; i < outline.size() && outline.size() > 1; ++i) {
    pool.AddColorLine(outline[i], outline[(i + 1) % outline.size()], z, OutlineColour);
  }
  DrawMarkers(r, depthFactor);
}

// Refuses a size of 0, which would divide by zero, and leaves u and v as they were. With left 20
// and width 200, x = 70 gives u = 0.25; the result is not clamped.
bool TacticalMapWindow::NormalisedPoint(const gui::Message& message, float& u, float& v) const {
  const gui::Rect& r = GetWindowRect();
  if (!message.data || r.Width() <= 0 || r.Height() <= 0) return false;
  u = static_cast<float>(message.data->x - r.left) / static_cast<float>(r.Width());
  v = static_cast<float>(message.data->y - r.top) / static_cast<float>(r.Height());
  return true;
}

void TacticalMapWindow::OnLButtonDown(const gui::Message& message) {
  float u = 0.0f;
  float v = 0.0f;
  if (!view_ || Game::Instance().IsCameraLocked() || !NormalisedPoint(message, u, v)) return;
  view_->JumpCamera(u, v);
}

// A locked camera blocks orders from the map as well as jumps. The host's order mode decides
// between an attack on the place and a group move, and with it the marker's texture.
void TacticalMapWindow::OnRButtonDown(const gui::Message& message) {
  float u = 0.0f;
  float v = 0.0f;
  if (!view_ || Game::Instance().IsCameraLocked() || host_ == nullptr || !NormalisedPoint(message, u, v)) return;
  const math::vec3 point = view_->MapToWorld(u, v);
  if (host_->GetOrderMode() == PanelHost::ModeAttackPlace) {
    host_->AttackPlaceFromMap(point);
    marker_ = bombardmentMarker_;
  } else {
    host_->IssueGroupMove(false, point);
    marker_ = moveMarker_;
  }
  // message.data is known to be set here, because NormalisedPoint returned true. Frame 0 starts
  // the animation that OnTimer steps.
  markerPoint_ = gui::Point{message.data->x, message.data->y};
  markerFrame_ = 0;
}

void TacticalMapWindow::OnTimer(const gui::Message& message) {
  // The cast gives null for missing data or data of another type, and such a message is ignored.
  const auto* timer = dynamic_cast<const gui::DefTimerData*>(message.data.get());
  if (timer == nullptr) return;
  if (timer->timerId == markerTimer_) {
    if (markerFrame_ != -1) ++markerFrame_;
  } else if (timer->timerId == objectiveTimer_) {
    objectiveStart_ = MinimapGameSeconds();
  }
}

// The cursor is chosen anew on each move, so a change of order mode shows at the next move over
// the map.
void TacticalMapWindow::OnMouseMove(const gui::Message&) {
  const bool aiming = host_ != nullptr && host_->GetOrderMode() == PanelHost::ModeAttackPlace;
  if (render::Renderer* renderer = render::GetRenderer()) renderer->SetCursor(aiming ? 3 : 0);
}
