/*
 * Keeps a player's settings as an XML file in a folder named after the profile. Load, Save and
 * Remove check the name before they reach the disk through a confined context, and ListNames
 * leaves out folders that would fail that check. Load and Read share ReadProfile, and serialize
 * fixes the fields for reading and writing alike.
 */
#include "Game/Base/GameProfile.h"

#include <cstdint>
#include <cwchar>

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
  if (name.empty() || name == L"." || name == L"..") return false;
  std::size_t bytes = 0;
  for (const wchar_t c : name) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return false;
    if (std::wcschr(L"/\\:*?\"<>|", c) != nullptr) return false;
    // Counts UTF-8 bytes without converting: 127 letters é make 254 bytes and pass, 128 make 256
    // and fail.
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  }
  // The longest folder name common file systems take.
  return bytes <= 255;
}

std::vector<std::wstring> GameProfile::ListNames() {
  std::vector<std::wstring> names;
  const poly::PolyContext root = poly::PolyContext().Confined();
  if (!root->IsDirectory(FolderName)) return names;
  for (const auto& entry : root.GetSubContext(FolderName)) {
    if (entry.isDirectory && IsValidName(entry.name)) names.push_back(entry.name);
  }
  return names;
}

void GameProfile::Remove(const std::wstring& name) {
  RequireValidName(name);
  const poly::PolyContext players = poly::PolyContext().Confined().GetSubContext(FolderName);
  for (const auto& entry : players) {
    if (entry.name != name) continue;
    // Tested before isDirectory, so that an entry flagged as both never reaches RemoveAll.
    if (entry.isLink) {
      // A link in place of the folder goes alone; what it points to may be another player's.
      players->RemoveFile(name);
    } else if (entry.isDirectory) {
      players.GetSubContext(name).RemoveAll(true);
      players->RemoveDirectory(name);
    }
    // The walk ends here, so the listing is not followed further after its folder changed; a plain
    // file of that name stays.
    return;
  }
}

std::wstring GameProfile::FilePath(const std::wstring& name) { return FolderName + name + L'/' + FileName; }

// One function serves both directions, as the archive type decides whether & reads or writes. The
// strings, not the member names, are what the archive is given as names.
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

// Defaults come from the member initialisers in the header, so a new setting gets its default
// there.
void GameProfile::Reset(const std::wstring& name) {
  *this = GameProfile();
  Name = name;
}

namespace {

// Fills a local object, so an error raised while reading leaves the profile on which Load was
// called as it was.
GameProfile ReadProfile(common::XmlIArchiveFile& file, const std::wstring& folderName) {
  GameProfile loaded;
  common::LoadItem(file, RootItem, loaded);
  file.Close();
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
  // Must precede the name check, which would raise for an empty name.
  if (Name.empty()) return;
  RequireValidName(Name);
  const poly::PolyContext folder = poly::PolyContext().Confined().GetSubContext(FolderName + Name, true);
  common::SaveArchive<common::XmlOArchiveFile>(*this, RootItem, FileName, folder);
}
