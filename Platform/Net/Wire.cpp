/*
 * Turns session records into bytes and back, and cuts a byte stream into frames. Encode appends a
 * record's fields through a Writer, and Frame puts the length and kind before a payload; Decode
 * reads the same fields in the same order through a Reader. A Reader remembers its first failure,
 * so the Decode functions read straight through and judge the outcome once, with AtEnd.
 * FrameAssembler keeps its buffer and status between calls, and hands each completed frame to a
 * callback.
 */
#include "Platform/Net/Wire.h"

#include <algorithm>
#include <cstring>

#include "Platform/Text/CodePage.h"

namespace platform::net::wire {

void Writer::U16(std::uint16_t value) {
  U8(static_cast<std::uint8_t>(value));
  U8(static_cast<std::uint8_t>(value >> 8));
}

// Low half first, so U16's byte order carries through whatever the machine's own order: 0x11223344
// goes out as 44 33 22 11.
void Writer::U32(std::uint32_t value) {
  U16(static_cast<std::uint16_t>(value));
  U16(static_cast<std::uint16_t>(value >> 16));
}

void Writer::U64(std::uint64_t value) {
  U32(static_cast<std::uint32_t>(value));
  U32(static_cast<std::uint32_t>(value >> 32));
}

void Writer::Id(const Guid& guid) { Bytes(guid.bytes.data(), guid.bytes.size()); }

void Writer::Name(const std::wstring& name) {
  // Cut before converting: a character takes at most 4 UTF-8 bytes, so the result stays within the
  // MaxNameBytes that Reader::Name accepts.
  const std::string bytes = WideToUtf8Lossy(std::wstring_view(name).substr(0, MaxNameLength));
  U16(static_cast<std::uint16_t>(bytes.size()));
  Bytes(bytes.data(), bytes.size());
}

void Writer::Bytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + size);
}

// Checks for room without advancing; the caller moves position_ itself. Since position_ never
// passes size_, the subtraction cannot wrap, whereas position_ + count could for a huge count.
// Once failed, even a count of 0 is refused.
bool Reader::Take(std::size_t count) {
  if (!ok_ || size_ - position_ < count) {
    ok_ = false;
    return false;
  }
  return true;
}

std::uint8_t Reader::U8() {
  if (!Take(1)) return 0;
  return data_[position_++];
}

std::uint16_t Reader::U16() {
  // Read in a statement of its own: the operands of | have no fixed order of evaluation, and two
  // reads in one expression could swap the bytes. With one byte left, that byte is still returned
  // but the reader has failed, so a value counts only once Ok or AtEnd confirms it.
  const std::uint16_t low = U8();
  return static_cast<std::uint16_t>(low | (U8() << 8));
}

std::uint32_t Reader::U32() {
  const std::uint32_t low = U16();
  return low | (static_cast<std::uint32_t>(U16()) << 16);
}

std::uint64_t Reader::U64() {
  const std::uint64_t low = U32();
  return low | (static_cast<std::uint64_t>(U32()) << 32);
}

Guid Reader::Id() {
  Guid guid;
  // Asks for the whole id at once, so a truncated one gives a default Guid, not a half-filled one.
  if (!Take(guid.bytes.size())) return Guid();
  std::memcpy(guid.bytes.data(), data_ + position_, guid.bytes.size());
  position_ += guid.bytes.size();
  return guid;
}

std::wstring Reader::Name() {
  const std::size_t count = U16();
  // Failing the reader here makes the Take below refuse, even if that many bytes are present.
  if (count > MaxNameBytes) ok_ = false;
  if (!Take(count)) return std::wstring();
  // Malformed UTF-8 does not fail the reader; the bad bytes arrive as replacement characters.
  std::wstring name = Utf8ToWideLossy(std::string_view(reinterpret_cast<const char*>(data_ + position_), count));
  position_ += count;
  // The byte limit allows for 4-byte characters, so a name of 1-byte characters can pass it and
  // still be up to four times too long.
  if (name.size() > MaxNameLength) name.resize(MaxNameLength);
  return name;
}

std::vector<std::uint8_t> Frame(Kind kind, const void* payload, std::size_t size) {
  Writer writer;
  // The length counts the kind byte but not itself: a 5-byte payload announces 6 and makes a frame
  // of 10 bytes.
  writer.U32(static_cast<std::uint32_t>(size + 1));
  writer.U8(static_cast<std::uint8_t>(kind));
  writer.Bytes(payload, size);
  // Data() gives a reference, so without the move the whole buffer would be copied; the writer is
  // done with anyway.
  return std::move(writer.Data());
}

std::vector<std::uint8_t> Frame(Kind kind, const std::vector<std::uint8_t>& payload) {
  return Frame(kind, payload.data(), payload.size());
}

namespace {

// What an introduction starts with: who speaks which protocol, for which
// application and session.
template <class Record>
void WriteIntroduction(Writer& w, const Record& record) {
  w.U32(record.magic);
  w.U16(record.version);
  w.Id(record.application);
  w.Id(record.instance);
}

// Must keep the order and widths of WriteIntroduction, since nothing on the wire marks the fields.
template <class Record>
void ReadIntroduction(Reader& r, Record& record) {
  record.magic = r.U32();
  record.version = r.U16();
  record.application = r.Id();
  record.instance = r.Id();
}

}  // namespace

std::vector<std::uint8_t> Encode(const Hello& hello) {
  Writer w;
  WriteIntroduction(w, hello);
  w.Name(hello.name);
  w.U16(hello.listenPort);
  return std::move(w.Data());
}

// Carries no magic or version, unlike Hello. Its fields must stay in step with the Welcome Decode.
std::vector<std::uint8_t> Encode(const Welcome& welcome) {
  Writer w;
  w.Id(welcome.application);
  w.Id(welcome.instance);
  w.Name(welcome.sessionName);
  w.U32(welcome.you);
  w.U32(welcome.host);
  w.Name(welcome.hostName);
  return std::move(w.Data());
}

std::vector<std::uint8_t> Encode(const Reject& reject) {
  Writer w;
  w.U32(static_cast<std::uint32_t>(reject.reason));
  w.U16(reject.version);
  return std::move(w.Data());
}

std::vector<std::uint8_t> Encode(const EnumRequest& request) {
  Writer w;
  w.U8(static_cast<std::uint8_t>(DatagramKind::EnumRequest));
  w.U32(request.magic);
  w.U16(request.version);
  w.Id(request.application);
  w.U32(request.nonce);
  return std::move(w.Data());
}

std::vector<std::uint8_t> Encode(const EnumResponse& response) {
  Writer w;
  w.U8(static_cast<std::uint8_t>(DatagramKind::EnumResponse));
  w.U32(response.magic);
  w.U16(response.version);
  w.U32(response.nonce);
  w.Id(response.desc.application);
  w.Id(response.desc.instance);
  w.U32(response.desc.maxPlayers);
  w.U32(response.desc.currentPlayers);
  w.Name(response.desc.sessionName);
  w.U16(response.port);
  return std::move(w.Data());
}

bool Decode(const std::uint8_t* data, std::size_t size, Hello& hello) {
  Reader r(data, size);
  ReadIntroduction(r, hello);
  hello.name = r.Name();
  hello.listenPort = r.U16();
  // A short payload and one with bytes left over both fail here. The record may be partly
  // overwritten by then, so a caller must not use it after false.
  return r.AtEnd();
}

bool Decode(const std::uint8_t* data, std::size_t size, Welcome& welcome) {
  Reader r(data, size);
  welcome.application = r.Id();
  welcome.instance = r.Id();
  welcome.sessionName = r.Name();
  welcome.you = r.U32();
  welcome.host = r.U32();
  welcome.hostName = r.Name();
  return r.AtEnd();
}

bool Decode(const std::uint8_t* data, std::size_t size, Reject& reject) {
  Reader r(data, size);
  reject.reason = static_cast<Result>(r.U32());
  reject.version = r.U16();
  return r.AtEnd();
}

bool Decode(const std::uint8_t* data, std::size_t size, EnumRequest& request) {
  Reader r(data, size);
  // An empty datagram reads as 0, which is neither kind, so it is refused here with the request
  // untouched.
  if (r.U8() != static_cast<std::uint8_t>(DatagramKind::EnumRequest)) return false;
  request.magic = r.U32();
  request.version = r.U16();
  request.application = r.Id();
  request.nonce = r.U32();
  return r.AtEnd();
}

bool Decode(const std::uint8_t* data, std::size_t size, EnumResponse& response) {
  Reader r(data, size);
  if (r.U8() != static_cast<std::uint8_t>(DatagramKind::EnumResponse)) return false;
  response.magic = r.U32();
  response.version = r.U16();
  response.nonce = r.U32();
  response.desc.application = r.Id();
  response.desc.instance = r.Id();
  response.desc.maxPlayers = r.U32();
  response.desc.currentPlayers = r.U32();
  response.desc.sessionName = r.Name();
  response.port = r.U16();
  return r.AtEnd();
}

// Input may be split anywhere. Take 03 00 00 00 08 AA BB fed as 2 and then 5 bytes: the first call
// keeps 2; the second takes 2 to finish the header, learns length 3, takes the other 3 and calls
// onFrame with kind 8 and 2 payload bytes.
FrameAssembler::Status FrameAssembler::Feed(const std::uint8_t* data, std::size_t size, const FrameCallback& onFrame) {
  while (size > 0 && status_ == Status::Ok) {
    // Complete the header first, then the frame it announces, never keeping more than one frame.
    std::size_t want = FrameHeaderSize;
    if (buffer_.size() >= FrameHeaderSize) {
      Reader header(buffer_.data(), FrameHeaderSize);
      want += header.U32();
    }
    const std::size_t take = std::min(size, want - buffer_.size());
    buffer_.insert(buffer_.end(), data, data + take);
    data += take;
    size -= take;
    // Exactly a header's worth means the header was completed in this pass: length 0 is refused
    // below, so a later pass always adds at least one byte beyond it.
    if (buffer_.size() == FrameHeaderSize) {
      Reader header(buffer_.data(), FrameHeaderSize);
      const std::uint32_t length = header.U32();
      if (length == 0) status_ = Status::Empty;
      if (length > maxFrameSize_) status_ = Status::Oversized;
      // The status is never set back to Ok, so later calls take in nothing.
      if (status_ != Status::Ok) {
        buffer_.clear();
        break;
      }
      // Reserved only after the limit check, so an announced length cannot claim more memory than
      // the limit allows.
      buffer_.reserve(FrameHeaderSize + length);
    } else if (buffer_.size() == want) {
      // The payload points into buffer_, which is cleared right after: the callback must copy what
      // it wants to keep and must not feed this same assembler.
      const bool goOn = onFrame(buffer_[FrameHeaderSize], buffer_.data() + FrameHeaderSize + 1, want - FrameHeaderSize - 1);
      buffer_.clear();
      // The status stays Ok and the buffer is empty, so a later call starts at a new header.
      if (!goOn) break;
    }
  }
  return status_;
}

}  // namespace platform::net::wire
