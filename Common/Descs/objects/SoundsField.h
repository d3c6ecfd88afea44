#pragma once
#include <string>
#include <vector>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "Descs/objects/GameObjectDesc.h"

namespace objects {

// The object sounds of descriptors that archive them themselves: "Sounds" from class version 1 on;
// version 0 held "SoundsSchemes", a list whose first two names are the idle and the death sound.
template <class Archive>
void SoundsField(Archive& ar, unsigned version, struct GameObjectDesc::GameObjectSound& sounds) {
  if (version >= 1) {
    ar& boost::serialization::make_nvp("Sounds", sounds);
    return;
  }
  std::vector<std::wstring> schemes;
  ar& boost::serialization::make_nvp("SoundsSchemes", schemes);
  sounds.IdleSound = schemes.size() > 0 ? schemes[0] : std::wstring();
  sounds.DeathSound = schemes.size() > 1 ? schemes[1] : std::wstring();
}

}  // namespace objects
