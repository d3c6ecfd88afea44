#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/common/TextConversion.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/Simulation.h"
#include "support/TestCommands.h"

namespace {

using objects::GameObjectCommand;
using objects::GameObjectCommandPtr;
using objects::GameObjectPtr;
using objects::testing::LogCapture;
using objects::testing::PlannedCommand;
using objects::testing::Simulation;

using Plan = std::vector<std::int32_t>;
constexpr std::int32_t New = GameObjectCommand::New;
constexpr std::int32_t Running = GameObjectCommand::Running;
constexpr std::int32_t Cancelled = GameObjectCommand::Cancelled;
constexpr std::int32_t Done = GameObjectCommand::Done;
constexpr std::int32_t Failed = GameObjectCommand::Failed;

std::vector<std::int32_t> States(const objects::CommandList& list) {
  std::vector<std::int32_t> states;
  for (const GameObjectCommandPtr& command : list) states.push_back(command->State);
  return states;
}

// Records which handler ran with which arguments.
class Recorder : public objects::Tank {
 public:
  using Tank::Tank;
  void Supply(GameObjectCommand& command, GameObjectPtr target) override { Note(command, L"Supply", target); }
  void Connect(GameObjectCommand& command, GameObjectPtr target) override { Note(command, L"Connect", target); }
  void Board(GameObjectCommand& command, GameObjectPtr target) override { Note(command, L"Board", target); }
  void Load(GameObjectCommand& command, GameObjectPtr target) override { Note(command, L"Load", target); }
  void Unload(GameObjectCommand& command, GameObjectPtr target) override { Note(command, L"Unload", target); }
  void MoveTo(GameObjectCommand& command, const math::vec3& point, float radius) override {
    Note(command, L"MoveTo", nullptr);
    point_ = point;
    number_ = radius;
  }
  void Follow(GameObjectCommand& command, GameObjectPtr target, float distance) override {
    Note(command, L"Follow", target);
    number_ = distance;
  }
  void AttackObject(GameObjectCommand& command, GameObjectPtr target, const math::vec3& point) override {
    Note(command, L"AttackObject", target);
    point_ = point;
  }
  void ChangeMovingBehaviour(GameObjectCommand& command, int value) override {
    Note(command, L"ChangeMovingBehaviour", nullptr);
    number_ = static_cast<float>(value);
  }
  void EnableMoving(GameObjectCommand& command, bool enable) override {
    Note(command, L"EnableMoving", nullptr);
    number_ = enable ? 1.0f : 0.0f;
  }

  std::wstring handler_;
  GameObjectPtr target_;
  math::vec3 point_;
  float number_ = 0.0f;
  // Handlers that work on over several runs: each run keeps the order Running, and ends a cancelled one.
  bool lasting_ = false;
  // The state each run found its command in.
  std::vector<std::int32_t> seen_;

 private:
  void Note(GameObjectCommand& command, const wchar_t* handler, GameObjectPtr target) {
    handler_ = handler;
    target_ = target;
    seen_.push_back(command.State);
    command.State = !lasting_ || command.State == GameObjectCommand::Cancelled ? GameObjectCommand::Done : GameObjectCommand::Running;
  }
};

// One order kind: a command of it, the list it must go into, its order id by the table of order
// kinds and the id the class declares.
struct Kind {
  GameObjectCommandPtr command;
  objects::CommandList objects::GameObject::*list;
  std::int32_t orderId;
  std::int32_t declaredId;
};

template <class T, class... Args>
Kind Row(objects::CommandList objects::GameObject::*list, std::int32_t orderId, Args&&... args) {
  return Kind{new T(std::forward<Args>(args)...), list, orderId, T::OrderId};
}

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    house_ = sim_.Place(L"House.dsc");
    tank_ = sim_.Place(L"Tank.dsc");
  }

  // One run of the state list, as the object's tick does.
  void Run(const GameObjectPtr& object) { objects::RunFrontCommand(*object, object->StateCommands); }

  Simulation sim_;
  GameObjectPtr house_;
  GameObjectPtr tank_;
};

TEST_F(CommandTest, ReplaceCancelsTheListAndTheNewCommandWaitsForThemToWindDown) {
  std::vector<boost::intrusive_ptr<PlannedCommand>> old;
  for (int i = 0; i < 3; ++i) {
    old.emplace_back(new PlannedCommand(Plan{Running, Running, Done}));
    old.back()->Post(*house_, GameObjectCommand::Append);
  }
  Run(house_);
  boost::intrusive_ptr<PlannedCommand> fresh(new PlannedCommand(Plan{Done}));
  fresh->Post(*house_, GameObjectCommand::Replace);
  EXPECT_EQ(States(house_->StateCommands), (Plan{Cancelled, Cancelled, Cancelled, New}));

  // Each old command runs until its handler ends it, leaves one run later, and the next starts then.
  int runs = 0;
  while (fresh->Executed() == 0 && runs < 20) {
    Run(house_);
    ++runs;
  }
  EXPECT_EQ(runs, 3 + 4 + 4 + 1);
  EXPECT_EQ(old[2]->Executed(), 3u);
  EXPECT_EQ(States(house_->StateCommands), (Plan{Done}));
  Run(house_);
  EXPECT_TRUE(house_->StateCommands.empty());
}

TEST_F(CommandTest, FrontInterruptsAndTheOldCommandResumes) {
  boost::intrusive_ptr<PlannedCommand> long_(new PlannedCommand(Plan{Running, Running, Running, Done}));
  long_->Post(*house_, GameObjectCommand::Replace);
  Run(house_);
  boost::intrusive_ptr<PlannedCommand> urgent(new PlannedCommand(Plan{Done}));
  urgent->Post(*house_, GameObjectCommand::Front);
  EXPECT_EQ(States(house_->StateCommands), (Plan{New, Running}));
  Run(house_);  // urgent done
  Run(house_);  // urgent leaves
  EXPECT_EQ(long_->Executed(), 1u);
  Run(house_);
  EXPECT_EQ(long_->Executed(), 2u);
  EXPECT_EQ(long_->State, Running);
}

TEST_F(CommandTest, DoneInTheFirstExecuteStaysUntilTheNextRun) {
  boost::intrusive_ptr<PlannedCommand> quick(new PlannedCommand(Plan{Done}));
  boost::intrusive_ptr<PlannedCommand> next(new PlannedCommand(Plan{Running}));
  quick->Post(*house_, GameObjectCommand::Append);
  next->Post(*house_, GameObjectCommand::Append);
  Run(house_);
  EXPECT_EQ(house_->StateCommands.size(), 2u);
  Run(house_);
  EXPECT_EQ(house_->StateCommands.size(), 1u);
  EXPECT_EQ(next->Executed(), 0u);
  Run(house_);
  EXPECT_EQ(next->Executed(), 1u);
  EXPECT_EQ(house_->GetCurrentCommand(), next);
}

TEST_F(CommandTest, FinishRemovesEveryEntryOfTheCommand) {
  boost::intrusive_ptr<PlannedCommand> twice(new PlannedCommand(Plan{Done}));
  twice->Post(*house_, GameObjectCommand::Append);
  twice->Post(*house_, GameObjectCommand::Append);
  EXPECT_EQ(house_->StateCommands.size(), 2u);
  twice->Finish(*house_);
  EXPECT_TRUE(house_->StateCommands.empty());
  EXPECT_EQ(twice->use_count(), 1);
}

TEST_F(CommandTest, RefusedPostsChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(objects::GameObject&)> prepare;
    bool human;
    std::int32_t mode;
    bool posted;
  };
  const Case cases[] = {
      {"dead object, replace", [](objects::GameObject& o) { o.SetFlags(objects::flags::NoMoreCommands); }, false,
       GameObjectCommand::Replace, false},
      {"dead object, front", [](objects::GameObject& o) { o.SetFlags(objects::flags::NoMoreCommands); }, true,
       GameObjectCommand::Front, false},
      {"dead object, append", [](objects::GameObject& o) { o.SetFlags(objects::flags::NoMoreCommands); }, false,
       GameObjectCommand::Append, false},
      {"human order in mode change",
       [](objects::GameObject& o) { static_cast<objects::Unit&>(o).MoveFlags |= objects::Unit::ModeChange; }, true,
       GameObjectCommand::Replace, false},
      {"script order in mode change",
       [](objects::GameObject& o) { static_cast<objects::Unit&>(o).MoveFlags |= objects::Unit::ModeChange; }, false,
       GameObjectCommand::Replace, true},
      {"unknown mode", [](objects::GameObject&) {}, false, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    const GameObjectPtr tank = sim_.Place(L"Tank.dsc");
    boost::intrusive_ptr<PlannedCommand> earlier(new PlannedCommand(Plan{Running}));
    earlier->Post(*tank, GameObjectCommand::Append);
    c.prepare(*tank);
    GameObjectCommandPtr move(new objects::MoveToCommand(math::vec3(1.0f, 0.0f, 2.0f), c.human, 0.0f));
    move->Post(*tank, c.mode);
    EXPECT_EQ(tank->MoveCommands.size(), c.posted ? 1u : 0u);
    EXPECT_EQ(move->State, New);
    EXPECT_EQ(earlier->State, New);
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST_F(CommandTest, UnknownModeStillLogsTheStartLine) {
  LogCapture log;
  tank_->SetFlags(objects::flags::Logged);
  GameObjectCommandPtr move(new objects::MoveToCommand(math::vec3(1.5f, -2.5f, 3.0f), true, 0.0f));
  move->Post(*tank_, 3);
  EXPECT_TRUE(tank_->MoveCommands.empty());
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"MoveToH(2,0)=(1,-2,3)"});
}

TEST_F(CommandTest, EveryKindGoesIntoItsListAndFailsWhereNotHandled) {
  const math::vec3 p(10.0f, 0.0f, 20.0f);
  using G = objects::GameObject;
  const Kind kinds[] = {
      Row<objects::StopAllCommand>(&G::StateCommands, 7, true),
      Row<objects::ChangeMovingBehaviourCommand>(&G::StateCommands, 8, 1, true),
      Row<objects::ChangeFiringBehaviourCommand>(&G::StateCommands, 9, 1, true),
      Row<objects::ChangeSoldierBehaviourCommand>(&G::StateCommands, 10, 1, true),
      Row<objects::ChangeMovingStyleCommand>(&G::StateCommands, 11, 1, true),
      Row<objects::ChangeBattleStateCommand>(&G::StateCommands, 12, 1, true),
      Row<objects::EnableMovingCommand>(&G::StateCommands, 0, true, false),
      Row<objects::ConnectCommand>(&G::StateCommands, 18, tank_, true),
      Row<objects::BoardCommand>(&G::StateCommands, 20, tank_, true),
      Row<objects::LoadCommand>(&G::StateCommands, 21, tank_, true),
      Row<objects::UnloadCommand>(&G::StateCommands, 22, tank_, true),
      Row<objects::UnloadAllCommand>(&G::StateCommands, 23, true),
      Row<objects::UnloadAllScriptCommand>(&G::StateCommands, 0, false),
      Row<objects::UnloadLastCommand>(&G::StateCommands, 0, false),
      Row<objects::PrepareToTransportCommand>(&G::StateCommands, 0, tank_, false),
      Row<objects::PrepareToBattleCommand>(&G::StateCommands, 0, tank_, false),
      Row<objects::SupplyCommand>(&G::StateCommands, 27, tank_, true),
      Row<objects::HealCommand>(&G::StateCommands, 28, tank_, true),
      Row<objects::MoveToCommand>(&G::MoveCommands, 14, p, true, 0.0f),
      Row<objects::TurnToCommand>(&G::MoveCommands, 15, p, true),
      Row<objects::EscapeCommand>(&G::MoveCommands, 0, p, false),
      Row<objects::FollowCommand>(&G::MoveCommands, 0, tank_, 5.0f, false),
      Row<objects::LandingCommand>(&G::MoveCommands, 0, tank_, false),
      Row<objects::AttackObjectCommand>(&G::AttackCommands, 16, tank_, p, true),
      Row<objects::AttackPlaceCommand>(&G::AttackCommands, 17, p, true),
      Row<objects::SecondaryFireToCommand>(&G::AttackCommands, 0, p, false),
      Row<objects::AssaultCommand>(&G::AttackCommands, 0, p, false),
      Row<objects::BombCommand>(&G::AttackCommands, 0, p, false),
      Row<objects::InterceptCommand>(&G::AttackCommands, 0, tank_, false),
      Row<objects::MineCommand>(&G::AttackCommands, 24, p, true),
      Row<objects::MineSearchCommand>(&G::AttackCommands, 25, true),
      Row<objects::DemineCommand>(&G::AttackCommands, 26, true),
  };
  // A stand handles no order at all (a house unloads its garrison).
  const GameObjectPtr stand = sim_.Place(L"Stand.dsc");
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    const Kind& kind = kinds[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(kind.declaredId, kind.orderId);
    kind.command->Post(*stand, GameObjectCommand::Replace);
    objects::CommandList& list = (*stand).*kind.list;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front(), kind.command);
    list.front()->Update(*stand);
    EXPECT_EQ(kind.command->State, Failed);
    list.front()->Update(*stand);
    EXPECT_TRUE(list.empty());
  }
  EXPECT_TRUE(stand->DefaultCommands.empty());
}

TEST_F(CommandTest, SupplyAndHealReachTheSameHandlerWithTheirTargets) {
  const GameObjectPtr recorder(new Recorder(L"Tank.dsc", 50, objects::Transformation()));
  auto* record = static_cast<Recorder*>(recorder.get());
  objects::HealCommand heal(house_, true);
  heal.Execute(*recorder);
  EXPECT_EQ(record->handler_, L"Supply");
  EXPECT_EQ(record->target_, house_);
  objects::SupplyCommand supply(tank_, false);
  supply.Execute(*recorder);
  EXPECT_EQ(record->handler_, L"Supply");
  EXPECT_EQ(record->target_, tank_);
  EXPECT_EQ(supply.State, Done);
  record->target_.reset();
}

TEST_F(CommandTest, HandlersGetTheCommandsParameters) {
  const GameObjectPtr recorder(new Recorder(L"Tank.dsc", 50, objects::Transformation()));
  auto* record = static_cast<Recorder*>(recorder.get());
  const math::vec3 p(1.0f, 2.0f, 3.0f);

  objects::MoveToCommand(p, true, 25.0f).Execute(*recorder);
  EXPECT_EQ(record->handler_, L"MoveTo");
  EXPECT_EQ(record->point_, p);
  EXPECT_EQ(record->number_, 25.0f);

  objects::FollowCommand(tank_, 8.0f, false).Execute(*recorder);
  EXPECT_EQ(record->target_, tank_);
  EXPECT_EQ(record->number_, 8.0f);

  objects::AttackObjectCommand(house_, p, true).Execute(*recorder);
  EXPECT_EQ(record->handler_, L"AttackObject");
  EXPECT_EQ(record->target_, house_);

  objects::ChangeMovingBehaviourCommand(3, true).Execute(*recorder);
  EXPECT_EQ(record->number_, 3.0f);
  objects::EnableMovingCommand(false, false).Execute(*recorder);
  EXPECT_EQ(record->handler_, L"EnableMoving");
  EXPECT_EQ(record->number_, 0.0f);

  objects::ConnectCommand release(nullptr, true);
  release.Execute(*recorder);
  EXPECT_EQ(record->handler_, L"Connect");
  EXPECT_EQ(record->target_, nullptr);
  EXPECT_EQ(release.GetOrderId(), 19);
  EXPECT_EQ(objects::ConnectCommand(tank_, true).GetOrderId(), 18);
  record->target_.reset();
}

// What an order may name, by the rule of its kind, for the side of the unit that carries it out: an
// attack an enemy's object or nobody's, never its own side's (its own player's or an ally's) nor itself;
// hooking up, boarding, loading, supplying and healing its own side's objects or nobody's, never an
// enemy's; an unload a member of the unit alone. An order whose target its rule refuses fails at its
// first run, its handler never called; a unit of no player serves no side and may name anything (the
// network command executor holds such a unit's orders to their sender's side).
TEST_F(CommandTest, AnOrderNamesOnlyTheTargetsItsKindLetsTheUnitsSideName) {
  auto& manager = managers::ObjectManager::Instance();
  const objects::PlayerPtr me(new objects::Player(L"Player"));
  const objects::PlayerPtr ally(new objects::Player(L"Ally"));
  const objects::PlayerPtr enemy(new objects::Player(L"Enemy"));
  for (const objects::PlayerPtr& player : {me, ally, enemy}) {
    player->Id = manager.NewPlayerId();
    manager.AddPlayer(player);
  }
  enemy->AllianceId = 1;
  const GameObjectPtr recorder(new Recorder(L"Tank.dsc", 50, objects::Transformation()));
  auto& record = static_cast<Recorder&>(*recorder);
  const auto owned = [this](const objects::PlayerPtr& player) {
    const GameObjectPtr tank = sim_.Place(L"Tank.dsc");
    tank->SetPlayer(player);
    return tank;
  };
  const GameObjectPtr member = owned(me);
  record.TakePassenger(member);
  struct Target {
    const char* what;
    GameObjectPtr object;
  };
  const Target targets[] = {{"its own player's", owned(me)},   {"an ally's", owned(ally)}, {"an enemy's", owned(enemy)},
                            {"nobody's", owned(manager.GetNullPlayer())}, {"itself", recorder}, {"its passenger", member}};
  using Make = std::function<GameObjectCommandPtr(const GameObjectPtr&)>;
  using objects::TargetRule;
  struct Kind {
    const wchar_t* handler;
    TargetRule rule;
    Make make;
  };
  const Kind kinds[] = {
      {L"AttackObject", TargetRule::Hostile, [](const GameObjectPtr& t) { return new objects::AttackObjectCommand(t, math::vec3(), true); }},
      {L"Connect", TargetRule::Friendly, [](const GameObjectPtr& t) { return new objects::ConnectCommand(t, true); }},
      {L"Board", TargetRule::Friendly, [](const GameObjectPtr& t) { return new objects::BoardCommand(t, true); }},
      {L"Load", TargetRule::Friendly, [](const GameObjectPtr& t) { return new objects::LoadCommand(t, false); }},
      {L"Supply", TargetRule::Friendly, [](const GameObjectPtr& t) { return new objects::SupplyCommand(t, true); }},
      {L"Supply", TargetRule::Friendly, [](const GameObjectPtr& t) { return new objects::HealCommand(t, false); }},
      {L"Unload", TargetRule::Member, [](const GameObjectPtr& t) { return new objects::UnloadCommand(t, true); }},
  };
  // Which targets, in the order above, each rule lets a unit of a side name, and a unit of no player.
  const std::map<TargetRule, std::vector<bool>> sided{{TargetRule::Hostile, {false, false, true, true, false, false}},
                                                      {TargetRule::Friendly, {true, true, false, true, true, true}},
                                                      {TargetRule::Member, {false, false, false, false, false, true}}};
  const std::map<TargetRule, std::vector<bool>> nobodys{{TargetRule::Hostile, {true, true, true, true, false, true}},
                                                        {TargetRule::Friendly, {true, true, true, true, true, true}},
                                                        {TargetRule::Member, {false, false, false, false, false, true}}};
  for (const bool ownerless : {false, true}) {
    recorder->SetPlayer(ownerless ? manager.GetNullPlayer() : me);
    for (const Kind& kind : kinds) {
      for (std::size_t i = 0; i < std::size(targets); ++i) {
        SCOPED_TRACE(common::WideToNarrow(kind.handler) + " of " + targets[i].what + (ownerless ? ", by a unit of nobody's" : ""));
        record.handler_.clear();
        const GameObjectCommandPtr command = kind.make(targets[i].object);
        const bool allowed = (ownerless ? nobodys : sided).at(kind.rule)[i];
        EXPECT_EQ(command->MayNameTarget(*recorder->GetOwnerPlayer(), *recorder), allowed);
        command->Update(*recorder);
        EXPECT_EQ(record.handler_, allowed ? kind.handler : L"");
        EXPECT_EQ(command->State, allowed ? Done : Failed);
      }
    }
  }
  // Ordered without a target (a release of the towed gun), the rule has nothing to hold.
  objects::ConnectCommand release(nullptr, true);
  release.Execute(*recorder);
  EXPECT_EQ(record.handler_, L"Connect");

  // A target that changes sides while the order runs: the order is cancelled and its handler winds it
  // down, as it winds down a replaced one.
  recorder->SetPlayer(me);
  record.lasting_ = true;
  record.seen_.clear();
  const GameObjectPtr gun = owned(manager.GetNullPlayer());
  const GameObjectCommandPtr hook(new objects::ConnectCommand(gun, true));
  hook->Update(*recorder);
  hook->Update(*recorder);
  EXPECT_EQ(hook->State, Running);
  gun->SetPlayer(enemy);
  hook->Update(*recorder);
  EXPECT_EQ(hook->State, Done);
  EXPECT_EQ(record.seen_, (Plan{New, Running, Cancelled}));
  record.lasting_ = false;
  record.target_.reset();
}

TEST_F(CommandTest, ACloneIsANewCommandWithTheSameParameters) {
  objects::MoveToCommand move(math::vec3(4.0f, 5.0f, 6.0f), true, 25.0f);
  move.State = Running;
  const GameObjectCommandPtr copy = move.Clone();
  auto* moveCopy = dynamic_cast<objects::MoveToCommand*>(copy.get());
  ASSERT_NE(moveCopy, nullptr);
  EXPECT_EQ(moveCopy->State, New);
  EXPECT_TRUE(moveCopy->IsHuman);
  EXPECT_EQ(moveCopy->Point, math::vec3(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(moveCopy->Radius, 25.0f);

  const int before = tank_->use_count();
  objects::FollowCommand follow(tank_, 9.0f, false);
  const GameObjectCommandPtr followCopy = follow.Clone();
  EXPECT_EQ(tank_->use_count(), before + 2);
  EXPECT_EQ(static_cast<objects::FollowCommand&>(*followCopy).Distance, 9.0f);
  EXPECT_FALSE(followCopy->IsHuman);
}

TEST_F(CommandTest, LoggedObjectsWriteStartAndFinishLines) {
  LogCapture log;
  house_->SetFlags(objects::flags::Logged);
  house_->CurrentStateRef().Tick = 30;
  const math::vec3 p(10.7f, -0.2f, 20.0f);
  struct Case {
    GameObjectCommandPtr command;
    std::string start;
    std::string finish;
  };
  const Case cases[] = {
      {new objects::AttackPlaceCommand(p, true), "FireToPointH(1,30)=(10,0,20)", "FireToPointH(1,30)=Finished"},
      {new objects::ChangeMovingBehaviourCommand(2, false), "ChangeMovingBehaviuorCommandS(1,30)",
       "ChangeMovingBehaviourCommandS(1,30)=Finished"},
      {new objects::MoveToCommand(p, false, 0.0f), "MoveToS(1,30)=(10,0,20)", "MoveToS(1,30)=Finished"},
      {new objects::TurnToCommand(p, true), "TurnToH(1,30)=(10,0,20)", "TurnToH(1,30)=Finished"},
      {new objects::EscapeCommand(p, false), "EscapeS(1,30)=(10,0,20)", "EscapeS(1,30)=Finished"},
      {new objects::MineCommand(p, true), "MineCommandH(1,30)", "MineCommandH(1,30)=Finished"},
      {new objects::PrepareToBattleCommand(tank_, false), "PrepareToBattleCommandS(1,30)",
       "PrepareToBattleCommandS(1,30)=Finished"},
      {new objects::HealCommand(tank_, true), "HealCommandH(1,30)", "HealCommandH(1,30)=Finished"},
  };
  for (const Case& c : cases) {
    c.command->Post(*house_, GameObjectCommand::Append);
    c.command->Finish(*house_);
    EXPECT_TRUE(log.Contains(c.start)) << c.start;
    EXPECT_TRUE(log.Contains(c.finish)) << c.finish;
  }
  EXPECT_EQ(log.Lines().size(), 2 * std::size(cases));
}

TEST_F(CommandTest, EventsPostWithTheirModeAndARefusedCommandDiesWithTheEvent) {
  boost::intrusive_ptr<PlannedCommand> kept(new PlannedCommand(Plan{Running}));
  objects::GameObjectEventPtr(new objects::GameObjectEvent(house_, kept, GameObjectCommand::Append))->Post();
  EXPECT_EQ(house_->StateCommands.size(), 1u);

  house_->SetFlags(objects::flags::NoMoreCommands);
  boost::intrusive_ptr<PlannedCommand> refused(new PlannedCommand(Plan{Running}));
  objects::GameObjectEventPtr event(new objects::GameObjectEvent(house_, refused, GameObjectCommand::Append));
  event->Post();
  event.reset();
  EXPECT_EQ(refused->use_count(), 1);
  EXPECT_EQ(house_->StateCommands.size(), 1u);
}


// ---- What an order costs -----------------------------------------------------------------------------

// One step of a scripted handler: the state it sets, and a command it posts into its own list (with the
// mode, before or after setting the state) when `post` is not negative.
struct Step {
  std::int32_t state;
  std::int32_t post;
  bool postFirst;
};
using Script = std::vector<Step>;

// The commands of the two runs of the list test below are built from one table of scripts, so that both
// runs give the same orders.
struct Scripts {
  std::vector<Script> table;
  std::size_t next = 0;
  const Script& Take() { return table[next++ % table.size()]; }
};

// A state order whose handler takes the next step of its script on every run (staying on the last): it
// may set itself Running again after it was cancelled, or post into its own list while it runs.
class ScriptedCommand : public objects::StateBaseCommand {
 public:
  ScriptedCommand(int id, const Script& script, Scripts& scripts, int& ids)
      : StateBaseCommand(false), Id(id), script_(script), scripts_(scripts), ids_(ids) {}
  GameObjectCommandPtr Clone() const override { return new ScriptedCommand(Id, script_, scripts_, ids_); }
  void Execute(objects::GameObject& object) override {
    const Step& step = script_[std::min(runs_++, script_.size() - 1)];
    if (!step.postFirst) State = step.state;
    if (step.post >= 0) {
      const int id = ids_++;
      const GameObjectCommandPtr child(new ScriptedCommand(id, scripts_.Take(), scripts_, ids_));
      Made.push_back(child);
      child->Post(object, step.post);
    }
    if (step.postFirst) State = step.state;
  }

  int Id;
  // Every command the handlers posted, in order.
  static std::vector<GameObjectCommandPtr> Made;

 private:
  Script script_;
  std::size_t runs_ = 0;
  Scripts& scripts_;
  int& ids_;
};
std::vector<GameObjectCommandPtr> ScriptedCommand::Made;

// The lists as they are written down for the game: Replace walks every entry, runs are the front's.
class PlainList {
 public:
  struct Command {
    int id;
    std::int32_t state = New;
    Script script;
    std::size_t runs = 0;
  };
  using Ptr = std::shared_ptr<Command>;

  void Post(const Ptr& command, std::int32_t mode) {
    const bool full = entries_.size() >= GameObjectCommand::MaxListLength;
    if (full && mode != GameObjectCommand::Replace) return;
    if (mode == GameObjectCommand::Replace) {
      // A full list makes room: what never ran goes, having nothing to wind down.
      if (full) entries_.remove_if([](const Ptr& entry) { return entry->runs == 0; });
      for (const Ptr& entry : entries_) {
        if (entry->state != Done && entry->state != Failed) entry->state = Cancelled;
      }
      entries_.push_back(command);
    } else if (mode == GameObjectCommand::Front) {
      entries_.push_front(command);
    } else if (mode == GameObjectCommand::Append) {
      entries_.push_back(command);
    }
  }
  void Run(Scripts& scripts, int& ids, std::vector<Ptr>& made) {
    if (entries_.empty()) return;
    const Ptr front = entries_.front();
    if (front->state == Done || front->state == Failed) {
      entries_.remove(front);
      return;
    }
    const Step& step = front->script[std::min(front->runs++, front->script.size() - 1)];
    if (!step.postFirst) front->state = step.state;
    if (step.post >= 0) {
      made.push_back(std::make_shared<Command>(Command{ids++, New, scripts.Take()}));
      Post(made.back(), step.post);
    }
    if (step.postFirst) front->state = step.state;
  }
  void Remove(const Ptr& command) { entries_.remove(command); }
  void Clear() { entries_.clear(); }
  const std::list<Ptr>& Entries() const { return entries_; }

 private:
  std::list<Ptr> entries_;
};

// Random orders, runs, removals and handlers that post into their own list and take up a cancelled
// command again: the game's lists and the plain ones written down beside them hold the same commands in
// the same order and states after every step, every command ever made included. Two seeds post
// far more often than the list runs, so that its list is full most of the time.
TEST_F(CommandTest, ListsThatWalkOnlyWhatMayStillRunActAsListsThatWalkEverything) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    // Of twenty steps, how many post; of the rest, most run the list.
    const int posts = seed > 3 ? 17 : 8;
    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::int32_t states[] = {New, Running, Running, Cancelled, Done, Failed};
    Scripts scripts[2];
    for (int i = 0; i < 64; ++i) {
      Script script;
      for (int k = 0, n = 1 + pick(4); k < n; ++k) script.push_back({states[pick(6)], pick(5) == 0 ? pick(3) : -1, pick(2) == 0});
      scripts[0].table.push_back(script);
    }
    scripts[1] = scripts[0];
    int ids[2] = {0, 0};
    const GameObjectPtr house = sim_.Place(L"House.dsc");
    objects::CommandList& list = house->StateCommands;
    PlainList plain;
    std::vector<GameObjectCommandPtr> game;
    std::vector<PlainList::Ptr> written;
    ScriptedCommand::Made.clear();
    bool filled = false;
    for (int step = 0; step < 4000; ++step) {
      filled = filled || list.size() == GameObjectCommand::MaxListLength;
      const int what = pick(20);
      if (what < posts) {
        const std::int32_t mode = pick(8) == 0 ? GameObjectCommand::Front : pick(2) == 0 ? GameObjectCommand::Replace : GameObjectCommand::Append;
        const int id = ids[0]++;
        game.emplace_back(new ScriptedCommand(id, scripts[0].Take(), scripts[0], ids[0]));
        written.push_back(std::make_shared<PlainList::Command>(PlainList::Command{ids[1]++, New, scripts[1].Take()}));
        game.back()->Post(*house, mode);
        plain.Post(written.back(), mode);
      } else if (what < 17 || (posts > 8 && what < 19)) {
        objects::RunFrontCommand(*house, list);
        plain.Run(scripts[1], ids[1], written);
        for (; !ScriptedCommand::Made.empty(); ScriptedCommand::Made.erase(ScriptedCommand::Made.begin())) {
          game.push_back(ScriptedCommand::Made.front());
        }
      } else if (what < 19 && !list.empty()) {
        // A command already in the list is posted again (its entries share its state) or taken out.
        const int at = pick(static_cast<int>(list.size()));
        auto entry = list.begin();
        std::advance(entry, at);
        const GameObjectCommandPtr command = *entry;
        const PlainList::Ptr same = written[static_cast<std::size_t>(static_cast<ScriptedCommand&>(*command).Id)];
        if (pick(2) == 0) {
          const std::int32_t mode = pick(2) == 0 ? GameObjectCommand::Front : GameObjectCommand::Append;
          command->Post(*house, mode);
          plain.Post(same, mode);
        } else {
          list.remove(command);
          plain.Remove(same);
        }
      } else if (posts == 8 && pick(10) == 0) {
        list.clear();
        plain.Clear();
      }
      ASSERT_EQ(game.size(), written.size()) << "step " << step;
      std::vector<std::pair<int, std::int32_t>> gameList;
      std::vector<std::pair<int, std::int32_t>> writtenList;
      for (const GameObjectCommandPtr& c : list) gameList.emplace_back(static_cast<ScriptedCommand&>(*c).Id, c->State);
      for (const PlainList::Ptr& c : plain.Entries()) writtenList.emplace_back(c->id, c->state);
      ASSERT_EQ(gameList, writtenList) << "step " << step;
      for (std::size_t i = 0; i < game.size(); ++i) ASSERT_EQ(game[i]->State, written[i]->state) << "step " << step << ", command " << i;
    }
    EXPECT_EQ(filled, posts > 8);
  }
}

// A player who gives a replacing order every time the list runs: each leaves the one before to wind down
// for two runs, so the list grows, but each Replace walks only what came since the one before, and a
// command that ends leaves from the front without a walk of the list: what the list's operations visit
// does not grow with the list.
TEST_F(CommandTest, AReplaceWalksOnlyWhatCameSinceTheReplaceBefore) {
  constexpr int Orders = 800;
  const std::uint64_t walked = objects::CommandList::GetWalkCount();
  for (int i = 0; i < Orders; ++i) {
    GameObjectCommandPtr(new PlannedCommand(Plan{Done}))->Post(*house_, GameObjectCommand::Replace);
    Run(house_);
  }
  EXPECT_GE(house_->StateCommands.size(), static_cast<std::size_t>(Orders / 2 - 1));
  EXPECT_LE(house_->StateCommands.GetCancelWalk(), static_cast<std::size_t>(2 * Orders));
  EXPECT_LE(objects::CommandList::GetWalkCount() - walked, static_cast<std::uint64_t>(3 * Orders));
  // The commands wind down one after another all the same: the last runs once they are gone.
  const boost::intrusive_ptr<PlannedCommand> last(new PlannedCommand(Plan{Done}));
  last->Post(*house_, GameObjectCommand::Replace);
  int runs = 0;
  while (last->Executed() == 0 && runs < 4 * Orders) {
    Run(house_);
    ++runs;
  }
  EXPECT_EQ(last->Executed(), 1u);
  EXPECT_EQ(house_->StateCommands.size(), 1u);
}

// A full list refuses what would add to it as a dead object refuses a post: nothing changes, no line is
// written; once a command leaves, one more is taken. A Replace is taken all the same: the commands
// that never ran go at once, having nothing to wind down, and those that ran are cancelled and wind
// down ahead of it as after any Replace.
TEST_F(CommandTest, AFullListRefusesWhatWouldAddToItAndTakesAReplace) {
  std::vector<boost::intrusive_ptr<PlannedCommand>> filling;
  for (std::size_t i = 0; i < GameObjectCommand::MaxListLength; ++i) {
    filling.emplace_back(new PlannedCommand(Plan{Running, Done}));
    ASSERT_EQ(filling.back()->Post(*house_, GameObjectCommand::Append), GameObjectCommand::PostResult::Posted);
  }
  Run(house_);
  LogCapture log;
  tank_->SetFlags(objects::flags::Logged);
  for (std::size_t i = 0; i < GameObjectCommand::MaxListLength; ++i) {
    GameObjectCommandPtr(new objects::MoveToCommand(math::vec3(), false, 0.0f))->Post(*tank_, GameObjectCommand::Append);
  }
  const std::vector<std::string> filled = log.Lines();
  const std::uint64_t before = GameObjectCommand::GetListFullCount();
  for (const std::int32_t mode : {GameObjectCommand::Front, GameObjectCommand::Append}) {
    SCOPED_TRACE(mode);
    const GameObjectCommandPtr state(new PlannedCommand(Plan{Done}));
    EXPECT_EQ(state->Post(*house_, mode), GameObjectCommand::PostResult::ListFull);
    const GameObjectCommandPtr move(new objects::MoveToCommand(math::vec3(), true, 0.0f));
    EXPECT_EQ(move->Post(*tank_, mode), GameObjectCommand::PostResult::ListFull);
    EXPECT_EQ(move->use_count(), 1);
    EXPECT_EQ(house_->StateCommands.size(), GameObjectCommand::MaxListLength);
    EXPECT_EQ(tank_->MoveCommands.size(), GameObjectCommand::MaxListLength);
    Plan states(GameObjectCommand::MaxListLength, New);
    states.front() = Running;
    EXPECT_EQ(States(house_->StateCommands), states);
  }
  EXPECT_EQ(GameObjectCommand::GetListFullCount(), before + 4);
  EXPECT_EQ(log.Lines(), filled);

  // A Replace, by a player or by the mission alike: the front, which ran, winds down ahead of it.
  const boost::intrusive_ptr<PlannedCommand> replacing(new PlannedCommand(Plan{Done}, true));
  EXPECT_EQ(replacing->Post(*house_, GameObjectCommand::Replace), GameObjectCommand::PostResult::Posted);
  EXPECT_EQ(States(house_->StateCommands), (Plan{Cancelled, New}));
  EXPECT_EQ(filling[1]->use_count(), 1);
  EXPECT_EQ(filling[1]->State, New);
  EXPECT_EQ(filling[1]->Executed(), 0u);
  GameObjectCommandPtr(new objects::MoveToCommand(math::vec3(1.0f, 0.0f, 1.0f), false, 0.0f))->Post(*tank_, GameObjectCommand::Replace);
  EXPECT_EQ(tank_->MoveCommands.size(), 1u);
  EXPECT_EQ(GameObjectCommand::GetListFullCount(), before + 4);
  // Its start line is written as every post's.
  EXPECT_EQ(log.Lines().size(), filled.size() + 1);
  Run(house_);
  Run(house_);
  EXPECT_EQ(filling[0]->Executed(), 2u);
  Run(house_);
  EXPECT_EQ(replacing->Executed(), 1u);

  // A command nobody holds (unit logic posts them fresh from `new`) dies when it is refused. Each
  // shares its flag: one that is taken stays in the house's list past this body, and dies with the
  // fixture's map.
  struct Watched : PlannedCommand {
    explicit Watched(std::shared_ptr<bool> gone) : gone_(std::move(gone)) {}
    ~Watched() override { *gone_ = true; }
    std::shared_ptr<bool> gone_;
  };
  for (std::size_t i = house_->StateCommands.size(); i < GameObjectCommand::MaxListLength; ++i) {
    GameObjectCommandPtr(new PlannedCommand(Plan{Done}))->Post(*house_, GameObjectCommand::Append);
  }
  const auto refused = std::make_shared<bool>(false);
  EXPECT_EQ((new Watched(refused))->Post(*house_, GameObjectCommand::Append), GameObjectCommand::PostResult::ListFull);
  EXPECT_TRUE(*refused);
  Run(house_);
  Run(house_);
  const auto taken = std::make_shared<bool>(false);
  EXPECT_EQ((new Watched(taken))->Post(*house_, GameObjectCommand::Append), GameObjectCommand::PostResult::Posted);
  EXPECT_FALSE(*taken);
}

// Replacing orders given faster than the list runs (a flood of them, every one taken): the list never
// holds more than its bound and one, and what its operations visit stays a few entries an order.
TEST_F(CommandTest, AFloodOfReplacesKeepsTheListWithinItsBound) {
  constexpr int Orders = 10000;
  const std::uint64_t walked = objects::CommandList::GetWalkCount();
  std::size_t most = 0;
  for (int i = 0; i < Orders; ++i) {
    ASSERT_EQ(GameObjectCommandPtr(new PlannedCommand(Plan{Running, Done}))->Post(*house_, GameObjectCommand::Replace),
              GameObjectCommand::PostResult::Posted);
    if (i % 7 == 0) Run(house_);
    most = std::max(most, house_->StateCommands.size());
  }
  EXPECT_EQ(most, GameObjectCommand::MaxListLength);
  EXPECT_LE(objects::CommandList::GetWalkCount() - walked, static_cast<std::uint64_t>(3 * Orders));
}

}  // namespace
