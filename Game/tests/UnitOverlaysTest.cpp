// What the game screen draws over the scene: the status bars of units read back from the GUI's
// buffers, the unit icons, the order circles' frames and the labels they hand to the label renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Game/Session/LabelRender.h"
#include "Game/Hud/OrderCircles.h"
#include "Descs/objects/HouseDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameWindowInputFixture.h"

namespace {

using gametest::GameWindowInputTest;

// Opaque colours with alpha in the top byte, then red, green and blue. The tests compare them
// exactly, so a changed shade in the overlay code has to be repeated here.
constexpr std::uint32_t Grey = 0xff808080;
constexpr std::uint32_t Red = 0xffbc0000;
constexpr std::uint32_t Yellow = 0xffbcbc00;
constexpr std::uint32_t Green = 0xff00bc00;
constexpr std::uint32_t Experience = 0xffff00ff;

// Shared set-up for the overlay tests. The label renderer is a singleton, so it is reset both
// before and after each test; otherwise one test's label batches would be counted by the next.
class UnitOverlaysTest : public GameWindowInputTest {
 protected:
  UnitOverlaysTest() {
    desc().HealthBarSize = 20;
    managers::LabelRender::Instance().Reset();
  }
  ~UnitOverlaysTest() override { managers::LabelRender::Instance().Reset(); }
  // The description is reached through the first own unit, but the tests draw own[1] and enemy[0]
  // after changing it. They rely on the units sharing one description.
  objects::GameObjectDesc& desc() { return *mission.own[0]->GetDesc(); }
  // The overlay of the object alone in fresh buffers.
  std::vector<Drawn> Overlay(const objects::GameObjectPtr& object) {
    gui::BufferPool& pool = gui::WindowManager::Instance().GetBufferPool();
    // The pool keeps what earlier calls drew, so it is emptied first and its effect buffers are
    // made anew. Without this a second call in the same test would read back the first call's
    // rectangles too.
    pool.Release();
    pool.CreateEffects();
    window->DrawUnitOverlay(object, 0.5f);
    return PoolRects();
  }
};

TEST_F(UnitOverlaysTest, AnOwnUnitWithoutAmmunitionOrFuelShowsExperienceAndHealthInAFrame) {
  // PoolRects gives frames and filled bars mixed; Only splits them, true for the frames and false
  // for the bars. The bars keep their drawing order, experience before health, and the indices
  // below depend on it.
  const std::vector<Drawn> drawn = Overlay(mission.own[1]);
  const std::vector<Drawn> frames = Only(drawn, true);
  const std::vector<Drawn> bars = Only(drawn, false);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Colour, Grey);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].Colour, Experience);
  EXPECT_EQ(bars[0].Bottom - bars[0].Top, 2.0f);
  // An empty bar is still drawn, with no width, so the health bar stays at index 1 whatever the
  // experience.
  EXPECT_EQ(bars[0].Right, bars[0].Left);  // no experience yet
  EXPECT_EQ(bars[1].Colour, Green);
  EXPECT_EQ(bars[1].Bottom - bars[1].Top, 3.0f);
  EXPECT_EQ(bars[1].Top, bars[0].Bottom);
  // Full health fills the frame's inside; the frame encloses both bars.
  EXPECT_EQ(bars[1].Left, frames[0].Left + 1.0f);
  // The frame lies one unit outside the bars on every side, so full health ends one unit short of
  // its right edge.
  EXPECT_EQ(bars[1].Right, frames[0].Right - 1.0f);
  EXPECT_EQ(frames[0].Top, bars[0].Top - 1.0f);
  EXPECT_EQ(frames[0].Bottom, bars[1].Bottom + 1.0f);
  EXPECT_GT(bars[1].Right - bars[1].Left, 0.0f);
  // The bars sit over the unit on the screen.
  const gui::Point unit = ScreenOf(mission.own[1]);
  EXPECT_NEAR((bars[1].Left + bars[1].Right) / 2.0f, static_cast<float>(unit.x), 3.0f);
}

TEST_F(UnitOverlaysTest, TheHealthColourChangesAtAHalfAndAThird) {
  struct Case {
    float Fraction;
    std::uint32_t Colour;
  };
  // The cases sit on both sides of each change: exactly 0.5 is still green and 0.49 is yellow.
  // 0.33 is still yellow although it is a little below a third, so the change to red lies between
  // 0.32 and 0.33.
  const Case cases[] = {{1.0f, Green}, {0.5f, Green}, {0.49f, Yellow}, {0.33f, Yellow}, {0.32f, Red}, {0.0f, Red}};
  const float maximum = mission.own[1]->GetMaxHealth();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fraction);
    mission.own[1]->SetHealth(maximum * c.Fraction);
    const std::vector<Drawn> bars = Only(Overlay(mission.own[1]), false);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[1].Colour, c.Colour);
  }
}

TEST_F(UnitOverlaysTest, AnEnemyShowsAThinRedHealthBarAndAZeroMaximumAnEmptyOne) {
  const float maximum = mission.enemy[0]->GetMaxHealth();
  mission.enemy[0]->SetHealth(maximum * 0.5f);
  std::vector<Drawn> drawn = Overlay(mission.enemy[0]);
  ASSERT_EQ(Only(drawn, true).size(), 1u);
  std::vector<Drawn> bars = Only(drawn, false);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].Colour, Red);
  EXPECT_EQ(bars[0].Bottom - bars[0].Top, 3.0f);
  const Drawn frame = Only(drawn, true)[0];
  // With a border of one unit on each side, a frame of width w has w - 2 inside, and half of that
  // is w / 2 - 1. The tolerance of 1 covers this difference.
  EXPECT_NEAR(bars[0].Right - bars[0].Left, (frame.Right - frame.Left) / 2.0f, 1.0f);

  // With a maximum of zero the health fraction has no valid divisor. The bar must still be there
  // with no width; an edge that came out as NaN would fail the equality too.
  desc().Health = 0.0f;
  bars = Only(Overlay(mission.enemy[0]), false);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].Right, bars[0].Left);
}

// Selecting a house with soldiers at its fire positions marks them there: one frame of bars over
// each member at its seat, none for the house itself.
TEST_F(UnitOverlaysTest, ASelectedHouseMarksItsGarrisonAtTheirFirePositions) {
  objects::testing::Simulation& sim = mission.Sim();
  models::Model& model = sim.AddModel(L"barracks.mdl");
  model.Box = math::box(math::vec3(0.0f, 2.0f, 0.0f), math::vec3(4.0f, 2.0f, 4.0f));
  // The two fire positions lie on opposite sides of the house, so a frame drawn at the wrong seat
  // or at the house's middle misses the check of its screen position.
  for (const float x : {3.0f, -3.0f}) {
    model.Locators.emplace_back();
    model.Locators.back().Name = x > 0.0f ? L"locator_fireposition_01" : L"locator_fireposition_02";
    model.Locators.back().Transform = math::mat4x4::Translation(math::vec3(x, 3.0f, 0.0f));
  }
  // The intrusive pointer takes its own reference while the temporary returned by NewDesc is still
  // alive, so the description outlives the end of this statement.
  boost::intrusive_ptr<objects::HouseDesc> houseDesc(
      dynamic_cast<objects::HouseDesc*>(objects::testing::Simulation::NewDesc(L"House").get()));
  houseDesc->ModelFile = L"barracks.mdl";
  houseDesc->Garrison = 2;
  sim.WriteDesc(L"barracks.dsc", *houseDesc);
  const objects::GameObjectPtr placed = sim.Place(L"barracks.dsc", math::vec3(10.0f, 0.0f, 0.0f));
  auto& house = static_cast<objects::House&>(*placed);
  for (int i = 0; i < 2; ++i) {
    // Soldier i goes to seat i; the comparisons below use the same index for unit, seat and frame.
    mission.own[i]->OnLoad(house.GetGarrisonSeat(i), house);
    house.AddToGarrison(mission.own[i]);
  }
  house.UpdateAnimation();
  map::GameMap& map = map::GameMap::Instance();
  map.SelectSingle(placed);
  EXPECT_TRUE(mission.own[0]->HasFlags(objects::flags::Selected));
  EXPECT_TRUE(mission.own[1]->HasFlags(objects::flags::Selected));

  // Overlay draws a single object, so the pool is emptied by hand here for a call that draws the
  // whole selection.
  gui::BufferPool& pool = gui::WindowManager::Instance().GetBufferPool();
  pool.Release();
  pool.CreateEffects();
  window->DrawSelectionOverlays(0.5f);
  const std::vector<Drawn> frames = Only(PoolRects(), true);
  ASSERT_EQ(frames.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(mission.own[i]->GetRenderTransform().GetTranslation().Equals(house.GetGarrisonSeat(i).GetTranslation(),
                                                                              1e-4f));
    const gui::Point seat = ScreenOf(house.GetGarrisonSeat(i).GetTranslation());
    EXPECT_NEAR((frames[i].Left + frames[i].Right) / 2.0f, static_cast<float>(seat.x), 3.0f) << i;
  }

  // Clearing the selection must also take the flag off the members, which got it only through
  // their house.
  map.ClearSelection();
  EXPECT_FALSE(mission.own[0]->HasFlags(objects::flags::Selected));
  EXPECT_FALSE(mission.own[1]->HasFlags(objects::flags::Selected));
}

TEST_F(UnitOverlaysTest, NoOverlayForTheNullObjectOrNoRenderer) {
  // There are two forms of no object: the shared null object, which can be dereferenced, and an
  // empty pointer, which cannot. Neither may draw anything.
  EXPECT_TRUE(Overlay(objects::GetNullGameObject()).empty());
  EXPECT_TRUE(Overlay(objects::GameObjectPtr()).empty());
}

TEST_F(UnitOverlaysTest, SoldiersGetTheirIconCellFromTheRightColumnOfTheIconTexture) {
  render::TexturePtr icons(new render::Texture(render::TextureDesc(render::TexturePlain, 0, 64, 84, 0, 1, 21)));
  ASSERT_EQ(gui::Window::GetTextureSize(icons).cx, 64);
  window->SetUnitIconTexture(icons);
  desc().IconIndex = 2;
  mission.own[0]->SetFlags(objects::flags::Soldier, true);
  // The view is refreshed before the draw sets, because they are built from the view passed in.
  Game::Instance().UpdateView(true);
  map::GameMap::Instance().UpdateDrawSets(*Game::Instance().GetMapView());
  gui::BufferPool& pool = gui::WindowManager::Instance().GetBufferPool();
  window->DrawUnitIcons(0.5f);
  const gui::Buffer* icon = nullptr;
  for (const auto& buffer : pool.GetEffectSet().GetBuffers()) {
    // Enemies' bars may be in the pool as well, so the icon's quad is looked for as a buffer with
    // an instance and vertices.
    if (buffer->GetInstance() != nullptr && buffer->GetVertexCount() > 0) icon = buffer.get();
  }
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->GetVertexCount(), 4);
  const auto* v = reinterpret_cast<const gui::TextureVertex*>(const_cast<gui::Buffer*>(icon)->LockVertices());
  // Cells are 21 texels high, so icon 2 spans 2 * 21 = 42 to 63 of 84; the right column starts at
  // 64 - 21 = 43. The half texel added moves the coordinates to texel centres.
  EXPECT_FLOAT_EQ(v[0].u, 43.0f / 64.0f + 0.5f / 64.0f);
  EXPECT_FLOAT_EQ(v[0].v, 42.0f / 84.0f + 0.5f / 84.0f);
  EXPECT_FLOAT_EQ(v[2].v, 63.0f / 84.0f + 0.5f / 84.0f);
  EXPECT_EQ(v[2].x - v[0].x, 20.0f);
  EXPECT_EQ(v[2].y - v[0].y, 21.0f);
  // Visible enemies in the view get their bars instead.
  EXPECT_FALSE(PoolRects().empty());
}

TEST_F(UnitOverlaysTest, ACirclePulsesThroughItsCellsAndGoesAfterItsLifetime) {
  struct Case {
    float Age;
    int Frame;
  };
  // The ages fit steps of 0.15 s through the cells 0, 1, 2, 3, 2, 1, 0. At 0.61 s four steps have
  // passed, which gives cell 2 on the way back; at 1.04 s the seventh and last step still shows
  // cell 0.
  const Case cases[] = {{0.01f, 0}, {0.16f, 1}, {0.31f, 2}, {0.46f, 3}, {0.61f, 2}, {0.76f, 1}, {0.91f, 0}, {1.04f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Age);
    OrderCircles circles;
    circles.AddMove(math::vec3(1.0f, 2.0f, 3.0f), 10.0f);
    // Expire takes the current time, not an age. It drops circles past their lifetime and sets the
    // texture cell of those that stay.
    circles.Expire(10.0f + c.Age);
    ASSERT_EQ(circles.GetCircles().size(), 1u);
    const OrderCircles::Circle& circle = circles.GetCircles()[0];
    // The cells form a two by two grid, each half the texture wide and high: cell 3 starts at
    // (0.5, 0.5), cell 2 at (0, 0.5).
    EXPECT_FLOAT_EQ(circle.TexMin.x, 0.5f * static_cast<float>(c.Frame % 2));
    EXPECT_FLOAT_EQ(circle.TexMin.y, 0.5f * static_cast<float>(c.Frame / 2));
    EXPECT_FLOAT_EQ(circle.TexMax.x, circle.TexMin.x + 0.5f);
    EXPECT_FLOAT_EQ(circle.TexMax.y, circle.TexMin.y + 0.5f);
  }
  OrderCircles circles;
  circles.AddAttack(math::vec3(), 10.0f);
  // An age of 1.06 s is just past the lifetime, while 1.04 s above was still within it.
  circles.Expire(11.06f);
  EXPECT_TRUE(circles.GetCircles().empty());
}

TEST_F(UnitOverlaysTest, CirclesBecomeCameraFacingLabelsFlattenedByTheView) {
  OrderCircles circles;
  circles.AddMove(math::vec3(1.0f, 2.0f, 3.0f), 0.0f);
  circles.AddAttack(math::vec3(4.0f, 5.0f, 6.0f), 0.0f);
  circles.AddMove(math::vec3(7.0f, 8.0f, 9.0f), 0.0f);
  circles.Expire(0.2f);  // frame 1: u from 0.5, v from 0
  managers::LabelRender& labels = managers::LabelRender::Instance();
  labels.BeginFrame();
  // The view looks down at 45 degrees, so its vertical part is the root of 0.5, about 0.707, and
  // the circles are flattened to that height.
  circles.Draw(math::Normalize(math::vec3(0.0f, -1.0f, 1.0f)));
  const float height = std::sqrt(0.5f);
  EXPECT_NEAR(circles.GetCircles()[0].HeightFactor, height, 1e-6f);
  // One batch for the moves and one for the attack. The third circle joins the first one's batch
  // although an attack was added between them, giving 2 * 4 = 8 vertices with the second quad's
  // indices raised by 4.
  ASSERT_EQ(labels.GetBatches().size(), 2u);
  const managers::LabelRender::Batch& green = labels.GetBatches()[0];
  ASSERT_EQ(green.Vertices.size(), 8u);
  EXPECT_EQ(green.Indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  struct Corner {
    float Dx, Dy, U, V;
  };
  // The cell lies on the quad with a quarter turn: u changes from top to bottom and v from left to
  // right.
  const Corner corners[] = {{-1, height, 1.0f, 0.5f}, {1, height, 1.0f, 0.0f}, {1, -height, 0.5f, 0.0f}, {-1, -height, 0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const managers::LabelRender::Vertex& v = green.Vertices[static_cast<std::size_t>(i)];
    // All four vertices hold the circle's centre; only Offset tells the corners apart.
    EXPECT_TRUE(v.Position.Equals(math::vec3(1.0f, 2.0f, 3.0f)));
    EXPECT_FLOAT_EQ(v.Offset.x, corners[i].Dx);
    EXPECT_NEAR(v.Offset.y, corners[i].Dy, 1e-6f);
    EXPECT_FLOAT_EQ(v.TexCoord.x, corners[i].U);
    EXPECT_FLOAT_EQ(v.TexCoord.y, corners[i].V);
  }
  EXPECT_EQ(labels.GetBatches()[1].Vertices.size(), 4u);
}

TEST_F(UnitOverlaysTest, LabelsShareABatchByTextureNameWhateverTheCaseAndBatchesOutliveFrames) {
  managers::LabelRender& labels = managers::LabelRender::Instance();
  // Two separate texture objects whose names differ only in case, so sharing a batch cannot come
  // from comparing pointers.
  render::TexturePtr a(new render::Texture(L"Cursors/Circle.DDS"));
  render::TexturePtr b(new render::Texture(L"cursors/circle.dds"));
  labels.AddLabel(a, math::vec3(), 1.0f, math::vec2(0, 0), math::vec2(1, 1));
  labels.AddLabel(b, math::vec3(), 1.0f, math::vec2(0, 0), math::vec2(1, 1));
  ASSERT_EQ(labels.GetBatches().size(), 1u);
  EXPECT_EQ(labels.GetBatches()[0].Vertices.size(), 8u);
  // A frame without labels keeps the batch, empty.
  labels.BeginFrame();
  labels.Render();
  ASSERT_EQ(labels.GetBatches().size(), 1u);
  EXPECT_TRUE(labels.GetBatches()[0].Vertices.empty());
  EXPECT_TRUE(labels.GetBatches()[0].Indices.empty());
  // Unlike BeginFrame, which only empties the batches, Clear removes them.
  labels.Clear();
  EXPECT_TRUE(labels.GetBatches().empty());
}

TEST_F(UnitOverlaysTest, TheWindowsCirclesAgeInGameTime) {
  Game& game = Game::Instance();
  // With a fixed step the test moves the game's time itself through StepTimers, so the circle's
  // age does not depend on how fast the test runs.
  game.SetFixedStep(true);
  Select({mission.own[0]});
  window->SetCursorPoint(math::vec3(0.0f, 5.0f, 0.0f), true);
  window->IssueGroupMove(false, math::vec3(0.0f, 5.0f, 0.0f));
  ASSERT_EQ(window->GetOrderCircles().GetCircles().size(), 1u);
  game.StepTimers(1.0f);
  window->UpdateGame();
  ASSERT_EQ(window->GetOrderCircles().GetCircles().size(), 1u);
  // The age is now 1.0 + 0.1 = 1.1 s, past the lifetime; UpdateGame is what passes the new time on
  // to the circles.
  game.StepTimers(0.1f);
  window->UpdateGame();
  EXPECT_TRUE(window->GetOrderCircles().GetCircles().empty());
}

}  // namespace
