// Patch streaming: slots follow the views and the keep times of the cache clock, edited patches go
// to "Temp/" (and stay listed while the write fails), temporary holds end, and nothing a camera
// does changes the ground or moves an object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Foundation/common/Exception.h"
#include "Foundation/geometry/BaseCamera.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/MapFolderFixture.h"
#include "support/Simulation.h"
#include "support/TestLeaves.h"

namespace {

using map::GameMap;
using map::MapLeaf;

// A camera straight above the point, seeing a square of about `reach` units around it.
void LookDownAt(math::BaseCamera& camera, float x, float z, float reach = 60.0f) {
  // The angle is a right angle, so the half width of the view equals the distance below the
  // camera. With reach 60 the camera stands at height 100: at ground height 40 it sees 60 units to
  // each side, at height 0 it sees 100.
  camera.SetPerspective(1.5707963f, 1.0f, 400.0f);
  // Looking straight down rules out the y axis as the upright of the picture, because it would lie
  // along the view direction; z takes its place.
  camera.SetViewNormalized(math::vec3(x, 40.0f + reach, z), math::vec3(0.0f, -1.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f));
}

// Fixture with one loaded map and a cache clock that the tests move by hand. The map is the
// process-wide instance, so each test loads "Hills" afresh before it registers views.
class MapStreamingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to be on disk before Load reads it.
    folders_.Write(L"Hills", map::testing::PreparedPicture());
    Map().Load(L"Hills");
    // With manual steps the keep times depend on the seconds passed to Step and not on how fast
    // the test runs.
    Map().GetCacheClock().SetManualStep(true);
  }
  GameMap& Map() { return GameMap::Instance(); }
  // Gives a reference into the map's own slots, so a test can fetch it once and watch its state
  // change over several frames.
  MapLeaf& Slot(float x, float z) { return Map().GetPatchSlot(Map().FindPatchIndex(x, z)); }
  // One frame: the views' updates, then the cache pass after `seconds` of the cache clock.
  void Frame(const std::vector<int>& views, float seconds, bool saving = false) {
    // Views go first, so that a slot a view has just found or left has its new count before the
    // cache pass judges its age.
    for (const int id : views) {
      if (saving) {
        Map().UpdateVisiblePatches(Map().GetCacheEntry(id));
      } else {
        Map().StreamVisiblePatches(Map().GetCacheEntry(id));
      }
    }
    // The clock moves between the two halves: the seconds of a frame already count for a slot
    // hidden in that same frame.
    Map().GetCacheClock().Step(seconds);
    if (saving) {
      Map().UpdatePatchCacheSaving();
    } else {
      Map().UpdatePatchCache();
    }
  }

  // A member, so the folders outlast the test body and every frame that reads from or writes to
  // them.
  map::testing::MapFolders folders_;
};

// The automatic id goes on from the explicit 5 to 6 and does not fill the free 1. A null camera
// gets an entry like any other.
TEST_F(MapStreamingTest, ViewsRegisterUnderIdsAndUnknownIdsFail) {
  math::BaseCamera a, b;
  EXPECT_EQ(Map().RegisterView(&a), 0);
  EXPECT_EQ(Map().RegisterView(&b, 5), 5);
  EXPECT_EQ(Map().RegisterView(nullptr), 6);
  EXPECT_EQ(Map().GetCacheEntry(5).Camera, &b);
  try {
    // Caught by hand because the message is checked too; ADD_FAILURE is reached only if the lookup
    // does not throw.
    Map().GetCacheEntry(7);
    ADD_FAILURE() << "found";
  } catch (const common::failure& e) {
    EXPECT_NE(e.message().find(L"Cache[7] not found"), std::wstring::npos);
  }
  Map().ClearViewCaches();
  EXPECT_EQ(Map().GetViewCount(), 0u);
}

// Follows one slot through seen, hidden, seen again, hidden and released, with a keep time of
// about three seconds. Being seen again has to restart that time.
TEST_F(MapStreamingTest, ASlotIsKeptForTheKeepTimeAndComesBackWithoutReload) {
  math::BaseCamera camera;
  LookDownAt(camera, -200.0f, -200.0f);
  const int view = Map().RegisterView(&camera);
  MapLeaf& corner = Slot(-200.0f, -200.0f);
  // Kept as a bare address, to show at the end that the same patch object is still there after the
  // release.
  const map::BasePatch* ground = corner.Patch.get();

  EXPECT_TRUE(Map().StreamVisiblePatches(Map().GetCacheEntry(view)));
  EXPECT_EQ(corner.State, map::SlotState::SlotSeen);
  EXPECT_EQ(corner.ViewCount, 1);
  const std::size_t loaded = Map().GetLoadedSlots().size();
  EXPECT_GE(loaded, 1u);
  EXPECT_LT(loaded, 16u);
  // Nothing changed: no culling.
  EXPECT_FALSE(Map().StreamVisiblePatches(Map().GetCacheEntry(view)));
  // A second count for the same view would keep the slot from reaching 0 when that view leaves.
  EXPECT_EQ(corner.ViewCount, 1);

  LookDownAt(camera, 200.0f, 200.0f);
  Frame({view}, 0.5f);
  EXPECT_EQ(corner.ViewCount, 0);
  EXPECT_EQ(corner.State, map::SlotHidden);
  // 0.5 + 2.0 = 2.5 seconds since the view left, still inside the keep time.
  Frame({view}, 2.0f);
  EXPECT_EQ(corner.State, map::SlotHidden);

  // Back within the keep time: seen again, not listed twice.
  LookDownAt(camera, -200.0f, -200.0f);
  Frame({view}, 0.1f);
  EXPECT_EQ(corner.State, map::SlotState::SlotSeen);
  // A hidden slot stays in the loaded list, so seeing it again must not append it a second time.
  EXPECT_EQ(std::count(Map().GetLoadedSlots().begin(), Map().GetLoadedSlots().end(), &corner), 1);

  LookDownAt(camera, 200.0f, 200.0f);
  Frame({view}, 0.1f);
  // 0.1 + 2.9 = 3.0 seconds is still kept, and the next 0.2 go past the limit. Had the earlier 2.5
  // hidden seconds been added, the slot would be gone by now.
  Frame({view}, 2.9f);
  EXPECT_EQ(corner.State, map::SlotHidden);
  Frame({view}, 0.2f);
  // A released slot takes as its state the place it would be loaded from: "LoadPatches" here,
  // "LoadTemp" once an edited copy was written.
  EXPECT_EQ(corner.State, map::LoadPatches);
  EXPECT_EQ(std::count(Map().GetLoadedSlots().begin(), Map().GetLoadedSlots().end(), &corner), 0);
  // The ground stays through it all.
  EXPECT_EQ(corner.Patch.get(), ground);
}

TEST_F(MapStreamingTest, AViewCullsTheNextMapWithoutItsCameraMoving) {
  math::BaseCamera camera;
  LookDownAt(camera, -200.0f, -200.0f);
  const int view = Map().RegisterView(&camera);
  Frame({view}, 0.1f);
  Map().Load(L"Hills");
  EXPECT_TRUE(Map().GetCacheEntry(view).VisibleSlots.empty());
  // The result is false because the camera stands still, yet the call does cull: the view's list
  // was empty before it and the slot is seen after it.
  EXPECT_FALSE(Map().StreamVisiblePatches(Map().GetCacheEntry(view)));
  EXPECT_EQ(Slot(-200.0f, -200.0f).State, map::SlotState::SlotSeen);
  EXPECT_EQ(Slot(-200.0f, -200.0f).ViewCount, 1);
}

// ViewCount holds one count per view, and the keep time starts when the last of them is gone.
TEST_F(MapStreamingTest, ASlotTwoViewsShareStaysUntilNeitherSeesIt) {
  math::BaseCamera first, second;
  LookDownAt(first, -200.0f, -200.0f);
  LookDownAt(second, -190.0f, -190.0f);
  const int a = Map().RegisterView(&first);
  const int b = Map().RegisterView(&second);
  MapLeaf& corner = Slot(-200.0f, -200.0f);
  Frame({a, b}, 0.1f);
  EXPECT_EQ(corner.ViewCount, 2);

  LookDownAt(first, 200.0f, 200.0f);
  // Five seconds exceed the keep time, but the second view still counts, so the slot does not even
  // become hidden.
  Frame({a, b}, 5.0f);
  EXPECT_EQ(corner.ViewCount, 1);
  EXPECT_EQ(corner.State, map::SlotState::SlotSeen);

  LookDownAt(second, 200.0f, 200.0f);
  Frame({a, b}, 0.1f);
  EXPECT_EQ(corner.State, map::SlotHidden);
  Frame({a, b}, 3.0f);
  EXPECT_EQ(corner.State, map::LoadPatches);
}

// An edited patch may be let go only after its copy is written. The test blocks the write first,
// then clears the way and expects the next pass to finish the job.
TEST_F(MapStreamingTest, TheSavingPassWritesEditedPatchesToTempAndRetriesAFailedWrite) {
  math::BaseCamera camera;
  LookDownAt(camera, -200.0f, -200.0f);
  const int view = Map().RegisterView(&camera);
  MapLeaf& corner = Slot(-200.0f, -200.0f);
  // The unedited counterpart: it must leave no file behind.
  MapLeaf& next = Slot(-200.0f, -60.0f);
  Frame({view}, 0.1f, true);
  ASSERT_EQ(corner.State, map::SlotState::SlotSeen);
  // The flag alone marks the patch as edited; the heights need not differ.
  corner.Patch->Changed = 1;
  const int index = Map().GetPatchIndex(corner);
  const auto patchFile = folders_.Native(L"Hills/" + GameMap::PatchFileName(index, map::LoadTemp));

  // "Temp/" cannot take files: the slot stays listed and is tried again.
  const auto temp = folders_.Native(L"Hills/Temp");
  // A plain file named "Temp" makes every write below it fail, without relying on access rights.
  std::filesystem::remove_all(temp);
  std::ofstream(temp) << "in the way";
  LookDownAt(camera, 200.0f, 200.0f);
  Frame({view}, 0.1f, true);
  Frame({view}, 3.5f, true);
  EXPECT_EQ(corner.State, map::SlotHidden);
  // LoadFrom must not change before the write succeeds, or the next load would look for a copy
  // that does not exist.
  EXPECT_EQ(corner.LoadFrom, map::LoadPatches);
  EXPECT_EQ(std::count(Map().GetLoadedSlots().begin(), Map().GetLoadedSlots().end(), &corner), 1);

  std::filesystem::remove(temp);
  std::filesystem::create_directories(temp);
  // A tenth of a second is enough, since the keep time ran out long ago and the slot is tried
  // again on each pass.
  Frame({view}, 0.1f, true);
  EXPECT_EQ(corner.LoadFrom, map::LoadTemp);
  EXPECT_EQ(corner.State, map::LoadTemp);
  EXPECT_TRUE(std::filesystem::exists(patchFile));
  EXPECT_TRUE(std::filesystem::exists(folders_.Native(L"Hills/" + GameMap::HeightsFileName(index, map::LoadTemp))));
  // An unedited patch is only let go.
  EXPECT_EQ(next.LoadFrom, map::LoadPatches);
  EXPECT_FALSE(std::filesystem::exists(
      folders_.Native(L"Hills/" + GameMap::PatchFileName(Map().GetPatchIndex(next), map::LoadTemp))));
  // The copy reads back as the game reads an edited patch.
  EXPECT_NE(Map().StreamPatch(index), nullptr);

  // The copies belong to the loaded map: unloading removes them, so edits kept there do not reach
  // the next load.
  Map().Unload();
  EXPECT_FALSE(std::filesystem::exists(patchFile));
}

// A hold keeps a patch without any view. It is tracked by the slot's Temporary field and a list of
// its own, while the slot's State stays as it was.
TEST_F(MapStreamingTest, TemporaryHoldsEndAfterTenSecondsOrWhenAViewSeesTheSlot) {
  math::BaseCamera camera;
  LookDownAt(camera, -200.0f, -200.0f);
  const int view = Map().RegisterView(&camera);
  MapLeaf& corner = Slot(-200.0f, -200.0f);
  MapLeaf& far = Slot(200.0f, 200.0f);
  Frame({view}, 0.1f);
  EXPECT_FALSE(Map().LoadPatchTemporarily(corner));  // seen
  ASSERT_TRUE(Map().LoadPatchTemporarily(far));
  EXPECT_FALSE(Map().LoadPatchTemporarily(far));  // held already
  EXPECT_EQ(far.State, map::LoadPatches);
  far.Patch->Changed = 1;
  Frame({view}, 9.0f, true);
  EXPECT_EQ(Map().GetTemporarySlots().size(), 1u);
  // 9.0 + 1.5 = 10.5 seconds since the hold began, past the ten it lasts.
  Frame({view}, 1.5f, true);
  EXPECT_TRUE(Map().GetTemporarySlots().empty());
  EXPECT_EQ(far.Temporary, 0);
  // Never seen, so never written back.
  EXPECT_EQ(far.LoadFrom, map::LoadPatches);

  MapLeaf& other = Slot(200.0f, -200.0f);
  ASSERT_TRUE(Map().LoadPatchTemporarily(other));
  LookDownAt(camera, 200.0f, -200.0f);
  // After 0.1 seconds the hold is far from its end; being seen is what ends it, and the slot goes
  // over to the view's count.
  Frame({view}, 0.1f);
  EXPECT_EQ(other.Temporary, 0);
  EXPECT_EQ(other.State, map::SlotState::SlotSeen);
  EXPECT_TRUE(Map().GetTemporarySlots().empty());
}

// ---- The ground does not depend on the cameras --------------------------------------------------------

constexpr int StreamingTicks = 40;

// Walkers ordered about a loaded map while a camera pans along its own path; each tick's check
// carries the ground under every walker as well as the synchronised state.
std::vector<std::vector<std::uint8_t>> RunWithCamera(float cameraX, float cameraZ, float pan) {
  // Both runs build the same world from scratch, so the camera's path is the one thing that
  // differs between them.
  objects::testing::Simulation sim;
  sim.WriteFixtures();
  map::testing::MapFolders folders(false);
  folders.Write(L"Hills", map::testing::PreparedPicture());
  boost::intrusive_ptr<objects::testing::WalkerDesc> walker(new objects::testing::WalkerDesc);
  walker->Step = 2.5f;
  sim.WriteDesc(L"walker.dsc", *walker);
  GameMap& map = GameMap::Instance();
  map.Load(L"Hills");
  map.GetCacheClock().SetManualStep(true);
  math::BaseCamera camera;
  const int view = map.RegisterView(&camera);

  std::vector<objects::GameObjectPtr> units;
  for (int i = 0; i < 12; ++i) {
    // The walkers stand on a diagonal from (-220, -200) to (176, 130), and so on ground that
    // different camera paths stream at different times.
    units.push_back(sim.Place(L"walker.dsc", math::vec3(-220.0f + 36.0f * float(i), 0.0f, -200.0f + 30.0f * float(i))));
  }
  sim.Start();
  // A fixed seed gives both runs the same orders. The generator is separate from the simulation's,
  // so drawing from it leaves the simulated state alone.
  math::RandomGenerator clicks(11);
  std::vector<std::vector<std::uint8_t>> checks;
  for (int tick = 1; tick <= StreamingTicks; ++tick) {
    const objects::GameObjectPtr& unit = units[clicks.Next() % units.size()];
    // The remainder 0 to 479 becomes a coordinate from -240 to 239.
    const math::vec3 goal(float(clicks.Next() % 480) - 240.0f, 0.0f, float(clicks.Next() % 480) - 240.0f);
    sim.Queue(unit, new objects::MoveToCommand(goal, false, 0.0f), objects::GameObjectCommand::Replace);

    // With a pan of 12 from -240 the camera goes from x = -228 at tick 1 to 240 at tick 40.
    LookDownAt(camera, cameraX + pan * float(tick), cameraZ);
    // Objects do not move when their patches stream in or out.
    std::vector<math::vec3> before;
    for (const auto& u : units) before.push_back(u->GetCurrentPosition());
    map.StreamVisiblePatches(map.GetCacheEntry(view));
    // A whole second per tick lets slots outlive their keep time during the run, so releases are
    // tested as well as loads.
    map.GetCacheClock().Step(1.0f);
    map.UpdatePatchCacheSaving();
    for (std::size_t i = 0; i < units.size(); ++i) EXPECT_EQ(units[i]->GetCurrentPosition(), before[i]) << "tick " << tick;

    sim.Run(1);
    std::vector<std::uint8_t> check = sim.Checks().back();
    for (const auto& u : units) {
      // Starts at 0 so that an unanswered query adds the same bytes in both runs; the flag pushed
      // below tells it from ground at height 0.
      float h = 0.0f;
      const bool answered = map.GetGroundHeight(u->GetCurrentPosition(), h);
      check.push_back(answered ? 1 : 0);
      // The bytes of the float are compared, not its value, so the smallest difference in the
      // height shows.
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&h);
      check.insert(check.end(), bytes, bytes + sizeof h);
    }
    checks.push_back(std::move(check));
  }
  return checks;
}

TEST(MapStreamingDeterminism, CamerasOverDifferentPlacesGiveTheSameBits) {
  const auto west = RunWithCamera(-220.0f, -220.0f, 0.0f);
  const auto panning = RunWithCamera(-240.0f, 200.0f, 12.0f);
  ASSERT_EQ(west.size(), static_cast<std::size_t>(StreamingTicks));
  ASSERT_EQ(panning.size(), west.size());
  // Stops at the first tick that differs, since later ones would differ as a consequence. The
  // ticks of a run start at 1, hence the + 1.
  for (int tick = 0; tick < StreamingTicks; ++tick) ASSERT_EQ(west[tick], panning[tick]) << "tick " << tick + 1;
  // Guards against an empty success: two runs in which nothing happened would be equal too.
  EXPECT_NE(west.front(), west.back());
}

}  // namespace
