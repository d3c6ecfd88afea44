/*
 * Turns integers, floats and orders into little-endian bytes in one growable buffer and back, and
 * checks raw tick packets before they are used. The typed writers end in Write and the typed
 * readers in Read, so the buffer's size and read position change in few places. A packet that was
 * just written has nothing left to read until SetReadPosition moves back. CheckTickPacket needs no
 * buffer: it works on the received bytes directly.
 */
#include "Network/NetPacket.h"

#include <algorithm>
#include <cstring>

#include "Foundation/common/Exception.h"

namespace network {

namespace {

std::uint32_t FloatBits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsFloat(std::uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::int32_t ReadLittle(const std::uint8_t* bytes) {
  // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
  // more would be shifted into the sign bit.
  const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                              (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return static_cast<std::int32_t>(value);
}

}  // namespace

NetPacket::NetPacket() : storage_(CapacityStep) {}

void NetPacket::Write(const void* data, std::size_t size) {
  // The >= keeps at least one spare byte behind the content: 65530 bytes plus 6 reach 65536 and
  // grow the storage to 131072. A write larger than a step gets what it needs, so 200000 bytes
  // into an empty packet make 200001.
  if (size_ + size >= storage_.size()) storage_.resize(std::max(size_ + size + 1, storage_.size() + CapacityStep));
  // An empty source may have a null pointer, which memcpy must not be given even for zero bytes.
  if (size > 0) std::memcpy(storage_.data() + size_, data, size);
  size_ += size;
  readPosition_ = size_;
}

void NetPacket::WriteInt(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  // Shifts fix the byte order whatever the machine's own is: 0x01020304 is stored as 04 03 02 01.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                 static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  Write(bytes, sizeof bytes);
}

void NetPacket::WriteFloat(float value) { WriteInt(static_cast<std::int32_t>(FloatBits(value))); }

bool NetPacket::Read(void* data, std::size_t size) {
  if (Remaining() < size) return false;
  if (size > 0) std::memcpy(data, storage_.data() + readPosition_, size);
  readPosition_ += size;
  return true;
}

bool NetPacket::ReadInt(std::int32_t& value) {
  std::uint8_t bytes[4];
  if (!Read(bytes, sizeof bytes)) return false;
  value = ReadLittle(bytes);
  return true;
}

bool NetPacket::ReadFloat(float& value) {
  std::int32_t bits = 0;
  if (!ReadInt(bits)) return false;
  value = BitsFloat(static_cast<std::uint32_t>(bits));
  return true;
}

void NetPacket::Clear() {
  size_ = 0;
  readPosition_ = 0;
}

// The clamp keeps the read position within the size; past it, the unsigned subtraction in
// Remaining would wrap to a huge number.
void NetPacket::SetReadPosition(std::size_t position) { readPosition_ = std::min(position, size_); }

void WriteCommand(NetPacket& packet, const NetCommand& command) {
  // The order of these eight four-byte fields is the wire format, and ReadCommand has to follow it
  // exactly.
  packet.WriteInt(command.id);
  packet.WriteInt(command.objectId);
  packet.WriteInt(command.parameter);
  packet.WriteFloat(command.x);
  packet.WriteFloat(command.y);
  packet.WriteFloat(command.z);
  packet.WriteInt(command.player);
  packet.WriteInt(command.sequence);
}

bool ReadCommand(NetPacket& packet, NetCommand& command) {
  // Testing for the whole record first lets the reads below ignore their results, and leaves the
  // command and the read position untouched when bytes are short.
  if (packet.Remaining() < NetCommand::WireSize) return false;
  packet.ReadInt(command.id);
  packet.ReadInt(command.objectId);
  packet.ReadInt(command.parameter);
  packet.ReadFloat(command.x);
  packet.ReadFloat(command.y);
  packet.ReadFloat(command.z);
  packet.ReadInt(command.player);
  packet.ReadInt(command.sequence);
  return true;
}

void WriteCommands(const std::vector<NetCommand>& list, NetPacket& packet) {
  // The count goes out before the records, so it must use the same condition as the loop: five
  // orders, two of them camera orders, give a count of 3 and 96 bytes.
  const auto count = std::count_if(list.begin(), list.end(), [](const NetCommand& c) { return !c.IsCamera(); });
  packet.WriteInt(static_cast<std::int32_t>(count));
  for (const NetCommand& command : list) {
    if (!command.IsCamera()) WriteCommand(packet, command);
  }
}

void ReadCommands(NetPacket& packet, std::vector<NetCommand>& list) {
  std::int32_t count = 0;
  if (!packet.ReadInt(count)) throw common::failure(COMMON_HERE, L"NetPacket: no command count");
  // Checked before the reserve, so a false count allocates nothing. Dividing avoids an overflowing
  // product: 70 bytes left hold 70 / 32 = 2 records, so 3 is refused.
  if (count < 0 || static_cast<std::size_t>(count) > packet.Remaining() / NetCommand::WireSize) {
    throw common::failure(COMMON_HERE, L"NetPacket: %d commands announced, %d bytes left") % count % packet.Remaining();
  }
  list.reserve(list.size() + static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    NetCommand command;
    ReadCommand(packet, command);
    list.push_back(command);
  }
}

std::int32_t MakeCheckValue(int draw, std::uint64_t stateDigest) {
  // The top 17 bits of a multiplicative hash: every bit of the digest reaches them.
  const auto state = static_cast<std::uint32_t>((stateDigest * 0x9e3779b97f4a7c15ull) >> 47);
  // The state fills bits 15 to 31 and the mask keeps the draw out of them: state 3 and draw 5 give
  // 98309. The result is negative when the state's top bit is set.
  return static_cast<std::int32_t>((state << 15) | (static_cast<std::uint32_t>(draw) & static_cast<std::uint32_t>(CheckValueDrawMask)));
}

std::int32_t MakeCheckValue(int draw, std::uint64_t stateDigest, std::uint64_t scriptDigest) {
  // Spread before it is folded in: scripts' digests that differ in a low bit alone stay apart from
  // the objects' (and 0 stays 0).
  const std::uint64_t spread = scriptDigest * 0xff51afd7ed558ccdull;
  return MakeCheckValue(draw, stateDigest ^ ((spread << 31) | (spread >> 33)));
}

const wchar_t* PacketFaultText(PacketFault fault) {
  switch (fault) {
    case PacketFault::None: return L"none";
    case PacketFault::TooShort: return L"shorter than its header";
    case PacketFault::BadCount: return L"a command count that does not fit";
    case PacketFault::SizeMismatch: return L"a size other than 16 + 32 x its command count";
    case PacketFault::WrongSender: return L"another player's id";
  }
  return L"unknown fault";
}

PacketFault CheckTickPacket(const std::uint8_t* data, std::size_t size, std::int32_t sender, TickPacketHeader& header) {
  // This test also protects the four header reads and the subtraction below, which would wrap for
  // a smaller size.
  if (data == nullptr || size < TickPacketHeaderSize) return PacketFault::TooShort;
  header.player = ReadLittle(data);
  header.tick = ReadLittle(data + 4);
  header.checkValue = ReadLittle(data + 8);
  header.count = ReadLittle(data + 12);
  // With 50 bytes, (50 - 16) / 32 = 1 record fits: a count of 2 fails here, while a count of 1
  // passes and fails the exact size test, as 48 is not 50.
  if (header.count < 0 || static_cast<std::size_t>(header.count) > (size - TickPacketHeaderSize) / NetCommand::WireSize) {
    return PacketFault::BadCount;
  }
  if (size != TickPacketHeaderSize + NetCommand::WireSize * static_cast<std::size_t>(header.count)) return PacketFault::SizeMismatch;
  if (header.player != sender) return PacketFault::WrongSender;
  return PacketFault::None;
}

}  // namespace network
