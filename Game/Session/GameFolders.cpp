/*
 * Builds the root mount table at start-up, each mount pairing a virtual name with a native folder
 * context. InitFileSystem has to come first, because the other mounting functions add to the root
 * context it creates. Folder tables and ini lines then go into that same root.
 */
#include "Game/Session/GameFolders.h"

#include "Foundation/common/IniFile.h"
#include "Foundation/poly/PolyContextCRT.h"

const FolderTable& ApplicationFolders() {
  // Built on the first call and kept until exit, so the returned reference stays valid.
  static const FolderTable folders = {
      {L"GUI/", L"Media/GUI/"},
      {L"Replays/", L"Media/Replays/"},
      {L"Cursors/", L"Media/Cursors/"},
      {L"Players/", L"Players/"},
      // The one folder scripts write in (scripts::ScriptDataMount).
      {L"ScriptData/", L"ScriptData/"},
  };
  return folders;
}

const std::vector<std::wstring>& MachineMounts() {
  static const std::vector<std::wstring> mounts = {L"./", L"Players/", L"Replays/"};
  return mounts;
}

void InitFileSystem(const FolderTable& table, const std::wstring& baseFolder) {
  const auto root = poly::CreateRootContext();
  root->Mount(L"./", poly::PolyContext_Impl_CRT::Create(L"./"));
  // The empty root is the whole machine.
  root->Mount(L"FS/", poly::PolyContext_Impl_CRT::Create(std::wstring()));
  MountFolders(table, baseFolder);
}

void MountFolders(const FolderTable& table, const std::wstring& baseFolder) {
  const auto root = poly::GetRootContext();
  for (const poly::BuiltInMount& entry : table) {
    // The two parts are joined with no separator, so a non-empty base folder must already end in
    // one.
    root->Mount(entry.name, poly::PolyContext_Impl_CRT::Create(baseFolder + entry.folder));
  }
}

void MountIniFolders(const std::wstring& baseFolder, const std::wstring& iniName) {
  common::IniFile ini(baseFolder + L'/' + iniName);
  ini.section = L"Mounts";
  std::vector<std::wstring> lines;
  ini.GetSection(lines);
  for (const std::wstring& line : lines) {
    // Only the first '=' splits the line, so a path may itself contain '='.
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring::npos || equals == 0) continue;
    const std::wstring name = line.substr(0, equals);
    std::wstring value = line.substr(equals + 1);
    const bool absolute = !value.empty() && value.front() == L'!';
    if (absolute) value.erase(0, 1);
    // Tested after the '!' is removed, so "Maps=!" is skipped too instead of mounting "/".
    if (value.empty()) continue;
    // With base "C:/Game", "Maps=Data" mounts "C:/Game/Data/", and "Maps=!D:/Data" mounts
    // "D:/Data/".
    MountFolder(name, (absolute ? value : baseFolder + L'/' + value) + L'/');
  }
}

void MountFolder(const std::wstring& name, const std::wstring& path) {
  poly::GetRootContext()->Mount(name, poly::PolyContext_Impl_CRT::Create(path));
}
