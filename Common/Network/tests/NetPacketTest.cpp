#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Network/NetMission.h"
#include "Network/NetPacket.h"

namespace {

using network::NetPacket;
using network::PacketFault;

NetCommand Command(std::int32_t id, std::int32_t objectId) {
  NetCommand command;
  command.id = id;
  command.objectId = objectId;
  command.parameter = -7;
  command.x = 1.5f;
  command.y = -2.25f;
  command.z = 1e30f;
  command.player = 3;
  command.sequence = 9;
  return command;
}

std::vector<std::uint8_t> Bytes(const NetPacket& packet) { return {packet.Data(), packet.Data() + packet.Size()}; }

// A tick packet as a peer writes it: header, then the records.
std::vector<std::uint8_t> TickPacket(std::int32_t player, std::int32_t count, std::size_t records) {
  NetPacket packet;
  packet.WriteInt(player);
  packet.WriteInt(5);
  packet.WriteInt(1234);
  packet.WriteInt(count);
  for (std::size_t i = 0; i < records; ++i) WriteCommand(packet, Command(7 + static_cast<std::int32_t>(i), 1));
  return Bytes(packet);
}

TEST(NetPacket, GrowsByItsStepOrByWhatIsAppended) {
  NetPacket packet;
  EXPECT_EQ(packet.Capacity(), NetPacket::CapacityStep);
  const std::vector<std::uint8_t> almost(NetPacket::CapacityStep - 1, 1);
  packet.Write(almost.data(), almost.size());
  EXPECT_EQ(packet.Capacity(), NetPacket::CapacityStep);
  // Reaching the capacity grows it.
  packet.Write(almost.data(), 1);
  EXPECT_EQ(packet.Capacity(), 2 * NetPacket::CapacityStep);
  const std::vector<std::uint8_t> large(3 * NetPacket::CapacityStep, 2);
  packet.Write(large.data(), large.size());
  EXPECT_EQ(packet.Capacity(), packet.Size() + 1);
  EXPECT_EQ(packet.Size(), 4 * NetPacket::CapacityStep);
  EXPECT_EQ(packet.ReadPosition(), packet.Size());
}

TEST(NetPacket, CommandsTravelLittleEndianAndCameraOrdersStayHome) {
  const std::vector<NetCommand> list = {Command(NetCommand::CameraMove, 1), Command(NetCommand::MoveTo, 2),
                                        Command(NetCommand::CameraOffset, 3), Command(NetCommand::Heal, 4)};
  NetPacket packet;
  WriteCommands(list, packet);
  ASSERT_EQ(packet.Size(), 4 + 2 * NetCommand::WireSize);
  const std::vector<std::uint8_t> bytes = Bytes(packet);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<std::uint8_t>{2, 0, 0, 0, 14, 0, 0, 0}));
  // The parameter -7 and x 1.5 as their bits.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12, bytes.begin() + 20), (std::vector<std::uint8_t>{0xf9, 0xff, 0xff, 0xff, 0, 0, 0xc0, 0x3f}));

  packet.SetReadPosition(0);
  std::vector<NetCommand> read;
  ReadCommands(packet, read);
  ASSERT_EQ(read.size(), 2u);
  for (std::size_t i = 0; i < read.size(); ++i) {
    const NetCommand& expected = list[1 + 2 * i];
    EXPECT_EQ(std::memcmp(&read[i], &expected, sizeof(NetCommand)), 0) << i;
  }
  EXPECT_EQ(packet.Remaining(), 0u);

  // Without orders the command part is the count alone: a packet of 16 bytes.
  NetPacket empty;
  WriteCommands({Command(NetCommand::CameraZoom, 1)}, empty);
  EXPECT_EQ(empty.Size(), 4u);
}

TEST(NetPacket, ACountThatDoesNotFitIsRefusedAndNothingIsAppended) {
  const std::int32_t counts[] = {-1, 2, 1000000, 0x7fffffff};
  for (std::int32_t count : counts) {
    SCOPED_TRACE(count);
    NetPacket packet;
    packet.WriteInt(count);
    WriteCommand(packet, Command(8, 1));
    packet.SetReadPosition(0);
    std::vector<NetCommand> list(1);
    EXPECT_THROW(ReadCommands(packet, list), common::failure);
    EXPECT_EQ(list.size(), 1u);
  }
  NetPacket nothing;
  std::vector<NetCommand> list;
  EXPECT_THROW(ReadCommands(nothing, list), common::failure);
  // A read past the end reads nothing.
  std::int32_t value = 42;
  EXPECT_FALSE(nothing.ReadInt(value));
  EXPECT_EQ(value, 42);
}

TEST(NetPacket, AReceivedTickPacketMustBeWholeAndItsSenders) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::int32_t sender;
    PacketFault fault;
  };
  std::vector<std::uint8_t> padded = TickPacket(2, 1, 1);
  padded.push_back(0);
  std::vector<std::uint8_t> cut = TickPacket(2, 2, 2);
  cut.pop_back();
  const Case cases[] = {
      {"no orders", TickPacket(2, 0, 0), 2, PacketFault::None},
      {"three orders", TickPacket(2, 3, 3), 2, PacketFault::None},
      {"empty", {}, 2, PacketFault::TooShort},
      {"cut header", std::vector<std::uint8_t>(15, 0), 2, PacketFault::TooShort},
      {"negative count", TickPacket(2, -1, 0), 2, PacketFault::BadCount},
      {"more orders announced than carried", TickPacket(2, 2, 1), 2, PacketFault::BadCount},
      {"huge count", TickPacket(2, 0x7fffffff, 1), 2, PacketFault::BadCount},
      {"cut record", cut, 2, PacketFault::BadCount},
      {"fewer orders announced than carried", TickPacket(2, 1, 2), 2, PacketFault::SizeMismatch},
      {"a byte too many", padded, 2, PacketFault::SizeMismatch},
      {"another player's id", TickPacket(1, 1, 1), 2, PacketFault::WrongSender},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    network::TickPacketHeader header;
    EXPECT_EQ(network::CheckTickPacket(c.bytes.data(), c.bytes.size(), c.sender, header), c.fault);
    if (c.fault == PacketFault::None) {
      EXPECT_EQ(header.player, 2);
      EXPECT_EQ(header.tick, 5);
      EXPECT_EQ(header.checkValue, 1234);
    }
  }
}

// The draw stays where it always was, whatever the state; states that differ in any part of their
// digest, the objects' or the scripts', give check values that differ (for these, as for nearly all);
// without a scripts' digest the objects' stands alone.
TEST(NetPacket, TheCheckValueKeepsTheDrawAndCarriesTheState) {
  const std::uint64_t digests[] = {0, 1, 0x8000000000000000ull, 0x0000000100000000ull, 0x9e3779b97f4a7c15ull, ~0ull};
  for (const int draw : {0, 1, 12345, 32766}) {
    EXPECT_EQ(network::MakeCheckValue(draw, 0), draw);
    for (const std::uint64_t digest : digests) {
      EXPECT_EQ(network::MakeCheckValue(draw, digest) & network::CheckValueDrawMask, draw) << std::hex << digest;
      EXPECT_EQ(network::MakeCheckValue(draw, digest, 0), network::MakeCheckValue(draw, digest)) << std::hex << digest;
      for (const std::uint64_t other : digests) {
        if (other == digest) continue;
        EXPECT_NE(network::MakeCheckValue(draw, digest), network::MakeCheckValue(draw, other)) << std::hex << digest << " " << other;
        EXPECT_NE(network::MakeCheckValue(draw, 0, digest), network::MakeCheckValue(draw, 0, other)) << std::hex << digest << " " << other;
        EXPECT_NE(network::MakeCheckValue(draw, 0x12345678, digest), network::MakeCheckValue(draw, 0x12345678, other))
            << std::hex << digest << " " << other;
      }
    }
  }
}

// The mission a joiner brings: its bytes read back as the mission they were made from; bytes that hold
// none (another format, short, long, a name whose count runs past the end) are refused and shown as no
// mission this program knows; the text names the mission and its digest, the name as the log writes it.
TEST(NetMission, TheMissionReadsBackAsWrittenAndAnythingElseIsRefused) {
  const network::MissionId sample{L"Sample\x0A", 0xd5e1e91b64a8c5d1ull};
  const std::vector<std::uint8_t> bytes = network::EncodeMission(sample);
  network::MissionId read;
  ASSERT_TRUE(network::DecodeMission(bytes.data(), bytes.size(), read));
  EXPECT_EQ(read, sample);
  EXPECT_EQ(network::DescribeMission(bytes), L"the mission \"Sample\\x0A\" (its data's digest d5e1e91b64a8c5d1)");
  std::vector<std::uint8_t> otherFormat = bytes;
  otherFormat[0] = 2;
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  std::vector<std::uint8_t> pastTheEnd = bytes;
  pastTheEnd[1] = 0xff;
  const std::vector<std::uint8_t> cases[] = {{}, otherFormat, {bytes.begin(), bytes.end() - 1}, longer, pastTheEnd};
  for (const std::vector<std::uint8_t>& refused : cases) {
    network::MissionId none{L"kept", 7};
    EXPECT_FALSE(network::DecodeMission(refused.data(), refused.size(), none)) << refused.size();
    EXPECT_EQ(none, (network::MissionId{L"kept", 7}));
    EXPECT_EQ(network::DescribeMission(refused), L"no mission this program knows");
  }
}

}  // namespace
