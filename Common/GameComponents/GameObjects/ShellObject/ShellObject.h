#pragma once
// The base of the projectiles: shells, tracers and torpedoes. They are mobile from their creation.
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

class ShellObject : public GameObject {
 protected:
  ShellObject(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
              std::uint32_t optionBits)
      : GameObject(descName, id, kind, flagBits | flags::Mobile, optionBits) {}
  ShellObject(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits)
      : GameObject(kind, flagBits | flags::Mobile, optionBits) {}
};

}  // namespace objects
