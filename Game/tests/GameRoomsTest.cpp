// The game folder's rooms, read from their sources: no file includes another that includes it back
// (a header and the source of the same name count as one), and a room includes only the rooms below
// it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// From the top down; Program/ stands above them all. What every room shares (the door to the
// application, the profile, an error's text) is on the ground floor.
const std::vector<std::string> Rooms = {"Application", "Output", "Runs", "Screens", "Hud", "Maps", "Session", "Base"};

fs::path GameFolder() { return fs::path(TEST_DATA_DIR) / ".." / ".."; }

std::string RoomOf(const std::string& unit) { return unit.substr(0, unit.find('/')); }

int Floor(const std::string& room) {
  const auto at = std::find(Rooms.begin(), Rooms.end(), room);
  return at == Rooms.end() ? -1 : static_cast<int>(at - Rooms.begin());
}

// Every header and source of the rooms as a unit ("Hud/GameWindow" for GameWindow.h and GameWindow.cpp)
// with the units it includes.
std::map<std::string, std::set<std::string>> ReadIncludes() {
  std::map<std::string, std::set<std::string>> includes;
  const std::regex include(R"(^\s*#\s*include\s+"Game/([A-Za-z]+/[A-Za-z0-9_]+)\.h")");
  for (const std::string& room : Rooms) {
    for (const fs::directory_entry& entry : fs::directory_iterator(GameFolder() / room)) {
      const fs::path& path = entry.path();
      if (path.extension() != ".h" && path.extension() != ".cpp") continue;
      const std::string unit = room + "/" + path.stem().string();
      std::set<std::string>& out = includes[unit];
      std::ifstream file(path);
      std::string line;
      std::smatch match;
      while (std::getline(file, line)) {
        if (std::regex_search(line, match, include) && match[1] != unit) out.insert(match[1]);
      }
    }
  }
  return includes;
}

TEST(GameRooms, NoFileIncludesOneThatIncludesItBack) {
  const std::map<std::string, std::set<std::string>> includes = ReadIncludes();
  ASSERT_GT(includes.size(), 50u) << "the rooms were not found under " << GameFolder();
  // Depth-first: a unit met again while it is still on the path closes a loop.
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::vector<std::string> loops;
  std::function<void(const std::string&)> visit = [&](const std::string& unit) {
    state[unit] = 1;
    path.push_back(unit);
    const auto found = includes.find(unit);
    if (found != includes.end()) {
      for (const std::string& next : found->second) {
        if (state[next] == 1) {
          std::string loop;
          for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at) loop += *at + " -> ";
          loops.push_back(loop + next);
        } else if (state[next] == 0) {
          visit(next);
        }
      }
    }
    path.pop_back();
    state[unit] = 2;
  };
  for (const auto& [unit, unused] : includes) {
    if (state[unit] == 0) visit(unit);
  }
  EXPECT_TRUE(loops.empty()) << loops.size() << " loops, the first: " << (loops.empty() ? "" : loops.front());
}

TEST(GameRooms, EachRoomIncludesOnlyTheRoomsBelowIt) {
  std::vector<std::string> upward;
  for (const auto& [unit, included] : ReadIncludes()) {
    for (const std::string& other : included) {
      const int from = Floor(RoomOf(unit));
      const int to = Floor(RoomOf(other));
      if (to < 0 || to < from) upward.push_back(unit + " includes " + other);
    }
  }
  EXPECT_TRUE(upward.empty()) << upward.size() << " includes run up, the first: " << (upward.empty() ? "" : upward.front());
}

}  // namespace
