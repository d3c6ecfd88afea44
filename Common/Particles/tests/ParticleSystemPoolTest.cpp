/*
 * Runs the particle system pool against real template files in a temporary folder. A name given to
 * Create is loaded once and kept as a template, and each caller gets a copy whose emitters join
 * the pool's list until the copy's last holder lets go. The pool and the time manager are single
 * instances shared by the tests, so the fixture empties the pool on both sides of a test and the
 * list of emitters is checked against its length at the start. The tests at the end check the
 * lifetime computed from emitter timings, without files.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Particles/ParticleFile.h"
#include "Particles/ParticleSystemPool.h"
#include "Scripts/EventTable.h"

namespace {

using partsys::ParticleSystemPool;
using partsys::ParticleSystemPtr;

// A root whose "Particles" mount is a temporary folder holding the named template files.
class ParticleSystemPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    // The process number keeps test programs that run side by side apart, and the counter does the
    // same for the tests within one program.
    folder_ = std::filesystem::temp_directory_path() /
              ("particles-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // The inner folder "sub" serves the test of bad names, which needs a name that exists but is
    // no file.
    std::filesystem::create_directories(folder_ / "Particles" / "sub");
    auto root = poly::CreateRootContext();
    root->Mount(L"Particles", poly::PolyContext_Impl_CRT::Create((folder_ / "Particles").wstring()));
    pool_.Clear();
  }
  void TearDown() override {
    pool_.Clear();
    // With an error code the removal doesn't throw, so a folder that can't be deleted doesn't fail
    // the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The file is written through a separate context on the same folder, so the pool knows nothing
  // of it until it is asked for the name. The name is widened character by character, which is
  // enough for plain ASCII.
  void WriteTemplate(const std::string& name) {
    partsys::ParticleSystem system;
    system.AddEmitter(partsys::EmitterPtr(new partsys::Emitter));
    partsys::SaveParticleSystem(system, std::wstring(name.begin(), name.end()),
                                poly::PolyContext(poly::PolyContext_Impl_CRT::Create((folder_ / "Particles").wstring())));
  }

  std::filesystem::path folder_;
  ParticleSystemPool& pool_ = ParticleSystemPool::Instance();
};

TEST_F(ParticleSystemPoolTest, EveryCreateGivesANewCopyOfOneTemplate) {
  WriteTemplate("exhaust.psy");
  const ParticleSystemPtr first = pool_.Create(L"exhaust.psy");
  const ParticleSystemPtr second = pool_.Create(L"exhaust.psy");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(pool_.GetTemplateCount(), 1u);

  // The template stays known though its file goes.
  std::filesystem::remove(folder_ / "Particles" / "exhaust.psy");
  EXPECT_TRUE(pool_.Create(L"exhaust.psy"));
  pool_.Clear();
  EXPECT_EQ(pool_.GetTemplateCount(), 0u);
  EXPECT_THROW(pool_.Create(L"exhaust.psy"), common::io_error);
  // Systems handed out live on after the templates went.
  first->SetVisible(false);
  EXPECT_FALSE(first->IsVisible());
}

TEST_F(ParticleSystemPoolTest, NamesWithoutATemplateFileFailAndStoreNothing) {
  // Besides a file that doesn't exist, these are an empty name, a folder, and two paths that climb
  // out of the mount, one of them by way of an existing folder.
  for (const wchar_t* name : {L"missing.psy", L"", L"sub", L"../outside.psy", L"sub/../../outside.psy"}) {
    SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
    // The common base class is expected, because the names fail for different reasons.
    EXPECT_THROW(pool_.Create(name), common::exception);
  }
  // Checked after all the failures: a load that throws must leave no empty entry that a later
  // Create would take for a template.
  EXPECT_EQ(pool_.GetTemplateCount(), 0u);
}

TEST_F(ParticleSystemPoolTest, ASystemFollowsItsOwnersCalls) {
  WriteTemplate("dust.psy");
  const ParticleSystemPtr system = pool_.Create(L"dust.psy");
  EXPECT_FALSE(system->IsStopped());
  EXPECT_TRUE(system->IsVisible());
  EXPECT_TRUE(system->IsEnabled());
  EXPECT_EQ(system->GetTransform(), math::mat4x4());
  EXPECT_TRUE(system->IsAlive());  // its emitter is in its first cycle

  system->StopEmission();
  EXPECT_TRUE(system->IsStopped());
  system->ResumeEmission();
  EXPECT_FALSE(system->IsStopped());
  // The system is stopped again first, so that the check after Start shows that Start by itself
  // lifts the stop.
  system->StopEmission();
  system->Start();
  EXPECT_FALSE(system->IsStopped());
  system->SetEnabled(false);
  EXPECT_FALSE(system->IsEnabled());
  const math::mat4x4 placed = math::mat4x4::Translation(math::vec3(1.0f, 2.0f, 3.0f));
  system->SetTransform(placed);
  // The system is disabled at this point; an update must still leave its placement alone.
  system->Update();
  EXPECT_EQ(system->GetTransform(), placed);

  // A copy of a system starts emitting with the original's placement.
  system->StopEmission();
  const partsys::ParticleSystem copy(*system);
  EXPECT_FALSE(copy.IsStopped());
  EXPECT_EQ(copy.GetTransform(), placed);
}

TEST_F(ParticleSystemPoolTest, CopiesAreListedRunIndependentlyAndLeaveTheListWithTheirLastHolder) {
  managers::TimeManager::Instance().Reset();
  WriteTemplate("smoke.psy");
  // Emitters listed before this test are allowed for: the checks below count from here, and new
  // emitters are expected at the end in the order of creation.
  const std::size_t before = pool_.GetEmitters().size();
  ParticleSystemPtr first = pool_.Create(L"smoke.psy");
  ParticleSystemPtr second = pool_.Create(L"smoke.psy");
  ASSERT_EQ(pool_.GetEmitters().size(), before + 2);
  EXPECT_EQ(pool_.GetEmitters()[before], first->GetEmitters()[0].get());
  EXPECT_EQ(first->GetEmitters()[0]->Owner, first.get());
  // The template's emitter is not listed: only copies run.
  EXPECT_NE(first->GetEmitters()[0], pool_.LoadTemplate(L"smoke.psy")->GetEmitters()[0]);

  // Copies run apart: one stopped keeps its particles, the other goes on emitting.
  managers::TimeManager::Instance().Clock().Start();
  managers::TimeManager::Instance().Advance(0.5f);
  pool_.UpdateAll();
  // Both copies come from one template and have run for the same time, so they must hold equal
  // numbers of particles.
  const std::size_t born = first->GetEmitters()[0]->Particles.size();
  EXPECT_GT(born, 0u);
  EXPECT_EQ(second->GetEmitters()[0]->Particles.size(), born);
  first->StopEmission();
  managers::TimeManager::Instance().Advance(0.25f);
  pool_.UpdateAll();
  // At most as many as before: a stopped emitter gives birth to none, but its particles may reach
  // the end of their life meanwhile.
  EXPECT_LE(first->GetEmitters()[0]->Particles.size(), born);
  EXPECT_GT(second->GetEmitters()[0]->Particles.size(), born);

  // After Clear the copies stay listed and keep running.
  pool_.Clear();
  EXPECT_EQ(pool_.GetEmitters().size(), before + 2);
  pool_.UpdateAll();

  // The last holder's release takes the emitters off the list at once.
  first.reset();
  // Asserted before indexing. The second copy's emitter has moved down into the place the first
  // one left.
  ASSERT_EQ(pool_.GetEmitters().size(), before + 1);
  EXPECT_EQ(pool_.GetEmitters()[before], second->GetEmitters()[0].get());
  second.reset();
  EXPECT_EQ(pool_.GetEmitters().size(), before);
  // An emitter not listed is ignored.
  partsys::Emitter stray;
  pool_.UnregisterEmitter(&stray);
  EXPECT_EQ(pool_.GetEmitters().size(), before);
  // The clock was started and moved on above; it is put back for the tests that follow.
  managers::TimeManager::Instance().Reset();
}

TEST_F(ParticleSystemPoolTest, CreateLogsTheNameWhileTheScriptEventExists) {
  WriteTemplate("fire.psy");
  const std::string logName = (folder_ / "game.log").string();
  debug::LogFile& log = debug::LogFile::Instance();
  log.Open(std::wstring(logName.begin(), logName.end()));
  // Three calls are made: before the event exists, while it exists, and after it is cleared. Just
  // the middle one may leave a line in the log.
  pool_.Create(L"fire.psy");
  scripts::EventTable::Instance().Set(L"log.particles.Create", new scripts::Event);
  pool_.Create(L"fire.psy");
  scripts::EventTable::Instance().Clear(L"log.particles.Create");
  pool_.Create(L"fire.psy");
  // The log is closed before it is read, so that no text is still waiting to be written.
  log.Close();
  log.Reset();
  std::ifstream in(logName);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t at = text.find("Create PartSys(fire.psy)\n");
  ASSERT_NE(at, std::string::npos) << text;
  // A second search from just behind the first hit finds nothing, which makes the logged line the
  // single one.
  EXPECT_EQ(text.find("Create PartSys", at + 1), std::string::npos) << text;
}

TEST_F(ParticleSystemPoolTest, ANameDifferingInCaseIsAnotherTemplate) {
  WriteTemplate("dust.psy");
  // Both spellings get a file of their own, so that each name can be loaded on a file system that
  // tells cases apart.
  WriteTemplate("Dust.psy");
  pool_.Create(L"dust.psy");
  pool_.Create(L"Dust.psy");
  EXPECT_EQ(pool_.GetTemplateCount(), 2u);
}

}  // namespace

namespace {

TEST(ParticleSystemLifetimeTest, TheLongestEmitterSetsTheLifetimeAndALoopNeverEnds) {
  using partsys::EmitterTiming;
  // An emitter's lifetime is its start, its own life, its particles' life and the size of the
  // spread added up: 0.5 + 1 + 2 + 0.5 = 4. In the third case the first emitter gives 2 and the
  // second 1 + 2 + 1 + 0.5 = 4.5, the spread of -0.5 counting without its sign. One looping
  // emitter makes the result -1, whatever the others have, and no emitters give 0.
  const struct {
    std::vector<EmitterTiming> emitters;
    float lifetime;
  } cases[] = {
      {{}, 0.0f},
      {{{0.5f, 1.0f, false, 2.0f, 0.5f}}, 4.0f},
      {{{0.0f, 1.0f, false, 1.0f, 0.0f}, {1.0f, 2.0f, false, 1.0f, -0.5f}}, 4.5f},
      {{{0.0f, 1.0f, false, 1.0f, 0.0f}, {0.0f, 1.0f, true, 1.0f, 0.0f}}, -1.0f},
  };
  for (const auto& c : cases) {
    partsys::ParticleSystemPtr system(new partsys::ParticleSystem);
    for (const EmitterTiming& timing : c.emitters) system->AddEmitterTiming(timing);
    EXPECT_FLOAT_EQ(system->GetLongestLifetime(), c.lifetime);
    // Copies keep the template's timing.
    partsys::ParticleSystemPtr copy(new partsys::ParticleSystem(*system));
    EXPECT_FLOAT_EQ(copy->GetLongestLifetime(), c.lifetime);
  }
}

}  // namespace
