#pragma once
// Where the mission to play is named, and which missions the tree holds: what a load that found no
// mission tells the player beside its error.
#include <string>
#include <vector>

// The missions of the tree's Media/Games (each folder there with a "Game.dat"), sorted; read from the
// machine's folder the virtual file system mounts there.
std::vector<std::wstring> MissionsOfTree();
// For a name that is no mission: "The mission to play is named by the "Name" key of the [Game] section
// of FILE: the name of its folder in Media/Games (the missions there: ...)."
std::wstring MissionNameHint(const std::wstring& iniFile);
// For no name at all: the same, then each key of the [Game] section the program does not read, and
// each section it does not read that holds a "Name" key (a name set there reads as none).
std::wstring NoMissionNamedHint(const std::wstring& iniFile);
