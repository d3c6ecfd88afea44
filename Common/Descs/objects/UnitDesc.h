#pragma once
// The type data shared by every unit kind: supply and fuel, turning and speed limits per terrain,
// sight, armour, crew and passenger places, sounds, effects and the armament.
#include <array>
#include <string>
#include <vector>

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/version.hpp>

#include "Descs/objects/ArmamentDesc.h"
#include "Descs/objects/GameObjectDesc.h"

namespace objects {

class UnitDesc : public GameObjectDesc {
 public:
  struct Armor {
    float Front = 0.0f;
    float Back = 0.0f;
    float Side = 0.0f;
    float Turret = 0.0f;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  // Speed limits on one terrain type, per tick.
  struct TerrainDescriptor {
    float MaxSpeed = 0.0f;
    float MaxAcceleration = 0.0f;
    float MaxSideSpeed = 0.0f;
    float MaxSideAcceleration = 0.0f;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  // Sound names of the acknowledgements; empty means none.
  struct AcknowledgeSound {
    std::wstring UnitSelected;
    std::wstring CommandAccepted;
    std::wstring CommandFailed;
    std::wstring FireObjectAccepted;
    std::wstring FirePointAccepted;
    std::wstring FireFailed;
    std::wstring FireBlocked;
    std::wstring OutOfAmmo;
    std::wstring UnitIsFull;
    std::wstring LowFuel;
    std::wstring MovingFailed;
    std::wstring RefuellerCriticalLevel;
    std::wstring FuelTankIsFull;
    std::wstring HealthIsFull;
    std::wstring AmmoIsFull;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  struct UnitSound {
    std::wstring Moving;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  static constexpr std::size_t TraceParticleSystems = 10;

  struct TraceDescriptor {
    std::wstring Name;
    int Locator = 0;
    std::array<std::wstring, TraceParticleSystems> ParticleSystems;  // one per terrain type

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  struct ExhaustDescriptor {
    std::wstring Name;
    int Locator = 0;
    std::wstring ParticleSystem;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  struct TracerSpawnDescriptor {
    std::wstring Name;
    int Locator = 0;
    std::wstring Desc;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  static constexpr std::size_t TerrainTypes = 10;

  UnitDesc();
  ~UnitDesc() override;

  int ToLua(scripts::LuaState& state, const std::wstring& fileName) override;
  void FromLua(scripts::LuaState& state) override;
  common::FieldDescriptor* CreateFieldDescriptor() override;
  // Holds the armament's indexed values in range (ArmamentDesc::CheckInvariants).
  void AfterEdit(const std::wstring& fileName) override;
  // Binds the game object part, then checks the armament's priority table.
  void BindModel(const common::ModelInfoPtr& model) override;

  // The fields of the script view, added to the table on top of the stack and read back from the
  // table at index 1.
  void PushLuaFields(lua_State* L) const;
  void ReadLuaFields(lua_State* L);

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  float FuelRate = 0.0f;  // per tick
  float SupplyingRate = 0.0f;  // per tick
  int CriticalSupplying = 0;
  // What a supply unit gives, by its "SupplyType".
  enum SupplyKind : int { NoSupply = 0, Refueller = 1, Repairer = 2, Supplier = 3, Doctor = 4 };
  int SupplyType = NoSupply;  // a SupplyKind
  int SupplyRepairCost = 0;
  int SupplyAmmo1Cost = 0;
  int SupplyAmmo2Cost = 0;
  float MinRadarRadius = 0.0f;  // editor only
  float MaxRadarRadius = 0.0f;  // editor only
  float VisibleSector = -1.0f;  // the cosine of the sight sector's angle
  float VisibleRange = 16.0f;
  float AlarmRange = 100.0f;
  float MaxTurnSpeed = 0.05f;  // per tick
  float TurnAcceleration = 0.04f;  // per tick
  float AngleToDestination = 1.0995574f;  // radians
  float DistanceToDestination = 4.0f;
  // Movement constants that no file, script or editor changes.
  float AlignFactor = 2.5f;  // a turn ends within this many TurnAccelerations
  float SlowTurnFactor = 0.25f;  // share of the turning speed near the end of a turn
  float SlowTurnLead = 3.0f;  // ... once fewer than this many turning rates remain
  float StopTurnFactor = 1.5f;  // aim at no turning within this many TurnAccelerations
  float CruiseLead = 5.0f;  // full speed while farther than this many accelerations
  int SmoothingFactor = 3;
  float ObstacleExtent = 0.85f;
  int UnitScanInterval = 3;  // ticks
  int StraightenInterval = 6;  // ticks
  int PathfindDelay = 10;  // ticks
  int MaxSearchFailures = 20;  // path searches in a row before a move fails
  float WaterDepth = 0.5f;
  int ObjectScanInterval = 5;  // ticks
  int UnitBattleState = 1;  // 0 march, 1 battle
  float BackMovingAngle = 2.5132742f;  // radians
  float BackMovingSpeedCoef = 0.8f;
  int MaxPassability = 100;
  ArmamentDesc Armament;
  struct Armor Armor;
  struct AcknowledgeSound AcknowledgeSound;
  struct UnitSound UnitSound;
  int Crew = 0;
  int Passengers = 0;
  std::wstring CrewDescName;
  std::vector<int> CrewLocators;
  std::vector<int> PassengersLocators;
  bool IsAmphibian = false;
  int WaterlineLocator = -1;
  int BattleFrameGroupId = -1;
  int MarchFrameGroupId = -1;
  std::wstring UnitType;
  std::array<TerrainDescriptor, TerrainTypes> TerrainDescriptors;
  std::vector<TraceDescriptor> Traces;
  std::vector<ExhaustDescriptor> Exhausts;
  int ConnectorLocator = -1;
  std::vector<TracerSpawnDescriptor> Tracers;
};

}  // namespace objects

BOOST_SERIALIZATION_ASSUME_ABSTRACT(objects::UnitDesc)
BOOST_CLASS_VERSION(objects::UnitDesc, 25)
BOOST_CLASS_VERSION(struct objects::UnitDesc::AcknowledgeSound, 8)
BOOST_CLASS_VERSION(struct objects::UnitDesc::UnitSound, 1)
BOOST_CLASS_VERSION(objects::UnitDesc::TerrainDescriptor, 1)
