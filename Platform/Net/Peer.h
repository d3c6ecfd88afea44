#pragma once
// The peer session of network games, in the shape of the DirectPlay 8 peer the game was designed
// against: a peer hosts a session or finds one and joins it, every player gets a small id from the
// host, and a message handler learns of players coming and going, of received data and of finished
// operations.
//
// A session holds two players at most: the host and one joiner, on one stream between them. A joiner
// that comes while the seat is taken is turned away ("session full"), at once or after a wait for the
// seat to come free, which the handler allows (SeatWanted); it is never let in beside the two. Before
// all that, the host's handler compares the joiner's game with its own (CheckJoiner): a joiner of
// another game is turned away at once, told the host's.
//
// What the game relies on:
// - Every peer is told of both players, its own one first (CreatePlayer), before any data of the
//   other reaches it, and of each player that leaves (DestroyPlayer). The host is told of a joiner
//   only once its join is done: one whose join ends half way was never there.
// - Data sent to the other arrives complete, once, in the order it was sent; nothing comes back to
//   its sender.
// - A player that leaves is reported destroyed only after everything it sent before it left was
//   delivered.
// - Only the host removes a player from the session: for its broken stream, its bad data, or
//   DropOther. Streams that strangers open to the host never shut a joiner out of a free seat, nor,
//   from fewer addresses than the queue holds joiners, out of the queue for a taken one, where the
//   joiner waits behind one turn at the seat at most of each other address; whatever they do, what
//   the host holds for them stays bounded.
// - The handler runs on the peer's one I/O thread, so its messages never overlap each other.
//
// Underneath: hosts answer UDP discovery requests on their port; the two players share one TCP
// stream, each message a length-prefixed frame. A joiner introduces itself with the protocol's magic,
// its version, the application's GUID and the player's name. A frame that is too large or malformed,
// or a player that lets too much data queue up, loses its connection and is reported as destroyed.
//
// Threads: every call may come from any thread except Close, Connect without a handle and Host, which
// must not come from the handler (they wait for the I/O thread). Handler exceptions are caught and
// written to the debugger output.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

// A 128-bit identifier: the application's, or one hosted session's.
struct Guid {
  std::array<std::uint8_t, 16> bytes{};

  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", braces optional; false for anything else.
  static bool Parse(std::wstring_view text, Guid& guid);
  static Guid Random();
  std::wstring ToString() const;
  bool IsNull() const;

  friend bool operator==(const Guid& a, const Guid& b) { return a.bytes == b.bytes; }
  friend bool operator!=(const Guid& a, const Guid& b) { return a.bytes != b.bytes; }
};

// Player ids are small numbers given by the host: 1 for the host itself, then 2, 3 ... for the joiners
// that take the seat one after another; an id is not given twice in one session.
using PlayerId = std::uint32_t;
// An asynchronous operation (host enumeration, connect); 0 is none.
using Handle = std::uint32_t;

// Player and session names are cut to this many characters.
constexpr std::size_t MaxNameLength = 259;
// The most bytes of the game a joiner brings (SetGameData), and of the host's game it is told of.
constexpr std::size_t MaxGameDataBytes = 2048;

enum class Result : std::int32_t {
  Ok = 0,
  Pending,
  NotInitialized,
  AlreadyInitialized,
  AlreadyConnected,
  InvalidParam,
  InvalidPlayer,
  InvalidHandle,
  PortInUse,
  AddressError,
  NoConnection,
  HostRejectedConnection,
  SessionFull,
  InvalidApplication,
  InvalidVersion,
  InvalidInstance,
  TimedOut,
  UserCancel,
  ConnectionLost,
  // The host plays another game than the joiner: no wait changes that.
  OtherGame,
};

// A short English text for the result: "session full", "timed out" ...
const wchar_t* ResultText(Result result);

struct ApplicationDesc {
  Guid application;
  // Made by the host when it starts the session.
  Guid instance;
  std::uint32_t maxPlayers = 0;
  std::uint32_t currentPlayers = 0;
  std::wstring sessionName;
};

// An IPv4 address and port. An empty host in EnumHosts asks the local network (broadcast) and this
// machine.
struct Address {
  std::string host;
  std::uint16_t port = 0;
};

struct PlayerInfo {
  std::wstring name;
  bool local = false;
  bool host = false;
};

// The handler's messages; each id names the struct its message pointer points to.
enum class MessageId {
  CreatePlayer = 1,   // CreatePlayerMessage
  DestroyPlayer,      // DestroyPlayerMessage
  IndicateConnect,    // IndicateConnectMessage, on the host; a result other than Ok refuses the player
  Receive,            // ReceiveMessage
  TerminateSession,   // TerminateSessionMessage
  EnumHostsResponse,  // EnumHostsResponseMessage
  AsyncOpComplete,    // AsyncOpCompleteMessage
  SeatWanted,         // SeatWantedMessage, on the host; see there for the result
  KeptWaiting,        // KeptWaitingMessage, on a joiner: the host keeps its connect waiting for the seat
  CheckJoiner,        // CheckJoinerMessage, on the host; see there for the result
};

struct CreatePlayerMessage {
  PlayerId player = 0;
};

enum class DestroyReason {
  Left,            // this peer's own Close (a stream the other side ends reads as ConnectionLost)
  ConnectionLost,  // the stream broke or a handshake did not finish
  BadData,         // an oversized, malformed or unexpected frame
  Overflow,        // more data waited to be sent to it than the limit allows
  Removed,         // the host removed it from the session (DropOther)
};

struct DestroyPlayerMessage {
  PlayerId player = 0;
  DestroyReason reason = DestroyReason::Left;
};

struct IndicateConnectMessage {
  std::wstring playerName;
  Address address;
};

// A joiner finds the seat taken by a player. Pending keeps it waiting for the seat: the peer tells it so
// now and then, and gives it the seat in its turn once it comes free (the joiners of the address that
// had the seat longest ago first, each address's in the order they came; ask for the answer again with
// ReviewSeatWaiters). Any other result turns it away: HostRejectedConnection as refused, anything else
// as the session full. A joiner that comes while another one is taking the seat waits without a
// question, and is asked once that one has taken it.
struct SeatWantedMessage {
  std::wstring playerName;
};

// A joiner came with its game (Peer::SetGameData): the host's handler compares it with its own before
// anything else of the join. Ok lets it on towards the seat. Pending keeps it waiting, told so now and
// then as a joiner waiting for the seat is, until ReviewSeatWaiters asks again (the host's own game is
// not known yet). Any other result turns it away for another game (OtherGame), which no wait changes:
// `reply` (the host's game, as the handler fills it) goes to the joiner first.
struct CheckJoinerMessage {
  std::wstring playerName;
  Address address;
  std::vector<std::uint8_t> game;
  std::vector<std::uint8_t> reply;
};

// Each time the host says that it keeps this joiner waiting for the seat; the connect goes on.
struct KeptWaitingMessage {
  // The connect's handle (0 for a connect without one).
  Handle connect = 0;
};

// The data is valid during the call only.
struct ReceiveMessage {
  PlayerId sender = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// This peer is no longer in a session: its host is gone or removed it. It comes last, once the host's
// stream was read to its end and both players destroyed.
struct TerminateSessionMessage {
  Result reason = Result::ConnectionLost;
};

struct EnumHostsResponseMessage {
  ApplicationDesc application;
  // The host's protocol version: another than this peer's cannot be joined.
  std::uint16_t version = 0;
  // Where to connect: the host's address and session port.
  Address host;
  Handle enumeration = 0;
};

struct AsyncOpCompleteMessage {
  Handle handle = 0;
  Result result = Result::Ok;
  // A connect refused with InvalidVersion: the host's protocol version.
  std::uint16_t hostVersion = 0;
  // A connect refused with OtherGame: the host's game, as its handler gave it.
  std::vector<std::uint8_t> hostGame;
};

using MessageHandler = std::function<Result(MessageId id, void* message)>;

// What a peer holds for its streams, players' and strangers' alike. For tests and measurements.
struct PeerLoad {
  // Open streams, the one between the players included.
  std::size_t streams = 0;
  // Joiners waiting for the seat.
  std::size_t waitingJoiners = 0;
  // Bytes held for the streams: their read buffers, unfinished frames and what waits to go out.
  std::size_t bytes = 0;
};

// A test shim on the sending side of every stream: each frame waits for the delay plus a jitter of up
// to the given milliseconds either way, and with the given probability its first sending is lost and
// it goes out again one resend interval later (again and again, as the dice say). Frames keep their
// order, as a reliable transport keeps it. The dice are a generator seeded per stream from the seed.
struct LinkConditions {
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds jitter{0};
  double loss = 0.0;
  std::chrono::milliseconds resend{50};
  std::uint32_t seed = 1;

  bool Active() const { return delay.count() > 0 || jitter.count() > 0 || loss > 0.0; }
};

struct PeerOptions {
  LinkConditions link;
  // The largest frame accepted from the other player, header excluded. A stream that is not a
  // player's takes only frames as large as an introduction's.
  std::size_t maxFrameSize = 256 * 1024;
  // The most bytes waiting to go out to the other player; beyond it that player's connection closes.
  std::size_t maxQueuedBytes = 4 * 1024 * 1024;
  // An accepted stream must introduce itself (its first frame read and judged) within this time.
  std::chrono::milliseconds introductionTimeout{3000};
  // A joiner given the seat must say that it took it within this time.
  std::chrono::milliseconds handshakeTimeout{10000};
  // A joiner waiting for the seat is told so this often: well within the time a joiner's Connect
  // gives the host (connectTimeout), so that none gives up while it keeps its place.
  std::chrono::milliseconds waitReminder{5000};
  // Connect gives up after this time, counted again each time the host says that it keeps the joiner
  // waiting for the seat.
  std::chrono::milliseconds connectTimeout{15000};
  // Close waits at most this long for the other's system to take what this peer sent.
  std::chrono::milliseconds closeTimeout{1000};
  // The most joiners that wait for the seat at once, in all and from one address. One more from its
  // address is turned away as the session full; so is one more in all, unless an address has two
  // waiters more than the newcomer's: its newest is turned away for it.
  std::size_t maxWaitingJoiners = 16;
  std::size_t maxWaitingPerAddress = 4;
};

class Peer {
 public:
  Peer();
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Starts the I/O thread with the handler. AlreadyInitialized until Close.
  Result Initialize(MessageHandler handler, const PeerOptions& options = PeerOptions());
  bool IsInitialized() const;

  // The local player's name, cut to MaxNameLength; sent when hosting or joining.
  Result SetPeerInfo(const std::wstring& name);
  // The game this peer plays, as its handler compares games (at most MaxGameDataBytes): a joiner
  // brings it to the host with its introduction, and the host's handler judges it (CheckJoiner).
  Result SetGameData(const std::vector<std::uint8_t>& game);
  // Any player the handler was told of and not yet told gone.
  Result GetPeerInfo(PlayerId player, PlayerInfo& info) const;
  // 0 until hosting or joined.
  PlayerId GetLocalPlayer() const;

  // Hosts the session on the port (0: any free port; the port taken is written to boundPort) for
  // desc.maxPlayers players, 1 (the host alone) or 2; InvalidParam for any other number. The instance
  // GUID is made here. The local player (1) is created before this returns. PortInUse when another
  // program holds the port.
  Result Host(const ApplicationDesc& desc, std::uint16_t port, std::uint16_t* boundPort = nullptr);
  // Asks for hosts of the application every retry interval until cancelled or closed; every answer
  // is an EnumHostsResponse. The enumeration ends with AsyncOpComplete (UserCancel).
  Result EnumHosts(const Guid& application, const Address& host, std::chrono::milliseconds retryInterval,
                   Handle& handle);
  // The version of the peer session's protocol this peer speaks; a host of another never takes it.
  static std::uint16_t ProtocolVersion();

  // Joins the session a host answered with: its application, instance and session name must match the
  // host's welcome. Without a handle the call waits for the result; with one it returns Pending and
  // the result comes as AsyncOpComplete. On success every player (the local one first) is created
  // before the result.
  Result Connect(const ApplicationDesc& desc, const Address& host, Handle* handle = nullptr);
  Result CancelAsyncOperation(Handle handle);
  // To the other player of the session, guaranteed and in order. NoConnection when not in a session;
  // Ok with nothing sent while the host has nobody in its seat.
  Result SendToOther(const void* data, std::size_t size);
  // On the host: closes its stream to the other player, which leaves the session and is reported
  // destroyed (Removed); its seat is free. The player is named because the seat may have passed to the
  // next joiner since the caller decided: a later one is left alone. Done on the I/O thread after the
  // call returns, so the handler may call it. InvalidPlayer for the local player and on a joiner.
  Result DropOther(PlayerId player);
  // On the host: asks the handler again about every joiner waiting for the seat (SeatWanted), and
  // turns away those it no longer keeps waiting. Done on the I/O thread after the call returns.
  Result ReviewSeatWaiters();
  // What the peer holds now; from any thread but the handler's.
  PeerLoad GetLoad() const;

  // Leaves the session: what was sent before goes out first, and the call waits until the other's
  // system has acknowledged it (closeTimeout at most), not for it to be read: a player that hangs does
  // not hold the quit. Then the handler is told that every player, the local one last, is destroyed;
  // no message comes after the call. The peer may then be initialised again.
  void Close();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net
