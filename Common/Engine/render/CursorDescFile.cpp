/*
 * Reads and writes cursor descriptions as XML. Both readers open an archive, from a folder or from
 * bytes, and pass it to ReadFrom, which loads one item and fills in a missing period. Saving uses
 * the same field list.
 */
#include "Engine/render/CursorDescFile.h"

#include "Foundation/common/Serialization.h"

namespace boost {
namespace serialization {

template <class Archive>
void serialize(Archive& archive, render::CursorDesc& description, const unsigned int) {
  // These names are the keys in the file; renaming one breaks the reading of existing
  // descriptions.
  archive& make_nvp("Size", description.Size);
  archive& make_nvp("HotSpotX", description.HotSpotX);
  archive& make_nvp("HotSpotY", description.HotSpotY);
  archive& make_nvp("Texture", description.Texture);
  archive& make_nvp("AnimationFrames", description.AnimationFrames);
  archive& make_nvp("AnimationSpeed", description.AnimationSpeed);
  archive& make_nvp("AnimationPeriod", description.AnimationPeriod);
  archive& make_nvp("LoopAnimation", description.LoopAnimation);
}

}  // namespace serialization
}  // namespace boost

namespace render {

namespace {

constexpr const char* RootItem = "Cursor";

void ReadFrom(common::XmlIArchiveFile& file, CursorDesc& description) {
  // Loads into a local, so an exception before the final move leaves the caller's description as
  // it was.
  CursorDesc loaded;
  common::LoadItem(file, RootItem, loaded);
  file.Close();
  // 8 frames at 0.1 give 0.8; a period of zero is kept. Saving a loaded description writes the
  // computed period.
  if (loaded.AnimationPeriod < 0.0f) {
    loaded.AnimationPeriod = static_cast<float>(loaded.AnimationFrames) * loaded.AnimationSpeed;
  }
  description = std::move(loaded);
}

}  // namespace

void LoadCursorDesc(CursorDesc& description, const std::wstring& fileName, const poly::PolyContext& folder) {
  common::XmlIArchiveFile file(fileName, folder);
  ReadFrom(file, description);
}

void ReadCursorDesc(CursorDesc& description, std::streambuf& bytes, const std::wstring& name) {
  common::XmlIArchiveFile file(bytes, name);
  ReadFrom(file, description);
}

void SaveCursorDesc(const CursorDesc& description, const std::wstring& fileName, const poly::PolyContext& folder) {
  common::SaveArchive<common::XmlOArchiveFile>(description, RootItem, fileName, folder);
}

}  // namespace render
