// The mission a joiner brings with its join, as the host reads it: any bytes are refused or read into a
// mission that writes back to bytes that read again as the same; the text the logs and the refusal show
// is made from any bytes without a failure.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Network/NetMission.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  network::DescribeMission(bytes);
  network::MissionId mission;
  if (!network::DecodeMission(data, size, mission)) return 0;
  network::DescribeMission(mission);
  const std::vector<std::uint8_t> again = network::EncodeMission(mission);
  network::MissionId copy;
  if (!network::DecodeMission(again.data(), again.size(), copy) || copy != mission) std::abort();
  return 0;
}
