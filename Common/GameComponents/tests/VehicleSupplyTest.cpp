// Supply vehicles serving another unit: each kind of step with its timing and stocks, and the Supply
// and Heal orders run tick by tick.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Descs/objects/VehicleDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/GameObjects/Unit/Vehicle.h"
#include "support/LevelMapTest.h"

namespace vehicle_supply_tests {

using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::Unit;
using objects::UnitDesc;
using objects::Vehicle;
using objects::testing::Simulation;

class VehicleSupplyTest : public objects::testing::LevelMapTest {
 protected:
  // A supplier of the type with its stocks: fuel, rounds (ammunition) and supplies (second weapon).
  void WriteSupplier(int type, float rate, std::function<void(UnitDesc&)> change = nullptr) {
    auto desc = boost::dynamic_pointer_cast<UnitDesc>(Simulation::NewDesc(L"Vehicle"));
    desc->Name = L"Supplier";
    desc->SupplyType = type;
    desc->SupplyingRate = rate;
    desc->Fuel = 100;
    desc->Ammo = 100;
    desc->Armament.Ammo2 = 100;
    desc->AcknowledgeSound.RefuellerCriticalLevel = L"critical";
    desc->AcknowledgeSound.OutOfAmmo = L"out";
    if (change) change(*desc);
    // Descriptors are cached by name: every case writes new ones.
    supplierName_ = L"supplier" + std::to_wstring(++written_) + L".dsc";
    sim_.WriteDesc(supplierName_, *desc);
  }

  // A tank to serve: 100 fuel and health, 10 and 4 rounds in its two weapons, at the counters given.
  void WriteTarget(std::function<void(UnitDesc&)> change = nullptr) {
    auto desc = boost::dynamic_pointer_cast<UnitDesc>(Simulation::NewDesc(L"Tank"));
    desc->Name = L"Patient";
    desc->Fuel = 100;
    desc->Health = 100.0f;
    desc->Armament.Ammo1 = 10;
    desc->Armament.Ammo2 = 4;
    desc->AcknowledgeSound.FuelTankIsFull = L"tank full";
    desc->AcknowledgeSound.HealthIsFull = L"healthy";
    desc->AcknowledgeSound.AmmoIsFull = L"ammo full";
    if (change) change(*desc);
    targetName_ = L"target" + std::to_wstring(++written_) + L".dsc";
    sim_.WriteDesc(targetName_, *desc);
  }

  void Make() {
    supplier_ = boost::dynamic_pointer_cast<Vehicle>(sim_.Place(supplierName_, math::vec3(0.0f, 5.0f, 0.0f)));
    target_ = boost::dynamic_pointer_cast<Unit>(sim_.Place(targetName_, math::vec3(2.0f, 5.0f, 0.0f)));
  }

  // A step run n times from a fresh order; the target's value after each.
  std::vector<float> Steps(int n, bool (Vehicle::*step)(Unit&, std::wstring&), std::function<float()> value,
                           std::wstring& sound, bool& finished) {
    supplier_->Ammo1Restart = supplier_->Ammo2Restart = supplier_->RepairRestart = true;
    supplier_->RearmSecondNow = false;
    std::vector<float> values;
    finished = false;
    for (int i = 0; i < n && !finished; ++i) {
      finished = ((*supplier_).*step)(*target_, sound);
      values.push_back(value());
    }
    return values;
  }

  int written_ = 0;
  std::wstring supplierName_;
  std::wstring targetName_;
  boost::intrusive_ptr<Vehicle> supplier_;
  boost::intrusive_ptr<Unit> target_;
};

// The four kinds of step, by supply type.
struct SupplyKind {
  const char* what;
  int type;
  bool (Vehicle::*step)(Unit&, std::wstring&);
};
const SupplyKind SupplyKinds[] = {{"fuel", 1, &Vehicle::SupplyFuelStep},
                                  {"repair", 2, &Vehicle::SupplyRepairStep},
                                  {"rearm", 3, &Vehicle::SupplyAmmoStep},
                                  {"heal", 4, &Vehicle::SupplyHealthStep}};

TEST_F(VehicleSupplyTest, RepairStepsAreTimedByCostOverRate) {
  struct Case {
    const char* what;
    float rate;
    int cost;
    std::vector<float> health;
  };
  const Case cases[] = {
      {"cost 30 at rate 10: one point every 3 ticks", 10.0f, 30, {50, 50, 51, 51, 51, 52}},
      {"cost 5 at rate 10: ten points every tick", 10.0f, 5, {60, 70, 80}},
      {"cost 10 at rate 10: one point every tick", 10.0f, 10, {51, 52, 53}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSupplier(2, c.rate);
    WriteTarget([&](UnitDesc& desc) { desc.SupplyRepairCost = c.cost; });
    Make();
    target_->SetHealth(50.0f);
    std::wstring sound;
    bool finished = false;
    const std::vector<float> health =
        Steps(static_cast<int>(c.health.size()), &Vehicle::SupplyRepairStep, [&] { return target_->GetHealth(); },
              sound, finished);
    EXPECT_EQ(health, c.health);
    EXPECT_FALSE(finished);
  }
}

// Every step divides by the rate or hands it over: without a positive rate each finishes at once,
// gives nothing and takes nothing from the supplier's stocks.
TEST_F(VehicleSupplyTest, StepsWithoutAPositiveRateFinishAtOnceGivingNothing) {
  for (const SupplyKind& kind : SupplyKinds) {
    for (const float rate : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
      SCOPED_TRACE(std::string(kind.what) + " at " + std::to_string(rate));
      WriteSupplier(kind.type, rate);
      WriteTarget([](UnitDesc& desc) { desc.SupplyRepairCost = 1; });
      Make();
      target_->SetHealth(50.0f);
      target_->ConsumeFuel(50.0f);
      target_->Armament.Ammo1 = 1;
      const float fuel = supplier_->GetFuel();
      const std::int32_t stock = supplier_->GetAmmo2();
      std::wstring sound;
      bool finished = false;
      Steps(3, kind.step, [] { return 0.0f; }, sound, finished);
      EXPECT_TRUE(finished);
      EXPECT_FLOAT_EQ(target_->GetHealth(), 50.0f);
      EXPECT_FLOAT_EQ(target_->GetFuel(), 50.0f);
      EXPECT_EQ(target_->GetAmmo1(), 1);
      EXPECT_FLOAT_EQ(supplier_->GetFuel(), fuel);
      EXPECT_EQ(supplier_->GetAmmo2(), stock);
    }
  }
}

// Rates and costs are data and may be anything: a step's ticks (cost over rate), the rounds it hands
// over and the stocks it pays from stay within the integer range (the sanitizer build checks every
// conversion and sum), and no stock goes below zero.
TEST_F(VehicleSupplyTest, ExtremeRatesAndCostsStayWithinTheRange) {
  const float rates[] = {1.0e-38f, 3.0e38f, std::numeric_limits<float>::infinity()};
  const int costs[] = {1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  for (const SupplyKind& kind : SupplyKinds) {
    for (const float rate : rates) {
      for (const int cost : costs) {
        SCOPED_TRACE(std::string(kind.what) + " at rate " + std::to_string(rate) + ", cost " + std::to_string(cost));
        WriteSupplier(kind.type, rate);
        WriteTarget([&](UnitDesc& desc) {
          desc.SupplyRepairCost = cost;
          desc.SupplyAmmo1Cost = cost;
          desc.SupplyAmmo2Cost = cost;
        });
        Make();
        target_->SetHealth(50.0f);
        target_->Armament.Ammo1 = 1;
        target_->Armament.Ammo2 = 1;
        std::wstring sound;
        bool finished = false;
        Steps(3, kind.step, [] { return 0.0f; }, sound, finished);
        EXPECT_GE(supplier_->GetAmmo(), 0);
        EXPECT_GE(supplier_->GetAmmo2(), 0);
        EXPECT_LE(target_->GetAmmo1(), target_->GetMaxAmmo1());
      }
    }
  }
}

TEST_F(VehicleSupplyTest, StocksStopTheStepsWithTheSuppliersSound) {
  struct Case {
    const char* what;
    int type;
    int stock;  // the supplier's supplies, or its fuel for type 1
    std::vector<float> values;
    const wchar_t* sound;
  };
  const Case cases[] = {
      // Fuel: 30 keeps back 20, and 10 a tick flows while 20 <= fuel - 10.
      {"refueller keeps its critical level", 1, 40, {60, 70, 70}, L"critical"},
      // Repair at cost 10: 25 pays two steps; the third would go below 0.
      {"repair stops below zero", 2, 25, {51, 52, 52}, L"out"},
      // A repair that empties the stock exactly still takes place.
      {"repair may empty the stock", 2, 20, {51, 52, 52}, L"out"},
      // Heal at rate 10: it stops already when the stock would reach 0.
      {"heal stops at zero", 4, 30, {60, 70, 70}, L"out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSupplier(c.type, 10.0f, [&](UnitDesc& desc) {
      desc.CriticalSupplying = 20;
      desc.Fuel = c.stock;
      desc.Armament.Ammo2 = c.stock;
    });
    WriteTarget([](UnitDesc& desc) { desc.SupplyRepairCost = 10; });
    Make();
    target_->SetHealth(50.0f);
    target_->ConsumeFuel(50.0f);
    std::wstring sound;
    bool finished = false;
    const auto step = c.type == 1   ? &Vehicle::SupplyFuelStep
                      : c.type == 2 ? &Vehicle::SupplyRepairStep
                                    : &Vehicle::SupplyHealthStep;
    const std::vector<float> values = Steps(
        10, step, [&] { return c.type == 1 ? target_->GetFuel() : target_->GetHealth(); }, sound, finished);
    EXPECT_EQ(values, c.values);
    EXPECT_TRUE(finished);
    EXPECT_EQ(sound, c.sound);
    EXPECT_GE(supplier_->GetAmmo2(), 0);
  }
}

TEST_F(VehicleSupplyTest, FuelNeverLiftsTheTargetAboveItsTank) {
  WriteSupplier(1, 30.0f);
  WriteTarget();
  Make();
  target_->ConsumeFuel(40.0f);
  std::wstring sound;
  bool finished = false;
  const std::vector<float> fuel = Steps(5, &Vehicle::SupplyFuelStep, [&] { return target_->GetFuel(); }, sound, finished);
  EXPECT_EQ(fuel, (std::vector<float>{90, 100, 100}));
  EXPECT_TRUE(finished);
  EXPECT_EQ(sound, L"");
}

TEST_F(VehicleSupplyTest, RearmingFillsTheFirstWeaponFirstUnlessTheSupplierCannotFillIt) {
  struct Case {
    const char* what;
    int rounds;
    // First and second weapon after each of 4 ticks.
    std::vector<float> ammo;
  };
  const Case cases[] = {
      // A round costs 1, the first weapon's 10 cost 10 <= 100: the second waits.
      {"second waits", 100, {9, 1, 10, 1, 10, 2, 10, 3}},
      // 8 rounds cannot fill the first (10 x 1): both weapons side by side.
      {"side by side", 8, {9, 2, 10, 3, 10, 4, 10, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSupplier(3, 1.0f, [&](UnitDesc& desc) { desc.Ammo = c.rounds; });
    WriteTarget([](UnitDesc& desc) {
      desc.SupplyAmmo1Cost = 1;
      desc.SupplyAmmo2Cost = 1;
    });
    Make();
    target_->Armament.Ammo1 = 8;
    target_->Armament.Ammo2 = 1;
    std::wstring sound;
    bool finished = false;
    std::vector<float> ammo;
    Steps(4, &Vehicle::SupplyAmmoStep,
          [&] {
            ammo.push_back(static_cast<float>(target_->GetAmmo1()));
            ammo.push_back(static_cast<float>(target_->GetAmmo2()));
            return 0.0f;
          },
          sound, finished);
    EXPECT_EQ(ammo, c.ammo);
  }
}

// ---- The orders, tick by tick ----------------------------------------------------------------------

TEST_F(VehicleSupplyTest, ServingUntilFullOrOutOfStock) {
  struct Case {
    const char* what;
    int type;
    float rate;
    bool heal;
    int supplies;        // the supplier's repair and medical stock
    int ticks;           // ticks until the order is done, the first taking it on
    float health, fuel;  // the target's at the end
    int ammo1;
  };
  const Case cases[] = {
      {"fuel until full", 1, 10.0f, false, 120, 7, 50, 100, 4},
      {"repair until full", 2, 50.0f, false, 120, 3, 100, 50, 4},
      {"rearm until full", 3, 10.0f, false, 120, 3, 50, 50, 10},
      {"heal until full", 4, 25.0f, true, 120, 4, 100, 50, 4},
      {"heal until out of medicine", 4, 40.0f, true, 60, 3, 90, 50, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSupplier(c.type, c.rate, [&](UnitDesc& desc) { desc.Armament.Ammo2 = c.supplies; });
    WriteTarget([](UnitDesc& desc) {
      desc.SupplyRepairCost = 1;
      desc.SupplyAmmo1Cost = 1;
      desc.SupplyAmmo2Cost = 1;
    });
    Make();
    target_->SetHealth(50.0f);
    target_->ConsumeFuel(50.0f);
    target_->Armament.Ammo1 = 4;
    target_->Armament.Ammo2 = 4;
    GameObjectCommand* order = c.heal ? static_cast<GameObjectCommand*>(new objects::HealCommand(target_, true))
                                      : new objects::SupplyCommand(target_, true);
    const objects::GameObjectCommandPtr keep(order);
    sim_.Queue(supplier_, order, GameObjectCommand::Replace);
    sim_.Run(1);
    EXPECT_EQ(order->State, GameObjectCommand::Running);
    EXPECT_TRUE(supplier_->OrderOrigin & 2);
    int ticks = 1;
    while (order->State == GameObjectCommand::Running && ticks < 30) {
      sim_.Run(1);
      ++ticks;
      // Aboard while it is healed.
      if (c.heal && order->State == GameObjectCommand::Running) {
        EXPECT_TRUE(supplier_->GetPassengers().Contains(*target_));
      }
    }
    EXPECT_EQ(order->State, GameObjectCommand::Done);
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_FLOAT_EQ(target_->GetHealth(), c.health);
    EXPECT_FLOAT_EQ(target_->GetFuel(), c.fuel);
    EXPECT_EQ(target_->GetAmmo1(), c.ammo1);
    // The patient is put down beside the vehicle again; the human order's flag is cleared.
    EXPECT_FALSE(supplier_->GetPassengers().Contains(*target_));
    EXPECT_FALSE(target_->HasFlags(objects::flags::Cargo));
    EXPECT_FALSE(supplier_->OrderOrigin & 2);
  }
}

TEST_F(VehicleSupplyTest, OrdersThatEndAtOnceOrNever) {
  struct Case {
    const char* what;
    int type;
    float rate;
    bool full;
    std::int32_t state;  // after 5 ticks
  };
  const Case cases[] = {
      {"a full target ends the order at once", 2, 10.0f, true, GameObjectCommand::Done},
      {"an unknown supply type waits", 7, 10.0f, false, GameObjectCommand::Running},
      {"a rate of 0 supplies nothing", 2, 0.0f, false, GameObjectCommand::Done},
      {"a negative rate supplies nothing", 3, -1.0f, false, GameObjectCommand::Done},
      {"a rate of 0 heals nothing", 4, 0.0f, false, GameObjectCommand::Done},
      {"a rate of 0 refuels nothing", 1, 0.0f, false, GameObjectCommand::Done},
      {"a rate that is no number supplies nothing", 2, std::numeric_limits<float>::quiet_NaN(), false,
       GameObjectCommand::Done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSupplier(c.type, c.rate);
    WriteTarget([](UnitDesc& desc) { desc.SupplyRepairCost = 10; });
    Make();
    if (!c.full) {
      target_->SetHealth(50.0f);
      target_->Armament.Ammo1 = 1;
    }
    const math::vec3 where = target_->NextState().GetPosition();
    const objects::GameObjectCommandPtr order(new objects::SupplyCommand(target_, false));
    sim_.Queue(supplier_, order.get(), GameObjectCommand::Replace);
    sim_.Run(5);
    EXPECT_EQ(order->State, c.state);
    EXPECT_FLOAT_EQ(target_->GetHealth(), c.full ? 100.0f : 50.0f);
    EXPECT_EQ(target_->NextState().GetPosition(), where);
    EXPECT_FALSE(target_->HasFlags(objects::flags::Cargo));
    EXPECT_FALSE(supplier_->OrderOrigin & 2);
  }
}

TEST_F(VehicleSupplyTest, ACancelledHealLeavesThePatientAboard) {
  WriteSupplier(4, 1.0f);
  WriteTarget();
  Make();
  target_->SetHealth(50.0f);
  const objects::GameObjectCommandPtr order(new objects::HealCommand(target_, false));
  sim_.Queue(supplier_, order.get(), GameObjectCommand::Replace);
  sim_.Run(3);
  ASSERT_TRUE(supplier_->GetPassengers().Contains(*target_));
  order->Cancel();
  sim_.Run(2);
  EXPECT_EQ(order->State, GameObjectCommand::Done);
  EXPECT_TRUE(supplier_->GetPassengers().Contains(*target_));
}

}  // namespace vehicle_supply_tests
