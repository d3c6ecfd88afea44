#pragma once
// The surface of one drawn piece: colours, shininess and a texture. Model subsets carry one each and
// the renderer's material drawing sets it on the device. A material never holds a null texture: where
// a file or a caller gives none, it shows a texture over the renderer's default texture data.
#include "Engine/render/RenderTypes.h"
#include "Engine/render/Texture.h"

namespace render {

struct Material {
  // White ambient and diffuse, no specular or emissive light, power 0, a texture on the default data.
  Material();

  ColorValue Ambient{1.0f, 1.0f, 1.0f, 1.0f};
  ColorValue Diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  ColorValue Specular;
  ColorValue Emissive;
  float Power = 0.0f;
  TexturePtr Texture;

  // Archive form: "Ambient", "Diffuse", "Specular", "Emissive", "Power", "Texture"; a null texture
  // read from a file becomes a texture over the default data. Defined for the four archives of the
  // data files.
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// What a draw may share with another: equal colours and power, and the same texture resource.
bool SameMaterial(const Material& a, const Material& b);

}  // namespace render
