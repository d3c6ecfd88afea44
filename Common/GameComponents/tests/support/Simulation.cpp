/*
 * Gives tests a small game world: a temporary folder tree mounted as the file system, models
 * served from memory, and ticks driven by hand. Descriptors and scripts are written first, objects
 * are then placed from them, and each tick run stores a snapshot of the world state that can be
 * compared between runs. The managers are process-wide, so both constructor and destructor reset
 * them, and a second simulation made while one is alive would wipe the first one's world. The log
 * capture takes over the process-wide log in the same way.
 */
#include "Simulation.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "Descs/descs/DescCache.h"
#include "Descs/objects/MineDesc.h"
#include "GameComponents/ObjectManager/WorldStateCheck.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"
#include "support/DecalDescs.h"
#include "Foundation/math/Random.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/WayPointManager/WayPointManager.h"
#include "Particles/ParticleFile.h"
#include "Particles/ParticleSystemPool.h"
#include "Scripts/EventTable.h"
#include "TestLeaves.h"

namespace objects::testing {

namespace {

// The process id and a counter shared by all prefixes keep the names apart: in process 42 the
// first two calls may give "simulation-42-0" and "simulation-log-42-1". Only the path is made;
// nothing is created on disk.
std::filesystem::path NewTempFolder(const char* prefix) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         (std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

GameObjectPtr CreateWalker(const std::wstring& descName, std::int32_t id, const Transformation& placement) {
  return GameObjectPtr(new Walker(descName, id, placement));
}

}  // namespace

void ResetSimulationSingletons() {
  // The groups first: their scripts hold objects and players.
  managers::GroupManager::Instance().Clear();
  // The map next: its objects go back to the manager's null player as the manager resets.
  map::GameMap::Instance().Reset();
  map::MapInfoData::Instance().Reset();
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  manager.Reset();
  manager.RegisterClasses();
  // The test class is registered after the manager's reset and beside the game's own classes, so
  // descriptors of its type can be made into objects too.
  manager.RegisterCreator(Walker::TypeName, &CreateWalker);
  managers::TimeManager::Instance().Reset();
  scripts::EventTable::Instance().ClearAll();
  sound::SoundManager::Instance().Reset();
  models::ModelCache::Instance().Clear();
  partsys::ParticleSystemPool::Instance().Clear();
  descs::DescCache::Instance().ClearCache();
  math::ResetRandom();
  managers::WayPointManager::Instance().Clear();
}

Simulation::Simulation(bool xmlFiles) : root_(NewTempFolder("simulation-")) {
  ResetSimulationSingletons();
  // A folder left behind by an earlier process with the same id would bring in old files, so the
  // tree starts empty.
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_ / "Descs");
  std::filesystem::create_directories(root_ / "Scripts");
  std::filesystem::create_directories(root_ / "Particles");
  auto table = poly::CreateRootContext();
  table->Mount(L"Descs/", poly::PolyContext_Impl_CRT::Create((root_ / "Descs").wstring()));
  table->Mount(L"Scripts", poly::PolyContext_Impl_CRT::Create((root_ / "Scripts").wstring()));
  table->Mount(L"Particles", poly::PolyContext_Impl_CRT::Create((root_ / "Particles").wstring()));
  // This mounts on the current root, so it has to come after CreateRootContext.
  map::testing::MountDecalDescs(root_ / "Decals");
  descs::DescCache::Instance().Initialize(xmlFiles);
  // A name that no AddModel call gave yields a null model. The lambda captures this simulation, so
  // the former loader is kept and must be put back before the object goes.
  previousLoader_ = models::ModelCache::Instance().SetLoader([this](const std::wstring& name) {
    const auto found = models_.find(name);
    return found != models_.end() ? found->second : models::ModelPtr();
  });
}

// The singletons are reset while loader and folder still exist. Removing the folder takes an error
// code so that a failure there cannot throw out of the destructor.
Simulation::~Simulation() {
  ResetSimulationSingletons();
  models::ModelCache::Instance().SetLoader(previousLoader_);
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

// The form follows the cache's setting, chosen in the constructor, so that the cache can read the
// file back. The name includes its extension and may include subfolders, which are created.
void Simulation::WriteDesc(const std::wstring& name, const descs::BasicDesc& desc) const {
  const std::filesystem::path path = root_ / "Descs" / name;
  std::filesystem::create_directories(path.parent_path());
  std::stringbuf bytes;
  if (descs::DescCache::Instance().XmlFiles()) {
    descs::WriteDescXml(bytes, desc);
  } else {
    descs::WriteDescBinary(bytes, desc);
  }
  std::ofstream(path, std::ios::binary) << bytes.str();
}

// Writes the bytes as they are, whatever form the cache is set to, so they need not make a valid
// descriptor.
void Simulation::WriteDescBytes(const std::wstring& name, const std::string& bytes) const {
  const std::filesystem::path path = root_ / "Descs" / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void Simulation::WriteScript(const std::wstring& name, const std::string& text) const {
  const std::filesystem::path path = root_ / "Scripts" / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void Simulation::WriteParticleSystem(const std::wstring& name) const {
  WriteParticleSystem(name, partsys::ParticleSystem());
}

void Simulation::WriteParticleSystem(const std::wstring& name, const partsys::ParticleSystem& system) const {
  const std::filesystem::path path = root_ / "Particles" / name;
  std::filesystem::create_directories(path.parent_path());
  partsys::SaveParticleSystem(system, name, poly::PolyContext(poly::PolyContext_Impl_CRT::Create((root_ / "Particles").wstring())));
}

descs::BasicDescPtr Simulation::NewDesc(const std::wstring& className) {
  return descs::DescCache::Instance().CreateDesc(className);
}

// Writes one default descriptor for each registered class that describes a game object and skips
// the others. The returned names lack the ".dsc" ending that Place needs.
std::vector<std::wstring> Simulation::WriteFixtures() const {
  std::vector<std::wstring> classes;
  for (const auto& [className, factory] : descs::DescCache::Instance().Factories()) {
    const descs::BasicDescPtr desc = factory();
    auto* objectDesc = dynamic_cast<GameObjectDesc*>(desc.get());
    if (objectDesc == nullptr) continue;
    objectDesc->Name = className;
    // A mine must name the detonation it sets off.
    if (auto* mine = dynamic_cast<MineDesc*>(desc.get())) mine->DetonationDescName = L"Detonation.dsc";
    WriteDesc(className + L".dsc", *desc);
    classes.push_back(className);
  }
  return classes;
}

// A second call with the same name replaces the model; a reference from the first call then lasts
// only as long as something else holds that model.
models::Model& Simulation::AddModel(const std::wstring& fileName) {
  models::ModelPtr model(new models::Model(fileName));
  models_[fileName] = model;
  return *model;
}

models::Model& Simulation::AddSoldierModel(const std::wstring& fileName, const math::box& box) {
  models::Model& model = AddModel(fileName);
  model.Box = box;
  const math::vec3 bottom(box.centre.x, box.centre.y - box.half.y, box.centre.z);
  const float heights[] = {2.0f * box.half.y, 1.2f * box.half.y, 0.5f * box.half.y};
  const wchar_t* const names[] = {L"damagezone_stand", L"damagezone_crouch", L"damagezone_prone"};
  // The zones share the bottom of the box and differ in height. For a box with centre y 1 and half
  // height 1 the bottom is 0, the heights are 2, 1.2 and 0.5, and the zone centres lie at 1, 0.6
  // and 0.25.
  for (int i = 0; i < 3; ++i) {
    const float half = 0.5f * heights[i];
    model.DamageZones.push_back({names[i], math::box(bottom + math::vec3(0.0f, half, 0.0f),
                                                     math::vec3(box.half.x, half, box.half.z)), -1});
  }
  return model;
}

// Objects are collected first and removed afterwards, because removing one changes the set the
// first loop walks. Those already queued for removal are left to that queue.
void RemoveDetonations() {
  map::GameMap& gameMap = map::GameMap::Instance();
  std::vector<GameObjectPtr> exploded;
  for (const GameObjectPtr& object : gameMap.GetObjects()) {
    if (object->GetLeafId() == 6 && !object->HasFlags(flags::RemovalQueued)) exploded.push_back(object);
  }
  for (const GameObjectPtr& object : exploded) gameMap.RemoveObject(object);
}

GameObjectPtr Simulation::Place(const std::wstring& descName, const math::vec3& position, float yaw,
                                const std::wstring& additionalScript) {
  Transformation placement;
  placement.SetAngle(yaw);
  placement.SetTranslation(position);
  const GameObjectPtr object = CreateObject(descName, placement);
  // CreateObject has already set the object up without the extra script, so the set-up is run
  // again once the script is in place, and before Start.
  if (!additionalScript.empty()) {
    object->AdditionalScript = additionalScript;
    object->ReinitializeFromDesc();
  }
  object->SetFlags(flags::Changed);
  object->Start();
  map::GameMap::Instance().AddObject(object);
  return object;
}

// Pass a command made with new: the smart pointer takes it over, and the caller must not delete
// it.
void Simulation::Queue(const GameObjectPtr& object, GameObjectCommand* command, std::int32_t mode) {
  driver_.QueueEvent(GameObjectEventPtr(new GameObjectEvent(object, GameObjectCommandPtr(command), mode)));
}

// The tick number and the stored checks are kept, so a later Run continues the count.
void Simulation::Start() {
  map::GameMap::Instance().GetVisibilityMap().Reset();
  driver_.Reset();
}

// With the tick at 0, Run(3) runs ticks 1 to 3 and adds three checks. Visibility is updated after
// the driver, so each check sees the world after both; zero or fewer ticks do nothing.
void Simulation::Run(int ticks) {
  for (int i = 0; i < ticks; ++i) {
    ++tick_;
    driver_.Update(tick_);
    map::GameMap::Instance().GetVisibilityMap().Update(1);
    checks_.push_back(Check());
  }
}

std::vector<std::uint8_t> Simulation::Check() const {
  StateWriter out;
  WriteWorldStateCheck(out);
  // The queue length goes in as well, so two runs whose worlds agree but whose numbers of waiting
  // events differ give different checks.
  out.Put(static_cast<std::uint32_t>(driver_.GetQueuedEventCount()));
  return out.Bytes();
}

// One digest for each tick run, in order, so the first index at which two runs differ points to
// the tick where they parted.
std::vector<std::uint64_t> Simulation::Digests() const {
  std::vector<std::uint64_t> digests;
  for (const std::vector<std::uint8_t>& check : checks_) digests.push_back(StateWriter::Digest(check));
  return digests;
}

LogCapture::LogCapture() : path_(NewTempFolder("simulation-log-")) {
  debug::LogFile& log = debug::LogFile::Instance();
  // The log is reset before it opens the new path, which names a file here and not a folder. The
  // destructor resets it again before deleting that file.
  log.Reset();
  log.Open(path_.wstring());
  log.SetFlags(debug::LogFile::FileOutput);
}

LogCapture::~LogCapture() {
  debug::LogFile::Instance().Reset();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::vector<std::string> LogCapture::Lines() const {
  std::ifstream in(path_, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The emptiness test is repeated below because a line holding only '\r' is empty after this. A
    // stored " Ready\r" comes out as "Ready".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Without time prefixes a line still starts with the prefixes' separating space.
    if (!line.empty() && line.front() == ' ') line.erase(0, 1);
    lines.push_back(line);
  }
  return lines;
}

// Compares whole trimmed lines, so "Ready" does not match "Ready 2". The file is read afresh on
// each call.
bool LogCapture::Contains(const std::string& line) const {
  for (const std::string& each : Lines()) {
    if (each == line) return true;
  }
  return false;
}

}  // namespace objects::testing
