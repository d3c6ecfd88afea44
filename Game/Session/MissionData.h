#pragma once
// What a network game's join compares of a mission beside its name: a digest of the data its load read
// that its simulation depends on. Two machines whose missions read other bytes there would part at
// their first tick; machines whose folders lie elsewhere, whose drawing reads other images, or which
// play headless or in a window, compute the same.
#include <cstdint>
#include <string>
#include <vector>

// Of the files `read` (paths on the machine, as poly::ReadJournal notes them), those that lie in the
// mission's folder ("Games/NAME/"), the maps ("MapsRoot/"), the descriptors ("Descs/"), the models
// ("Models/") or the scripts ("Scripts"), images and sounds aside: each one's path below its mount (as
// "Descs/Units/tank.dsc") and its bytes, in the order of those paths. A file that can no longer be read
// counts by its path alone.
std::uint64_t MissionDataDigest(const std::wstring& missionName, const std::vector<std::string>& read);
