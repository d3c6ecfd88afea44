/*
 * Keeps a mission as one stream of tagged records, plays it back against freshly made check
 * values, and stores it through a Boost archive. Playback takes a tick's orders with ReadCommand
 * until it answers Other, then calls CheckTick, then ReadCamera where a camera record follows. All
 * three share the stream's read position and move it only when their own record is complete. The
 * format held beside the stream decides how long a tick record is and what is compared, so it must
 * belong to the stream being read.
 */
#include "Network/NetReplayer.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/BinaryIArchive.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"

namespace boost::serialization {

// The stream as "Size" and "Data"; after loading, the size is that of the bytes read.
template <class Archive>
void save(Archive& archive, const network::NetPacket& packet, unsigned /*version*/) {
  const auto size = static_cast<std::int32_t>(packet.Size());
  // The storage is usually larger than its content, so just the first Size() bytes are copied out
  // for the archive.
  const std::vector<std::uint8_t> bytes(packet.Data(), packet.Data() + packet.Size());
  archive << make_nvp("Size", size) << make_nvp("Data", bytes);
}

template <class Archive>
void load(Archive& archive, network::NetPacket& packet, unsigned /*version*/) {
  std::int32_t size = 0;
  std::vector<std::uint8_t> bytes;
  // A binary archive does not store these names, so the reads must follow the order of save. The
  // size is taken out to reach the bytes behind it and is not used further.
  archive >> make_nvp("Size", size) >> make_nvp("Data", bytes);
  packet.Clear();
  packet.Write(bytes.data(), bytes.size());
  // Write leaves the read position at the end; without this step playback would find no data at
  // all.
  packet.SetReadPosition(0);
}

template <class Archive>
void serialize(Archive& archive, network::NetPacket& packet, unsigned version) {
  split_free(archive, packet, version);
}

}  // namespace boost::serialization

namespace network {

template <class Archive>
void ReplayerGlobalInfo::serialize(Archive& archive, unsigned /*version*/) {
  archive& boost::serialization::make_nvp("MissionFileName", MissionFileName);
}

template <class Archive>
void NetReplayer::save(Archive& archive, unsigned /*version*/) const {
  archive << boost::serialization::make_nvp("Data", data_) << boost::serialization::make_nvp("Info", info_);
}

template <class Archive>
void NetReplayer::load(Archive& archive, unsigned version) {
  common::CheckClassVersion(version, CurrentFormat, "network::NetReplayer");
  archive >> boost::serialization::make_nvp("Data", data_) >> boost::serialization::make_nvp("Info", info_);
  // From here on the file's version governs the tick record's length, the comparisons in CheckTick
  // and whether Save accepts the stream.
  format_ = version;
}

template <class Archive>
void NetReplayer::serialize(Archive& archive, unsigned version) {
  boost::serialization::split_member(archive, *this, version);
}

// The template bodies are in this source file, so other sources can link only to the archive types
// instantiated here; another archive type needs its own line.
template void NetReplayer::serialize(boost::archive::binary_oarchive&, unsigned);
template void NetReplayer::serialize(common::binary_iarchive&, unsigned);

void NetReplayer::Clear() {
  data_.Clear();
  info_ = ReplayerGlobalInfo();
  // A replayer that held an older file must return to the current format, or new ticks would be
  // recorded in the old layout and Save would refuse them.
  format_ = CurrentFormat;
}

void NetReplayer::RecordCommand(const NetCommand& command) {
  data_.Write(&CommandTag, 1);
  WriteCommand(data_, command);
}

void NetReplayer::RecordTick(std::int32_t tick, std::int32_t checkValue, std::int32_t scriptCheck) {
  data_.Write(&TickTag, 1);
  data_.WriteInt(tick);
  data_.WriteInt(checkValue);
  // This condition must match TickRecordBytes, or playback would look for the next tag in the
  // wrong place. With the scripts' check a record takes 1 + 12 = 13 bytes, without it 9.
  if (format_ >= ScriptsFormat) data_.WriteInt(scriptCheck);
}

void NetReplayer::RecordCamera(const CameraRecord& camera) {
  data_.Write(&CameraTag, 1);
  for (float value : camera) data_.WriteFloat(value);
}

std::uint8_t NetReplayer::PeekTag(std::size_t recordSize) const {
  // The extra 1 is the tag itself. A camera tag followed by 30 of its 36 bytes gives 0, which
  // equals none of the tags, and the read position stays.
  if (data_.Remaining() < 1 + recordSize) return 0;
  return data_.Data()[data_.ReadPosition()];
}

NetReplayer::Read NetReplayer::ReadCommand(NetCommand& command) {
  if (data_.Remaining() == 0) return Read::End;
  const std::uint8_t tag = data_.Data()[data_.ReadPosition()];
  // Only the tag is looked at here; whether that record is complete is left to CheckTick or
  // ReadCamera. The caller has to take it there, since calling again gives the same answer.
  if (tag == TickTag || tag == CameraTag) return Read::Other;
  // An unknown tag and a cut-off order both end the data. Nothing is skipped, so later calls end
  // at the same place.
  if (tag != CommandTag || PeekTag(NetCommand::WireSize) != CommandTag) return Read::End;
  data_.SetReadPosition(data_.ReadPosition() + 1);
  // The namespace is spelled out because the member of the same name hides the free function.
  // PeekTag has already made sure of the 32 bytes, so the result needs no test.
  network::ReadCommand(data_, command);
  return Read::Record;
}

std::int32_t NetReplayer::CheckValue(std::int32_t draw, std::uint64_t stateDigest) const {
  return format_ == DrawOnlyFormat ? draw : MakeCheckValue(draw, stateDigest);
}

std::int32_t NetReplayer::ScriptCheck(std::uint64_t scriptDigest) {
  // The top 32 bits of a multiplicative hash: every bit of the digest reaches them.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>((scriptDigest * 0x9e3779b97f4a7c15ull) >> 32));
}

bool NetReplayer::CheckTick(const std::function<std::int32_t()>& draw, const std::function<std::uint64_t()>& stateDigest,
                            const std::function<std::uint64_t()>& scriptDigest) {
  // False also covers a different or incomplete record at this position, and then neither the draw
  // nor a digest is asked for.
  if (PeekTag(TickRecordBytes()) != TickTag) return false;
  data_.SetReadPosition(data_.ReadPosition() + 1);
  std::int32_t tick = 0;
  std::int32_t stored = 0;
  std::int32_t storedScripts = 0;
  data_.ReadInt(tick);
  data_.ReadInt(stored);
  // Read even where it is not compared, because the next record's tag lies behind these four
  // bytes.
  if (format_ >= ScriptsFormat) data_.ReadInt(storedScripts);
  // Formats 2 to 4 hold a scripts' check an earlier program made: read above, compared with nothing.
  const bool scripts = format_ >= FirstComparedScriptsFormat && scriptDigest;
  const std::int32_t drawn = draw();
  // The digest costs a walk over every object: only a recording that holds it asks for it.
  const std::int32_t value = CheckValue(drawn, format_ == DrawOnlyFormat ? 0 : stateDigest());
  const std::int32_t scriptCheck = scripts ? ScriptCheck(scriptDigest()) : 0;
  if (value == stored && (!scripts || scriptCheck == storedScripts)) return true;
  // The main values agree here, so only the scripts can differ, and the message shows the two
  // scripts' checks instead.
  if (value == stored) {
    throw common::failure(COMMON_HERE, L"Sync random check failed at tick %d: recorded %d, played %d (the scripts' "
                                       L"state differs from the recording's)") %
        tick % storedScripts % scriptCheck;
  }
  // A recording of the draw-only format holds draws, nothing above them: a value that does is of another
  // format than its file says (today's, with a version of 0), and no playback checks it.
  if (format_ == DrawOnlyFormat && (stored & ~CheckValueDrawMask) != 0) {
    throw common::failure(COMMON_HERE, L"Sync random check failed at tick %d: recorded %d, played %d (the "
                                       L"recording's check value is more than the generator's draw, which is all "
                                       L"its file's format %d holds: the file is not of the format it says)") %
        tick % stored % value % DrawOnlyFormat;
  }
  // The XOR leaves the differing bits. Recorded 98309 (state 3, draw 5) against played 65541
  // (state 2, draw 5) gives 32768, whose low 15 bits are 0, so the state is named. If both parts
  // differ, the generator is named.
  const bool generator = ((value ^ stored) & CheckValueDrawMask) != 0;
  throw common::failure(COMMON_HERE, L"Sync random check failed at tick %d: recorded %d, played %d (%s)") % tick %
      stored % value % (generator ? L"the generator differs" : L"the game's state differs from the recording's");
}

bool NetReplayer::ReadCamera(CameraRecord& camera) {
  // The size test covers all nine floats, so the loop below cannot stop halfway.
  if (PeekTag(CameraRecordSize) != CameraTag) return false;
  data_.SetReadPosition(data_.ReadPosition() + 1);
  for (float& value : camera) data_.ReadFloat(value);
  return true;
}

void NetReplayer::Save(const poly::PolyContext& folder, const std::wstring& fileName) const {
  // The file says its check values are of today's kind: a stream of an earlier file's would not play.
  if (format_ != CurrentFormat) {
    throw common::failure(COMMON_HERE, L"A replay of an earlier format is not written again: %s") % fileName;
  }
  common::SaveArchive<common::BinaryOArchiveFile>(*this, "Replay", fileName, folder);
}

void NetReplayer::Load(const poly::PolyContext& folder, const std::wstring& fileName) {
  // Loading into a local object means that an exception leaves this one unchanged; stream, info
  // and format are then replaced together.
  NetReplayer loaded;
  common::LoadArchive<common::BinaryIArchiveFile>(loaded, "Replay", fileName, folder);
  *this = std::move(loaded);
}

}  // namespace network
