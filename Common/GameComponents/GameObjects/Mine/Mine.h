#pragma once
// A mine.
#include <cstdint>
#include <string>

#include "Descs/objects/MineDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/SpecialObject/SpecialObject.h"

namespace objects {

struct MineState : GameObjectState {};

class Mine : public GameObjectLeaf<Mine, SpecialObject, MineState, MineDesc, 9> {
 public:
  static constexpr wchar_t TypeName[] = L"Mine";

  Mine(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Mine();
};

}  // namespace objects
