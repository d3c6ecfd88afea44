#pragma once
// The look of the map's water, stored with the map record: the depth-colour gradient, the bump image
// and the reflection texture by path, the scroll speeds and scales of the two bump layers. The map's
// water surface hands it to the water effect (MapEffects.h), which draws with it.
#include <string>

#include "Foundation/math/Vector.h"

namespace render {

struct WaterDesc {
  std::wstring Gradient = L"WaterTextures/WaterDepthColor3.tga";
  std::wstring Bump = L"WaterTextures/waterbump8.bmp";
  std::wstring Reflection = L"WaterTextures/oceanY.dds";
  math::vec4 BumpSpeeds{0.03f, -0.01f, -0.025f, -0.005f};
  math::vec2 BumpScales{0.01f, 0.01f};

  // Class version 0: "Gradient", "Bump", "Reflection", "BumpSpeeds", "BumpScales".
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);
};

}  // namespace render
