// Tick packets as peers send them: any bytes are refused with their fault, or read whole into exactly
// the commands their header announces. The first byte is the player of the connection; the rest is the
// packet.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Network/NetPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t sender = data[0];
  ++data;
  --size;
  network::TickPacketHeader header;
  const network::PacketFault fault = network::CheckTickPacket(data, size, sender, header);
  network::PacketFaultText(fault);

  // The command reader on its own, whatever the checks said.
  network::NetPacket raw;
  raw.Write(data, size);
  raw.SetReadPosition(size < network::TickPacketHeaderSize ? 0 : network::TickPacketHeaderSize - 4);
  std::vector<NetCommand> any;
  try {
    network::ReadCommands(raw, any);
  } catch (const common::exception&) {
    if (!any.empty()) std::abort();
  }
  if (fault != network::PacketFault::None) return 0;

  // A packet that passed the checks reads without a failure and leaves nothing behind.
  network::NetPacket packet;
  packet.Write(data, size);
  packet.SetReadPosition(0);
  std::int32_t player = 0;
  std::int32_t tick = 0;
  std::int32_t check = 0;
  if (!packet.ReadInt(player) || !packet.ReadInt(tick) || !packet.ReadInt(check)) std::abort();
  std::vector<NetCommand> commands;
  network::ReadCommands(packet, commands);
  if (player != sender || commands.size() != static_cast<std::size_t>(header.count) || packet.Remaining() != 0) std::abort();
  return 0;
}
