#pragma once
// A headless game session for tests of the simulation: the one place that sets the process-wide
// managers up and resets them, so tests of objects, units and world objects start from the same state
// and leave nothing behind.
//
//   Simulation sim;                                   // fresh managers, a temporary "Descs/" mount
//   sim.WriteFixtures();                              // one descriptor per object class: "Tank.dsc", ...
//   models::Model& hull = sim.AddModel(L"tank.mdl");  // models in memory, served to the model cache
//   auto tank = sim.Place(L"Tank.dsc", {10, 0, 20});  // made, started and on the map
//   sim.WriteScript(L"tank.lua", "function Main() end"); // script files under "Scripts"
//   sim.Start();                                      // mission start
//   sim.Queue(tank, new objects::StopAllCommand(true), objects::GameObjectCommand::Replace);
//   sim.Run(5);                                       // ticks 1 to 5, a state check after each
//   sim.Checks()[4]                                   // the bytes of every synchronised value
//
// Descriptors are written by the descriptor classes themselves (XML, or binary archives when asked),
// so fixtures always match the code that reads them. Link the library gamecomponents_testsupport (or
// build these sources into the test binary) to use it from another test binary.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Descs/descs/BasicDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommand.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "Models/ModelCache.h"
#include "GameComponents/ObjectManager/TickDriver.h"

namespace partsys {
class ParticleSystem;
}  // namespace partsys

namespace objects::testing {

// Every process-wide manager the simulation uses back to its state at start-up, the object classes
// (and the test unit class "Walker") registered again.
void ResetSimulationSingletons();

class Simulation {
 public:
  explicit Simulation(bool xmlFiles = true);
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // ---- Data -----------------------------------------------------------------------------------
  // A descriptor file under "Descs/", written by the descriptor's own archive code.
  void WriteDesc(const std::wstring& name, const descs::BasicDesc& desc) const;
  // Raw bytes under "Descs/", for damaged files.
  void WriteDescBytes(const std::wstring& name, const std::string& bytes) const;
  // A script file (UTF-8 text) under "Scripts", for descriptors to name as their LuaScriptName.
  void WriteScript(const std::wstring& name, const std::string& text) const;
  // A particle-system template under "Particles", for descriptors to name: the given system, or one
  // without emitters (an effect that ends at once).
  void WriteParticleSystem(const std::wstring& name) const;
  void WriteParticleSystem(const std::wstring& name, const partsys::ParticleSystem& system) const;
  // A default descriptor of every registered object class, named after the class ("Tank.dsc"),
  // with Name set to the class name. Returns the class names.
  std::vector<std::wstring> WriteFixtures() const;
  // A new descriptor of a registered class with its defaults.
  static descs::BasicDescPtr NewDesc(const std::wstring& className);
  // An empty model served to the model cache under the file name.
  models::Model& AddModel(const std::wstring& fileName);
  // A soldier's model: the box, and the three damage zones of its stances (standing, crouching,
  // prone) in it, lower and lower.
  models::Model& AddSoldierModel(const std::wstring& fileName, const math::box& box);
  std::filesystem::path Root() const { return root_; }

  // ---- Objects and orders -----------------------------------------------------------------------
  // Made by name, marked changed, started and added to the map, as every creator of objects does.
  // An additional script is given to the object as a mission gives it to a placed object: it is set
  // up again with it before it starts.
  GameObjectPtr Place(const std::wstring& descName, const math::vec3& position = math::vec3(), float yaw = 0.0f,
                      const std::wstring& additionalScript = std::wstring());
  // An order for the start of the next tick.
  void Queue(const GameObjectPtr& object, GameObjectCommand* command, std::int32_t mode);
  // Mission start: the visibility map's reset, then every placed object starts.
  void Start();
  // The next n ticks, each followed by the visibility map's update; the state check after each is kept.
  void Run(int ticks);
  std::int32_t GetTick() const { return tick_; }
  TickDriver& Driver() { return driver_; }

  // ---- State checks ---------------------------------------------------------------------------
  // The synchronised state of everything now: the manager's counters, the players, the visibility
  // map, then every map object in set order. Equal bytes mean equal simulations.
  std::vector<std::uint8_t> Check() const;
  const std::vector<std::vector<std::uint8_t>>& Checks() const { return checks_; }
  // One digest per kept check.
  std::vector<std::uint64_t> Digests() const;

 private:
  std::filesystem::path root_;
  std::map<std::wstring, models::ModelPtr> models_;
  models::ModelCacheImpl::Loader previousLoader_;
  TickDriver driver_;
  std::int32_t tick_ = 0;
  std::vector<std::vector<std::uint8_t>> checks_;
};

// Queues the removal of every detonation on the map not already leaving: benchmarks of firing let
// explosions go at once, so their own life is not measured and lines of fire meet only the units.
void RemoveDetonations();

// Sends the log to a file of its own for the life of the object.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines written so far, without their time prefixes.
  std::vector<std::string> Lines() const;
  bool Contains(const std::string& line) const;

 private:
  std::filesystem::path path_;
};

}  // namespace objects::testing
