#include <gtest/gtest.h>

#include "Game/Session/Game.h"
#include "Models/ModelCache.h"

namespace {

TEST(GameSession, ReleasingTheManagersEmptiesTheModelCache) {
  models::ModelCacheImpl& cache = models::ModelCache::Instance();
  const models::ModelPtr before(new models::Model(L"before"));
  models::ModelPtr next = before;
  const auto previous = cache.SetLoader([&next](const std::wstring&) { return next; });
  ASSERT_EQ(cache.GetModel(L"tank.mdl"), before);
  Game::Instance().ReleaseManagers();
  // The model still held goes on; the next request reads the file again.
  EXPECT_EQ(before->ModelName, L"before");
  next = new models::Model(L"after");
  EXPECT_EQ(cache.GetModel(L"tank.mdl"), next);
  cache.SetLoader(previous);
  cache.Clear();
}

}  // namespace
