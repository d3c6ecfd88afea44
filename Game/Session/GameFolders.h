#pragma once
// The folders of the virtual file system at start-up: the root mount table with the working folder
// ("./"), the whole machine ("FS/") and the game's folder tables below the base folder, and the
// extra mounts that the ini section "Mounts" names. These are the program's own start-up paths;
// names that come from profiles, data and scripts go through the confined root instead.
#include <string>
#include <vector>

#include "Foundation/poly/PolyContextVFS.h"

using FolderTable = std::vector<poly::BuiltInMount>;

// The application's own mounts, made after the standard table: "GUI/", "Replays/", "Cursors/" (again),
// "Players/" and the scripts' own folder "ScriptData/".
const FolderTable& ApplicationFolders();

// The mounts that hold what this machine made rather than a game's data: the working folder "./"
// (the ini files, the log), the player profiles "Players/" and the replays "Replays/". The scripts of
// a game that is played on other machines too, or recorded, or played back, do not see them.
const std::vector<std::wstring>& MachineMounts();

// A new empty root mount table with "./" and "FS/", then the table below the base folder.
void InitFileSystem(const FolderTable& table, const std::wstring& baseFolder);
// Each entry's folder below the base folder, mounted under its name in the root. A missing folder is
// mounted all the same; opening through it fails later.
void MountFolders(const FolderTable& table, const std::wstring& baseFolder);
// The lines "name=path" of the section "Mounts" of base folder + '/' + ini name. A path starting with
// '!' is absolute, any other is below the base folder. Lines with an empty name or path are skipped.
void MountIniFolders(const std::wstring& baseFolder, const std::wstring& iniName);
// A native folder (a '/' is added when the path lacks one) mounted under the name in the root.
void MountFolder(const std::wstring& name, const std::wstring& path);
