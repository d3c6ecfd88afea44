// The cost of the guns: 500 tanks in two lines facing each other on the small map, each attacking an
// enemy tank with its turret cannon (a new attack as soon as the last one is over) and firing
// automatic bursts from its hull machine gun at the 100 enemy soldiers in front of it, for 300 ticks.
// The counters report the time per tank and tick spent in the target refresh and the gun update, and
// the shots fired.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/bench/SmokeRun.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "support/MapFixtures.h"
#include "support/Players.h"
#include "support/Simulation.h"

namespace {

using objects::testing::Simulation;

constexpr int TanksPerSide = 250;
constexpr int SoldiersPerSide = 50;
const int FiringTickCount = bench::Rounds(300, 20);

// The time of the two gun steps of the tick, summed over all tanks.
struct GunClock {
  std::chrono::steady_clock::duration Spent{};
};

// A tank whose tick is the unit's (it tows nothing and carries no one) with its gun steps timed.
class GunnerTank : public objects::Tank {
 public:
  GunnerTank(std::int32_t id, const objects::Transformation& placement, GunClock& clock)
      : Tank(L"benchgunner.dsc", id, placement), clock_(clock) {}
  void Live(int tick) override {
    GameObject::Live(tick);
    auto start = std::chrono::steady_clock::now();
    UpdateTargets();
    clock_.Spent += std::chrono::steady_clock::now() - start;
    UpdateMovement();
    start = std::chrono::steady_clock::now();
    UpdateGuns();
    clock_.Spent += std::chrono::steady_clock::now() - start;
    UpdateAttached();
  }

 private:
  GunClock& clock_;
};

// Bones 0 (hull) and 1 (turret); the cannon's muzzle on the turret, the machine gun's on the hull.
void AddGunnerModel(Simulation& sim) {
  models::Model& model = sim.AddModel(L"benchgunner.mdl");
  model.BoneCount = 2;
  model.RootBone = new models::Bone;
  models::BonePtr turret(new models::Bone);
  turret->Id = 1;
  turret->DefTransform = math::mat4x4::Translation(math::vec3(0.0f, 1.5f, 0.0f));
  model.RootBone->Childs.push_back(turret);
  const struct {
    int bone;
    math::vec3 at;
  } locators[] = {{1, {3.0f, 0.0f, 0.0f}}, {1, {}}, {-1, {2.5f, 1.0f, 0.5f}}};
  for (const auto& l : locators) {
    model.Locators.emplace_back();
    model.Locators.back().ParentBone = l.bone;
    model.Locators.back().Type = l.bone >= 0 ? 0 : 2;
    model.Locators.back().Transform = math::mat4x4::Translation(l.at);
  }
  model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
}

void WriteGunnerDesc(Simulation& sim) {
  auto desc =
      boost::intrusive_ptr<objects::UnitDesc>(dynamic_cast<objects::UnitDesc*>(Simulation::NewDesc(L"Tank").get()));
  desc->ModelFile = L"benchgunner.mdl";
  desc->TerrainDescriptors[2] = {1.0f, 0.25f, 0.0f, 0.0f};
  desc->MaxTurnSpeed = 0.1f;
  objects::ArmamentDesc& armament = desc->Armament;
  armament.TurretDescs.resize(1);
  armament.TurretDescs[0].BaseLocator = 1;
  armament.TurretDescs[0].RotationSpeed = 0.1f;
  armament.GunDescs.resize(2);
  objects::ArmamentDesc::GunDescriptor& cannon = armament.GunDescs[0];
  cannon.TurretNumber = 0;
  cannon.FireLocators = {0};
  cannon.ReloadTime = 5;
  cannon.BurstReloadTime = 30;
  cannon.DelayTime = 3;
  cannon.DirectMaxRadius = 300.0f;
  cannon.BallisticMaxRadius = 350.0f;
  cannon.Accuracy = 0.02f;
  cannon.DetonationDesc = L"Detonation.dsc";
  objects::ArmamentDesc::GunDescriptor& machineGun = armament.GunDescs[1];
  machineGun.FireLocators = {2};
  machineGun.BurstShots = 6;
  machineGun.BurstDispersion = 4;
  machineGun.ReloadTime = 1;
  machineGun.BurstReloadTime = 20;
  machineGun.DirectMaxRadius = 250.0f;
  machineGun.LeftFiringSector = 0.6f;
  machineGun.RightFiringSector = 0.6f;
  machineGun.Accuracy = 0.03f;
  machineGun.UseAmmo = 1;
  machineGun.DetonationDesc = L"Detonation.dsc";
  armament.PriorityTable.assign(objects::ArmamentDesc::PriorityRows, {1.0f, 0.0f});
  armament.Ammo1 = 1000000;
  armament.Ammo2 = 1000000;
  sim.WriteDesc(L"benchgunner.dsc", *desc);
}

void BM_UnitFiring(benchmark::State& state) {
  double gunSeconds = 0.0;
  double totalSeconds = 0.0;
  std::int64_t shots = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sim = std::make_unique<Simulation>();
    sim->WriteFixtures();
    map::GameMap& gameMap = map::GameMap::Instance();
    map::testing::BuildLevelMap(gameMap);
    AddGunnerModel(*sim);
    WriteGunnerDesc(*sim);
    const objects::PlayerPtr sides[2] = {objects::testing::AddPlayer(L"red", 1),
                                         objects::testing::AddPlayer(L"blue", 2)};
    GunClock clock;
    std::vector<boost::intrusive_ptr<objects::Unit>> tanks[2];
    std::vector<objects::GameObjectPtr> soldiers[2];
    for (int side = 0; side < 2; ++side) {
      const float sign = side == 0 ? -1.0f : 1.0f;
      for (int i = 0; i < TanksPerSide; ++i) {
        objects::Transformation placement;
        placement.SetAngle(side == 0 ? 0.0f : math::Pi);
        placement.SetTranslation(math::vec3(sign * (80.0f + 10.0f * static_cast<float>(i % 5)), 5.0f,
                                            -245.0f + 9.8f * static_cast<float>(i / 5)));
        const boost::intrusive_ptr<objects::Unit> tank(
            new GunnerTank(managers::ObjectManager::Instance().NewObjectId(), placement, clock));
        tank->SetFlags(objects::flags::Changed);
        tank->Start();
        gameMap.AddObject(tank);
        tank->SetPlayer(sides[side]);
        tanks[side].push_back(tank);
      }
      for (int i = 0; i < SoldiersPerSide; ++i) {
        const objects::GameObjectPtr soldier =
            sim->Place(L"Soldier.dsc", math::vec3(sign * 40.0f, 5.0f, -245.0f + 9.8f * static_cast<float>(i)));
        soldier->SetPlayer(sides[side]);
        soldiers[side].push_back(soldier);
      }
    }
    sim->Start();
    TickDriver& driver = sim->Driver();
    std::chrono::steady_clock::duration spent{};
    for (int tick = 1; tick <= FiringTickCount; ++tick) {
      for (int side = 0; side < 2; ++side) {
        sides[side]->SeenEnemies = soldiers[1 - side];
        const auto& enemies = tanks[1 - side];
        for (std::size_t i = 0; i < tanks[side].size(); ++i) {
          objects::Unit& tank = *tanks[side][i];
          if (!tank.AttackCommands.empty()) continue;
          const objects::GameObjectPtr target = enemies[(i + static_cast<std::size_t>(tick)) % enemies.size()];
          (new objects::AttackObjectCommand(target, math::vec3(0.0f, 1.0f, 0.0f), false))
              ->Post(tank, objects::GameObjectCommand::Replace);
        }
      }
      const auto start = std::chrono::steady_clock::now();
      driver.Update(tick);
      spent += std::chrono::steady_clock::now() - start;
      // Explosions go off and leave at once, so the lines of fire meet only the tanks and soldiers.
      objects::testing::RemoveDetonations();
    }
    totalSeconds += std::chrono::duration<double>(spent).count();
    gunSeconds += std::chrono::duration<double>(clock.Spent).count();
    for (const auto& side : tanks) {
      for (const auto& tank : side) shots += (1000000 - tank->GetAmmo1()) + (1000000 - tank->GetAmmo2());
    }
    for (auto& side : tanks) side.clear();
    for (auto& side : soldiers) side.clear();
    sim.reset();
    state.ResumeTiming();
  }
  const double unitTicks = static_cast<double>(state.iterations()) * 2.0 * TanksPerSide * FiringTickCount;
  state.counters["guns_us_per_unit_tick"] = gunSeconds * 1e6 / unitTicks;
  state.counters["tick_us_per_unit_tick"] = totalSeconds * 1e6 / unitTicks;
  state.counters["shots"] = static_cast<double>(shots) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UnitFiring)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
