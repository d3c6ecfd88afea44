/*
 * Checks the name lookups of a model and the sharing of models in the cache. The cache is
 * process-wide, so the fixture swaps in a counting loader, empties the cache around each test and
 * puts the former loader back.
 */
#include <gtest/gtest.h>

#include "GameComponents/Model/Model.h"
#include "GameComponents/Model/ModelCache.h"

namespace {

TEST(Model, LooksNamesUpIgnoringCaseFirstMatchWins) {
  models::Model model(L"tank");
  model.LocatorNames = {L"pivot_a", L"Turret", L"TURRET"};
  model.AnimationNames = {L"Idle_Gunner"};
  EXPECT_EQ(model.GetLocatorId(L"PIVOT_A"), 0);
  // Both index 1 and index 2 match when case is ignored, and the lower one is returned.
  EXPECT_EQ(model.GetLocatorId(L"turret"), 1);
  EXPECT_EQ(model.GetLocatorId(L"turre"), -1);
  EXPECT_EQ(model.GetAnimationId(L"idle_gunner"), 0);
  EXPECT_EQ(model.GetAnimationId(L"walk"), -1);
  EXPECT_EQ(models::Model().GetLocatorId(L"pivot_a"), -1);
}

class ModelCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    models::ModelCache::Instance().Clear();
    previous_ = models::ModelCache::Instance().SetLoader([this](const std::wstring& name) {
      ++loads_;
      return name == L"missing.mdl" ? models::ModelPtr() : models::ModelPtr(new models::Model(name));
    });
  }
  void TearDown() override {
    // The test loader captures this fixture, so it must be gone from the cache before the fixture
    // is destroyed.
    models::ModelCache::Instance().SetLoader(previous_);
    models::ModelCache::Instance().Clear();
  }
  int loads_ = 0;
  models::ModelCacheImpl::Loader previous_;
};

TEST_F(ModelCacheTest, SharesLoadedModelsAndRetriesMissingOnes) {
  auto& cache = models::ModelCache::Instance();
  EXPECT_FALSE(cache.GetModel(L""));
  EXPECT_EQ(loads_, 0);

  const models::ModelPtr first = cache.GetModel(L"Units/tank.mdl");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->ModelName, L"Units/tank.mdl");
  EXPECT_EQ(cache.GetModel(L"Units/tank.mdl"), first);
  EXPECT_EQ(loads_, 1);

  EXPECT_FALSE(cache.GetModel(L"missing.mdl"));
  EXPECT_FALSE(cache.GetModel(L"missing.mdl"));
  // One load for the tank plus one for each of the two failed requests.
  EXPECT_EQ(loads_, 3);
}

TEST(ModelCacheWithoutLoader, GivesNoModel) {
  auto& cache = models::ModelCache::Instance();
  const auto previous = cache.SetLoader(nullptr);
  // This needs the tank to be uncached, since a stored model is returned even without a loader.
  EXPECT_FALSE(cache.GetModel(L"Units/tank.mdl"));
  cache.SetLoader(previous);
}

}  // namespace
