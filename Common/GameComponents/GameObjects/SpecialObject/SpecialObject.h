#pragma once
// The base of the objects laid into the ground: mines, trenches and demolitions. They are placed
// where they are made, mobile for the path grid, and pickable.
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

class SpecialObject : public GameObject {
 protected:
  SpecialObject(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
                std::uint32_t optionBits)
      : GameObject(descName, id, kind, flagBits | AddedFlags, optionBits | options::Pickable) {}
  SpecialObject(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits)
      : GameObject(kind, flagBits | AddedFlags, optionBits | options::Pickable) {}

 private:
  static constexpr std::uint32_t AddedFlags = flags::Mobile | flags::Placed;
};

}  // namespace objects
