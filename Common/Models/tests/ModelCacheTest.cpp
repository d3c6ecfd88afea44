/*
 * Checks that the model cache reads a name once, shares the result and forgets it on Clear. Tests
 * save real model files through the folder fixture or install a loader that answers in place of
 * the files, then compare the returned pointers to tell a shared model from a newly read one.
 */
#include <gtest/gtest.h>

#include "Models/ModelInstance.h"
#include "ModelFixtures.h"

namespace {

using models_test::ModelFolder;
using models_test::TankModel;

// One instance serves every test here, so a test that installs a loader puts the previous one
// back.
models::ModelCacheImpl& Cache() { return models::ModelCache::Instance(); }

class ModelCacheTest : public ::testing::Test {
 protected:
  ModelFolder folder;
};

TEST_F(ModelCacheTest, OneNameIsReadOnceAndShared) {
  folder.Save(*TankModel(), L"tank.mdl");
  const models::ModelPtr first = Cache().GetModel(L"tank.mdl");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->ModelName, L"tank.mdl");
  // The file is not read again: its loss goes unnoticed.
  std::filesystem::remove(folder.Path() / "tank.mdl");
  EXPECT_EQ(Cache().GetModel(L"tank.mdl"), first);
}

TEST_F(ModelCacheTest, NamesAreComparedExactly) {
  folder.Save(*TankModel(), L"tank.mdl");
  folder.Save(*TankModel(), L"TANK.mdl");
  folder.Save(*TankModel(), L"vehicles/tank.mdl");
  const models::ModelPtr lower = Cache().GetModel(L"tank.mdl");
  const models::ModelPtr upper = Cache().GetModel(L"TANK.mdl");
  ASSERT_TRUE(lower && upper);
  EXPECT_NE(lower, upper);
  // Both spellings load, yet they give two models: the separator is part of the name being
  // compared.
  EXPECT_NE(Cache().GetModel(L"vehicles/tank.mdl"), Cache().GetModel(L"vehicles\\tank.mdl"));
}

TEST_F(ModelCacheTest, AnEmptyNameAsksNobody) {
  int asked = 0;
  const auto previous = Cache().SetLoader([&asked](const std::wstring&) {
    ++asked;
    return models::ModelPtr();
  });
  EXPECT_FALSE(Cache().GetModel(L""));
  EXPECT_EQ(asked, 0);
  Cache().SetLoader(previous);
}

TEST_F(ModelCacheTest, ClearKeepsHeldModelsWorkingAndReadsTheFileAgain) {
  folder.Save(*TankModel(), L"tank.mdl");
  objects::ModelInstance instance;
  instance.SetModel(Cache().GetModel(L"tank.mdl"), 0);
  // A raw pointer is enough, because the instance keeps the old model alive; the model read later
  // therefore cannot have the same address.
  const models::Model* before = instance.GetModel().get();
  Cache().Clear();
  instance.UpdateFrames();
  EXPECT_EQ(instance.GetLocatorId(L"flag"), 1);
  const models::ModelPtr again = Cache().GetModel(L"tank.mdl");
  ASSERT_TRUE(again);
  EXPECT_NE(again.get(), before);
}

TEST_F(ModelCacheTest, AFailedLoadLeavesNothingBehind) {
  folder.WriteBytes("tank.mdl", "not a model");
  // The same name must load after the file is replaced, so the failed attempt may not leave an
  // entry behind.
  EXPECT_THROW(Cache().GetModel(L"tank.mdl"), common::archive_error);
  folder.Save(*TankModel(), L"tank.mdl");
  EXPECT_TRUE(Cache().GetModel(L"tank.mdl"));
}

TEST_F(ModelCacheTest, AnInstalledLoaderReplacesTheFilesUntilRemoved) {
  folder.Save(*TankModel(), L"tank.mdl");
  const models::ModelPtr made(new models::Model(L"made"));
  auto previous = Cache().SetLoader([&made](const std::wstring& name) {
    return name == L"tank.mdl" ? made : models::ModelPtr();
  });
  EXPECT_EQ(Cache().GetModel(L"tank.mdl"), made);
  // An empty answer means no model, and is not kept.
  EXPECT_FALSE(Cache().GetModel(L"other.mdl"));
  Cache().SetLoader(previous);
  // Removing the loader does not drop what it supplied: the kept model is returned until Clear,
  // and only then is the file read.
  EXPECT_EQ(Cache().GetModel(L"tank.mdl"), made);
  Cache().Clear();
  EXPECT_EQ(Cache().GetModel(L"tank.mdl")->ModelName, L"tank.mdl");
}

}  // namespace
