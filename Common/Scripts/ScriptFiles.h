#pragma once
// What the scripts of a game read from the file system: LoadFromXml, IsFileExists, EnumerateFiles,
// dofile and loadfile all look through ScriptFiles().
//
// A game whose result must be the same on other machines and in its replay (a network game, a game
// being recorded, a recording played back) is a shared game: its scripts must read the same files on
// every machine that plays it, and in the game and its replay alike. Its scripts read the game's data
// (the mounts of the missions, descriptors, scripts, models ...) and, below the script data folder
// (ScriptDataMount), only what the scripts of this game wrote there, as they wrote it: kept in memory
// for the game, whether or not the disk took it, and never what earlier games left. The mounts that
// hold what this machine made rather than the game's data (the base folder with the ini files and the
// log, the player profiles, the replays) are not there for them. A single player's game that is not
// recorded reads every mount as it is, what earlier games left below the script data folder included.
#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/poly/PolyContext.h"

namespace scripts {

// A new game: shared or not, with the mounts a shared game's scripts do not see (the names as mounted,
// "./", "Players/" ...). Nothing its scripts wrote is kept yet.
void BeginScriptFiles(bool shared, const std::vector<std::wstring>& machineMounts = {});
bool AreScriptFilesShared();

// The root the scripts of the game read through, confined like every path from a script. In a shared
// game a mount table of its own: the data mounts, and ScriptDataMount holding what this game's scripts
// wrote (a new table each time, as the mounts and the writes stand now).
poly::PolyContext ScriptFiles();

// In a shared game, what a script wrote as the file at the path below the script data folder (its
// components, the folders first): what the game's scripts read there from now on.
void KeepScriptFile(const std::vector<std::wstring>& path, const std::string& bytes);
// Nothing written is kept any more (a new game).
void ForgetKeptScriptFiles();
// What a shared game's scripts wrote, as a part of the game's state that every machine checks: every
// kept file's path, the name it is listed under and its bytes, and every folder's; 0 with nothing kept
// (a game that is not shared keeps nothing). Kept as the files are written, each file's bytes read once
// then: reading it costs nothing however much the scripts wrote.
std::uint64_t ScriptFilesDigest();

}  // namespace scripts
