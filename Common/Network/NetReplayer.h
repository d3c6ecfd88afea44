#pragma once
// The command-stream replay: a single-player mission recorded as the orders that reached the
// simulation, tick by tick, with each tick's check value and the camera every tenth tick, and played
// back into the same ticks while every check value is verified. network::NetGame owns one; it records
// in mode 1 and plays back in mode 3.
//
// The record stream, little-endian, no padding, each record a one-byte tag and its bytes:
//   'C' + 32 bytes: an order of the tick (a NetCommand), before the tick's 'R';
//   'R' + int32 tick + int32 check value (+ int32 scripts' check from format 2 on): the end of a tick;
//   'M' + 9 float32: the camera (position, direction, up), after the 'R' of every tick divisible by 10.
// File: a binary archive whose root "Replay" holds "Data" (the stream: "Size", then the bytes) and
// then "Info" ("MissionFileName").
//
// The check value of a tick, by the file's class version: from version 1 on it is the tick packet's
// without the scripts (network::MakeCheckValue: the generator's draw in the low 15 bits, the objects'
// state as the tick begins folded above them), so a playback whose state parts from the game's stops
// at the first tick that begins apart, even where the generator stays in step; in files of version 0
// it is the draw alone, and they play back as they always did. From version 2 on the tick's record
// holds the scripts' check as well (ScriptCheck: what the scripts' states hold, the events they read),
// so a playback whose scripts part from the recording's stops at the first tick that begins apart,
// saying so, even where every object is still in step; files of version 1 play back with their
// objects checked as before and their scripts not at all. From version 3 on the scripts' check covers
// what the scripts hold, value by value (network::NetGame, Game::ScriptValuesDigest), every tenth tick
// in version 3, at every tick from version 4 on. Version 5's covers, beside, the generators the scripts
// draw from, the files a shared game's scripts wrote and what the scripts changed in the game through
// the bindings (an object's flags, an order ...), and a string's part in the values' digest is 64 bits
// of every byte. The scripts' check of versions 2 to 4 was made by an earlier script engine and host,
// which this program does not reproduce: such files play back checked as files of version 1 (the
// generator and the objects), their scripts' check read and not compared.
//
// The file is outside input: a record whose bytes are not all there, or a tag that is none of the
// three, is the end of the data, and nothing is ever read past the stream.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <boost/serialization/version.hpp>

#include "Foundation/common/ArchiveFwd.h"
#include "Foundation/poly/PolyContext.h"
#include "Network/NetPacket.h"

namespace network {

struct ReplayerGlobalInfo {
  // The file name of the recorded mission; kept with the replay, used by nothing yet.
  std::wstring MissionFileName;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

class NetReplayer {
 public:
  static constexpr std::uint8_t CommandTag = 'C';
  static constexpr std::uint8_t TickTag = 'R';
  static constexpr std::uint8_t CameraTag = 'M';
  // The tick record of formats 0 and 1; format 2 adds the scripts' check (TickRecordBytes).
  static constexpr std::size_t TickRecordSize = 8;
  static constexpr std::size_t ScriptCheckSize = 4;
  static constexpr std::size_t CameraRecordSize = 36;
  // Camera records are written after the ticks divisible by this.
  static constexpr int CameraInterval = 10;
  // The file's class version: 0 checks the generator alone, 1 the generator and the objects' state,
  // 2 the scripts' state too, 3 what the scripts hold value by value as well, every tenth tick, 4 the
  // same as the script engine keeps it, every tick, 5 the scripts' generators, files and changes to
  // the game as well, a string's part 64 bits of every byte (the same record, whose scripts' check
  // covers more each time). What this program records. The scripts' check of formats 2 to 4 was made
  // by an earlier script engine and host, whose memory, walk and digest this one does not reproduce:
  // such a file plays back checked as format 1 (its scripts' check read, not compared).
  static constexpr unsigned DrawOnlyFormat = 0;
  static constexpr unsigned StateFormat = 1;
  static constexpr unsigned ScriptsFormat = 2;
  static constexpr unsigned ScriptValuesFormat = 3;
  static constexpr unsigned ScriptsKeptFormat = 4;
  static constexpr unsigned ScriptChangesFormat = 5;
  static constexpr unsigned CurrentFormat = ScriptChangesFormat;
  // The first format whose scripts' check this program makes as it was made.
  static constexpr unsigned FirstComparedScriptsFormat = ScriptChangesFormat;

  // Eye, direction and up of the mission camera.
  using CameraRecord = std::array<float, 9>;

  // What a read met.
  enum class Read {
    Record,  // the record asked for, read
    Other,   // another kind of record, left for the next read
    End,     // the end of the data
  };

  // Empty, nothing to read.
  void Clear();
  // Back to the first record, for playing back what is in memory.
  void Rewind() { data_.SetReadPosition(0); }

  // ---- recording
  void RecordCommand(const NetCommand& command);
  // The scripts' check goes into the record of a format that holds it.
  void RecordTick(std::int32_t tick, std::int32_t checkValue, std::int32_t scriptCheck = 0);
  void RecordCamera(const CameraRecord& camera);

  // ---- playback
  // The next order of the current tick: Other once the tick's orders are over.
  Read ReadCommand(NetCommand& command);
  // The tick's end record: its check value against a new draw and, from StateFormat on, the digest of
  // the objects' state, and from FirstComparedScriptsFormat on its scripts' check against the scripts'
  // digest (each made only when the record holds it and this program makes it as the recording did;
  // the scripts' check of formats 2 to 4 is read and passed over). A different value raises common::failure "Sync random check
  // failed at tick N" saying which part differs (the generator, the game's state, the scripts' state),
  // or that the value is more than a draw in a file whose format holds draws alone. False at the end
  // of the data.
  bool CheckTick(const std::function<std::int32_t()>& draw, const std::function<std::uint64_t()>& stateDigest,
                 const std::function<std::uint64_t()>& scriptDigest = nullptr);
  // What a recording of this replayer's format stores for a tick.
  std::int32_t CheckValue(std::int32_t draw, std::uint64_t stateDigest) const;
  // The scripts' check a recording stores: the digest folded to 32 bits (0 for 0).
  static std::int32_t ScriptCheck(std::uint64_t scriptDigest);
  // The bytes of this replayer's tick record after its tag.
  std::size_t TickRecordBytes() const { return format_ >= ScriptsFormat ? TickRecordSize + ScriptCheckSize : TickRecordSize; }
  // The camera record of a tick divisible by ten; false at the end of the data.
  bool ReadCamera(CameraRecord& camera);

  // Written through a new file that replaces the old one only when complete; a stream loaded from a
  // file of an earlier format is not written (its check values would be taken for today's).
  void Save(const poly::PolyContext& folder, const std::wstring& fileName) const;
  // Read completely before it replaces what this replayer holds; failures name the file
  // (common::archive_error, or the file system's error) and leave the replayer as it was.
  void Load(const poly::PolyContext& folder, const std::wstring& fileName);

  const NetPacket& GetData() const { return data_; }
  NetPacket& GetData() { return data_; }
  ReplayerGlobalInfo& GetInfo() { return info_; }
  const ReplayerGlobalInfo& GetInfo() const { return info_; }
  // The format of what this replayer holds: CurrentFormat when it records, the file's when loaded.
  unsigned GetFormat() const { return format_; }

  template <class Archive>
  void save(Archive& archive, unsigned version) const;
  template <class Archive>
  void load(Archive& archive, unsigned version);
  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  // The tag at the read position when the record after it is complete; 0 at the end of the data.
  std::uint8_t PeekTag(std::size_t recordSize) const;

  NetPacket data_;
  ReplayerGlobalInfo info_;
  unsigned format_ = CurrentFormat;
};

}  // namespace network

BOOST_CLASS_VERSION(network::NetReplayer, network::NetReplayer::CurrentFormat)
