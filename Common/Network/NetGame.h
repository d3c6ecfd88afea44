#pragma once
// The session that keeps the two peers of a network game in lockstep, and records or plays back the
// command stream of a single-player game. The application sets it up at start-up (mode from the
// application state, the network when the settings ask for one) and saves the recorded stream at
// shut-down; the game session asks it before each tick whether the tick may run.
//
// Lockstep: orders given on this machine are queued as NetCommand records; when the game asks for the
// next tick, the session sends this player's packet for the tick (its orders and a check value: a draw
// of the game's deterministic generator with a digest of the game's state, its objects' and its
// scripts', NetGameHooks), reads what
// the other sent, and lets the tick run only when the other player's packet for the same tick has
// been read. It then executes the tick's orders, its own and the received ones, sorted by (player id,
// order given) through the game's command hook, so that both peers queue the same orders before the
// same tick. An order given after this tick's packet went out travels with the next packet:
// GetCommandTick tells the game at which tick an order given now takes effect everywhere, the issuing
// machine included.
//
// The mission: only programs that play the same mission over the same data play together
// (network::MissionId). The game tells the session its own once it is loaded (SetMission), before its
// seat is asked for or its first packet goes out; a joiner brings it with its join, and the host turns
// away at once a joiner that plays another, each side's log naming the other's ("... the join cannot
// succeed"). A joiner that comes before the host's mission is loaded waits for it.
//
// The start: a network game is for two players, the host and one joiner. The session's first tick 0
// waits until both are in the session (the host's player count, NetInterface::GetSessionPlayers; a
// joiner not yet in its session waits for both); until then no packet goes out ("Waiting for players
// (1 of 2)" in the log). A player's tick 0 packet goes out once its mission is loaded, so tick 0 runs
// on either machine only when both have loaded; the game sends it (OfferFirstPacket) right after
// loading, before a window's briefing, and offers it again while the briefing is up, so a player may
// read the briefing as long as it likes. A joiner asks for the seat only once its mission is loaded,
// so its packet follows its join at once. Once the session is full, the host gives the joiner, while
// it has not sent its tick 0 packet, the seat timeout to do so; a joiner that does not is dropped and
// the seat is free for another. A joiner that comes while the seat is taken waits for it as long as
// the seat's joiner has not sent that packet (it is turned away as soon as that packet comes), and
// takes it in its turn (the peer's order). A joiner that leaves before tick 0 ran takes its packets
// with it: the host waits for the next, as at the start. Once tick 0 ran, the game has begun: the
// session takes no more players (a joiner is refused, and told why), and a player who leaves is no
// longer waited for; what it sent before it went (the peer delivers all of it before the player goes)
// is still read at the ticks it was sent for.
//
// The end of the session under the joiner (its host went, or let its player go: a seat given back,
// bad packets) takes that machine out of the network game: it never plays on alone. What the host sent
// before the end still runs at its ticks, as a leaving player's does; at the first tick for which it
// sent nothing (before the game began: at once) the game is over on this machine (IsOver), no tick
// runs any more, and the game ends it (NetGameHooks::EndSession).
//
// A player's packets are taken in tick order, whatever order they came in: the first one for the tick
// this machine waits for. What came before it for a tick already run is stale: dropped and logged. A
// packet for a lower tick with none for this tick after it may be the start of the next mission of a
// player who began it first, and waits until this machine begins it too (requestedTick 0), which drops
// what that player sent of the mission before. So every mission starts at tick 0 on all peers
// together.
//
// Received packets are checked before anything reads them: a packet that is not 16 + 32 x count bytes,
// whose player id is not the one of the connection it came on, or whose tick lies beyond what the
// lockstep allows, is refused, and every command it carries is stamped with that player id, which the
// game's command executor relies on to check what a command may touch. A player may not keep more
// than MaxBufferedBytesPerPlayer waiting. Refused and dropped packets are logged at most once a second
// for each kind (a reason, a stale packet), whoever the player, the later line with the count since the
// one before. The host drops a player that sends
// MaxRefusedPackets refused packets within RefusalWindow (stale ones do not count); the joiner never
// drops its host (only the host removes players). Check values that differ are traced ("Out of
// sync!"), logged with tick and player and counted; the game goes on. What a player's packets make
// this machine write besides (a packet with orders taken, "Message received N bytes"; a check value
// that differs) is written at most once a second for each kind too (PacketLog), so that no peer fills
// the disk: a peer that sends as much as it can writes a few lines a second. So are the lines of the
// join and the seat (a joiner kept waiting or turned away, another player taken in or gone, a seat given
// back, a player dropped), a few a second for all joiners and each kind: a stranger that takes the seat
// and leaves again and again, a new player each time, writes no more. As the
// check value covers the game's state, a game that parted ways from the other (an order one ran and
// the other did not, a script that did or held otherwise) shows as a mismatch on both at the next
// tick's check.
//
// Every time the session judges (refusal windows, seats, the log's pace, wait figures) comes from its
// clock, which tests replace.
//
// Threads: OnMessage runs on the peer's I/O thread and touches only the receive queue (receive lock)
// and the player table (player lock); everything else belongs to the main thread. Neither side ever
// holds both locks at once.
//
// The command-stream replay (network::NetReplayer): in mode 1 every tick's orders are recorded in
// execution order, then the tick's check value (the generator's draw and the objects' state) and its
// scripts' check, and the camera on every tenth tick; in mode 3 the recorded orders are executed at
// their ticks, every check is verified ("Sync random check failed at tick N" stops a playback at the
// first tick that begins apart from the game, even where the generator stays in step, and names the
// part that differs; recordings of the earlier formats check less: NetReplayer.h) and the camera is
// corrected. The end of the data ends the playback at the next step.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/common/CriticalSection.h"
#include "Foundation/common/Singleton.h"
#include "Network/NetGuards.h"
#include "Network/NetMission.h"
#include "Network/NetPacket.h"
#include "Network/NetReplayer.h"
#include "Platform/Net/Peer.h"

class NetInterface;

// What the session asks of the game it runs. The game installs its own (NetGame::SetHooks); this base
// executes nothing and draws the check value from the game's deterministic generator.
class NetGameHooks {
 public:
  virtual ~NetGameHooks() = default;

  // One received or replayed order at the tick it belongs to, in execution order: the game window's
  // ExecuteNetCommand. Nothing executed here is queued again.
  virtual void ExecuteCommand(const NetCommand& command);
  // The replayed command stream ran out.
  virtual void EndReplay();
  // This machine is out of the network game's session (its host went, or let its player go): the game
  // can go no further here, and ends.
  virtual void EndSession();
  // The generator's part of a tick packet's check value and of a replay record's: one draw of the
  // game's deterministic generator, 0 to 32766.
  virtual int DrawCheckValue();
  // The game's state as those check values cover it (the state check of the whole mission's objects);
  // the base has none (0).
  virtual std::uint64_t StateDigest();
  // The scripts' own state as the check values cover it too (what their states hold, the events they
  // read, the generators they draw from, the files they wrote, what they changed in the game), asked
  // right after StateDigest; the base has none (0).
  virtual std::uint64_t ScriptDigest();
  // What the scripts hold, value by value, as it stands; asked with ScriptDigest. The base has none (0).
  virtual std::uint64_t ScriptValuesDigest();
  // The mission camera for the replay's camera record; the base gives zeros.
  virtual network::NetReplayer::CameraRecord GetCamera();
  // A replayed camera record; the base ignores it.
  virtual void SetCamera(const network::NetReplayer::CameraRecord& camera);

  // "Replay"/"Mouse" of the settings; read at start-up and used by nothing.
  bool Mouse = false;
};

namespace network {

// One player of the session, the own one included.
struct NetPlayer {
  int id = -1;
  // The tick of the last packet read from this player, and its check value.
  int tick = -1;
  int checkValue = 0;
  std::wstring name;
};

class NetGame {
 public:
  enum Mode { ModeNone = 0, ModeRecord = 1, ModePlayback = 3 };

  // A network game's players: the host and one joiner.
  static constexpr int Players = 2;
  static constexpr const wchar_t* ApplicationGuid = L"{C75CF9CE-F3B4-4133-9211-7FBC917494F6}";
  static constexpr const wchar_t* SessionName = L"Session";
  static constexpr const wchar_t* ReplayFolder = L"Replays/";
  // The most bytes of one player's packets waiting to be read; more is dropped. A player that keeps to
  // the lockstep is never more than two packets ahead.
  static constexpr std::size_t MaxBufferedBytesPerPlayer = 1024 * 1024;
  // A player's refused packets within the window that make the host drop the player.
  static constexpr int MaxRefusedPackets = 64;
  static constexpr std::chrono::seconds RefusalWindow{10};
  // The most often a line of each kind a player's packets make this machine write is written to the
  // log (its refused and dropped packets, its packets with orders, its check values that differ).
  static constexpr std::chrono::seconds RefusalLogInterval{1};
  // How long the host waits, once its session is full, for the joiner's tick 0 packet. A joiner asks
  // for the seat only once its mission is loaded, and its packet goes out as soon as it is in (before
  // a window's briefing): a seat that shows nothing within this time is held by a stream that never
  // will, or by a machine that stood still for as long. It is one turn of a stranger at the seat.
  static constexpr std::chrono::milliseconds DefaultSeatTimeout{20000};
  // The most orders (camera orders aside) one player's tick carries: what it gives between two ticks,
  // its tick packet, a replay's tick. Far more than a player gives by hand (an order to each of 4,096
  // units), and the packet still fits the peer's frame. An order beyond it is refused, at the same
  // place on every machine and in every playback (here for the orders given on this machine, by the
  // game's command executor for every tick it runs).
  static constexpr int MaxOrdersPerTick = 4096;
  // How far beyond the session's tick a packet may be: a player in step is at most one tick ahead.
  static constexpr int MaxTicksAhead = 2;
  // How long a tick of a begun game waits for the other before the log says so (again at twice as
  // long, and so on).
  static constexpr std::chrono::seconds LongWait{5};

  static NetGame& Instance();
  // A session over the process's network interface.
  NetGame();
  // A session over its own interface. For tests that run several peers in one process.
  explicit NetGame(NetInterface& peer);
  ~NetGame();
  NetGame(const NetGame&) = delete;
  NetGame& operator=(const NetGame&) = delete;

  // Back to the state of a new session: no peer, no players, default hooks and clock. For tests.
  void Reset();

  using Clock = std::function<SteadyTime()>;
  // The time by the session's clock.
  SteadyTime Now() const { return clock_(); }
  // The clock the session judges time by (the steady clock unless replaced); set it before the
  // session starts, as the peer's thread reads it too.
  void SetClock(Clock clock);
  void SetSeatTimeout(std::chrono::milliseconds timeout) { seats_.SetTimeout(timeout); }

  // Closes any earlier peer, makes a new one for this application with OnMessage as its handler and
  // selects its transport; the session is networked afterwards. Raises NetInterface's failures.
  void Start();

  // One lockstep step for the game's next tick (requestedTick only tells a new mission: a lower one
  // than the session's starts counting again). True: the tick may be simulated now, and the call must
  // not be repeated for it. False: a player's packet is missing; ask again later.
  bool Tick(int requestedTick);
  // The mission is loaded, its first tick not yet asked for (a window's briefing may be up for a long
  // time): this player's tick 0 packet goes out as soon as every player is here, which tells the host
  // that its seat is taken, and the other's tick 0 packet is read. Asking again does no harm.
  void OfferFirstPacket();
  // An order given on this machine, while orders are taken (not while commands execute). Beyond
  // MaxOrdersPerTick orders of a tick it is refused and counted in the log.
  void QueueCommand(const NetCommand& command);
  // The tick whose packet will carry an order given now, and at whose start every peer executes it.
  int GetCommandTick() const;

  // The mission this machine plays, once loaded: a joiner brings it to the host; a host judges
  // joiners by it, and those that waited for it are judged now. Logged when it changes.
  void SetMission(const MissionId& mission);
  MissionId GetMission() const;

  // Waits until something arrived since the last step (a packet, a player who came or went) or the
  // time is up: a game that waits for another player need not spin.
  void WaitForData(std::chrono::milliseconds timeout);
  // How many times something arrived that wakes a waiting game (a packet kept, a player who went);
  // it only rises.
  std::uint64_t GetArrivals() const;

  // The session's first tick ran: no more players are taken.
  bool HasBegun() const { return begun_; }
  // The players a network game waits for before its first tick: the session's player count (two).
  int GetExpectedPlayers() const;
  // The session ended under this machine (its host went, or removed this player).
  bool IsSessionLost() const { return sessionLost_; }
  // This machine's network game can go no further: its session ended and a tick lacks a packet that
  // can no longer come. Tick refuses every tick from then on.
  bool IsOver() const { return over_; }

  // For each networked tick after the first: how long it waited for the other after this player's
  // packet went out.
  struct WaitFigures {
    int ticks = 0;
    double totalMs = 0.0;
    double maxMs = 0.0;
  };
  WaitFigures GetWaitFigures() const { return waits_.Figures(); }
  // In a network game: one log line with the ticks run after the first, the seconds since the first,
  // the wait per tick on average and at most, and the check values that differed.
  void LogFigures() const;

  bool IsNetworked() const { return networked_; }
  void SetNetworked(bool networked) { networked_ = networked; }
  int GetMode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }
  bool AcceptsConnections() const { return acceptConnections_; }
  void SetAcceptConnections(bool accept) { acceptConnections_ = accept; }
  bool IsNetworkedOrRecording() const { return networked_ || mode_ == ModeRecord; }
  bool IsPlayback() const { return mode_ == ModePlayback; }
  // Set when the replayed stream runs out; the next Tick ends the playback.
  void SetEndOfReplay() { endOfReplay_ = true; }

  // Only in mode 1: the recorded stream into "Replays/" + file name.
  void SaveReplay(const std::wstring& fileName);
  // Only in mode 3: the stream of "Replays/" + file name, played back from its start. A missing file
  // raises the file system's error, a damaged one common::archive_error naming it; either leaves the
  // stream held before.
  void LoadReplay(const std::wstring& fileName);
  NetReplayer& GetReplayer() { return replayer_; }

  // The peer's message handler.
  platform::net::Result OnMessage(platform::net::MessageId id, void* message);
  void RemovePlayer(int id);
  void ClearPlayers();

  NetGameHooks& GetHooks() { return *hooks_; }
  // Installs the game's hooks; the "Mouse" setting carries over.
  void SetHooks(std::unique_ptr<NetGameHooks> hooks);

  int GetTick() const { return tick_.load(); }
  int GetLastSentTick() const { return lastSentTick_; }
  int GetOwnPlayerId() const { return ownPlayerId_; }
  int GetOwnCheckValue() const { return ownCheckValue_; }
  std::vector<NetPlayer> GetPlayers() const;
  const std::vector<NetCommand>& GetLocalCommands() const { return local_; }
  // Ticks at which another player's check value differed from ours, one count per player and tick.
  int GetMismatchCount() const { return mismatches_; }
  // Packets refused as malformed or forged, and packets dropped as stale.
  int GetRefusedPacketCount() const { return refusedPackets_; }
  int GetStalePacketCount() const { return stalePackets_; }

 private:
  friend struct Loki::CreateUsingNew<NetGame>;

  struct Received {
    int sender = -1;
    std::vector<std::uint8_t> bytes;
  };

  // How long each tick after the first waited for the other once this player's packet went out.
  class TickWaits {
   public:
    void Sent(SteadyTime now) { sentAt_ = now; }
    SteadyTime SentAt() const { return sentAt_; }
    void Ran(SteadyTime now);
    void Begin(SteadyTime now) { begunAt_ = now; }
    SteadyTime BegunAt() const { return begunAt_; }
    const WaitFigures& Figures() const { return figures_; }
    void Clear() { *this = TickWaits(); }

   private:
    SteadyTime sentAt_;
    SteadyTime begunAt_;
    WaitFigures figures_;
  };

  // A new mission: the counters start again and nothing of the old one counts.
  void BeginMission();
  // The networked part of a step: this tick's packet out, what came in read; true when every player's
  // packet for the tick is here.
  bool ExchangePackets();
  // Before the first tick: every expected player is here (and has this player's tick 0 packet).
  bool Rendezvous();
  // On the host before the game began: seats of players whose mission shows no sign of being loaded
  // in time are freed.
  void FreeSilentSeats(bool full);
  // A tick of the game that has waited LongWait for the other is logged, naming whom it waits for,
  // and again each time its wait has doubled.
  void LogLongWait();
  void SendTickPacket();
  // Tick 0's packet again to whoever joined after it went out.
  void ResendToNewcomers();
  void ReceivePacket();
  // A new mission: what each player sent before its first tick 0 packet belongs to the one before.
  void DropOldMission();
  bool AllPlayersReady();
  // After the session's end: the host, whose packet this tick needs, is not destroyed yet (its stream
  // is being read to its end), so the tick may yet run.
  bool LostPlayersStillSending() const;
  // The session ended under this machine: the host, the other player of the game then, is the one
  // whose packets every later tick needs, as it sends no new one (what it sent before may still come).
  // On the peer's thread.
  void LoseSession();
  // No tick can run any more: logged, and the game told, once.
  void EndGame();
  // Closes the peer, whose handler then hears of this machine's own going.
  void ClosePeer();
  std::vector<int> PlayerIds() const;
  // Players who left and whose packets have all been read are forgotten.
  void ForgetLeftPlayers();
  void NoteArrival();
  void ExecuteCommands(std::vector<NetCommand>& list);
  void ReadReplayedCommands();
  void RecordOrCheckTick();
  // The scripts' part of a tick's check: their state (ScriptDigest: their memory, events, generators,
  // files and what they changed in the game) and what they hold value by value (ScriptValuesDigest),
  // which a network game's packets and today's replays cover.
  std::uint64_t ScriptsCheck() const;
  void AppendReceived(int sender, const std::uint8_t* data, std::size_t size);
  // A malformed or forged packet: logged, counted, and on the host its sender may be dropped.
  // The packet of the sender refused: its kind (a literal, PacketLog) and the text of its line.
  void Refuse(int sender, const wchar_t* kind, const std::function<std::wstring()>& why);
  // A packet for a tick already run: logged only.
  void DropStale(int sender, int tick);
  void AddPlayer(int id);
  // Why a player that this machine did not close on left, for the log.
  std::wstring LeavingText(platform::net::DestroyReason reason, int player) const;
  // On the host, for a joiner that finds the seat taken: it waits for the seat while the seat's player
  // has not shown its loaded mission (the seat may come free), and is turned away otherwise. Logged
  // when it waits. On the peer's thread.
  platform::net::Result AnswerSeatWanted(const std::wstring& joiner);
  // On the host, for a joiner that came with its game: Ok for this machine's mission, Pending while
  // this machine's mission is not loaded, OtherGame (told this machine's) for any other. On the peer's
  // thread.
  platform::net::Result AnswerCheckJoiner(platform::net::CheckJoinerMessage& check);

  NetInterface& peer_;
  bool started_ = false;

  bool networked_ = false;
  // Read by the peer's thread to judge how far ahead a packet is.
  std::atomic<int> tick_{0};
  int lastSentTick_ = -1;
  std::atomic<bool> begun_{false};
  std::atomic<bool> sessionLost_{false};
  // This session closes the peer itself: the players it loses then leave no session behind.
  std::atomic<bool> closing_{false};
  // The host's player id (learnt when it is created), and the other player of the game when the
  // session ended (player lock).
  std::atomic<int> hostPlayerId_{-1};
  std::vector<int> endedWith_;
  bool over_ = false;
  // The players tick 0's packet went to, and how many were here when the log last said so.
  std::vector<int> sentTo_;
  int waitingLogged_ = -1;
  // The tick whose long wait for the other is being logged, and the wait of its next line.
  int longWaitLogged_ = -1;
  std::chrono::milliseconds longWaitNext_{LongWait};
  Clock clock_;
  TickWaits waits_;
  SeatWatch seats_{DefaultSeatTimeout};
  BadPacketCounter badPackets_{MaxRefusedPackets, RefusalWindow};
  OrderRefusals orderRefusals_{RefusalLogInterval};
  // The lines other players' packets make this machine write: refused and dropped packets, packets
  // with orders taken ("Message received"), check values that differ ("Out of sync at tick"); and the
  // lines of the join and the seat, joiners' and strangers' doing.
  PacketLog packetLog_{RefusalLogInterval};
  // The orders (camera orders aside) in the local list.
  int localOrders_ = 0;
  std::vector<NetPlayer> players_;  // player lock
  MissionId mission_;               // player lock
  // Players who left after the game began, until what they sent before has been read; player lock.
  std::vector<NetPlayer> leaving_;
  std::atomic<int> ownPlayerId_{-1};
  int mode_ = ModeNone;
  NetReplayer replayer_;
  std::atomic<bool> acceptConnections_{true};
  bool queueing_ = true;
  std::deque<Received> received_;              // receive lock
  std::map<int, std::size_t> bufferedBytes_;  // receive lock
  NetPacket receiveBuffer_;
  NetPacket sendBuffer_;
  mutable common::CriticalSection receiveLock_;
  mutable common::CriticalSection playerLock_;
  // Things that arrived (under the receive lock), and how many of them the last step had seen.
  std::condition_variable_any arrived_;
  std::uint64_t arrivals_ = 0;
  std::uint64_t seenArrivals_ = 0;
  int ownCheckValue_ = 0;
  bool endOfReplay_ = false;
  std::vector<NetCommand> receivedList_;
  std::vector<NetCommand> local_;
  std::unique_ptr<NetGameHooks> hooks_;

  int mismatches_ = 0;
  std::atomic<int> refusedPackets_{0};
  std::atomic<int> stalePackets_{0};
};

}  // namespace network
