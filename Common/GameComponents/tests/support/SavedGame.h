#pragma once
// A saved game for tests and benchmarks of the object model: the whole running game written into one
// archive (XML or binary) in the saved game's order, and read back into the process-wide managers:
// "Game" (an empty record), "TimeManager", the object manager's counters "OIDs", "PIDs", "AIDs",
// "MIDs" with "Players" and "CurrentPlayer", "Objects" (every map object through its base pointer),
// "Zones", "Groups", "WayPoints", "Splines". The objects are handed to the map before the groups
// read, which find their members there.
//
// A failed load leaves nothing of the game behind (no object on the map, no player, no group, no
// waypoint) and raises the archive's error naming `name`.
#include <cstdint>
#include <string>

namespace objects::testing {

std::string SaveGame(bool xml);
// The number of objects whose set-up failed.
std::int32_t LoadGame(const std::string& bytes, bool xml, const std::wstring& name = L"Saved.dat");

}  // namespace objects::testing
