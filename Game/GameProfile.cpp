/*
 * Reads and writes a player's settings as an XML file in a folder named after the profile. Load
 * and Save check the name before they build a path from it, and both reach the file through a
 * confined context. Read takes the same XML from a buffer and shares ReadProfile with Load.
 */
#include "Game/GameProfile.h"

#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/poly/PolyContext.h"
#include "Gui/GuiArchive.h"

namespace {

constexpr const char* RootItem = "GameProfile";

void RequireValidName(const std::wstring& name) {
  if (!GameProfile::IsValidName(name)) throw common::access_violation_error(GameProfile::FolderName + name);
}

}  // namespace

bool GameProfile::IsValidName(const std::wstring& name) {
  // The name becomes one folder of a path, so a separator or a dot name would lead to another
  // folder.
  if (name.empty() || name == L"." || name == L"..") return false;
  return name.find_first_of(L"/\\") == std::wstring::npos;
}

std::wstring GameProfile::FilePath(const std::wstring& name) { return FolderName + name + L'/' + FileName; }

// One list serves both reading and writing. The quoted names are the file's item names, so
// renaming one breaks the match with profiles already saved.
template <class Archive>
void GameProfile::serialize(Archive& archive, unsigned int) {
  archive& boost::serialization::make_nvp("MusicVolume", MusicVolume);
  archive& boost::serialization::make_nvp("SoundVolume", SoundVolume);
  archive& boost::serialization::make_nvp("GameSpeed", GameSpeed);
  archive& boost::serialization::make_nvp("Gamma", Gamma);
  archive& boost::serialization::make_nvp("KeyboardSheme", KeyboardSheme);
  archive& boost::serialization::make_nvp("Name", Name);
  archive& boost::serialization::make_nvp("Resolution", Resolution);
}

void GameProfile::Reset(const std::wstring& name) {
  *this = GameProfile();
  Name = name;
}

namespace {

GameProfile ReadProfile(common::XmlIArchiveFile& file, const std::wstring& folderName) {
  GameProfile loaded;
  common::LoadItem(file, RootItem, loaded);
  file.Close();
  // A stored name that is empty or holds a separator gives way to the folder's name, so that a
  // later Save has a usable target.
  if (!GameProfile::IsValidName(loaded.Name)) loaded.Name = folderName;
  return loaded;
}

}  // namespace

GameProfile GameProfile::Read(std::streambuf& bytes, const std::wstring& fileName, const std::wstring& folderName) {
  common::XmlIArchiveFile file(bytes, fileName);
  return ReadProfile(file, folderName);
}

void GameProfile::Load(const std::wstring& name) {
  RequireValidName(name);
  common::XmlIArchiveFile file(FilePath(name), poly::PolyContext().Confined());
  *this = ReadProfile(file, name);
}

void GameProfile::Save() const {
  // A profile without a name has no folder, so nothing is written and no error is raised.
  if (Name.empty()) return;
  RequireValidName(Name);
  const poly::PolyContext folder = poly::PolyContext().Confined().GetSubContext(FolderName + Name, true);
  common::SaveArchive<common::XmlOArchiveFile>(*this, RootItem, FileName, folder);
}
