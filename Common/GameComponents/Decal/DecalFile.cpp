// The map's decal file "Decals.dat" and the decal record it holds.
#include <algorithm>
#include <cmath>
#include <memory>

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/geometry/MeshArchive.h"
#include "Foundation/math/MathArchive.h"
#include "GameComponents/Decal/Decal.h"

namespace map {

template <class Archive>
void DecalDesc::serialize(Archive& archive, const unsigned int version) {
  // Saving and loading both run this body, so the order of the fields is the order in the file. A
  // new field needs a higher class version and a branch like the one for Bump.
  common::CheckClassVersion(version, 1, "map::DecalDesc");
  archive& boost::serialization::make_nvp("Priority", Priority);
  archive& boost::serialization::make_nvp("Texture", Texture);
  // A version 0 file has no Bump, so a newly made descriptor keeps its default path and the bump
  // texture below is made from that.
  if (version >= 1) archive& boost::serialization::make_nvp("Bump", Bump);
  archive& boost::serialization::make_nvp("TexOrigin", TexOrigin);
  archive& boost::serialization::make_nvp("TexSize", TexSize);
  archive& boost::serialization::make_nvp("DefSize", DefSize);
  archive& boost::serialization::make_nvp("SizeRange", SizeRange);
  // This comes last because both paths must have been read first. Saving compiles it out.
  if constexpr (Archive::is_loading::value) {
    ColorTexture = new render::Texture(Texture);
    BumpTexture = new render::Texture(Bump);
  }
}

// The template bodies are in this source file, so each archive type used elsewhere has to be
// instantiated here or the program does not link.
template void DecalDesc::serialize(boost::archive::xml_woarchive&, const unsigned int);
template void DecalDesc::serialize(common::xml_wiarchive&, const unsigned int);

// Desc and Serial are not in the record: Load reads the descriptor's name ahead of it and passes
// the serial to the constructor.
template <class Archive>
void Decal::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "map::Decal");
  archive& boost::serialization::make_nvp("Position", Position);
  archive& boost::serialization::make_nvp("Size", Size);
  archive& boost::serialization::make_nvp("Rotation", Rotation);
  archive& boost::serialization::make_nvp("Mesh", Mesh);
}

template void Decal::serialize(boost::archive::xml_woarchive&, const unsigned int);
template void Decal::serialize(common::xml_wiarchive&, const unsigned int);
template void Decal::serialize(boost::archive::binary_oarchive&, const unsigned int);
template void Decal::serialize(common::binary_iarchive&, const unsigned int);

// The longer side is taken without its sign: a Size of (2, -4) gives 4. The shorter side is not
// kept; SetSize shapes it again from the aspect of TexSize.
DecalExchangeStruct::DecalExchangeStruct(const Decal& decal)
    : Desc(decal.Desc != nullptr ? decal.Desc->Name : std::wstring()),
      Position(decal.Position),
      Size(std::max(std::fabs(decal.Size.x), std::fabs(decal.Size.y))),
      Angle(decal.Rotation) {}

template <class Archive>
void DecalExchangeStruct::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "map::DecalExchangeStruct");
  archive& boost::serialization::make_nvp("Desc", Desc);
  archive& boost::serialization::make_nvp("Position", Position);
  archive& boost::serialization::make_nvp("Size", Size);
  archive& boost::serialization::make_nvp("Angle", Angle);
}

template void DecalExchangeStruct::serialize(boost::archive::xml_woarchive&, const unsigned int);
template void DecalExchangeStruct::serialize(common::xml_wiarchive&, const unsigned int);
template void DecalExchangeStruct::serialize(boost::archive::binary_oarchive&, const unsigned int);
template void DecalExchangeStruct::serialize(common::binary_iarchive&, const unsigned int);

// Adds to stored_ without emptying it. The outer handler also catches what `registered` raises,
// which ends the load with that decal already kept.
void DecalManager::Load(const std::wstring& path, const poly::PolyContext& folder,
                        const std::function<void(Decal*)>& registered) {
  try {
    common::BinaryIArchiveFile file(path, folder);
    std::int32_t count = 0;
    common::LoadItem(file, "Count", count);
    for (std::int32_t i = 0; i < count; ++i) {
      // The whole record is read before its descriptor is looked up, so a decal dropped for its
      // descriptor leaves the file in step for the next one. A record that does not read ends the
      // file: what follows it cannot be found.
      std::wstring descName;
      common::LoadItem(file, "Desc", descName);
      // The serial is used up only once the descriptor is found: if nextSerial_ is 5 and this
      // decal is dropped, the next one gets 5 as well. Kept decals need distinct serials, because
      // the patch sets compare by serial and would take two equal ones for the same decal.
      auto decal = std::make_unique<Decal>(nullptr, nextSerial_);
      common::LoadItem(file, "Decal", *decal);
      try {
        decal->Desc = GetDesc(descName);
      } catch (const std::exception&) {
        continue;
      }
      ++nextSerial_;
      // stored_ owns the decal before the callback gets its raw pointer. The pointer stays valid
      // when the vector grows, since only the unique_ptr moves.
      stored_.push_back(std::move(decal));
      registered(stored_.back().get());
    }
  } catch (const std::exception&) {
    // The decals read before stay with their patches, and so stay owned here: their patches' sets
    // point at them.
    debug::LogFormat(common::format(L"Decals of %s not loaded past decal %d") % path % stored_.size());
  }
}

}  // namespace map
