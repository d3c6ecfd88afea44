#pragma once
// The weapons part of a unit descriptor: turrets, guns, the target priority table and the ammunition.
#include <string>
#include <vector>

#include <boost/serialization/version.hpp>

struct lua_State;

namespace objects {

class ArmamentDesc {
 public:
  struct TurretDescriptor {
    std::wstring Name;
    int BaseLocator = -1;
    float TurnLeftAngle = 3.1415927f;  // radians; negative is held as -1
    float TurnRightAngle = 3.1415927f;
    float RotationSpeed = 0.0f;  // radians
    std::wstring TurnTurretSound;
    // Values of old files, only carried over to the guns of those files.
    int StockLocator = -1;
    float StockDirectAngle = 0.17453292f;
    float StockBallisticAngle = -1.0f;
    float StockZenithAngle = -1.0f;
    float StockRotationSpeed = 0.0f;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  struct GunDescriptor {
    std::wstring Name;
    int TurretNumber = -1;
    std::vector<int> FireLocators;
    int ReloadTime = 0;  // ticks
    int BurstReloadTime = 0;  // ticks
    int DelayTime = 0;  // ticks
    int BurstShots = 1;
    int BurstDispersion = 0;
    int BarrelLocator = -1;
    float RecoilSpeed = 0.05f;
    float RecoilSpring = 100.0f;
    bool CanFireDirect = true;
    bool CanFireBallistic = false;
    bool CanFireZenith = false;
    bool DirectOrder = false;
    int DefaultFireType = 0;  // 0 direct, 1 ballistic, 2 zenith, 3 bombardment
    float DirectDeadZone = 10.0f;
    float BallisticDeadZone = 100.0f;
    float DirectMaxRadius = 100.0f;
    float BallisticMaxRadius = 200.0f;
    int StockLocator = -1;
    float StockDirectAngle = 0.17453292f;  // radians; negative is held as -1
    float StockBallisticAngle = -1.0f;
    float StockZenithAngle = -1.0f;
    float StockRotationSpeed = 0.0f;
    float LeftFiringSector = 0.0f;  // radians
    float RightFiringSector = 0.0f;
    int UseAmmo = 0;  // 0 Ammo1, 1 Ammo2
    int AmmoAmount = 1;
    float Caliber = 0.0f;
    float Damage = 0.0f;
    float Accuracy = 0.0f;
    float Speed = 0.0f;  // per tick
    std::vector<std::wstring> Particles;
    std::wstring DetonationDesc;
    std::wstring ShellDesc;
    std::wstring Sound;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  // One row per target type.
  static constexpr std::size_t PriorityRows = 16;

  // Checks the target priority table against the guns; a table that does not fit is rebuilt with a
  // priority of 1 for every gun and target type, and reported in the log under the model's name.
  void BindModel(const std::wstring& modelName);

  // The values the simulation indexes with, after every change (file read, script read-back, editor),
  // with or without a model:
  // - every gun's TurretNumber is -1 (no turret) or the index of one of the turrets;
  // - every gun's DefaultFireType is 0 to 3 and its UseAmmo 0 or 1;
  // - with guns, the priority table has at least PriorityRows rows, each with one entry per gun.
  // A value out of range is set to its default (-1, 0, 0; missing priorities 1) and reported in the
  // log under `source`, the file or descriptor the values came from. File reads and FromLua call it.
  void CheckInvariants(const std::wstring& source);

  // The script view: the "Armament" table stored in the table on top of the stack, and read back from
  // the table at stack index 1.
  void ToLua(lua_State* L) const;
  void FromLua(lua_State* L);

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::vector<TurretDescriptor> TurretDescs;
  std::vector<GunDescriptor> GunDescs;
  std::vector<std::vector<float>> PriorityTable;
  int FiringTimeOut = 20;  // ticks
  int NumberOfTries = 3;
  int Ammo1 = 0;
  int Ammo2 = 0;
  float DispersionDecCoef = 1.0f;
  float BurstReloadDecCoef = 1.0f;
  std::vector<float> TargetPriorities;
  bool GrenadeSecondaryFire = false;
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::ArmamentDesc, 6)
BOOST_CLASS_VERSION(objects::ArmamentDesc::TurretDescriptor, 2)
BOOST_CLASS_VERSION(objects::ArmamentDesc::GunDescriptor, 7)
