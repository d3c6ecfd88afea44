// The lockstep promise: the same creations and orders give the same bits after every tick, in one
// process after the managers were reset, and in another process (another address layout).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"
#include "support/TestLeaves.h"

extern char** environ;

namespace {

using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::testing::Simulation;

constexpr const char* DigestFileVariable = "GAMECOMPONENTS_DETERMINISM_DIGESTS";
constexpr int Ticks = 80;

// A state order that kills its object when it runs.
class DieCommand : public objects::StateBaseCommand {
 public:
  DieCommand() : StateBaseCommand(false) {}
  objects::GameObjectCommandPtr Clone() const override { return new DieCommand; }
  void Execute(objects::GameObject& object) override {
    State = Done;
    object.Die();
  }
};

// Units wandering by their own generators among houses, stands and trees, some run by scripts, under a
// stream of orders:
// moves that get replaced and queued, fire that makes shells in the middle of ticks, running state
// orders, refused orders, and deaths. The orders come from a generator of their own, as a player's
// clicks would.
std::vector<std::vector<std::uint8_t>> RunScenario() {
  Simulation sim;
  sim.WriteFixtures();
  map::testing::SetSmallMapParameters();
  map::testing::BuildMap(map::GameMap::Instance(), {"rrrr", "rrrr", "rrrr", "rrrr"}, map::testing::Level);
  boost::intrusive_ptr<objects::testing::WalkerDesc> walker(new objects::testing::WalkerDesc);
  walker->ShellDesc = L"Shell.dsc";
  walker->Step = 0.7f;
  sim.WriteDesc(L"walker.dsc", *walker);

  // Scripted walkers: their "Main" draws from their generators, changes their health and flags and
  // ends their lives.
  sim.WriteScript(L"walker.lua",
                  "function Main()"
                  "  object.SetHealth(object.GetHealth() - object.RandomInt(3) - object.RandomHalf(1) - math.random(0, 1))"
                  "  if object.Random(1) > 0.8 then object.SetFlag(object.FlagStrategic) else object.ClearFlag(object.FlagStrategic) end"
                  "  if object.GetHealth() < 70 then object.Die() end"
                  " end");
  walker->LuaScriptName = L"walker.lua";
  sim.WriteDesc(L"scripted-walker.dsc", *walker);

  std::vector<GameObjectPtr> units;
  for (int i = 0; i < 24; ++i) units.push_back(sim.Place(L"walker.dsc", math::vec3(float(i) * 3.0f, 0.0f, 0.0f)));
  for (int i = 0; i < 6; ++i) {
    units.push_back(sim.Place(L"scripted-walker.dsc", math::vec3(float(i) * 3.0f, 0.0f, -10.0f)));
  }
  for (const wchar_t* name : {L"House.dsc", L"Tree.dsc", L"Stand.dsc", L"Tank.dsc", L"Mine.dsc"}) {
    for (int i = 0; i < 4; ++i) sim.Place(name, math::vec3(float(i) * 5.0f, 0.0f, 30.0f), float(i));
  }
  // Three sides of two alliances own the units: their sight, spotting passes, scripts and objectives
  // take part in every tick.
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  std::vector<objects::PlayerPtr> sides;
  for (int i = 0; i < 3; ++i) {
    objects::PlayerPtr side = new objects::Player(L"Side" + std::to_wstring(i));
    side->Id = manager.NewPlayerId();
    side->AllianceId = i == 2 ? 2 : 1;
    side->Script = L"seen = 0 function Main() seen = seen + 1 end";
    side->SetupScript();
    scripts::MissionObjectivePtr objective = new scripts::MissionObjective;
    objective->Timeout = 7 + i;
    objective->Script = L"function Main() if objective:RandomInt(5) == 0 then objective:SetState(2) end end";
    objective->SetupScript();
    objective->SetPlayer(side);
    side->MissionObjectives.push_back(objective);
    manager.AddPlayer(side);
    sides.push_back(side);
  }
  manager.SetCurrentPlayer(sides[0]);
  for (std::size_t i = 0; i < units.size(); ++i) units[i]->SetPlayer(sides[i % sides.size()]);
  sim.Start();

  math::RandomGenerator clicks(7);
  auto pick = [&](int n) { return clicks.Next() % n; };
  auto point = [&] { return math::vec3(float(pick(200) - 100), 0.0f, float(pick(200) - 100)); };
  for (int tick = 1; tick <= Ticks; ++tick) {
    for (int order = 0; order < 6; ++order) {
      const GameObjectPtr& unit = units[pick(static_cast<int>(units.size()))];
      const bool human = pick(2) == 0;
      switch (pick(7)) {
        case 0:
          sim.Queue(unit, new objects::MoveToCommand(point(), human, float(pick(3))), GameObjectCommand::Replace);
          break;
        case 1:
          sim.Queue(unit, new objects::MoveToCommand(point(), human, 0.0f), GameObjectCommand::Append);
          break;
        case 2:
          sim.Queue(unit, new objects::AttackPlaceCommand(point(), human), GameObjectCommand::Replace);
          break;
        case 3:
          sim.Queue(unit, new objects::ChangeBattleStateCommand(pick(6), human), GameObjectCommand::Front);
          break;
        case 4:
          sim.Queue(unit, new objects::TurnToCommand(point(), human), GameObjectCommand::Replace);
          break;
        case 5:
          sim.Queue(unit, new objects::StopAllCommand(human), GameObjectCommand::Append);
          break;
        default:
          if (pick(4) == 0) sim.Queue(unit, new DieCommand, GameObjectCommand::Front);
          break;
      }
    }
    sim.Run(1);
  }
  return sim.Checks();
}

TEST(Determinism, TheSameOrdersGiveTheSameBitsAfterEveryTick) {
  const auto first = RunScenario();
  const auto second = RunScenario();
  ASSERT_EQ(first.size(), static_cast<std::size_t>(Ticks));
  for (int tick = 0; tick < Ticks; ++tick) {
    ASSERT_EQ(first[tick], second[tick]) << "tick " << tick + 1;
  }
  // The scenario moves: no two ticks leave the same state.
  for (int tick = 1; tick < Ticks; ++tick) EXPECT_NE(first[tick - 1], first[tick]) << "tick " << tick + 1;
}

// Two objects of one script whose "Main" draws from math.random and keeps the draws only in the
// script: the draws still show in the state check, through the objects' generators.
std::vector<std::vector<std::uint8_t>> RunDrawingScripts(const std::string& main) {
  Simulation sim;
  sim.WriteFixtures();
  sim.WriteScript(L"drawing.lua", "drawn = 0 function Main() " + main + " end");
  descs::BasicDescPtr desc = Simulation::NewDesc(L"Tank");
  auto& tank = dynamic_cast<objects::GameObjectDesc&>(*desc);
  tank.Name = L"Tank";
  tank.LuaScriptName = L"drawing.lua";
  sim.WriteDesc(L"drawing.dsc", *desc);
  sim.Place(L"drawing.dsc", math::vec3(0.0f, 0.0f, 0.0f));
  sim.Place(L"drawing.dsc", math::vec3(5.0f, 0.0f, 0.0f));
  sim.Start();
  sim.Run(5);
  return sim.Checks();
}

TEST(Determinism, ScriptDrawsAreSynchronisedState) {
  const std::string draws = "drawn = drawn + math.random(6) + math.random()";
  const auto first = RunDrawingScripts(draws);
  EXPECT_EQ(first, RunDrawingScripts(draws));
  const auto quiet = RunDrawingScripts("drawn = drawn + 1");
  ASSERT_EQ(first.size(), quiet.size());
  for (std::size_t tick = 0; tick < first.size(); ++tick) EXPECT_NE(first[tick], quiet[tick]) << "tick " << tick + 1;
}

// Run by the test below in a child process: writes the digest of every tick's check.
TEST(Determinism, WritesDigestsForAnotherProcess) {
  const char* path = std::getenv(DigestFileVariable);
  if (path == nullptr) GTEST_SKIP() << "runs as the child of TheSameOrdersGiveTheSameBitsInAnotherProcess";
  std::ofstream out(path);
  for (const auto& check : RunScenario()) out << objects::StateWriter::Digest(check) << '\n';
}

TEST(Determinism, TheSameOrdersGiveTheSameBitsInAnotherProcess) {
  if (std::getenv(DigestFileVariable) != nullptr) GTEST_SKIP() << "already the child";
  const std::filesystem::path digests =
      std::filesystem::temp_directory_path() / ("determinism-" + std::to_string(::getpid()) + ".txt");
  const std::string variable = std::string(DigestFileVariable) + "=" + digests.string();
  // The child runs its one case whichever shard of the binary this is: GoogleTest shards what the
  // filter leaves, so the shard variables would leave it nothing to run in any shard but the first.
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name(*entry);
    if (name.rfind("GTEST_SHARD_INDEX=", 0) == 0 || name.rfind("GTEST_TOTAL_SHARDS=", 0) == 0) continue;
    environment.push_back(*entry);
  }
  environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=Determinism.WritesDigestsForAnotherProcess";
  char* arguments[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environment.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

  std::vector<std::uint64_t> theirs;
  std::ifstream in(digests);
  for (std::uint64_t digest = 0; in >> digest;) theirs.push_back(digest);
  std::filesystem::remove(digests);

  std::vector<std::uint64_t> ours;
  for (const auto& check : RunScenario()) ours.push_back(objects::StateWriter::Digest(check));
  EXPECT_EQ(theirs, ours);
}

}  // namespace
