#pragma once
#include "Descs/objects/UnitDesc.h"

namespace objects {

// The descriptor of aircraft: take-off and landing, flight height, strafing dives and pitch limits.
class AirplaneDesc : public UnitDesc {
 public:
  const std::wstring& GetClassName() const override;
  int ToLua(scripts::LuaState& state, const std::wstring& fileName) override;
  void FromLua(scripts::LuaState& state) override;
  common::FieldDescriptor* CreateFieldDescriptor() override;

  void PushLuaFields(lua_State* L) const;
  void ReadLuaFields(lua_State* L);

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::wstring ExplosionDescName;  // created where the airplane crashes
  ExhaustDescriptor FallSmokeDesc;  // smoke while falling
  std::wstring AccelerationSound;
  std::wstring SlowdownSound;
  int BombLocator = -1;
  std::vector<int> StartedPropellerFrames;  // frame groups shown by flight mode
  std::vector<int> StoppedPropellerFrames;
  std::vector<int> WheelFrames;
  float FlyingHeight = 100.0f;
  float SlowdownDistance = 150.0f;
  float AssaultAngle = 0.610865f;  // radians
  float AssaultMinHeight = 20.0f;
  float HeightSpeed = 0.0f;  // per tick
  float HeightAcceleration = 0.0f;  // per tick
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::AirplaneDesc, 9)
