#pragma once
// Where the mission to play is named, and which missions the tree holds: what a load that found no
// mission tells the player beside its error.
#include <cstddef>
#include <string>
#include <vector>

// How many of the tree's missions, and of the keys that may be the name spelt wrong, a box names (the
// others are counted), each quoted by its start and end when it is long (platform::QuoteText): what to
// do reads whole in a box on the smallest screen, whatever the tree and the settings file hold.
constexpr std::size_t MaxMissionsNamed = 6;
constexpr std::size_t MaxUnknownNamed = 3;

// The missions of the tree's Media/Games (each folder there with a "Game.dat"), sorted; read from the
// machine's folder the virtual file system mounts there.
std::vector<std::wstring> MissionsOfTree();
// For a name that is no mission: "The mission to play is named by the "Name" key of the [Game] section
// of FILE: the name of its folder in Media/Games (the missions there: ...)." (MaxMissionsNamed of them,
// "and N more").
std::wstring MissionNameHint(const std::wstring& iniFile);
// For no name at all: the same, then each key of the [Game] section the program does not read, and
// each section it does not read that holds a "Name" key (a name set there reads as none), the first
// MaxUnknownNamed of them, the others counted.
std::wstring NoMissionNamedHint(const std::wstring& iniFile);
