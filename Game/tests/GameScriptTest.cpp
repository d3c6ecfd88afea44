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

// Catches the program's message boxes for the script tests. The sink keeps a copy of each request
// and answers OK at once, so a message cannot hold up the run. It captures this fixture, so the
// previous sink has to be put back before the fixture is gone.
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
  // The position may be one table or three separate numbers; both forms must give the same view.
  for (const wchar_t* call : {L"game.CameraAt({10, 5, 20}, 30, 90, 70)", L"game.CameraAt(10, 5, 20, 30, 90, 70)"}) {
    SCOPED_TRACE(std::string(call, call + std::wcslen(call)));
    // Settles the earlier change, so that the moved flag below belongs to this call.
    game.ApplyCameraChange();
    Run(call);
    EXPECT_TRUE(game.IsCameraMoved());
    EXPECT_NEAR(math::Distance(Camera().eye, math::vec3(10.0f, 5.0f, 20.0f)), 70.0f, 1e-3f);
    // 30 degrees from straight down.
    EXPECT_NEAR(Camera().dir.y, -std::cos(math::Pi / 6.0f), 1e-4f);
    // Puts the camera back, so the second form cannot pass on the view the first one left.
    game.ResetCamera(true);
  }
}

TEST_F(GameScriptTest, CameraAtWithoutAllItsArgumentsDoesNothing) {
  const math::vec3 eye = Camera().eye;
  Run(L"game.CameraAt({10, 5, 20}, 30, 90)");
  Run(L"game.CameraAt()");
  Run(L"game.CameraAt('here', 30, 90, 70)");
  // In Lua these divisions raise no error: 0/0 gives NaN and 1/0 infinity. The call itself has to
  // turn such numbers down.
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
  // The saved table has three entries: eye, direction and up.
  EXPECT_EQ(MissionScriptGlobal("count"), 3.0);
  // Had the camera hardly moved, the comparison after the restore would prove nothing.
  ASSERT_GT(math::Distance(Camera().eye, eye), 10.0f);
  game.ApplyCameraChange();
  Run(L"game.CameraRestore(saved)");
  EXPECT_TRUE(game.IsCameraMoved());
  EXPECT_NEAR(math::Distance(Camera().eye, eye), 0.0f, 1e-3f);
  EXPECT_NEAR(math::Distance(Camera().dir, dir), 0.0f, 1e-5f);
}

// What "CameraSave" tells the script is the scripts' view, the same on every machine (the camera is
// each player's own): the view the scripts last gave, "CameraAt"'s among them. Its very table,
// unchanged, restores this machine's camera to where it was at the save, and the scripts' view with
// it; a table the script changed, or made itself, is a view like any other, for both.
TEST_F(GameScriptTest, CameraSaveTellsTheScriptsViewAndItsTableBringsThisCameraBack) {
  // The direction is given with length 2 on purpose: the script reads it back as -1, so the view
  // is stored normalised.
  game.SetScriptView(math::vec3(1.0f, 2.0f, 3.0f), math::vec3(0.0f, -2.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f));
  const math::vec3 eye = Camera().eye;
  // The scripts' view and this camera must start apart, or the test could not tell which of the
  // two was saved or restored.
  ASSERT_GT(math::Distance(eye, math::vec3(1.0f, 2.0f, 3.0f)), 1.0f);
  // "far" is the distance from the point given to CameraAt to the eye saved afterwards. It comes
  // to 90, the last argument, so the second save tells CameraAt's view and no longer the first
  // one.
  Run(L"saved = game.CameraSave()\n"
      L"x, y, z, dy = saved[1][1], saved[1][2], saved[1][3], saved[2][2]\n"
      L"game.CameraAt({100, 5, 100}, 10, 0, 90)\n"
      L"moved = game.CameraSave()\n"
      L"far = math.sqrt((moved[1][1] - 100)^2 + (moved[1][2] - 5)^2 + (moved[1][3] - 100)^2)");
  EXPECT_EQ(MissionScriptGlobal("x"), 1.0);
  EXPECT_EQ(MissionScriptGlobal("y"), 2.0);
  EXPECT_EQ(MissionScriptGlobal("z"), 3.0);
  EXPECT_EQ(MissionScriptGlobal("dy"), -1.0);
  EXPECT_NEAR(MissionScriptGlobal("far"), 90.0, 1e-3);
  EXPECT_NEAR(math::Distance(game.GetScriptView().eye, Camera().eye), 0.0f, 1e-3f);

  Run(L"game.CameraRestore(saved)");
  // One restore brings back two different places: the camera's own eye here, and (1, 2, 3) for the
  // scripts' view below.
  EXPECT_NEAR(math::Distance(Camera().eye, eye), 0.0f, 1e-3f);
  EXPECT_EQ(game.GetScriptView().eye, math::vec3(1.0f, 2.0f, 3.0f));
  // Changed, or a copy the script made: its positions, for the camera and the scripts' view.
  for (const wchar_t* restore : {L"saved[1] = {7, 8, 9} game.CameraRestore(saved)",
                                 L"game.CameraRestore({{5, 6, 7}, saved[2], saved[3]})"}) {
    SCOPED_TRACE(std::string(restore, restore + std::wcslen(restore)));
    // The first pass changes the saved table in place, and the second borrows its other two
    // entries for a table of its own.
    Run(restore);
    EXPECT_EQ(Camera().eye, game.GetScriptView().eye);
    EXPECT_NE(Camera().eye, eye);
  }
}

TEST_F(GameScriptTest, ARestoreWithoutThreePositionsDoesNothing) {
  const math::vec3 eye = Camera().eye;
  // In turn: no argument, a number for the table, two positions only, a string for the direction,
  // and a NaN in the up vector.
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
  // Unlocking in between makes sure that the last lock comes from the explicit true and is not
  // left over from the default.
  Run(L"game.CameraLock(false)");
  EXPECT_FALSE(game.IsCameraLocked());
  Run(L"game.CameraLock(true)");
  EXPECT_TRUE(game.IsCameraLocked());
  // While the lock is on, a move is refused and reports false.
  EXPECT_FALSE(game.MoveCamera(math::vec3(1.0f, 0.0f, 0.0f)));
}

TEST_F(GameScriptTest, WithoutTheGuisBoxAMessageGoesToTheProgramsOwnAndTheLog) {
  objects::testing::LogCapture log;
  // The second call has no text and must not bring up a box, hence the single request below.
  Run(L"game.MessageBox('Bridge taken')\ngame.MessageBox()");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Bridge taken");
  EXPECT_EQ(boxes[0].caption, L"");
  EXPECT_TRUE(log.Contains("Message: Bridge taken"));
}

TEST_F(GameScriptTest, InABoundedRunAMessageIsOnlyLogged) {
  ::setenv(TickLimit::Variable, "50", 1);
  // The variable is read while it is set and removed right after, so later tests in this process
  // do not inherit it.
  GameApplication::Instance().GetTickLimit().ReadEnvironment();
  ::unsetenv(TickLimit::Variable);
  objects::testing::LogCapture log;
  Run(L"game.MessageBox('Bridge taken')");
  // Lifts the limit from the application singleton before the checks, so it does not reach the
  // tests that follow.
  GameApplication::Instance().GetTickLimit().Reset();
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(log.Contains("Message: Bridge taken"));
}

TEST_F(GameScriptTest, ObjectFunctionsWithoutAnObjectDoNothing) {
  const math::vec3 eye = Camera().eye;
  // An unknown id, a string in place of an id, and an unknown object to follow. "done" is set
  // last, so it shows that none of the calls broke off the script.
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
  // If the new state lacked the table, indexing it would be an error and "kind" would never be
  // set.
  Run(L"kind = type(game.CameraAt)");
  game.GetScriptState().GetGlobal("kind");
  EXPECT_EQ(game.GetScriptState().ToString(-1), L"function");
  game.GetScriptState().Pop();
}

}  // namespace
