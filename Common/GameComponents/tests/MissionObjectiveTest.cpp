// Mission objectives: the phase of their runs, the runs on their timeouts, the states that stop
// them, the script class with its guarded fields, its random numbers and its errors, the position
// hook, and the saved record with its old versions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "Foundation/common/Serialization.h"
#include "GameComponents/ObjectManager/MissionObjective.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "RecordTestSupport.h"
#include "support/ScriptTestSupport.h"
#include "support/Simulation.h"

namespace {

using objects::Player;
using objects::PlayerPtr;
using objects::testing::LogCapture;
using objects::testing::Results;
using scripts::MissionObjective;
using scripts::MissionObjectivePtr;

// Fixture that makes objectives with a script, drives their ticks and reads results back out of
// the script state. It keeps every objective from Make so that TearDown can shut it down.
class MissionObjectiveTest : public ::testing::Test {
 protected:
  void SetUp() override { objects::testing::ResetSimulationSingletons(); }
  void TearDown() override {
    // The script state holds a reference to its objective, so dropping the pointers alone would
    // not free it; Shutdown closes the state. It runs before the reset because it sets the player
    // to the ObjectManager's null player.
    for (const MissionObjectivePtr& objective : made_) objective->Shutdown();
    objects::testing::ResetSimulationSingletons();
  }

  // An objective with the script; "runs" counts the runs of its "Main" by tick.
  MissionObjectivePtr Make(std::int32_t timeout, const std::wstring& script = L"runs = {} function Main() "
                                                                               L"table.insert(runs, tick) end") {
    // SetupScript comes last, as it runs the script text with the fields already filled in.
    // Initialize is left to the tests: it sets the phase and finds the hooks, and some tests need
    // the time before it.
    MissionObjectivePtr objective = new MissionObjective;
    objective->Name = L"Goal";
    objective->Id = 6;
    objective->Type = 2;
    // Counted in ticks; only the saved record uses seconds.
    objective->Timeout = timeout;
    objective->Script = script;
    objective->SetupScript();
    made_.push_back(objective);
    return objective;
  }

  // Ticks from..to, the script's "tick" set before each.
  static void Ticks(MissionObjective& objective, int from, int to) {
    for (int tick = from; tick <= to; ++tick) {
      // A closed state has no globals to set; Tick is still called, as the game would call it for
      // such an objective.
      if (objective.ScriptState.IsOpen()) {
        // Pushes the value, and SetGlobal takes it off the stack again, so the stack is level
        // before "Main" runs.
        objective.ScriptState.PushInteger(tick);
        objective.ScriptState.SetGlobal("tick");
      }
      objective.Tick(tick);
    }
  }

  static std::string Runs(MissionObjective& objective) {
    // Joins the ticks with blanks, so runs at 11, 41 and 71 read "11 41 71".
    return Results(objective.ScriptState, L"table.concat(runs, ' ')");
  }

  std::string Error(MissionObjective& objective, const std::wstring& statement) {
    // pcall returns false and the message; select(2, ...) drops the flag and leaves the text. The
    // error stays inside the script and does not end the test.
    return Results(objective.ScriptState, L"select(2, pcall(function() " + statement + L" end))");
  }

  LogCapture log_;
  std::vector<MissionObjectivePtr> made_;
};

// The phase is the generator's first value modulo the timeout. It keeps objectives with long
// timeouts from all running on the same tick.
TEST_F(MissionObjectiveTest, APhaseFromTheObjectsOwnGeneratorSpreadsTheRuns) {
  const MissionObjectivePtr thirty = Make(30);
  thirty->Initialize();
  EXPECT_EQ(thirty->NextRun, 11);  // first value 41
  EXPECT_EQ(thirty->Hooks, MissionObjective::HookMain);
  // 41 % 30 = 11, then one timeout further each time: 11, 41, 71. The next run, 101, lies beyond
  // the last tick.
  Ticks(*thirty, 0, 75);
  EXPECT_EQ(Runs(*thirty), "11 41 71");

  // Every objective starts its generator from the same point, so this one draws 41 as well, and 41
  // % 50 leaves it whole.
  const MissionObjectivePtr fifty = Make(50);
  fifty->Initialize();
  EXPECT_EQ(fifty->NextRun, 41);
  // Without a timeout there is nothing to take a remainder of: the run is due at once and on every
  // tick.
  const MissionObjectivePtr zero = Make(0);
  zero->Initialize();
  EXPECT_EQ(zero->NextRun, 0);
  Ticks(*zero, 1, 4);
  EXPECT_EQ(Runs(*zero), "1 2 3 4");
}

TEST_F(MissionObjectiveTest, FarBehindItRunsEveryTickUntilItCatchesUp) {
  const MissionObjectivePtr objective = Make(10);
  objective->Initialize();  // 41 % 10 = 1
  // Each run moves NextRun by one timeout and not to the current tick plus ten, so the phase of 1
  // survives. The run at 44 sets it to 51, and tick 45 has nothing to do.
  Ticks(*objective, 40, 45);
  EXPECT_EQ(Runs(*objective), "40 41 42 43 44");  // NextRun 1, 11, 21, 31, 41: one timeout per tick
  EXPECT_EQ(objective->NextRun, 51);
}

TEST_F(MissionObjectiveTest, OnlyActiveObjectivesRunButTheyKeepTheirTiming) {
  const MissionObjectivePtr objective = Make(0);
  objective->Initialize();
  for (std::int32_t state : {MissionObjective::Disabled, MissionObjective::Completed, MissionObjective::Failed}) {
    objective->State = state;
    // The same three ticks pass in each of the three states; a run in any of them would leave an
    // entry in "runs".
    Ticks(*objective, 1, 3);
  }
  EXPECT_EQ(Runs(*objective), "");
  objective->State = MissionObjective::Active;
  // Back to active, the objective runs on the very next tick, without another Initialize.
  Ticks(*objective, 4, 4);
  EXPECT_EQ(Runs(*objective), "4");
}

// "n" is raised before the error, so a count of 3 shows that a failing "Main" is called again on
// the next tick and not switched off.
TEST_F(MissionObjectiveTest, InitializeRunsOnceAndErrorsGoToAlert) {
  const MissionObjectivePtr objective =
      Make(0, L"n = 0 function Initialize() started = objective.Name end function Main() n = n + 1 error('boom') end");
  objective->Initialize();
  Ticks(*objective, 1, 3);
  EXPECT_EQ(Results(objective->ScriptState, L"started, n"), "Goal,3");
  // The script's chunk is named after the objective, which is how a log line is traced to its
  // source; the 1 is the line in the script.
  EXPECT_TRUE(log_.Contains("[string \"MissionObjective(Goal)\"]:1: boom"));
}

// Goes through the script's view of the objective: fields, methods and constants for reading, then
// the writes that are refused and the ones that go through.
TEST_F(MissionObjectiveTest, TheScriptClassReadsAndGuardsItsFields) {
  const PlayerPtr player = new Player(L"Allies");
  player->Id = 2;
  // A key the class does not know is stored as a free field, so scripts can keep their own values
  // on the objective.
  const MissionObjectivePtr objective = Make(0, L"objective.Counter = 1");
  objective->SetPlayer(player);
  scripts::LuaState& state = objective->ScriptState;
  EXPECT_EQ(Results(state, L"objective.Name, objective.Id, objective.State, objective.Type, objective.Counter"),
            "Goal,6,0,2,1");
  // The field, the method and the id lead to the same player, though SetPlayer was called after
  // the script had been set up.
  EXPECT_EQ(Results(state, L"objective.Player.Name, objective:GetPlayer().Id, objective:GetPlayerId()"), "Allies,2,2");
  EXPECT_EQ(Results(state, L"objective:GetType(), objective:GetState(), objective:GetId(), objective:GetName()"),
            "2,0,6,Goal");
  // The state constants are read through the objective itself, and their numbers are the ones
  // State accepts: 0 to 3.
  EXPECT_EQ(Results(state, L"objective.Active, objective.Disabled, objective.Completed, objective.Failed, "
                           L"objective.Null"),
            "0,1,2,3,0");
  for (const wchar_t* key : {L"Name", L"Id", L"Type", L"Player"}) {
    const std::string error = Error(*objective, std::wstring(L"objective.") + key + L" = 1");
    // The key is plain ASCII, so copying it character by character into a narrow string loses
    // nothing.
    EXPECT_NE(error.find("write protected value(" + std::string(key, key + std::wcslen(key)) + ")"),
              std::string::npos)
        << error;
  }
  // Run for its effect; the result is checked on the C++ field, which shows that the write reached
  // the object and not just the script's table.
  Results(state, L"pcall(function() objective.State = 2 end)");
  EXPECT_EQ(objective->State, MissionObjective::Completed);
  // 4 lies past the last state and 1.5 is not a whole number. A field write reports "Incorrect
  // parameter", the method "Incorrect argument".
  EXPECT_NE(Error(*objective, L"objective.State = 4").find("Incorrect parameter"), std::string::npos);
  EXPECT_NE(Error(*objective, L"objective.State = 1.5").find("Incorrect parameter"), std::string::npos);
  EXPECT_NE(Error(*objective, L"objective:SetState(4)").find("Incorrect argument"), std::string::npos);
  EXPECT_NE(Error(*objective, L"objective:SetState()").find("Incorrect argument"), std::string::npos);
  // Called with a dot, the method gets the empty table as its object and must refuse it.
  EXPECT_NE(Error(*objective, L"objective.GetState({})").find("incorrect object"), std::string::npos);
  // None of the refused writes above may have touched the state.
  EXPECT_EQ(objective->State, MissionObjective::Completed);
  Results(state, L"objective:SetState(3)");
  EXPECT_EQ(objective->State, MissionObjective::Failed);
}

TEST_F(MissionObjectiveTest, RandomNumbersComeFromTheObjectivesGenerator) {
  const MissionObjectivePtr objective = Make(0, L"");
  objective->Script = L"x = 1";
  objective->SetupScript();
  scripts::LuaState& state = objective->ScriptState;
  // A twin of the objective's generator with the same seed, advanced in step with it. Initialize
  // is not called here, so the first script call gets the first value: 41 % 7 = 6.
  math::RandomGenerator expected(1);
  const int a = expected.Next();
  const int b = expected.Next();
  const int c = expected.Next();
  EXPECT_EQ(Results(state, L"objective:RandomInt(7)"), std::to_string(a % 7));
  // The factor is 1 / 32767, which maps a draw of 0 to 32767 onto 0 to 10. The calculation stays
  // in float, like the text it is compared with after rounding to four places.
  const float half = static_cast<float>(b) * 10.0f * 3.0518509e-05f;
  EXPECT_EQ(Results(state, L"string.format('%.4f', objective:RandomHalf(10))"),
            [&] {
              char text[32];
              std::snprintf(text, sizeof text, "%.4f", half);
              return std::string(text);
            }());
  // Here the factor is 2 / 32767 and 1 is taken off, so the range is symmetric: a draw of 0 gives
  // -4 and 32767 gives 4.
  const float symmetric = (static_cast<float>(c) * 6.1037019e-05f - 1.0f) * 4.0f;
  EXPECT_EQ(Results(state, L"string.format('%.4f', objective:Random(4))"), [&] {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", symmetric);
    return std::string(text);
  }());
  // An empty range has no value: nothing is drawn and nothing returned.
  EXPECT_EQ(Results(state, L"select('#', objective:RandomInt(0))"), "0");
  // Three draws for three numbers: the empty range must not advance the generator, or later values
  // would shift.
  EXPECT_EQ(objective->Random.GetCalls(), 3u);
  // A missing range and one that is not a number are errors, unlike the range of 0 above.
  for (const wchar_t* call : {L"objective:Random()", L"objective:RandomHalf('x')", L"objective:RandomInt()"}) {
    EXPECT_NE(Error(*objective, call).find("Incorrect range"), std::string::npos);
  }
}

// GetPosition succeeds only if the hook is known, ran without an error and returned a table.
TEST_F(MissionObjectiveTest, APositionComesOnlyFromAScriptThatGivesOne) {
  math::vec3 position(9, 9, 9);
  EXPECT_FALSE(Make(0, L"")->GetPosition(position));
  const MissionObjectivePtr table = Make(0, L"function OnGetPosition() return {1, 2, 3} end");
  EXPECT_FALSE(table->GetPosition(position));  // before Initialize the hook is unknown
  table->Initialize();
  ASSERT_TRUE(table->GetPosition(position));
  // The table is read by position: x, y and z are its entries 1, 2 and 3.
  EXPECT_EQ(position.y, 2.0f);
  const MissionObjectivePtr none = Make(0, L"function OnGetPosition() return 'here' end");
  none->Initialize();
  EXPECT_FALSE(none->GetPosition(position));
  const MissionObjectivePtr failing = Make(0, L"function OnGetPosition() error('lost') end");
  failing->Initialize();
  // An error in the hook counts as no position, and it goes to the log and not to the caller.
  EXPECT_FALSE(failing->GetPosition(position));
  EXPECT_TRUE(log_.Contains("[string \"MissionObjective(Goal)\"]:1: lost"));
}

TEST_F(MissionObjectiveTest, TheMapsReadTheTicksAnswerAndNeverRunTheScript) {
  // A script whose answer moves on with each call and draws from the objective's generator: asked by
  // every drawn frame, it would leave the next tick to depend on how many frames were drawn.
  const MissionObjectivePtr objective =
      Make(0, L"asked = 0 function OnGetPosition() asked = asked + 1 objective:RandomInt(10) return {asked, 0, 0} end");
  // Asks the hook once, so there is an answer to show before the first tick.
  objective->Initialize();
  math::vec3 position;
  for (int frame = 0; frame < 50; ++frame) ASSERT_TRUE(objective->GetPosition(position));
  EXPECT_EQ(position.x, 1.0f);
  EXPECT_EQ(Results(objective->ScriptState, L"asked"), "1");
  // Three ticks ask three more times, which takes the answer from 1 to 4. The script has no
  // "Main", so the position is renewed apart from the runs.
  Ticks(*objective, 0, 2);
  for (int frame = 0; frame < 50; ++frame) ASSERT_TRUE(objective->GetPosition(position));
  EXPECT_EQ(position.x, 4.0f);
  // The generator moved once per tick (and once at the start), not once per frame.
  EXPECT_EQ(objective->Random.GetCalls(), 4u);
}

TEST_F(MissionObjectiveTest, ShutdownDisablesAndLetsGo) {
  const PlayerPtr player = new Player(L"Allies");
  const MissionObjectivePtr objective = Make(0);
  objective->SetPlayer(player);
  // TearDown calls Shutdown on this objective again, so a second call has to be harmless.
  objective->Shutdown();
  EXPECT_FALSE(objective->ScriptState.IsOpen());
  EXPECT_EQ(objective->State, MissionObjective::Disabled);
  // The ObjectManager's null player stands in for an empty pointer, so Player can still be read
  // after the shutdown.
  EXPECT_EQ(objective->Player, managers::ObjectManager::Instance().GetNullPlayer());
}

// ---- Record ----------------------------------------------------------------------------------------

std::string XmlOf(const MissionObjective& objective) { return terraintest::XmlText(objective, "MissionObjective"); }

// Expects the same element name that XmlOf writes, so text from one can be changed and handed to
// the other.
void FromXml(const std::string& text, MissionObjective& objective) {
  terraintest::LoadXmlText(text, "MissionObjective", objective, L"objective.xml");
}

TEST_F(MissionObjectiveTest, TheTimeoutIsSavedInSecondsAndLoadedInWholeTicks) {
  // Can live on the stack because its script is never set up, so no script state holds a reference
  // to it.
  MissionObjective saved;
  saved.Name = L"Hold";
  saved.Text = L"Hold the bridge";
  saved.BriefText = L"Briefly";
  saved.IconId = 4;
  saved.State = MissionObjective::Failed;
  // At ten ticks to the second, 25 ticks are saved as 2.5.
  saved.Timeout = 25;
  saved.Script = L"x = 3";
  std::string text = XmlOf(saved);
  EXPECT_NE(text.find("<Timeout>2.5"), std::string::npos) << text;
  const std::size_t at = text.find("<Timeout>");
  // Replaces the opening tag and the value but leaves the closing tag. 2.55 seconds are 25.5
  // ticks, and the load must drop the half.
  text.replace(at, text.find("</Timeout>") - at, "<Timeout>2.55");
  // Counted objects: their script states hold them.
  const MissionObjectivePtr loaded = new MissionObjective;
  made_.push_back(loaded);
  FromXml(text, *loaded);
  EXPECT_EQ(loaded->Timeout, 25);
  EXPECT_EQ(loaded->Text, L"Hold the bridge");
  EXPECT_EQ(loaded->BriefText, L"Briefly");
  EXPECT_EQ(loaded->IconId, 4);
  EXPECT_EQ(loaded->State, MissionObjective::Failed);
  // Loading has already run the script: "x" is there without a call to SetupScript.
  EXPECT_EQ(Results(loaded->ScriptState, L"x"), "3");

  const MissionObjectivePtr binary = new MissionObjective;
  made_.push_back(binary);
  // Takes the unchanged object through the binary archive, where the timeout must come back as 25
  // too.
  terraintest::RoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>(saved, *binary, "MissionObjective");
  EXPECT_EQ(binary->Timeout, 25);
  EXPECT_EQ(binary->Name, L"Hold");
}

// Builds an old record out of a current one by lowering the version and cutting the elements
// version 0 did not have.
TEST_F(MissionObjectiveTest, OldRecordsLackTheirLaterFieldsAndNewerOnesFail) {
  MissionObjective saved;
  saved.Name = L"Old";
  saved.IconId = 9;
  std::string text = XmlOf(saved);
  auto cut = [&](std::string& record, const std::string& name) {
    const std::size_t from = record.find("<" + name + ">");
    const std::string end = "</" + name + ">";
    // Erases from the opening tag through the end of the closing one, so no half element is left
    // for the reader to trip over.
    record.erase(from, record.find(end) - from + end.size());
  };
  std::string zero = text;
  zero.replace(zero.find("version=\"3\""), 11, "version=\"0\"");
  for (const char* name : {"Text", "Script", "Timeout", "IconId", "BriefText"}) cut(zero, name);
  const MissionObjectivePtr old = new MissionObjective;
  // A value that is neither the saved 9 nor the expected 0, to show that loading resets the field
  // and does not just leave it alone.
  old->IconId = 5;
  FromXml(zero, *old);
  EXPECT_EQ(old->Name, L"Old");
  EXPECT_EQ(old->IconId, 0);  // absent: 0
  EXPECT_EQ(old->Timeout, 0);

  std::string newer = text;
  // One above the current version 3: a record with an unknown layout is refused and not read in
  // part.
  newer.replace(newer.find("version=\"3\""), 11, "version=\"4\"");
  const MissionObjectivePtr refused = new MissionObjective;
  EXPECT_THROW(FromXml(newer, *refused), common::archive_error);
}

}  // namespace
