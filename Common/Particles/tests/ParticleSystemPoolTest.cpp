#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Particles/ParticleFile.h"
#include "Particles/ParticleSystemPool.h"

namespace {

using partsys::ParticleSystemPool;
using partsys::ParticleSystemPtr;

// A root whose "Particles" mount is a temporary folder holding the named template files.
class ParticleSystemPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("particles-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder_ / "Particles" / "sub");
    auto root = poly::CreateRootContext();
    root->Mount(L"Particles", poly::PolyContext_Impl_CRT::Create((folder_ / "Particles").wstring()));
    pool_.Clear();
  }
  void TearDown() override {
    pool_.Clear();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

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
  for (const wchar_t* name : {L"missing.psy", L"", L"sub", L"../outside.psy", L"sub/../../outside.psy"}) {
    SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
    EXPECT_THROW(pool_.Create(name), common::exception);
  }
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
  system->StopEmission();
  system->Start();
  EXPECT_FALSE(system->IsStopped());
  system->SetEnabled(false);
  EXPECT_FALSE(system->IsEnabled());
  const math::mat4x4 placed = math::mat4x4::Translation(math::vec3(1.0f, 2.0f, 3.0f));
  system->SetTransform(placed);
  system->Update();
  EXPECT_EQ(system->GetTransform(), placed);

  // A copy of a system starts emitting with the original's placement.
  system->StopEmission();
  const partsys::ParticleSystem copy(*system);
  EXPECT_FALSE(copy.IsStopped());
  EXPECT_EQ(copy.GetTransform(), placed);
}

}  // namespace

namespace {

TEST(ParticleSystemLifetimeTest, TheLongestEmitterSetsTheLifetimeAndALoopNeverEnds) {
  using partsys::EmitterTiming;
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
