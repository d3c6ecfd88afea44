/*
 * Builds materials that start with a texture, archives them field by field and compares them by
 * value.
 */
#include "Engine/render/Material.h"

#include "Engine/render/RenderArchive.h"
#include "Foundation/math/MathArchive.h"

namespace render {

Material::Material() : Texture(new render::Texture()) {}

template <class Archive>
void Material::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "render::Material");
  // The binary archive stores no names, so the order of these lines is its format.
  ar& boost::serialization::make_nvp("Ambient", Ambient);
  ar& boost::serialization::make_nvp("Diffuse", Diffuse);
  ar& boost::serialization::make_nvp("Specular", Specular);
  ar& boost::serialization::make_nvp("Emissive", Emissive);
  ar& boost::serialization::make_nvp("Power", Power);
  ar& boost::serialization::make_nvp("Texture", Texture);
  // Only loading can replace the handle; saving leaves the material untouched. The class name is
  // qualified because the member Texture hides it here.
  if (Archive::is_loading::value && !Texture) Texture = new render::Texture();
}

RENDER_INSTANTIATE_SERIALIZE(Material)

bool SameMaterial(const Material& a, const Material& b) {
  // Power must match exactly, and SameResource is asked only when everything else is equal.
  return a.Ambient == b.Ambient && a.Diffuse == b.Diffuse && a.Specular == b.Specular && a.Emissive == b.Emissive &&
         a.Power == b.Power && SameResource(a.Texture, b.Texture);
}

}  // namespace render
