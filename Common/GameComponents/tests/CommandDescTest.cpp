// Command descriptors and the orders a unit offers: the records and commands the descriptors build,
// the variants they refuse, a unit's order buttons by its kind, its context orders for a pointed
// object or place, and the orders a unit answers itself (stop, battle state, behaviours, supply test).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Descs/objects/ArmamentDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "support/Failures.h"
#include "support/LevelMapTest.h"
#include "support/Players.h"

namespace command_desc_tests {

using objects::GameObjectCommand;
using objects::GameObjectCommandPtr;
using objects::GameObjectContextCommandDescPtr;
using objects::GameObjectOrderCommandDescPtr;
using objects::GameObjectPtr;
using objects::Unit;
using objects::UnitDesc;
using objects::testing::FailureOf;
using objects::testing::Simulation;

// Flattens the integers of a record in a fixed order: unit order id, receiving unit, parameter,
// player, sequence. So {20, 12, 1, -1, -1} reads as order 20 for unit 12 with parameter 1, player
// and sequence unset. The point is left out and has to be compared apart.
std::vector<std::int32_t> Fields(const NetCommand& c) { return {c.id, c.objectId, c.parameter, c.player, c.sequence}; }

// ---- Descriptors on their own -----------------------------------------------------------------------

class CommandDescTest : public objects::testing::LevelMapTest {
 protected:
  void SetUp() override {
    LevelMapTest::SetUp();
    // The box is given as centre and half sizes, so it spans y from 0 to 2 above the unit's
    // position. The aim points expected in the context order tests (top at 2, centre at 1) follow
    // from these numbers.
    sim_.AddModel(L"tank.mdl").Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
    WriteUnit(L"tank.dsc", L"Tank", [](UnitDesc&) {});
    sim_.AddSoldierModel(L"man.mdl", math::box(math::vec3(0.0f, 0.9f, 0.0f), math::vec3(0.3f, 0.9f, 0.3f)));
  }

  // Writes a descriptor file that Place can then load by name. The defaults go in first and
  // `change` runs last, so a caller may override any of them, as the soldiers do with their model
  // file. The kind has to be one whose descriptor is a UnitDesc, since the cast result is used
  // without a check.
  template <class F>
  void WriteUnit(const std::wstring& name, const std::wstring& kind, F change) {
    auto desc = boost::intrusive_ptr<UnitDesc>(dynamic_cast<UnitDesc*>(Simulation::NewDesc(kind).get()));
    desc->ModelFile = L"tank.mdl";
    desc->TerrainDescriptors[2] = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->MaxTurnSpeed = 0.1f;
    change(*desc);
    sim_.WriteDesc(name, *desc);
  }

  // Hands out a bare reference and drops the pointer it came from, so the unit lives on only
  // because the simulation holds it. A descriptor that yields something other than a Unit makes
  // the cast throw and ends the test there.
  Unit& Place(const std::wstring& desc, const math::vec3& at = math::vec3()) {
    return dynamic_cast<Unit&>(*sim_.Place(desc, at));
  }

  static objects::PlayerPtr NewPlayer(std::int32_t alliance) {
    return objects::testing::AddPlayer(L"P" + std::to_wstring(alliance), alliance);
  }

  // Gives the unit one gun of the kinds.
  void Arm(Unit& unit, bool direct, bool ballistic) {
    armament_.GunDescs.resize(1);
    armament_.GunDescs[0].CanFireDirect = direct;
    armament_.GunDescs[0].CanFireBallistic = ballistic;
    // The unit points at the fixture's own descriptor instead of a copy. Tests use this to change
    // the gun's kind after arming, and it also means that two units armed in one test would share
    // the same gun description.
    unit.Armament.Desc = &armament_;
    // One gun to match the single entry in GunDescs; the two lists are paired by index, so they
    // are sized together.
    unit.Armament.Guns.resize(1);
    unit.Capabilities |= Unit::CapArmed;
  }

  // The one gun description behind every unit that Arm has armed. A change to GunDescs[0] reaches
  // those units at their next query, with no second call of Arm.
  objects::ArmamentDesc armament_;
};

TEST_F(CommandDescTest, ContextDescriptorsBuildTheirRecords) {
  // It has to be the first object placed: the table expects its id, 1, as the parameter of every
  // order that names an object.
  Unit& carrier = Place(L"tank.dsc");  // id 1
  const GameObjectPtr target(&carrier);
  const math::vec3 p(1.5f, 2.0f, -3.25f);
  struct Case {
    const char* name;
    GameObjectContextCommandDescPtr desc;
    std::vector<std::int32_t> fields;
    math::vec3 point;
  };
  // Orders on an object carry the target's id as parameter and leave the point at its default;
  // orders on a place do the reverse. Attack object carries both, and shares id 16 with secondary
  // fire, so only the parameter (1 against -1) tells the two records apart. The first constructor
  // argument, 10 or 9, shows up in no record.
  const Case cases[] = {
      {"board", new objects::BoardContextDesc(10, target), {20, 12, 1, -1, -1}, math::vec3()},
      {"connect", new objects::ConnectContextDesc(9, target), {18, 12, 1, -1, -1}, math::vec3()},
      {"supply", new objects::SupplyContextDesc(10, target), {27, 12, 1, -1, -1}, math::vec3()},
      {"heal", new objects::HealContextDesc(10, target), {28, 12, 1, -1, -1}, math::vec3()},
      {"move", new objects::MoveToContextDesc(10, p), {14, 12, -1, -1, -1}, p},
      {"attack place", new objects::AttackPlaceContextDesc(10, p), {17, 12, -1, -1, -1}, p},
      {"secondary", new objects::SecondaryFireToContextDesc(10, p), {16, 12, -1, -1, -1}, p},
      {"attack object", new objects::AttackObjectContextDesc(10, target, p), {16, 12, 1, -1, -1}, p},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NetCommand record = c.desc->MakeNetCommand(12);
    EXPECT_EQ(Fields(record), c.fields);
    EXPECT_EQ(math::vec3(record.x, record.y, record.z), c.point);
    // The point form: the unit's own point, no parameter, whatever the kind.
    const NetCommand aimed = c.desc->MakeNetCommand(7, math::vec3(4.0f, 5.0f, 6.0f));
    // Only the order id survives from the stored form. Board, for example, turns from {20, 12, 1,
    // -1, -1} into {20, 7, -1, -1, -1}: the target's id is dropped even though the descriptor
    // still holds it.
    EXPECT_EQ(Fields(aimed), (std::vector<std::int32_t>{c.fields[0], 7, -1, -1, -1}));
    EXPECT_EQ(math::vec3(aimed.x, aimed.y, aimed.z), math::vec3(4.0f, 5.0f, 6.0f));
  }
}

TEST_F(CommandDescTest, DescriptorsBuildHumanCommandsWithTheirArguments) {
  Unit& other = Place(L"tank.dsc");
  const GameObjectPtr target(&other);
  const math::vec3 p(3.0f, 0.0f, 4.0f);

  // The descriptor is a temporary, gone at the end of the statement, so the command has to carry
  // its own target or point from here on. The same holds for every command built below.
  const GameObjectCommandPtr board = objects::BoardContextDesc(10, target).CreateCommand();
  // Asserted, not merely expected, because the static_cast on the next line would be undefined for
  // a command of another type.
  ASSERT_TRUE(dynamic_cast<objects::BoardCommand*>(board.get()));
  EXPECT_EQ(static_cast<objects::BoardCommand&>(*board).Target, target);

  const GameObjectCommandPtr stored = objects::MoveToContextDesc(10, p).CreateCommand();
  // A point passed in wins over the stored one: the descriptor holds (3, 0, 4), but the command
  // goes to (9, 0, 9).
  const GameObjectCommandPtr moved = objects::MoveToContextDesc(10, p).CreateCommand(math::vec3(9.0f, 0.0f, 9.0f));
  EXPECT_EQ(dynamic_cast<objects::MoveToCommand&>(*stored).Point, p);
  EXPECT_EQ(dynamic_cast<objects::MoveToCommand&>(*stored).Radius, 0.0f);
  EXPECT_EQ(dynamic_cast<objects::MoveToCommand&>(*moved).Point, math::vec3(9.0f, 0.0f, 9.0f));

  const GameObjectCommandPtr aimed = objects::AttackObjectContextDesc(10, target, p).CreateCommand();
  EXPECT_EQ(dynamic_cast<objects::AttackObjectCommand&>(*aimed).Point, p);

  const GameObjectCommandPtr release = objects::ReleaseTowOrderDesc(8, true).CreateCommand();
  ASSERT_TRUE(dynamic_cast<objects::ConnectCommand*>(release.get()));
  // Releasing a tow has no command class of its own. It is a ConnectCommand without a target, and
  // the missing target is what makes it answer with order id 19 where hooking up answers 18.
  EXPECT_FALSE(static_cast<objects::ConnectCommand&>(*release).Target);
  EXPECT_EQ(static_cast<objects::ConnectCommand&>(*release).GetOrderId(), 19);

  const GameObjectCommandPtr heal = objects::HealOrderDesc(10, true).CreateCommand(target);
  EXPECT_TRUE(dynamic_cast<objects::HealCommand*>(heal.get()));
  const GameObjectCommandPtr turn = objects::TurnToOrderDesc(10, true).CreateCommand(p);
  EXPECT_EQ(dynamic_cast<objects::TurnToCommand&>(*turn).Point, p);
  const GameObjectCommandPtr mine = objects::MineOrderDesc(10, true).CreateCommand(p);
  EXPECT_TRUE(dynamic_cast<objects::MineCommand*>(mine.get()));
  const GameObjectCommandPtr attack = objects::AttackObjectOrderDesc(10, true).CreateCommand(target, p);
  EXPECT_EQ(dynamic_cast<objects::AttackObjectCommand&>(*attack).Target, target);

  // Whatever the descriptor, its command counts as a player's order and starts as New. Handlers
  // and posting rules depend on both, so a new descriptor kind belongs in this list too.
  for (const GameObjectCommandPtr& command : {board, stored, moved, aimed, release, heal, turn, mine, attack}) {
    EXPECT_TRUE(command->IsHuman);
    EXPECT_EQ(command->State, GameObjectCommand::New);
  }
}

TEST_F(CommandDescTest, VariantsADescriptorDoesNotServeRaiseTheirFixedFailures) {
  const math::vec3 p;
  objects::ConnectContextDesc connect(9, nullptr);
  objects::StopAllOrderDesc stop(10, true);
  objects::MoveToOrderDesc move(10, true);
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // The lambdas capture the descriptors and the point by reference, so those have to be declared
  // before the table and outlive it. An empty GameObjectPtr is spelled out where the object
  // overload is meant.
  const Case cases[] = {
      {[&] { connect.CreateCommand(p); }, "GameObjectCommandDesc(53): CreateCommand is not realized (ContextMulti)!"},
      {[&] { move.CreateCommand(); }, "GameObjectCommandDesc(78): CreateCommand is not realized (State)!"},
      {[&] { stop.CreateCommand(GameObjectPtr()); }, "GameObjectCommandDesc(81): CreateCommand is not realized (Object)!"},
      {[&] { stop.CreateCommand(p); },
       "GameObjectCommandDesc(84): CreateCommand is not realized (Position, MultiPosition)!"},
      {[&] { move.CreateCommand(GameObjectPtr(), p); },
       "GameObjectCommandDesc(87): CreateCommand is not realized (Position on Object!"},
  };
  // The whole text is compared, the number in brackets included, so rewording a message or
  // renumbering it on one side alone fails here.
  for (const Case& c : cases) EXPECT_EQ(FailureOf(c.call), c.message);
}

TEST_F(CommandDescTest, AButtonsCommandsRunThroughTheTickAsThePlayersOrders) {
  Unit& tank = Place(L"tank.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  sim_.Start();
  const GameObjectPtr unit(&tank);
  const GameObjectCommandPtr move = objects::MoveToOrderDesc(10, true).CreateCommand(math::vec3(60.0f, 5.0f, 0.0f));
  sim_.Queue(unit, move.get(), GameObjectCommand::Replace);
  // The goal is 60 units away, so after two ticks the move is under way and cannot have arrived.
  // That lets the stop order below interrupt something that is really running.
  sim_.Run(2);
  EXPECT_EQ(move->State, GameObjectCommand::Running);
  EXPECT_TRUE(tank.MoveFlags & Unit::HumanOrder);

  const GameObjectCommandPtr stop = objects::StopAllOrderDesc(10, true).CreateCommand();
  sim_.Queue(unit, stop.get(), GameObjectCommand::Replace);
  // A command that ends as Done stays at the front of its list until the following run takes it
  // out. The ticks therefore have to cover both the run that finishes the stop and the later one
  // that empties the list.
  sim_.Run(3);
  EXPECT_EQ(stop->State, GameObjectCommand::Done);
  EXPECT_TRUE(tank.StateCommands.empty());
  EXPECT_NE(move->State, GameObjectCommand::Running);
}

// ---- Order buttons ------------------------------------------------------------------------------

struct Button {
  std::int32_t id;
  std::int32_t kind;
  std::int32_t priority;
  bool enabled;
  // Needed for EXPECT_EQ on whole vectors of buttons; all four fields count, so a button that is
  // merely greyed out differs from an enabled one.
  bool operator==(const Button& o) const {
    return id == o.id && kind == o.kind && priority == o.priority && enabled == o.enabled;
  }
};

// googletest finds this by argument lookup, so it has to stay in the same namespace as Button.
// Without it a failed comparison would print raw bytes in place of the four values.
void PrintTo(const Button& b, std::ostream* out) {
  *out << "{" << b.id << "," << b.kind << "," << b.priority << "," << b.enabled << "}";
}

// Keeps the order of the list, so the comparisons check where a button stands as well as which
// buttons there are.
std::vector<Button> Buttons(const std::vector<GameObjectOrderCommandDescPtr>& list) {
  std::vector<Button> buttons;
  for (const GameObjectOrderCommandDescPtr& desc : list) {
    buttons.push_back({desc->CommandId, desc->Kind, desc->Priority, desc->Enabled});
  }
  return buttons;
}

TEST_F(CommandDescTest, ATankOffersMoveTurnAttacksAndStop) {
  Unit& tank = Place(L"tank.dsc");
  Arm(tank, true, false);
  // The list starts with a stale, disabled stop button. The result holds a single stop, enabled
  // and with priority 10, which shows that GetOrderCommands replaces what it is given and does not
  // append.
  std::vector<GameObjectOrderCommandDescPtr> list = {new objects::StopAllOrderDesc(1, false)};
  tank.GetOrderCommands(list);
  EXPECT_EQ(Buttons(list), (std::vector<Button>{{14, 3, 10, true}, {15, 2, 10, true}, {16, 4, 10, true},
                                                {17, 3, 10, true}, {7, 0, 10, true}}));
  // The same list is reused again. The state variant puts stop first and leaves out turn (15); the
  // rest keep their order and values.
  tank.GetStateOrderCommands(list);
  EXPECT_EQ(Buttons(list), (std::vector<Button>{{7, 0, 10, true}, {14, 3, 10, true}, {16, 4, 10, true},
                                                {17, 3, 10, true}}));

  // A howitzer has no attack-object button; a crew that is gone leaves the guns silent and the tank
  // standing.
  armament_.GunDescs[0] = {};
  armament_.GunDescs[0].CanFireDirect = false;
  // Two seats with nobody in them count as a missing crew. Move, turn and attack place stay in the
  // list but are disabled, while stop remains enabled; attack object (16) is gone because of the
  // gun, not the crew.
  tank.Crew.SetCapacity(2);
  tank.GetOrderCommands(list);
  EXPECT_EQ(Buttons(list), (std::vector<Button>{{14, 3, 10, false}, {15, 2, 10, false}, {17, 3, 10, false},
                                                {7, 0, 10, true}}));
}

TEST_F(CommandDescTest, ATractorsReleaseButtonIsEnabledOnlyWhileItTows) {
  WriteUnit(L"tractor.dsc", L"Vehicle", [](UnitDesc& desc) { desc.ConnectorLocator = 0; });
  WriteUnit(L"gun.dsc", L"Cannon", [](UnitDesc& desc) { desc.ConnectorLocator = 0; });
  Unit& tractor = Place(L"tractor.dsc");
  Unit& gun = Place(L"gun.dsc", math::vec3(0.0f, 0.0f, 10.0f));
  // The connector locator on a Vehicle is what gives it the tractor capability. If that failed,
  // the release button would be missing and list[2] further down would be a different button, so
  // the test stops here.
  ASSERT_TRUE(tractor.Capabilities & Unit::CapTractor);
  std::vector<GameObjectOrderCommandDescPtr> list;
  tractor.GetOrderCommands(list);
  EXPECT_EQ(Buttons(list), (std::vector<Button>{{14, 3, 10, true}, {15, 2, 10, true}, {19, 0, 8, false},
                                                {7, 0, 10, true}}));
  // The tow is set up by hand on both units, with no connect order run. Only the Enabled flag of
  // the release button should change; its place, third after move and turn, stays.
  tractor.Towing = &gun;
  gun.TowedBy = &tractor;
  tractor.GetOrderCommands(list);
  EXPECT_EQ(list[2]->CommandId, 19);
  EXPECT_TRUE(list[2]->Enabled);
  // The two units hold counted pointers to each other. Cutting both ends breaks the ring, which
  // would otherwise keep them alive after the map lets go of them.
  tractor.Towing.reset();
  gun.TowedBy.reset();
}

TEST_F(CommandDescTest, SupplyButtonsFollowTheSupplyTypeAndWhatIsLeft) {
  struct Case {
    std::int32_t type;
    std::int32_t fuel;
    std::int32_t ammo;
    std::vector<Button> supply;  // the buttons between turn and stop
  };
  // Types 1 and 3 offer supply (27), types 2 and 4 offer heal (28), and type 0 offers nothing.
  // Type 1 is enabled by fuel left, the others by ammo: {3, 10, 0} is greyed out despite its fuel,
  // and {4, 0, 1} is enabled by a single unit of ammo.
  const Case cases[] = {
      {0, 10, 10, {}},
      {1, 10, 0, {{27, 1, 10, true}}},
      {1, 0, 10, {{27, 1, 10, false}}},
      {2, 0, 5, {{28, 1, 10, true}}},
      {3, 10, 0, {{27, 1, 10, false}}},
      {3, 0, 5, {{27, 1, 10, true}}},
      {4, 10, 0, {{28, 1, 10, false}}},
      {4, 0, 1, {{28, 1, 10, true}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 100 + c.fuel + c.ammo);
    // Each case writes under a file name of its own, so no case can end up with a descriptor meant
    // for another.
    const std::wstring name = L"supply" + std::to_wstring(n++) + L".dsc";
    WriteUnit(name, L"Vehicle", [&](UnitDesc& desc) {
      desc.SupplyType = c.type;
      desc.Fuel = c.fuel;
      desc.Ammo = c.ammo;
    });
    Unit& truck = Place(name);
    std::vector<GameObjectOrderCommandDescPtr> list;
    truck.GetOrderCommands(list);
    // The expected list is put together in button order: move and turn, then the case's supply
    // button if it has one, then stop. For {1, 10, 0} that gives 14, 15, 27, 7.
    std::vector<Button> expected = {{14, 3, 10, true}, {15, 2, 10, true}};
    expected.insert(expected.end(), c.supply.begin(), c.supply.end());
    expected.push_back({7, 0, 10, true});
    EXPECT_EQ(Buttons(list), expected);
  }
}

TEST_F(CommandDescTest, ATransportOffersToUnloadWhereItsPassengersMayLeave) {
  WriteUnit(L"bus.dsc", L"Vehicle", [](UnitDesc& desc) {
    desc.Passengers = 4;
    // One locator entry per seat, so the count has to follow Passengers. The test puts nobody
    // aboard, yet unload (23) is expected to be enabled: the button depends on how the unit is
    // built, not on who is inside.
    desc.PassengersLocators.assign(4, -1);
  });
  Unit& bus = Place(L"bus.dsc");
  std::vector<GameObjectOrderCommandDescPtr> list;
  bus.GetOrderCommands(list);
  EXPECT_EQ(Buttons(list), (std::vector<Button>{{14, 3, 10, true}, {15, 2, 10, true}, {23, 0, 10, true},
                                                {7, 0, 10, true}}));
}

// ---- Context orders -----------------------------------------------------------------------------

// A tank whose first gun reaches a point while the test says so.
class Marksman : public objects::Tank {
 public:
  // Loads tank.dsc by name, so the base fixture's SetUp must have written that file before a
  // Marksman is made.
  Marksman(std::int32_t id, const objects::Transformation& placement) : Tank(L"tank.dsc", id, placement) {}
  // Ignores the point and answers for gun 0 alone. Range and ballistics are thereby out of the
  // picture, and a test decides through Reaches whether a shot is possible.
  bool CanGunTargetPoint(const math::vec3&, std::int32_t gun) const override { return gun == 0 && Reaches; }
  bool Reaches = true;
};

class ContextOrderTest : public CommandDescTest {
 protected:
  void SetUp() override {
    // Has to come first: it writes the model and the descriptor that the Marksman below is built
    // from.
    CommandDescTest::SetUp();
    own_ = NewPlayer(1);
    enemy_ = NewPlayer(2);
    objects::Transformation placement;
    // Place creates the class that belongs to the descriptor's kind, so this subclass has to be
    // brought in by hand: a fresh id, the Changed flag, Start, the map, and then its owner. It
    // stands at the default placement.
    marksman_ = new Marksman(managers::ObjectManager::Instance().NewObjectId(), placement);
    marksman_->SetFlags(objects::flags::Changed);
    marksman_->Start();
    map_.AddObject(marksman_);
    marksman_->SetPlayer(own_);
  }

  // Sets the owner after placing. A unit from plain Place gets no player here, and the neutral
  // tank in the open ground test depends on that.
  Unit& PlaceFor(const objects::PlayerPtr& player, const std::wstring& desc, const math::vec3& at) {
    Unit& unit = Place(desc, at);
    unit.SetPlayer(player);
    return unit;
  }

  // Reduces an offer to id, kind and priority. No offer at all becomes an empty vector, which is
  // what the tests check when a unit should stay silent.
  static std::vector<std::int32_t> Order(const GameObjectContextCommandDescPtr& desc) {
    if (!desc) return {};
    return {desc->CommandId, desc->Kind, desc->Priority};
  }

  objects::PlayerPtr own_;
  objects::PlayerPtr enemy_;
  boost::intrusive_ptr<Marksman> marksman_;
};

TEST_F(ContextOrderTest, AnEnemyIsAttackedWhereTheCursorHitsItWhenTheGunReaches) {
  Unit& foe = PlaceFor(enemy_, L"tank.dsc", math::vec3(40.0f, 5.0f, 0.0f));
  const math::vec3 eye(0.0f, 50.0f, 0.0f);
  const math::vec3 ground(40.0f, 5.0f, 0.0f);
  EXPECT_TRUE(Order(marksman_->GetContextCommand(&foe, eye, ground)).empty()) << "unarmed";

  Arm(*marksman_, true, false);
  GameObjectContextCommandDescPtr desc = marksman_->GetContextCommand(&foe, eye, ground);
  EXPECT_EQ(Order(desc), (std::vector<std::int32_t>{16, 4, 10}));
  // The aim point is where the ray meets the foe's box, in the foe's frame: on its top.
  const auto& attack = dynamic_cast<const objects::AttackObjectContextDesc&>(*desc);
  EXPECT_EQ(attack.Target.get(), &foe);
  // The ray falls 45 over 40 units of x, from (0, 50, 0) to (40, 5, 0). The foe's box fills y 5 to
  // 7 and x 37 to 43; the ray comes down to y = 7 at x of about 38.2, inside the box, so it enters
  // through the top. In the foe's frame that is 7 - 5 = 2.
  EXPECT_NEAR(attack.Point.y, 2.0f, 1e-3f);

  // Changes the gun the marksman already carries, through the shared description. With only
  // ballistic fire left, the same cursor yields an attack on the place (17) where it gave an
  // attack on the object (16).
  armament_.GunDescs[0].CanFireDirect = false;
  armament_.GunDescs[0].CanFireBallistic = true;
  desc = marksman_->GetContextCommand(&foe, eye, ground);
  EXPECT_EQ(Order(desc), (std::vector<std::int32_t>{17, 3, 10}));

  marksman_->Reaches = false;
  EXPECT_TRUE(Order(marksman_->GetContextCommand(&foe, eye, ground)).empty()) << "inside the dead zone";
  // Missing the foe's model gives nothing either.
  marksman_->Reaches = true;
  EXPECT_TRUE(Order(marksman_->GetContextCommand(&foe, eye, math::vec3(-40.0f, 5.0f, 0.0f))).empty());
}

TEST_F(ContextOrderTest, AlliesAreBoardedTowedSuppliedOrWalkedTo) {
  WriteUnit(L"truck.dsc", L"Vehicle", [](UnitDesc& desc) {
    desc.Passengers = 2;
    desc.PassengersLocators.assign(2, -1);
  });
  Unit& truck = PlaceFor(own_, L"truck.dsc", math::vec3(20.0f, 5.0f, 0.0f));
  Unit& tank = PlaceFor(own_, L"tank.dsc", math::vec3(-20.0f, 5.0f, 0.0f));
  WriteUnit(L"man.dsc", L"Soldier", [](UnitDesc& desc) { desc.ModelFile = L"man.mdl"; });
  Unit& man = PlaceFor(own_, L"man.dsc", math::vec3(0.0f, 5.0f, 10.0f));
  const math::vec3 eye(0.0f, 50.0f, 0.0f);
  const math::vec3 ground(20.0f, 5.0f, 0.0f);

  EXPECT_EQ(Order(man.GetContextCommand(&truck, eye, ground)), (std::vector<std::int32_t>{20, 1, 10}));
  // A full truck that cannot be towed: walk there, weakly.
  truck.Passengers.SetCapacity(0);
  EXPECT_EQ(Order(man.GetContextCommand(&truck, eye, ground)), (std::vector<std::int32_t>{14, 3, 9}));
  // The tank itself answers nothing; an ally for a tank that cannot move answers nothing.
  EXPECT_TRUE(Order(tank.GetContextCommand(&tank, eye, ground)).empty());
  // Takes away only the mobile capability. Since walking is the last thing a unit offers towards
  // an ally, nothing is left for this tank.
  tank.Capabilities &= ~Unit::CapMobile;
  EXPECT_TRUE(Order(tank.GetContextCommand(&truck, eye, ground)).empty());

  WriteUnit(L"tractor.dsc", L"Vehicle", [](UnitDesc& desc) { desc.ConnectorLocator = 0; });
  WriteUnit(L"gun.dsc", L"Cannon", [](UnitDesc& desc) { desc.ConnectorLocator = 0; });
  WriteUnit(L"fuel.dsc", L"Vehicle", [](UnitDesc& desc) { desc.SupplyType = 1; });
  Unit& tractor = PlaceFor(own_, L"tractor.dsc", math::vec3(0.0f, 5.0f, -20.0f));
  Unit& gun = PlaceFor(own_, L"gun.dsc", math::vec3(0.0f, 5.0f, 20.0f));
  Unit& refueller = PlaceFor(own_, L"fuel.dsc", math::vec3(30.0f, 5.0f, -20.0f));
  // The ray still ends at the truck and passes well clear of the gun at (0, 5, 20), yet the order
  // is offered. An ally needs no hit by the ray, unlike an enemy, whose model has to be struck.
  EXPECT_EQ(Order(tractor.GetContextCommand(&gun, eye, ground)), (std::vector<std::int32_t>{18, 1, 9}));
  EXPECT_EQ(Order(refueller.GetContextCommand(&truck, eye, ground)), (std::vector<std::int32_t>{27, 1, 10}));

  // An enemy's pointed unit is no ally; an enemy's truck is not boarded.
  Unit& foreign = PlaceFor(enemy_, L"truck.dsc", math::vec3(60.0f, 5.0f, 0.0f));
  EXPECT_TRUE(Order(man.GetContextCommand(&foreign, eye, ground)).empty());
}

TEST_F(ContextOrderTest, OpenGroundAndOwnerlessObjects) {
  const math::vec3 eye(0.0f, 50.0f, 0.0f);
  const math::vec3 ground(30.0f, 5.0f, 30.0f);
  EXPECT_EQ(Order(marksman_->GetContextCommand(nullptr, eye, ground)), (std::vector<std::int32_t>{14, 3, 10}));
  // The null object is a real object that stands for none, so a plain pointer test does not catch
  // it. It has to give the same full-priority move as nullptr does.
  GameObjectPtr nullObject = objects::GetNullGameObject();
  EXPECT_EQ(Order(marksman_->GetContextCommand(nullObject.get(), eye, ground)), (std::vector<std::int32_t>{14, 3, 10}));
  // Off the grid nothing is passable.
  EXPECT_TRUE(Order(marksman_->GetContextCommand(nullptr, eye, math::vec3(900.0f, 0.0f, 0.0f))).empty());

  // A neutral tank with a free crew seat would be boarded by a unit it takes as crew; a tank takes
  // none, so the pointer walks there.
  WriteUnit(L"crewed.dsc", L"Tank", [](UnitDesc& desc) {
    desc.Crew = 2;
    desc.CrewLocators.assign(2, -1);
  });
  Unit& abandoned = Place(L"crewed.dsc", math::vec3(30.0f, 5.0f, 30.0f));
  // Priority 9, although the ground point is the very one that gave 10 above: pointing at an
  // object turns the move into the weaker offer.
  EXPECT_EQ(Order(marksman_->GetContextCommand(&abandoned, eye, ground)), (std::vector<std::int32_t>{14, 3, 9}));
  marksman_->Capabilities &= ~Unit::CapMobile;
  EXPECT_TRUE(Order(marksman_->GetContextCommand(&abandoned, eye, ground)).empty());
  EXPECT_TRUE(Order(marksman_->GetContextCommand(nullptr, eye, ground)).empty());
}

TEST_F(ContextOrderTest, PositionContextOrders) {
  Unit& foe = PlaceFor(enemy_, L"tank.dsc", math::vec3(40.0f, 5.0f, 0.0f));
  Unit& friendly = PlaceFor(own_, L"tank.dsc", math::vec3(-40.0f, 5.0f, 0.0f));
  const math::vec3 ground(30.0f, 5.0f, 30.0f);
  EXPECT_TRUE(Order(marksman_->GetPositionContextCommand(&foe, ground)).empty()) << "unarmed";
  Arm(*marksman_, true, false);
  GameObjectContextCommandDescPtr desc = marksman_->GetPositionContextCommand(&foe, ground);
  EXPECT_EQ(Order(desc), (std::vector<std::int32_t>{16, 4, 10}));
  // No cursor ray is involved here, so the aim is the centre of the foe's box in the foe's own
  // frame, and the ground point passed along plays no part.
  EXPECT_EQ(dynamic_cast<const objects::AttackObjectContextDesc&>(*desc).Point, math::vec3(0.0f, 1.0f, 0.0f));
  armament_.GunDescs[0].CanFireDirect = false;
  armament_.GunDescs[0].CanFireBallistic = true;
  desc = marksman_->GetPositionContextCommand(&foe, ground);
  EXPECT_EQ(Order(desc), (std::vector<std::int32_t>{17, 3, 10}));
  // A place is given in world coordinates: the foe's position (40, 5, 0) plus the box centre (0,
  // 1, 0) makes (40, 6, 0).
  EXPECT_EQ(dynamic_cast<const objects::AttackPlaceContextDesc&>(*desc).Point, math::vec3(40.0f, 6.0f, 0.0f));
  // A friendly unit gets no answer at all, where GetContextCommand would offer to walk to it.
  EXPECT_TRUE(Order(marksman_->GetPositionContextCommand(&friendly, ground)).empty());
  EXPECT_TRUE(Order(marksman_->GetPositionContextCommand(marksman_.get(), ground)).empty());

  // The gun could reach the place, but a unit that can move is offered the move first. Shelling
  // comes up only once mobility is gone, just below.
  EXPECT_EQ(Order(marksman_->GetPositionContextCommand(nullptr, ground)), (std::vector<std::int32_t>{14, 3, 10}));
  // A unit that cannot move still shells a place its ballistic gun reaches.
  marksman_->Capabilities &= ~Unit::CapMobile;
  EXPECT_EQ(Order(marksman_->GetPositionContextCommand(nullptr, ground)), (std::vector<std::int32_t>{17, 3, 10}));
  marksman_->Reaches = false;
  EXPECT_TRUE(Order(marksman_->GetPositionContextCommand(nullptr, ground)).empty());
}

// The game screen's rule over a selection: the first of the highest priority.
GameObjectContextCommandDescPtr Pick(const std::vector<GameObjectContextCommandDescPtr>& offered) {
  GameObjectContextCommandDescPtr best;
  for (const GameObjectContextCommandDescPtr& desc : offered) {
    // Empty entries are units with nothing to offer and are skipped. The comparison is strict so
    // that of two equal offers the earlier one stays; with >= the last would win.
    if (desc && (!best || desc->Priority > best->Priority)) best = desc;
  }
  return best;
}

TEST_F(ContextOrderTest, AWeakOrderLosesToAStrongOneOverASelection) {
  WriteUnit(L"truck.dsc", L"Vehicle", [](UnitDesc& desc) {
    desc.Passengers = 2;
    desc.PassengersLocators.assign(2, -1);
  });
  WriteUnit(L"man.dsc", L"Soldier", [](UnitDesc& desc) { desc.ModelFile = L"man.mdl"; });
  Unit& truck = PlaceFor(own_, L"truck.dsc", math::vec3(20.0f, 5.0f, 0.0f));
  Unit& man = PlaceFor(own_, L"man.dsc", math::vec3(0.0f, 5.0f, 10.0f));
  const math::vec3 eye(0.0f, 50.0f, 0.0f);
  const math::vec3 ground(20.0f, 5.0f, 0.0f);
  const GameObjectContextCommandDescPtr walk = marksman_->GetContextCommand(&truck, eye, ground);
  const GameObjectContextCommandDescPtr board = man.GetContextCommand(&truck, eye, ground);
  ASSERT_EQ(Order(walk), (std::vector<std::int32_t>{14, 3, 9}));
  // Both arrangements are tried, so the result cannot come from position alone: 10 beats 9
  // whichever comes first. The comparison is by pointer, which is also how the equal pair further
  // down is told apart.
  EXPECT_EQ(Pick({walk, board}), board);
  EXPECT_EQ(Pick({board, walk}), board);
  const GameObjectContextCommandDescPtr second = man.GetContextCommand(&truck, eye, ground);
  EXPECT_EQ(Pick({board, second}), board) << "an equal priority does not replace";
}

// ---- Orders the unit answers ----------------------------------------------------------------------

TEST_F(CommandDescTest, StopAllCancelsAttacksAndStateOrdersAndEndsDone) {
  Unit& tank = Place(L"tank.dsc");
  const GameObjectCommandPtr attack(new objects::AttackPlaceCommand(math::vec3(), true));
  const GameObjectCommandPtr state(new objects::ChangeFiringBehaviourCommand(1, true));
  const GameObjectCommandPtr move(new objects::MoveToCommand(math::vec3(20.0f, 0.0f, 0.0f), true, 0.0f));
  // The commands go straight into the lists, past Post, so all of them are still New and none has
  // run when the stop executes.
  tank.AttackCommands.push_back(attack);
  tank.StateCommands.push_back(state);
  tank.MoveCommands.push_back(move);
  const GameObjectCommandPtr stop(new objects::StopAllCommand(true));
  // The stop sits in the very list it cancels, as it does in play, and has to pass over itself: it
  // ends as Done while its neighbour is Cancelled.
  tank.StateCommands.push_back(stop);
  tank.Leader = &tank;
  stop->Execute(tank);
  EXPECT_EQ(attack->State, GameObjectCommand::Cancelled);
  EXPECT_EQ(state->State, GameObjectCommand::Cancelled);
  EXPECT_EQ(move->State, GameObjectCommand::Cancelled);
  EXPECT_EQ(stop->State, GameObjectCommand::Done);
  EXPECT_FALSE(tank.Leader);

  objects::StopAllCommand running(true);
  running.State = GameObjectCommand::Running;
  // Called directly with an order that is already Running. The handler leaves that state alone; it
  // does not turn it into Done.
  tank.StopAll(running);
  EXPECT_EQ(running.State, GameObjectCommand::Running);
  tank.AttackCommands.clear();
  tank.StateCommands.clear();
  tank.MoveCommands.clear();
}

TEST_F(CommandDescTest, BattleStateOrdersSwitchAndEndOnceTheAnimationIsOver) {
  Unit& tank = Place(L"tank.dsc");
  ASSERT_EQ(tank.BattleState, Unit::Battle);
  objects::ChangeBattleStateCommand march(0, true);
  tank.ChangeBattleState(march, 0);
  EXPECT_EQ(march.State, GameObjectCommand::Running);
  EXPECT_EQ(tank.BattleState, Unit::ToMarch);
  // The first call only starts the switch: the order is Running and the tank is in ToMarch. No
  // tick passes in between, and the second call finds the switch over and ends the order.
  tank.ChangeBattleState(march, 0);
  EXPECT_EQ(march.State, GameObjectCommand::Done);

  // Set by hand to start from a settled March without playing the transition through; the same is
  // done for the unknown value below.
  tank.BattleState = Unit::March;
  objects::ChangeBattleStateCommand battle(1, true);
  tank.ChangeBattleState(battle, 1);
  EXPECT_EQ(tank.BattleState, Unit::ToBattle);

  objects::ChangeBattleStateCommand other(7, true);
  tank.BattleState = Unit::March;
  // 7 is neither march (0) nor battle (1), so the tank stays as it was.
  tank.ChangeBattleState(other, 7);
  EXPECT_EQ(tank.BattleState, Unit::March);
  objects::ChangeBattleStateCommand cancelled(1, true);
  // An order cancelled before its handler ran starts no switch, and keeps its Cancelled state
  // instead of becoming Done.
  cancelled.State = GameObjectCommand::Cancelled;
  tank.ChangeBattleState(cancelled, 1);
  EXPECT_EQ(cancelled.State, GameObjectCommand::Cancelled);
  EXPECT_EQ(tank.BattleState, Unit::March);
}

TEST_F(CommandDescTest, BehaviourOrdersSetOnlyWhenNewAndAlwaysEndDone) {
  Unit& tank = Place(L"tank.dsc");
  objects::ChangeFiringBehaviourCommand firing(1, true);
  tank.ChangeFiringBehaviour(firing, 1);
  EXPECT_EQ(tank.FiringBehaviour, 1);
  EXPECT_EQ(firing.State, GameObjectCommand::Done);
  objects::ChangeSoldierBehaviourCommand stance(1, true);
  // Cancelled before it runs, so the value 1 is not taken over and the behaviour stays at 3. The
  // order still ends as Done, unlike a cancelled battle state order, which stays Cancelled.
  stance.State = GameObjectCommand::Cancelled;
  tank.ChangeSoldierBehaviour(stance, 1);
  EXPECT_EQ(tank.SoldierBehaviour, 3);
  EXPECT_EQ(stance.State, GameObjectCommand::Done);
}

TEST_F(CommandDescTest, SupplyTargetsAreFullByWhatTheSupplierGives) {
  WriteUnit(L"client.dsc", L"Tank", [](UnitDesc& desc) {
    desc.Fuel = 50;
    desc.Health = 80.0f;
    // The three sounds have different texts, so the name that comes back shows which stock was
    // looked at.
    desc.AcknowledgeSound.FuelTankIsFull = L"tank full";
    desc.AcknowledgeSound.HealthIsFull = L"healthy";
    desc.AcknowledgeSound.AmmoIsFull = L"stocked";
  });
  Unit& client = Place(L"client.dsc", math::vec3(10.0f, 0.0f, 0.0f));
  struct Case {
    std::int32_t type;
    bool full;
    const wchar_t* sound;
  };
  // The supplier's type picks what is checked on the client: 1 its fuel, 3 its ammo, 2 and 4 its
  // health. Types 0 and 9 supply nothing, so the client never counts as full for them.
  const Case full[] = {{0, false, L""}, {1, true, L"tank full"}, {2, true, L"healthy"},
                       {3, true, L"stocked"}, {4, true, L"healthy"}, {9, false, L""}};
  int n = 0;
  for (const Case& c : full) {
    SCOPED_TRACE(c.type);
    const std::wstring name = L"supplier" + std::to_wstring(n++) + L".dsc";
    WriteUnit(name, L"Vehicle", [&](UnitDesc& desc) { desc.SupplyType = c.type; });
    const Unit& supplier = Place(name);
    // Starts with a leftover text on purpose: where no sound applies, the call has to empty the
    // string, not leave it as it was.
    std::wstring sound = L"stale";
    EXPECT_EQ(supplier.IsSupplyTargetFull(client, sound), c.full);
    EXPECT_EQ(sound, c.sound);
  }
  WriteUnit(L"fueller.dsc", L"Vehicle", [](UnitDesc& desc) { desc.SupplyType = 1; });
  WriteUnit(L"medic.dsc", L"Vehicle", [](UnitDesc& desc) { desc.SupplyType = 4; });
  const Unit& fueller = Place(L"fueller.dsc");
  const Unit& medic = Place(L"medic.dsc");
  std::wstring sound;
  // One unit out of 50 is enough for the client to stop being full, and so is 79 health out of 80
  // below. Full means exactly at the maximum, with no tolerance.
  client.ConsumeFuel(1.0f);
  EXPECT_FALSE(fueller.IsSupplyTargetFull(client, sound));
  client.SetHealth(79.0f);
  EXPECT_FALSE(medic.IsSupplyTargetFull(client, sound));
}

}  // namespace command_desc_tests
