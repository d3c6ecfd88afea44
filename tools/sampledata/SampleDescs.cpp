// The descriptors of the sample missions' further object kinds, made from the descriptor classes and
// written as the hand-written ones are (XML files under "Media/Descs/"); those armed as a field gun is
// start from "Units/field_gun.dsc":
//   "Units/locomotive.dsc", "Units/wagon.dsc": the rail cars, the locomotive 10 units a second on its
//     rail, the wagon without a speed of its own;
//   "Units/gunboat.dsc" with its turrets "Units/boat_gun.dsc" (shells) and "Units/boat_mg.dsc"
//     (tracers, "Shells/tracer.dsc"), "Units/submarine.dsc" with a deck gun and a torpedo tube
//     ("Shells/torpedo.dsc");
//   "World/trench.dsc", "World/bridge.dsc" (its script "bridge.lua"; blown, it leaves
//     "World/bridge_ruin.dsc", smoke and a scorch mark), "World/mine.dsc" (a vehicle sets it off: a
//     shell burst),
//     "World/tank_wreck.dsc" (what a light tank leaves: its model stays for the mission),
//     "World/signal.dsc" (a stand by the track), "World/charge.dsc" and "World/bridge_watch.dsc" (a
//     demolition charge and the trigger that sets it off, by their scripts "charge.lua" and
//     "bridge_watch.lua"), "World/fire.dsc" and "World/wreck_fire.dsc" (fires, "Particles/fire.psy",
//     for the mission and for half a minute).
// Runs after the models ("models" sorts before "objects") and reads every descriptor back through the
// descriptor cache, its model bound.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Descs/descs/DescCache.h"
#include "Descs/objects/BridgeDesc.h"
#include "Descs/objects/DemolitionDesc.h"
#include "Descs/objects/EffectDesc.h"
#include "Descs/objects/MineDesc.h"
#include "Descs/objects/RuineDesc.h"
#include "Descs/objects/ShellObjectDesc.h"
#include "Descs/objects/ShipDesc.h"
#include "Descs/objects/StandDesc.h"
#include "Descs/objects/SubmarineDesc.h"
#include "Descs/objects/TorpedoDesc.h"
#include "Descs/objects/TracerDesc.h"
#include "Descs/objects/TrainDesc.h"
#include "Descs/objects/TrenchDesc.h"
#include "Descs/objects/TriggerDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/poly/PolyContext.h"
#include "SampleData.h"
#include "SampleLayout.h"

namespace sampledata {

namespace {

template <class Desc>
boost::intrusive_ptr<Desc> New(const wchar_t* className) {
  const descs::BasicDescPtr made = descs::DescCache::Instance().CreateDesc(className);
  auto* desc = dynamic_cast<Desc*>(made.get());
  if (desc == nullptr) throw SampleDataError("no descriptor class " + Narrow(className));
  return boost::intrusive_ptr<Desc>(desc);
}

// A fresh copy of a descriptor file, for descriptors made after it.
template <class Desc>
boost::intrusive_ptr<Desc> CopyOf(const wchar_t* name) {
  const descs::BasicDescPtr read = descs::DescCache::Instance().LoadDesc(name);
  auto* desc = dynamic_cast<Desc*>(read.get());
  if (desc == nullptr) throw SampleDataError("Descs/" + Narrow(name) + " is not of the class asked for");
  return boost::intrusive_ptr<Desc>(desc);
}

void Write(const Output& output, const std::wstring& name, const descs::BasicDesc& desc) {
  descs::SaveDescXml(desc, name, poly::PolyContext().GetSubContext(L"Descs"));
  // Read back as the game reads it, its model bound and every descriptor it names found.
  const descs::BasicDescPtr back = descs::DescCache::Instance().LoadDesc(name);
  const auto* object = dynamic_cast<const objects::GameObjectDesc*>(back.get());
  if (object == nullptr || back->GetClassName() != desc.GetClassName()) {
    throw SampleDataError("Descs/" + Narrow(name) + " reads back wrong");
  }
  (void)output;
}

// Speeds per tick on water alone.
// A vessel's hull: sailing at the speed on every terrain entry (a ship goes by the water's depth, not
// the ground's type), turning slowly, seeing far, and hurt by hits as the other units are (their
// damage script: a vessel without one would take no harm from any shot).
void Vessel(objects::UnitDesc& desc, const wchar_t* name, const wchar_t* model, float health, int barSize, float radius,
            float depth, float turnSpeed, float speed) {
  desc.Name = name;
  desc.ModelFile = model;
  desc.LuaScriptName = L"sample_unit.lua";
  desc.Health = health;
  desc.HealthBarSize = barSize;
  desc.BoundingRadius = radius;
  desc.WaterDepth = depth;
  desc.MaxTurnSpeed = turnSpeed;
  desc.TurnAcceleration = 0.01f;
  desc.DistanceToDestination = 8.0f;
  desc.VisibleRange = 220.0f;
  for (std::size_t t = 0; t < objects::UnitDesc::TerrainTypes; ++t) desc.TerrainDescriptors[t] = {speed, 0.02f, 0.0f, 0.0f};
}

void WriteRailCars(const Output& output) {
  const auto car = [&](const wchar_t* file, const wchar_t* name, const wchar_t* model, float speed) {
    auto desc = New<objects::TrainDesc>(L"Train");
    desc->Name = name;
    desc->ModelFile = model;
    desc->Health = 600.0f;
    desc->HealthBarSize = 24;
    desc->BoundingRadius = 6.0f;
    desc->ConnectorFront = 1;
    desc->ConnectorBack = 2;
    desc->MaxTurnSpeed = 0.05f;
    desc->TurnAcceleration = 0.01f;
    desc->DistanceToDestination = 4.0f;
    desc->VisibleRange = 60.0f;
    // Only the rail's terrain entry counts for a rail car.
    for (auto& terrain : desc->TerrainDescriptors) terrain = {speed, 0.02f, 0.0f, 0.0f};
    Write(output, file, *desc);
  };
  car(L"Units/locomotive.dsc", L"locomotive", L"sample_locomotive.mdl", 1.0f);
  car(L"Units/wagon.dsc", L"wagon", L"sample_wagon.mdl", 0.0f);
}

void WriteProjectiles(const Output& output) {
  auto torpedo = New<objects::TorpedoDesc>(L"Torpedo");
  torpedo->Name = L"torpedo";
  torpedo->ModelFile = L"sample_torpedo.mdl";
  torpedo->Speed = 1.5f;
  Write(output, L"Shells/torpedo.dsc", *torpedo);
  auto tracer = New<objects::TracerDesc>(L"Tracer");
  tracer->Name = L"tracer";
  tracer->Speed = 8.0f;
  Write(output, L"Shells/tracer.dsc", *tracer);
}

// The boats and their guns, armed as the field gun is.
void WriteBoats(const Output& output) {
  const auto turret = [&](const wchar_t* file, const wchar_t* name, const std::function<void(objects::ArmamentDesc::GunDescriptor&)>& gun) {
    auto desc = CopyOf<objects::UnitDesc>(L"Units/field_gun.dsc");
    desc->Name = name;
    desc->ModelFile = L"sample_boat_gun.mdl";
    desc->Health = 300.0f;
    desc->VisibleRange = 200.0f;
    // Carried by the boat, a turret cannot turn itself to bear as a field gun does: its barrel turns
    // all round.
    for (auto& barrel : desc->Armament.TurretDescs) barrel.TurnLeftAngle = barrel.TurnRightAngle = 3.1415927f;
    gun(desc->Armament.GunDescs.at(0));
    Write(output, file, *desc);
  };
  turret(L"Units/boat_gun.dsc", L"boat gun", [](objects::ArmamentDesc::GunDescriptor&) {});
  // The machine gun fires tracers in long bursts, a stream that does no harm of its own.
  turret(L"Units/boat_mg.dsc", L"boat machine gun", [](objects::ArmamentDesc::GunDescriptor& gun) {
    gun.Name = L"machine gun";
    gun.ShellDesc = L"Shells/tracer.dsc";
    gun.CanFireDirect = false;
    gun.CanFireBallistic = true;
    gun.DefaultFireType = 1;
    gun.StockBallisticAngle = 0.05f;
    gun.BallisticDeadZone = 10.0f;
    gun.BallisticMaxRadius = 220.0f;
    gun.BurstShots = 6;
    gun.ReloadTime = 2;
    gun.BurstReloadTime = 30;
    gun.Damage = 0.0f;
  });

  auto gunboat = New<objects::ShipDesc>(L"Ship");
  Vessel(*gunboat, L"gunboat", L"sample_gunboat.mdl", 1500.0f, 30, 10.0f, 1.5f, 0.06f, 0.5f);
  gunboat->ShipTurrets = {{L"Units/boat_gun.dsc"}, {L"Units/boat_mg.dsc"}};
  Write(output, L"Units/gunboat.dsc", *gunboat);

  // The submarine: the torpedo tube in the bow, aimed by turning the boat, and the deck gun on its
  // tower (turret 0). The tube is gun 0: a gun with no turret other than the first takes no order but
  // a player's, and only the first fires at a place, as a torpedo is fired, its shell launched.
  // Attacks on an object take the deck gun (the tube weighs nothing in the priority table): they fire
  // straight, which a tube cannot.
  auto submarine = New<objects::SubmarineDesc>(L"Submarine");
  {
    const auto gun = CopyOf<objects::UnitDesc>(L"Units/field_gun.dsc");
    submarine->Armament = gun->Armament;
  }
  Vessel(*submarine, L"submarine", L"sample_submarine.mdl", 900.0f, 24, 9.0f, 3.0f, 0.05f, 0.4f);
  // A submarine finds its way as a unit does, for which the depth is the deepest water it may enter,
  // not the least it needs as a ship's is: it swims, in water of any depth the lake has. Its terrain
  // table gives it a speed on the water's cells alone, so that no path of its crosses the shore.
  submarine->WaterDepth = 1000.0f;
  submarine->IsAmphibian = true;
  for (std::size_t t = 0; t < objects::UnitDesc::TerrainTypes; ++t) {
    if (t != static_cast<std::size_t>(layout::WaterTerrain)) submarine->TerrainDescriptors[t].MaxSpeed = 0.0f;
  }
  objects::ArmamentDesc::GunDescriptor tube = submarine->Armament.GunDescs.at(0);
  tube.Name = L"torpedo tube";
  tube.TurretNumber = -1;
  tube.FireLocators = {3};
  tube.ShellDesc = L"Shells/torpedo.dsc";
  tube.CanFireDirect = false;
  tube.CanFireBallistic = true;
  tube.DefaultFireType = 1;
  tube.StockBallisticAngle = 0.02f;
  tube.BallisticDeadZone = 20.0f;
  tube.BallisticMaxRadius = 200.0f;
  tube.ReloadTime = 80;
  tube.BurstReloadTime = 80;
  submarine->Armament.GunDescs.insert(submarine->Armament.GunDescs.begin(), tube);
  for (auto& row : submarine->Armament.PriorityTable) {
    row.resize(1, 1.0f);
    row.insert(row.begin(), 0.0f);
  }
  Write(output, L"Units/submarine.dsc", *submarine);
}

void WriteWorld(const Output& output) {
  // What others name first: the remains and the fires.
  // A ruin takes over the dead object's model: the wreck is the tank, burnt out, for the mission.
  auto wreck = New<objects::RuineDesc>(L"Ruine");
  wreck->Name = L"tank wreck";
  Write(output, L"World/tank_wreck.dsc", *wreck);
  for (const auto& [file, seconds] : {std::pair<const wchar_t*, int>{L"World/fire.dsc", 0},
                                      std::pair<const wchar_t*, int>{L"World/wreck_fire.dsc", 300}}) {
    auto fire = New<objects::EffectDesc>(L"Effect");
    fire->Name = L"fire";
    fire->ParticleSystems = {L"fire.psy"};
    fire->TimeToLive = seconds;
    Write(output, file, *fire);
  }

  auto trench = New<objects::TrenchDesc>(L"Trench");
  trench->Name = L"trench";
  trench->ModelFile = L"sample_trench.mdl";
  trench->Health = 500.0f;
  Write(output, L"World/trench.dsc", *trench);

  // A blown bridge leaves its piers and its broken deck hanging into the river (the ruin takes over
  // its model as its script last showed it), the wreck smoking at the water for half a minute and a
  // scorch mark.
  auto broken = New<objects::RuineDesc>(L"Ruine");
  broken->Name = L"broken bridge";
  Write(output, L"World/bridge_ruin.dsc", *broken);
  auto bridge = New<objects::BridgeDesc>(L"Bridge");
  bridge->Name = L"bridge";
  bridge->ModelFile = L"sample_bridge.mdl";
  bridge->Health = 800.0f;
  bridge->LuaScriptName = L"bridge.lua";
  bridge->RuinDescs = {L"World/bridge_ruin.dsc"};
  bridge->EffectDescs = {L"World/wreck_fire.dsc"};
  bridge->EffectLocator = 1;
  bridge->DecalDescs = {L"scorch.xml"};
  Write(output, L"World/bridge.dsc", *bridge);

  auto mine = New<objects::MineDesc>(L"Mine");
  mine->Name = L"mine";
  mine->ModelFile = L"sample_mine.mdl";
  mine->DetonationDescName = L"Detonations/shell_burst.dsc";
  mine->Type = 0;
  Write(output, L"World/mine.dsc", *mine);

  auto signal = New<objects::StandDesc>(L"Stand");
  signal->Name = L"signal";
  signal->ModelFile = L"sample_signal.mdl";
  Write(output, L"World/signal.dsc", *signal);

  auto charge = New<objects::DemolitionDesc>(L"Demolition");
  charge->Name = L"charge";
  charge->ModelFile = L"sample_charge.mdl";
  charge->LuaScriptName = L"charge.lua";
  Write(output, L"World/charge.dsc", *charge);

  auto watch = New<objects::TriggerDesc>(L"Trigger");
  watch->Name = L"bridge watch";
  watch->LuaScriptName = L"bridge_watch.lua";
  Write(output, L"World/bridge_watch.dsc", *watch);
}

void WriteSampleDescs(const Output& output) {
  output.Mount(L"Descs/", "Media/Descs");
  output.Mount(L"Scripts", "Media/Scripts");
  output.Mount(L"Models/", "Media/Models");
  descs::DescCache::Instance().Initialize(true);
  WriteRailCars(output);
  WriteProjectiles(output);
  WriteBoats(output);
  WriteWorld(output);
  descs::DescCache::Instance().ClearCache();
}

}  // namespace

SAMPLEDATA_GENERATOR("objects", WriteSampleDescs);

}  // namespace sampledata
