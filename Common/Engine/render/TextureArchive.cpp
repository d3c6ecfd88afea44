// Archive forms of textures and texture data, for the four archives of the data files. Only static
// and dynamic data are exported; the default data is written as the plain base class, and render
// targets are never stored. Dynamic data read from an archive is checked before anyone can lock it.
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>

#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureError.h"
#include "Engine/render/TextureImpl.h"
#include "Engine/render/RenderArchive.h"

// Stores and restores texture descriptions, texels and the data objects that own them, with one
// serialize template per class for both directions. A Texture stores only its data pointer, and
// the object behind it is written by its dynamic type, so the two derived classes need fixed text
// keys. On loading, the nested parts are filled first, then _DynamicTextureData checks the
// finished whole, and last Texture builds its implementation from what was read.
BOOST_CLASS_EXPORT_KEY2(render::_StaticTextureData, "render::_StaticTextureData")
BOOST_CLASS_EXPORT_KEY2(render::_DynamicTextureData, "render::_DynamicTextureData")

namespace render {

namespace {

// Shared by all seven serialize templates, so changing it for one class also changes what the
// version check is given for the other six.
constexpr unsigned KnownVersion = 0;

}  // namespace

template <class Archive>
void TextureDesc::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, KnownVersion, "render::TextureDesc");
  // The order of these lines is part of the format, since an archive without tags is read by
  // position. MipLevels goes before Depth here although the struct declares Depth first.
  ar& boost::serialization::make_nvp("Type", Type);
  ar& boost::serialization::make_nvp("Usage", Usage);
  ar& boost::serialization::make_nvp("Width", Width);
  ar& boost::serialization::make_nvp("Height", Height);
  ar& boost::serialization::make_nvp("MipLevels", MipLevels);
  ar& boost::serialization::make_nvp("Depth", Depth);
  ar& boost::serialization::make_nvp("Format", Format);
}

template <class Archive>
void TextureMipLevelData::SurfaceData::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, KnownVersion, "render::TextureMipLevelData::SurfaceData");
  // The vector brings its own length, which need not fit Pitch and Height. CheckLevels compares
  // them once the whole dynamic data has been read.
  ar& boost::serialization::make_nvp("Data", Data);
}

template <class Archive>
void TextureMipLevelData::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, KnownVersion, "render::TextureMipLevelData");
  ar& boost::serialization::make_nvp("Width", Width);
  ar& boost::serialization::make_nvp("Height", Height);
  ar& boost::serialization::make_nvp("BPP", BPP);
  ar& boost::serialization::make_nvp("Pitch", Pitch);
  ar& boost::serialization::make_nvp("Format", Format);
  ar& boost::serialization::make_nvp("Surfaces", Surfaces);
}

template <class Archive>
void _TextureData::serialize(Archive&, unsigned version) {
  common::CheckClassVersion(version, KnownVersion, "render::_TextureData");
}

template <class Archive>
void _StaticTextureData::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, KnownVersion, "render::_StaticTextureData");
  // base_object also registers the relation between derived and base class, which Boost needs to
  // save and load through a _TextureData pointer. Calling the base's serialize directly would lose
  // that.
  ar& boost::serialization::make_nvp("_TextureData", boost::serialization::base_object<_TextureData>(*this));
  ar& boost::serialization::make_nvp("Name", Name);
}

template <class Archive>
void _DynamicTextureData::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, KnownVersion, "render::_DynamicTextureData");
  ar& boost::serialization::make_nvp("_TextureData", boost::serialization::base_object<_TextureData>(*this));
  ar& boost::serialization::make_nvp("Description", Description);
  ar& boost::serialization::make_nvp("Levels", Levels);
  // Must come last, as it compares Description with Levels and both have to be read by then. An
  // exception from here ends the load, because Texture::serialize guards only its realizing step.
  if (Archive::is_loading::value) CheckLevels();
}

template <class Archive>
void Texture::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, KnownVersion, "render::Texture");
  ar& boost::serialization::make_nvp("Data", data_);
  if (!Archive::is_loading::value) return;
  // A stored default data becomes the shared one again.
  if (data_ && typeid(*data_) == typeid(_TextureData)) data_ = GetDefaultTextureData();
  // Drops an implementation made for the data held before the load, so it cannot stay attached to
  // the new data.
  impl_.reset();
  try {
    // A texture that cannot be made must not fail the whole archive, so it keeps its data and goes
    // without an implementation. Only TextureError is absorbed; other exceptions pass on.
    EnsureRealized();
  } catch (const TextureError&) {
    impl_.reset();
  }
}

// The templates are defined in this source file, so other files can link to them only if they are
// instantiated here.
RENDER_INSTANTIATE_SERIALIZE(TextureDesc)
RENDER_INSTANTIATE_SERIALIZE(TextureMipLevelData::SurfaceData)
RENDER_INSTANTIATE_SERIALIZE(TextureMipLevelData)
RENDER_INSTANTIATE_SERIALIZE(_TextureData)
RENDER_INSTANTIATE_SERIALIZE(_StaticTextureData)
RENDER_INSTANTIATE_SERIALIZE(_DynamicTextureData)
RENDER_INSTANTIATE_SERIALIZE(Texture)

}  // namespace render

BOOST_CLASS_EXPORT_IMPLEMENT(render::_StaticTextureData)
BOOST_CLASS_EXPORT_IMPLEMENT(render::_DynamicTextureData)
