#pragma once
// The records of the lockstep session's wire: one order (NetCommand, 32 bytes), the growable byte
// buffer packets are built in (network::NetPacket), and the tick packet every player sends once per
// tick, with the checks a received one must pass before anything reads it.
//
// Tick packet, little-endian: int32 sender's player id, int32 tick, int32 check value, int32 count n,
// then n NetCommand records. Camera orders never leave their machine, so they are not written.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Foundation/common/NetCommand.h"

namespace network {

// A growable byte buffer: writing appends and moves the read position to the end, reading takes bytes
// at the read position. The storage grows in steps of CapacityStep bytes.
class NetPacket {
 public:
  static constexpr std::size_t CapacityStep = 65536;

  NetPacket();

  void Write(const void* data, std::size_t size);
  void WriteInt(std::int32_t value);
  void WriteFloat(float value);
  // False, with nothing read, when fewer bytes remain.
  bool Read(void* data, std::size_t size);
  bool ReadInt(std::int32_t& value);
  bool ReadFloat(float& value);

  // Empty, read position at the start; the storage stays.
  void Clear();
  void SetReadPosition(std::size_t position);

  const std::uint8_t* Data() const { return storage_.data(); }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return storage_.size(); }
  std::size_t ReadPosition() const { return readPosition_; }
  std::size_t Remaining() const { return size_ - readPosition_; }

 private:
  std::vector<std::uint8_t> storage_;
  std::size_t size_ = 0;
  std::size_t readPosition_ = 0;
};

void WriteCommand(NetPacket& packet, const NetCommand& command);
bool ReadCommand(NetPacket& packet, NetCommand& command);

// The command part of a tick packet: the count of the orders that are not camera orders, then those,
// in list order.
void WriteCommands(const std::vector<NetCommand>& list, NetPacket& packet);
// Reads a count and that many records, appended to the list. A negative count, or fewer bytes than it
// announces, raises a common::failure and appends nothing.
void ReadCommands(NetPacket& packet, std::vector<NetCommand>& list);

constexpr std::size_t TickPacketHeaderSize = 16;

struct TickPacketHeader {
  std::int32_t player = -1;
  std::int32_t tick = -1;
  std::int32_t checkValue = 0;
  std::int32_t count = 0;
};

// The check value of a tick packet: the draw of the game's generator (0 to 32766) in the low 15 bits,
// so the generator stays checked as before, and 17 bits folded from the digest of the game's state
// above them, so that peers whose games parted ways differ even where their generators agree. With no
// digest (0) it is the draw alone. The game's state is its objects' and its scripts' (the scripts'
// digest 0 leaves the objects' alone).
constexpr std::int32_t CheckValueDrawMask = 0x7fff;
std::int32_t MakeCheckValue(int draw, std::uint64_t stateDigest);
std::int32_t MakeCheckValue(int draw, std::uint64_t stateDigest, std::uint64_t scriptDigest);

// What is wrong with a received tick packet.
enum class PacketFault {
  None,
  TooShort,       // less than the header
  BadCount,       // a negative count, or one whose records do not fit the packet
  SizeMismatch,   // not 16 + 32 x count bytes
  WrongSender,    // the player id is not the one of the connection it came on
};

const wchar_t* PacketFaultText(PacketFault fault);

// Checks a packet that came from the sender's connection; the header is read into header.
PacketFault CheckTickPacket(const std::uint8_t* data, std::size_t size, std::int32_t sender, TickPacketHeader& header);

}  // namespace network
