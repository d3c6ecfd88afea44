#pragma once
// The peer session's own wire format: the frames of its TCP streams and the datagrams of host
// discovery, with their checked readers. Every number is little-endian; names travel as UTF-8 with a
// 16-bit byte count and are cut to MaxNameLength characters when read.
//
// Stream frame: uint32 length (kind byte and payload), uint8 kind, payload. A frame of length 0 or
// above the reader's limit ends the stream.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Net/Peer.h"

namespace platform::net::wire {

constexpr std::uint32_t Magic = 0x52504B54;  // "TKPR"
// Raised whenever a frame's kind, layout or meaning changes: peers of different versions never play
// together. Version 2: the host tries a reported player as a joiner would (no probe), players take a
// joiner in when the host says it joined, a joiner may wait for a seat, a refusal names the host's
// version. Version 3: a session of two players, the host and one joiner, on the one stream between
// them; every joiner waiting for the seat is told so. Version 4: a joiner asks for the seat with its
// mission loaded, a tick's check value covers the scripts' state as well, and an order runs an
// object's script function `Debug`: a game with a peer of version 3 would part at its first tick.
// Version 5: a joiner brings its game right after its Hello (JoinerGame), and a host that plays
// another turns it away, telling it its own (HostGame, then Reject); and a tick's check value
// covered what the scripts hold, value by value, every tenth tick (from one build of it on, every
// tick). Version 6: a tick's check value covers what the scripts hold at every tick, a string by 64
// bits of every byte, and the generators the scripts draw from, the files a shared game's scripts
// wrote and what the scripts changed in the game through the bindings (an object's flags, an order
// ...): a game with a peer of version 5 would part at its first tick.
constexpr std::uint16_t Version = 6;
// Hosts of the first version answer only discovery requests of their own version (later ones answer
// every version): a joiner asks in its terms too, to learn of such a host and say why it cannot join.
constexpr std::uint16_t FirstVersion = 1;
constexpr std::size_t FrameHeaderSize = 4;
// The most bytes a name may take on the wire.
constexpr std::size_t MaxNameBytes = 4 * MaxNameLength;

// The frames of this version. The numbers between them were earlier versions' frames between the
// players of larger sessions: unknown here, like any other number, they end the stream that sends them.
enum class Kind : std::uint8_t {
  Hello = 1,    // joiner to host: who it is
  Welcome = 2,  // host to joiner: the seat is its own; its id and the host's
  Reject = 3,   // host to joiner: turned away, and why
  Ready = 7,    // joiner to host: it took the seat
  Data = 8,     // the game's bytes, between the two players
  Wait = 14,    // host to a joiner: the seat is taken, but may come free; wait for it
  JoinerGame = 15,  // joiner to host, right after its Hello: the game it plays (Peer::SetGameData)
  HostGame = 16,    // host to a joiner it turns away for another game, before the Reject: the host's
};

enum class DatagramKind : std::uint8_t { EnumRequest = 1, EnumResponse = 2 };

class Writer {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value);
  void U32(std::uint32_t value);
  void U64(std::uint64_t value);
  void Id(const Guid& guid);
  // Cut to MaxNameLength characters.
  void Name(const std::wstring& name);
  void Bytes(const void* data, std::size_t size);

  const std::vector<std::uint8_t>& Data() const { return bytes_; }
  std::vector<std::uint8_t>& Data() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads within its bytes only; a read past the end, or a malformed name, fails the reader, and every
// later read of a failed reader gives zero.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::uint64_t U64();
  Guid Id();
  std::wstring Name();

  bool Ok() const { return ok_; }
  bool AtEnd() const { return ok_ && position_ == size_; }
  std::size_t Remaining() const { return ok_ ? size_ - position_ : 0; }

 private:
  bool Take(std::size_t count);

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

struct Hello {
  std::uint32_t magic = Magic;
  std::uint16_t version = Version;
  Guid application;
  Guid instance;
  std::wstring name;
  // Where joiners of earlier versions took later joiners' streams; 0 from this version on, which has
  // none. Kept, so that every version reads every other's Hello and can say which version it is.
  std::uint16_t listenPort = 0;
};

struct Welcome {
  Guid application;
  Guid instance;
  std::wstring sessionName;
  PlayerId you = 0;
  PlayerId host = 0;
  std::wstring hostName;
};

struct Reject {
  Result reason = Result::HostRejectedConnection;
  // The protocol version of the host that refuses.
  std::uint16_t version = Version;
};

struct EnumRequest {
  std::uint32_t magic = Magic;
  std::uint16_t version = Version;
  Guid application;
  std::uint32_t nonce = 0;
};

struct EnumResponse {
  std::uint32_t magic = Magic;
  std::uint16_t version = Version;
  std::uint32_t nonce = 0;
  ApplicationDesc desc;
  std::uint16_t port = 0;
};

// A whole frame, header included.
std::vector<std::uint8_t> Frame(Kind kind, const std::vector<std::uint8_t>& payload);
std::vector<std::uint8_t> Frame(Kind kind, const void* payload, std::size_t size);

std::vector<std::uint8_t> Encode(const Hello& hello);
std::vector<std::uint8_t> Encode(const Welcome& welcome);
std::vector<std::uint8_t> Encode(const Reject& reject);
// Datagrams carry their kind as their first byte.
std::vector<std::uint8_t> Encode(const EnumRequest& request);
std::vector<std::uint8_t> Encode(const EnumResponse& response);

// Each is true when the payload holds exactly one well-formed record. The magic and version are read,
// not judged: the receiver answers a stranger or another version as it sees fit. The layouts of Hello,
// Reject, EnumRequest and EnumResponse (and the kinds of the first two) are the same in every version,
// so that each version can tell another.
bool Decode(const std::uint8_t* data, std::size_t size, Hello& hello);
bool Decode(const std::uint8_t* data, std::size_t size, Welcome& welcome);
bool Decode(const std::uint8_t* data, std::size_t size, Reject& reject);
bool Decode(const std::uint8_t* data, std::size_t size, EnumRequest& request);
bool Decode(const std::uint8_t* data, std::size_t size, EnumResponse& response);

// Cuts a TCP byte stream into frames. It holds at most one unfinished frame, so what it keeps for one
// stream never exceeds the frame limit.
class FrameAssembler {
 public:
  enum class Status { Ok, Empty, Oversized };
  // Returns false to stop at that frame; the rest of the fed bytes is then dropped.
  using FrameCallback = std::function<bool(std::uint8_t kind, const std::uint8_t* payload, std::size_t size)>;

  explicit FrameAssembler(std::size_t maxFrameSize) : maxFrameSize_(maxFrameSize) {}

  // A frame announced from here on may be this large at most.
  void SetLimit(std::size_t maxFrameSize) { maxFrameSize_ = maxFrameSize; }

  // Empty or Oversized: the stream is unusable from here on.
  Status Feed(const std::uint8_t* data, std::size_t size, const FrameCallback& onFrame);
  std::size_t Buffered() const { return buffer_.size(); }

 private:
  std::size_t maxFrameSize_;
  std::vector<std::uint8_t> buffer_;
  Status status_ = Status::Ok;
};

}  // namespace platform::net::wire
