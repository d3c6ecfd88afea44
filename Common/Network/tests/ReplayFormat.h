#pragma once
// For the replay tests: command-stream replay files as a program of an earlier format wrote them. The
// "Replay" archive of an earlier program holds the same members as today's; only its class version,
// and so what its tick records hold and what its check values mean, differ. FormatFile<V> writes them
// with class version V; StateOnlyStream and DrawOnlyStream make their streams from today's.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Serialization.h"
#include "Network/NetPacket.h"
#include "Network/NetReplayer.h"

namespace nettest {

// The members of the "Replay" archive: "Data" ("Size", "Data") and "Info" ("MissionFileName").
struct ReplayStream {
  std::int32_t size = 0;
  std::vector<std::uint8_t> bytes;
  template <class Archive>
  void serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Size", size) & boost::serialization::make_nvp("Data", bytes);
  }
};

struct ReplayInfo {
  std::wstring missionFileName;
  template <class Archive>
  void serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("MissionFileName", missionFileName);
  }
};

template <unsigned Version>
struct FormatFile {
  ReplayStream data;
  ReplayInfo info;
  template <class Archive>
  void serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Data", data) & boost::serialization::make_nvp("Info", info);
  }
};

}  // namespace nettest

namespace boost::serialization {
template <unsigned Version>
struct version<nettest::FormatFile<Version>> {
  using type = mpl::int_<static_cast<int>(Version)>;
  static constexpr int value = type::value;
};
}  // namespace boost::serialization

namespace nettest {

// The stream as a recording of StateFormat holds it: each tick's record without the scripts' check.
inline network::NetPacket StateOnlyStream(const network::NetPacket& recorded) {
  std::vector<std::uint8_t> bytes;
  const std::uint8_t* data = recorded.Data();
  for (std::size_t at = 0; at < recorded.Size();) {
    const std::uint8_t tag = data[at];
    std::size_t size = network::NetReplayer::CameraRecordSize;
    std::size_t dropped = 0;
    if (tag == network::NetReplayer::CommandTag) {
      size = NetCommand::WireSize;
    } else if (tag == network::NetReplayer::TickTag) {
      size = network::NetReplayer::TickRecordSize;
      dropped = network::NetReplayer::ScriptCheckSize;
    }
    bytes.insert(bytes.end(), data + at, data + at + 1 + size);
    at += 1 + size + dropped;
  }
  network::NetPacket packet;
  packet.Write(bytes.data(), bytes.size());
  return packet;
}

// The stream of a recording of StateFormat, each tick's check value as a recording of DrawOnlyFormat
// holds it: the draw alone, the low 15 bits of what a recording of StateFormat holds.
inline network::NetPacket DrawOnlyStream(const network::NetPacket& recorded) {
  std::vector<std::uint8_t> bytes(recorded.Data(), recorded.Data() + recorded.Size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::uint8_t tag = bytes[at];
    if (tag == network::NetReplayer::CommandTag) {
      at += 1 + NetCommand::WireSize;
    } else if (tag == network::NetReplayer::TickTag) {
      std::uint8_t* value = &bytes[at + 5];
      value[2] = 0;
      value[3] = 0;
      value[1] &= 0x7f;
      at += 1 + network::NetReplayer::TickRecordSize;
    } else {
      at += 1 + network::NetReplayer::CameraRecordSize;
    }
  }
  network::NetPacket packet;
  packet.Write(bytes.data(), bytes.size());
  return packet;
}

// Writes the replayer's stream and info as a file of that class version.
template <unsigned Version>
void SaveInFormat(const network::NetReplayer& replayer, const network::NetPacket& stream, const poly::PolyContext& folder,
                  const std::wstring& name) {
  FormatFile<Version> file;
  file.data.size = static_cast<std::int32_t>(stream.Size());
  file.data.bytes.assign(stream.Data(), stream.Data() + stream.Size());
  file.info.missionFileName = replayer.GetInfo().MissionFileName;
  common::SaveArchive<common::BinaryOArchiveFile>(file, "Replay", name, folder);
}

}  // namespace nettest
