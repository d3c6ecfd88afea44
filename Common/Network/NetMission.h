#pragma once
// The mission a program plays, as the join of a network game compares it: its name and a digest of the
// data its load read (the mission's folder, its map, the descriptors, models and scripts its objects
// loaded). Two programs join only when both are the same: a joiner of another mission, or of the same
// mission over other data, would part from the host at its first tick. A joiner brings its own with
// its introduction (NetInterface::SetGameData); the host turns a joiner of another away at once, telling
// it its own, and each side's log names the other's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace network {

struct MissionId {
  std::wstring name;
  std::uint64_t digest = 0;

  // No mission loaded yet.
  bool IsKnown() const { return !name.empty(); }
  bool operator==(const MissionId& other) const { return name == other.name && digest == other.digest; }
  bool operator!=(const MissionId& other) const { return !(*this == other); }
};

// As the join carries it: a format byte (1), the name (UTF-8 with a 16-bit byte count, cut to the
// peer's name length) and the digest, little-endian.
std::vector<std::uint8_t> EncodeMission(const MissionId& mission);
// False for bytes that hold no mission (another format, a malformed name, bytes left over).
bool DecodeMission(const std::uint8_t* data, std::size_t size, MissionId& mission);
// "the mission "NAME" (its data's digest XXXXXXXXXXXXXXXX)", the name as the log writes names; for
// bytes that hold none, "no mission this program knows".
std::wstring DescribeMission(const MissionId& mission);
std::wstring DescribeMission(const std::vector<std::uint8_t>& bytes);

}  // namespace network
