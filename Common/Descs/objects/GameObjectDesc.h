#pragma once
// The descriptor root of every kind of object on the map: units, buildings, trees, mines, shells,
// effects, detonations and triggers.
#include <array>
#include <string>
#include <vector>

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/version.hpp>

#include "Descs/descs/BasicDesc.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/common/ModelInfo.h"

struct lua_State;

namespace objects {

class GameObjectDesc : public descs::BasicDesc {
 public:
  // Idle and death sound names.
  struct GameObjectSound {
    std::wstring IdleSound;
    std::wstring DeathSound;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  // One continuously turning model part.
  struct RotationDescriptor {
    std::wstring Name;
    int Locator = -1;
    float Speed = 0.0f;  // per tick; files hold it per second

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  // Target classes of TargetType, in the order of their values 0 to 15.
  static const std::array<const wchar_t*, 16> TargetTypeNames;

  GameObjectDesc();
  ~GameObjectDesc() override;

  // The number of places (crew, passengers, a garrison) as a list length: 0 for a negative number; a
  // number no object can have raises a failure naming the field.
  static std::size_t PlaceCount(int places, const char* field);

  int ToLua(scripts::LuaState& state, const std::wstring& fileName) override;
  void FromLua(scripts::LuaState& state) override;
  common::FieldDescriptor* CreateFieldDescriptor() override;

  // The fields of the script view, on the table on top of the stack and back from the table at index 1.
  void PushLuaFields(lua_State* L) const;
  void ReadLuaFields(lua_State* L);

  // Stores the indices of the model's special locators. Overrides call this first.
  virtual void BindModel(const common::ModelInfoPtr& model);

  // The model of ModelFile, loaded and bound on the first call; empty without a model file or
  // when the model cannot be had.
  common::ModelInfoPtr GetModel();

  // The index of the named animation in the model; -1, with a line in the log, when it is absent.
  int FindAnimation(const common::ModelInfo& model, const std::wstring& animationName) const;

  // The list element at n modulo the list's length; an empty name when the list is empty.
  const std::wstring& GetRuinDesc(unsigned n) const;
  const std::wstring& GetDecalDesc(unsigned n) const;
  const std::wstring& GetEffectDesc(unsigned n) const;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  // The checks run after every read of this part; public so that tests and tools can run them alone.
  void CheckRuinDescs();
  void CheckDecalDescs();
  void CheckEffectDescs();
  void CheckLuaScript();

  std::wstring ModelFile;
  common::ModelInfoPtr model;
  float BoundingRadius = 1.0f;
  math::box DefaultBox{math::vec3(0.0f, 1.0f, 0.0f), math::vec3(0.5f, 0.5f, 0.5f)};  // when there is no model
  std::wstring Name;
  int Tag = 0;
  int TargetType = 0;
  int TargetCost = 0;
  int Fuel = 0;
  int Ammo = 0;
  float Health = 100.0f;
  float Transparency = 0.0f;
  int Passability = 100;
  int HumanPassability = 100;
  int StoppedAnimationIndex = -1;
  int PivotCount = 0;
  std::array<int, 4> PivotLocators{{-1, -1, -1, -1}};
  std::vector<std::wstring> RuinDescs;
  std::vector<std::wstring> DecalDescs;
  std::vector<std::wstring> EffectDescs;
  int EffectLocator = -1;
  std::wstring LuaScriptName;
  std::vector<RotationDescriptor> Rotations;
  struct GameObjectSound GameObjectSound;
  int IconIndex = -1;
  int StrategicIconIndex = -1;
  int AirfieldSpawnLocator = -1;
  int AirfieldStartLocator = -1;
  int AirfieldEndLocator = -1;
  int LandingStartLocator = -1;
  int LandingEndLocator = -1;
  int HealthBarSize = 0;
  int UnloadLocator = -1;
  int UnloadDelay = 5;  // ticks

 private:
  template <class Archive>
  void Load(Archive& ar, unsigned version);
  template <class Archive>
  void Save(Archive& ar) const;
  void AfterLoad();
};

typedef boost::intrusive_ptr<GameObjectDesc> GameObjectDescPtr;

}  // namespace objects

BOOST_SERIALIZATION_ASSUME_ABSTRACT(objects::GameObjectDesc)
BOOST_CLASS_VERSION(objects::GameObjectDesc, 14)
