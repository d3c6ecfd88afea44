#pragma once
#include <array>

#include "Descs/objects/UnitDesc.h"

namespace objects {

// The descriptor of infantry. Animations are found in the model by fixed names; the files keep only
// empty animation records and the soldier's own numbers.
class SoldierDesc : public UnitDesc {
 public:
  // Stances in the order of their animation suffixes: walking, running, sitting, crawling.
  static constexpr std::size_t Stances = 4;
  static constexpr std::size_t IdleAnimations = 5;
  typedef std::array<int, Stances> ByStance;

  // Animation indices by stance, bound from the model.
  struct AnimationDescription {
    AnimationDescription();

    ByStance Move, MoveToIdle, Aim, Fire, Death;
    ByStance FireSecondaryFirst, FireSecondarySecond;
    // Idle sets by stance ("standing", "running", "sitting", "crawling"): up to five animations each,
    // and how many of them lead the set without a gap.
    std::array<std::array<int, IdleAnimations>, Stances> Idle;
    ByStance IdleCount;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  // Mine laying animations, bound from the model.
  struct MineAnimationDescription {
    int Sitting = -1;
    int Crawling = -1;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  struct MineDisarmChance {
    float TankDisarmChance = 0.0f;
    float PersonalDisarmChance = 0.0f;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  struct SapperDescription {
    int MineScanTime = -1;  // ticks; -1 cannot search
    int SetMineTime = -1;  // ticks; -1 cannot lay
    float MineScanRadius = 0.0f;
    int MineAmmoIndex = 1;
    int MineAmmoAmount = 0;
    std::wstring MineDescName;
    struct MineDisarmChance MineDisarmChance;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  const std::wstring& GetClassName() const override;
  int ToLua(scripts::LuaState& state, const std::wstring& fileName) override;
  void FromLua(scripts::LuaState& state) override;
  common::FieldDescriptor* CreateFieldDescriptor() override;
  // Binds the unit part, then every animation by its name.
  void BindModel(const common::ModelInfoPtr& model) override;

  void PushLuaFields(lua_State* L) const;
  void ReadLuaFields(lua_State* L);

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  AnimationDescription Animations;
  MineAnimationDescription MineAnimations;
  SapperDescription SapperDesc;
  int IdleGunnerAnimation = -1;  // bound: "idle_gunner", played while serving as crew
  float Experience = 0.0f;
  int SoldierType = 0;
  bool CanBeCrew = false;
  bool CanBePilot = false;
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::SoldierDesc, 6)
BOOST_CLASS_VERSION(objects::SoldierDesc::AnimationDescription, 2)
BOOST_CLASS_VERSION(objects::SoldierDesc::MineAnimationDescription, 1)
BOOST_CLASS_VERSION(objects::SoldierDesc::SapperDescription, 1)
