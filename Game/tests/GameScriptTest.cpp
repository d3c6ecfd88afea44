// The script table "game" as the mission script calls it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Game/Application/GameApplication.h"
#include "MissionScriptGlobal.h"
#include "Platform/Debug/Sinks.h"
#include "SessionMapFixture.h"
#include "support/Simulation.h"

namespace {

class GameScriptTest : public SessionMapTest {
 protected:
  GameScriptTest() {
    previous_ = platform::SetMessageBoxSink([this](const platform::MessageBoxRequest& request) {
      boxes.push_back(request);
      return platform::IDOK;
    });
  }
  ~GameScriptTest() override { platform::SetMessageBoxSink(previous_); }

  void Run(const std::wstring& text) { game.GetScriptState().DoString(text, L"=test"); }

  std::vector<platform::MessageBoxRequest> boxes;

 private:
  platform::MessageBoxSink previous_;
};

TEST_F(GameScriptTest, CameraAtPlacesTheCameraAroundThePosition) {
  for (const wchar_t* call : {L"game.CameraAt({10, 5, 20}, 30, 90, 70)", L"game.CameraAt(10, 5, 20, 30, 90, 70)"}) {
    SCOPED_TRACE(std::string(call, call + std::wcslen(call)));
    game.ApplyCameraChange();
    Run(call);
    EXPECT_TRUE(game.IsCameraMoved());
    EXPECT_NEAR(math::Distance(Camera().eye, math::vec3(10.0f, 5.0f, 20.0f)), 70.0f, 1e-3f);
    // 30 degrees from straight down.
    EXPECT_NEAR(Camera().dir.y, -std::cos(math::Pi / 6.0f), 1e-4f);
    game.ResetCamera(true);
  }
}

TEST_F(GameScriptTest, CameraAtWithoutAllItsArgumentsDoesNothing) {
  const math::vec3 eye = Camera().eye;
  Run(L"game.CameraAt({10, 5, 20}, 30, 90)");
  Run(L"game.CameraAt()");
  Run(L"game.CameraAt('here', 30, 90, 70)");
  Run(L"game.CameraAt({10, 5, 20}, 30, 90, 0/0)");
  Run(L"game.CameraAt({1/0, 5, 20}, 30, 90, 70)");
  EXPECT_EQ(Camera().eye, eye);
}

TEST_F(GameScriptTest, ASavedCameraIsRestored) {
  const math::vec3 eye = Camera().eye;
  const math::vec3 dir = Camera().dir;
  Run(L"saved = game.CameraSave()\n"
      L"count = #saved\n"
      L"game.CameraAt({100, 5, 100}, 10, 0, 90)\n");
  EXPECT_EQ(MissionScriptGlobal("count"), 3.0);
  ASSERT_GT(math::Distance(Camera().eye, eye), 10.0f);
  game.ApplyCameraChange();
  Run(L"game.CameraRestore(saved)");
  EXPECT_TRUE(game.IsCameraMoved());
  EXPECT_NEAR(math::Distance(Camera().eye, eye), 0.0f, 1e-3f);
  EXPECT_NEAR(math::Distance(Camera().dir, dir), 0.0f, 1e-5f);
}

TEST_F(GameScriptTest, ARestoreWithoutThreePositionsDoesNothing) {
  const math::vec3 eye = Camera().eye;
  for (const wchar_t* call : {L"game.CameraRestore()", L"game.CameraRestore(5)", L"game.CameraRestore({{1, 2, 3}, {0, -1, 0}})",
                              L"game.CameraRestore({{1, 2, 3}, 'down', {0, 0, 1}})",
                              L"game.CameraRestore({{1, 2, 3}, {0, -1, 0}, {0, 0/0, 1}})"}) {
    Run(call);
  }
  EXPECT_EQ(Camera().eye, eye);
}

TEST_F(GameScriptTest, CameraLockTakesItsArgumentAndDefaultsToOn) {
  Run(L"game.CameraLock()");
  EXPECT_TRUE(game.IsCameraLocked());
  Run(L"game.CameraLock(false)");
  EXPECT_FALSE(game.IsCameraLocked());
  Run(L"game.CameraLock(true)");
  EXPECT_TRUE(game.IsCameraLocked());
  EXPECT_FALSE(game.MoveCamera(math::vec3(1.0f, 0.0f, 0.0f)));
}

TEST_F(GameScriptTest, WithoutTheGuisBoxAMessageGoesToTheProgramsOwnAndTheLog) {
  objects::testing::LogCapture log;
  Run(L"game.MessageBox('Bridge taken')\ngame.MessageBox()");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Bridge taken");
  EXPECT_EQ(boxes[0].caption, L"");
  EXPECT_TRUE(log.Contains("Message: Bridge taken"));
}

TEST_F(GameScriptTest, InABoundedRunAMessageIsOnlyLogged) {
  ::setenv(TickLimit::Variable, "50", 1);
  GameApplication::Instance().GetTickLimit().ReadEnvironment();
  ::unsetenv(TickLimit::Variable);
  objects::testing::LogCapture log;
  Run(L"game.MessageBox('Bridge taken')");
  GameApplication::Instance().GetTickLimit().Reset();
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(log.Contains("Message: Bridge taken"));
}

TEST_F(GameScriptTest, ObjectFunctionsWithoutAnObjectDoNothing) {
  const math::vec3 eye = Camera().eye;
  Run(L"game.DoObjectScript(12345, 'x = 1')\n"
      L"game.DoObjectScript('nobody', 'x = 1')\n"
      L"game.CameraFollow(12345)\n"
      L"done = 1\n");
  EXPECT_EQ(MissionScriptGlobal("done"), 1.0);
  EXPECT_EQ(Camera().GetFlightState(), map::MapCamera::NotFlying);
  EXPECT_EQ(Camera().eye, eye);
}

TEST_F(GameScriptTest, TheTableComesBackWithEveryNewScriptState) {
  game.Reset();
  Run(L"kind = type(game.CameraAt)");
  game.GetScriptState().GetGlobal("kind");
  EXPECT_EQ(game.GetScriptState().ToString(-1), L"function");
  game.GetScriptState().Pop();
}

}  // namespace
