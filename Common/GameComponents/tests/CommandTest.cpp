#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

 private:
  void Note(GameObjectCommand& command, const wchar_t* handler, GameObjectPtr target) {
    handler_ = handler;
    target_ = target;
    command.State = GameObjectCommand::Done;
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

}  // namespace
