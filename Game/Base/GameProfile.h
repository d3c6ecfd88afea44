#pragma once
// One player's personal settings: volumes, game speed, gamma, keyboard scheme, name and full-screen
// resolution. Each profile is the file "settings.gpr" (a wide XML archive, root "GameProfile") in a
// folder of its own, named by the profile, below the mounted folder "Players/". The application holds
// the current profile; the profile and settings screens read and write it through the same calls.
//
// A profile name reaches the file system only when it is one folder name: not empty, not "." or "..",
// no separator, control character or character some file systems refuse in names (: * ? " < > |), at
// most 255 bytes as UTF-8. Files are opened through the confined root, so a name can never lead out of
// "Players/".
#include <iosfwd>
#include <string>
#include <vector>

#include "Gui/GuiTypes.h"

class GameProfile {
 public:
  static constexpr const wchar_t* FolderName = L"Players/";
  static constexpr const wchar_t* FileName = L"settings.gpr";

  GameProfile() = default;

  // Whether the name may name a profile folder.
  static bool IsValidName(const std::wstring& name);
  // What the player is told when a name cannot be a profile name.
  static constexpr const wchar_t* InvalidNameText =
      L"This name cannot be a profile name.\nUse letters, digits and spaces; not \".\" or \"..\", "
      L"and none of / \\ : * ? \" < > |.";
  // The names of the profile folders of "Players/", in listing order; entries that are files, or
  // folders whose names are not profile names, are left out. None when "Players/" does not exist.
  static std::vector<std::wstring> ListNames();
  // Deletes the folder of the profile with everything in it, and nothing else: raises
  // common::access_violation_error for an invalid name (or a folder that leads out of "Players/"), and
  // the file system's errors when something cannot be removed. Nothing for a profile without a folder.
  static void Remove(const std::wstring& name);

  // Every setting to its default, with the given name.
  void Reset(const std::wstring& name);
  // Reads "Players/" + name + "/settings.gpr". The profile changes only when the whole file was read.
  // A stored name that is not a valid name gives way to the folder's name. Raises
  // common::access_violation_error for an invalid name, and the file system's and the archive's
  // errors (naming the file) for a missing or damaged file.
  void Load(const std::wstring& name);
  // Writes "settings.gpr" into "Players/" + name, making the folder when needed. A profile without a
  // name is no player's: nothing is written. Raises common::access_violation_error for an invalid
  // name, and the file system's errors when the file cannot be written.
  void Save() const;

  // The file of a profile name, below the root of the file system.
  static std::wstring FilePath(const std::wstring& name);
  // A profile from the bytes of a profile file (fileName names it in errors), as Load reads one from
  // the folder folderName.
  static GameProfile Read(std::streambuf& bytes, const std::wstring& fileName, const std::wstring& folderName);

  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  float MusicVolume = 1.0f;
  float SoundVolume = 1.0f;
  float GameSpeed = 1.0f;
  float Gamma = 1.0f;
  int KeyboardSheme = 0;
  std::wstring Name;
  gui::Size Resolution{1024, 768};
};
