/*
 * Packs a mission's name and digest into the bytes a join carries, reads them back, and words them
 * for the join's refusal.
 */
#include "Network/NetMission.h"

#include <cstdio>

#include "Network/NetInterface.h"
#include "Platform/Net/Wire.h"

namespace network {

namespace {

constexpr std::uint8_t Format = 1;

}  // namespace

std::vector<std::uint8_t> EncodeMission(const MissionId& mission) {
  platform::net::wire::Writer out;
  out.U8(Format);
  out.Name(mission.name);
  out.U64(mission.digest);
  return std::move(out.Data());
}

bool DecodeMission(const std::uint8_t* data, std::size_t size, MissionId& mission) {
  platform::net::wire::Reader in(data, size);
  if (in.U8() != Format) return false;
  MissionId read;
  read.name = in.Name();
  read.digest = in.U64();
  // Bytes left over mean another layout. The result is built in a local, so the caller's mission
  // changes only on success.
  if (!in.AtEnd()) return false;
  mission = read;
  return true;
}

std::wstring DescribeMission(const MissionId& mission) {
  // Sixteen hex digits and the closing zero: digest 255 gives 00000000000000ff, and the copy below
  // leaves the zero out.
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(mission.digest));
  return L"the mission \"" + NameForLog(mission.name) + L"\" (its data's digest " + std::wstring(digest, digest + 16) + L")";
}

std::wstring DescribeMission(const std::vector<std::uint8_t>& bytes) {
  MissionId mission;
  if (!DecodeMission(bytes.data(), bytes.size(), mission)) return L"no mission this program knows";
  return DescribeMission(mission);
}

}  // namespace network
