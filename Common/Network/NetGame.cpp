#include "Network/NetGame.h"

#include <algorithm>
#include <mutex>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"
#include "Foundation/debug/Trace.h"
#include "Foundation/math/Random.h"
#include "Foundation/poly/PolyContext.h"
#include "Network/NetInterface.h"

namespace net = platform::net;

void NetGameHooks::ExecuteCommand(const NetCommand&) {}

void NetGameHooks::EndReplay() {}

void NetGameHooks::EndSession() {}

int NetGameHooks::DrawCheckValue() { return math::Random(32767); }

std::uint64_t NetGameHooks::StateDigest() { return 0; }
std::uint64_t NetGameHooks::ScriptDigest() { return 0; }
std::uint64_t NetGameHooks::ScriptValuesDigest() { return 0; }

network::NetReplayer::CameraRecord NetGameHooks::GetCamera() { return {}; }

void NetGameHooks::SetCamera(const network::NetReplayer::CameraRecord&) {}

namespace network {

namespace {

// The kinds of lines other players' packets make this machine write, each at most once a second (a
// refused packet's kind is its fault's text, PacketFaultText, or one of these).
constexpr const wchar_t* ReceivedKind = L"received with orders";
constexpr const wchar_t* OutOfSyncKind = L"out of sync";
constexpr const wchar_t* StaleKind = L"dropped, for a tick already past";
constexpr const wchar_t* AheadKind = L"refused, for a tick beyond the game's";
constexpr const wchar_t* UnknownKind = L"no such player";
constexpr const wchar_t* WaitingKind = L"too much waiting to be read";
// What joiners' requests make the host write, a few lines a second at most for all of them: a stranger
// that connects again and again writes no more.
constexpr const wchar_t* SeatKind = L"waiting for a seat";
constexpr const wchar_t* UnloadedKind = L"waiting for this machine's mission";
constexpr const wchar_t* OtherMissionKind = L"refused, of another mission";
// And what the seat's comings and goings make it write, which a stranger may repeat at will: another
// player taken in and gone (a joiner that takes the seat and leaves, again and again), a seat given
// back, a player dropped for its bad packets, a message of the peer's that failed.
constexpr const wchar_t* TookSeatKind = L"took the seat";
constexpr const wchar_t* LeftSeatKind = L"left the seat";
constexpr const wchar_t* GaveSeatBackKind = L"gave its seat back";
constexpr const wchar_t* DroppedKind = L"dropped for its refused packets";
constexpr const wchar_t* FailedKind = L"a message the session could not take";

std::int32_t PacketTick(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t bits = 0;
  for (std::size_t b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(bytes[4 + b]) << (8 * b);
  return static_cast<std::int32_t>(bits);
}

}  // namespace

NetGame& NetGame::Instance() { return common::Singleton<NetGame>::Instance(); }

NetGame::NetGame() : NetGame(NetInterface::Instance()) {}

NetGame::NetGame(NetInterface& peer) : peer_(peer), clock_(std::chrono::steady_clock::now), hooks_(std::make_unique<NetGameHooks>()) {}

NetGame::~NetGame() {
  // The peer's handler is this session: it must not outlive it.
  if (started_) ClosePeer();
}

void NetGame::ClosePeer() {
  closing_ = true;
  peer_.Close();
  closing_ = false;
}

void NetGame::Reset() {
  if (started_) ClosePeer();
  started_ = false;
  networked_ = false;
  tick_ = 0;
  lastSentTick_ = -1;
  begun_ = false;
  sessionLost_ = false;
  over_ = false;
  hostPlayerId_ = -1;
  sentTo_.clear();
  waitingLogged_ = -1;
  longWaitLogged_ = -1;
  clock_ = std::chrono::steady_clock::now;
  waits_.Clear();
  seats_.Clear();
  seats_.SetTimeout(DefaultSeatTimeout);
  mode_ = ModeNone;
  replayer_.Clear();
  acceptConnections_ = true;
  queueing_ = true;
  ownCheckValue_ = 0;
  endOfReplay_ = false;
  receivedList_.clear();
  local_.clear();
  ClearPlayers();
  hooks_ = std::make_unique<NetGameHooks>();
  {
    std::lock_guard<common::CriticalSection> lock(playerLock_);
    mission_ = MissionId();
  }
  mismatches_ = 0;
  refusedPackets_ = 0;
  stalePackets_ = 0;
  badPackets_.Clear();
  orderRefusals_.Clear();
  packetLog_.Clear();
  localOrders_ = 0;
}

void NetGame::SetClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(std::chrono::steady_clock::now); }

void NetGame::Start() {
  ClosePeer();
  ClearPlayers();
  started_ = true;
  begun_ = false;
  sessionLost_ = false;
  over_ = false;
  hostPlayerId_ = -1;
  acceptConnections_ = true;
  sentTo_.clear();
  waitingLogged_ = -1;
  longWaitLogged_ = -1;
  seats_.Clear();
  packetLog_.Clear();
  badPackets_.Clear();
  peer_.Initialize(ApplicationGuid, [this](net::MessageId id, void* message) { return OnMessage(id, message); });
  peer_.SessionName = SessionName;
  peer_.Port = NetInterface::DefaultPort;
  peer_.SelectServiceProvider();
  networked_ = true;
}

void NetGame::SetHooks(std::unique_ptr<NetGameHooks> hooks) {
  if (!hooks) hooks = std::make_unique<NetGameHooks>();
  hooks->Mouse = hooks_->Mouse;
  hooks_ = std::move(hooks);
}

bool NetGame::Tick(int requestedTick) {
  orderRefusals_.Flush([this] { return Now(); });
  if (endOfReplay_) {
    endOfReplay_ = false;
    mode_ = ModeNone;
    hooks_->EndReplay();
    return true;
  }
  if (requestedTick < tick_) BeginMission();
  if (networked_ && !ExchangePackets()) return false;
  if (mode_ == ModePlayback) ReadReplayedCommands();
  if (!networked_) {
    for (NetCommand& command : local_) command.player = 0;
  }
  ExecuteCommands(networked_ ? receivedList_ : local_);
  RecordOrCheckTick();
  ++tick_;
  if (networked_) ForgetLeftPlayers();
  return true;
}

void NetGame::OfferFirstPacket() {
  if (!networked_ || over_) return;
  // While a window's briefing is up no tick asks: the counts of the lines joiners made come here.
  packetLog_.Flush(Now());
  if (tick_ > 0) BeginMission();
  // Out of the session before its first tick: this machine's game can never begin.
  if (sessionLost_) {
    EndGame();
    return;
  }
  if (!Rendezvous()) return;
  if (lastSentTick_ != tick_) {
    SendTickPacket();
  } else if (!begun_) {
    ResendToNewcomers();
  }
  // What the other sent for tick 0 is read too: its seat counts as taken here as well.
  if (!begun_) ReceivePacket();
}

void NetGame::BeginMission() {
  tick_ = 0;
  lastSentTick_ = -1;
  receivedList_.clear();
  {
    std::lock_guard<common::CriticalSection> lock(playerLock_);
    for (NetPlayer& player : players_) player.tick = -1;
    leaving_.clear();
  }
  DropOldMission();
}

bool NetGame::ExchangePackets() {
  if (over_) return false;
  // Read before anything is taken: once the session has ended, all the host ever sent is queued,
  // or comes before it goes (LostPlayersStillSending).
  const bool lost = sessionLost_;
  if (lost && !begun_) {
    EndGame();
    return false;
  }
  {
    // What arrives from here on wakes a game that waits for it (WaitForData).
    std::lock_guard<common::CriticalSection> lock(receiveLock_);
    seenArrivals_ = arrivals_;
  }
  packetLog_.Flush(Now());
  if (!Rendezvous()) return false;
  // Out of the session, nothing goes out: nobody would read it.
  if (lastSentTick_ != tick_ && !lost) {
    SendTickPacket();
  } else if (!begun_) {
    ResendToNewcomers();
  }
  ReceivePacket();
  if (!AllPlayersReady()) {
    if (lost) {
      if (!LostPlayersStillSending()) EndGame();
    } else if (begun_) {
      LogLongWait();
    }
    return false;
  }
  if (begun_) {
    // Tick 0 waits for the other to load its mission: not counted.
    waits_.Ran(Now());
  } else {
    // From here on a newcomer could never catch up with the game: it is turned away, and so is one
    // that waits for a seat.
    begun_ = true;
    waits_.Begin(Now());
    acceptConnections_ = false;
    peer_.ReviewSeatWaiters();
    debug::LogFormat(common::format(L"NetGame: the game begins with %d players") % PlayerIds().size());
  }
  return true;
}

void NetGame::LogLongWait() {
  if (longWaitLogged_ != tick_) {
    longWaitLogged_ = tick_;
    longWaitNext_ = LongWait;
  }
  const SteadyTime::duration waited = Now() - waits_.SentAt();
  if (waited < longWaitNext_) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(longWaitNext_);
  longWaitNext_ *= 2;
  std::wstring behind;
  for (const NetPlayer& player : GetPlayers()) {
    if (player.id == ownPlayerId_ || player.tick == tick_) continue;
    behind += (common::format(L" player %d (its last packet for tick %d);") % player.id % player.tick).str();
  }
  debug::LogFormat(common::format(L"NetGame: tick %d has waited %d s for:%s") % tick_.load() % static_cast<int>(seconds.count()) %
                   behind);
}

void NetGame::TickWaits::Ran(SteadyTime now) {
  const double waited = std::chrono::duration<double, std::milli>(now - sentAt_).count();
  ++figures_.ticks;
  figures_.totalMs += waited;
  figures_.maxMs = std::max(figures_.maxMs, waited);
}

void NetGame::ForgetLeftPlayers() {
  std::vector<int> done;
  {
    std::lock_guard<common::CriticalSection> lock(playerLock_);
    for (const NetPlayer& player : leaving_) done.push_back(player.id);
  }
  if (done.empty()) return;
  {
    std::lock_guard<common::CriticalSection> lock(receiveLock_);
    for (const Received& packet : received_) done.erase(std::remove(done.begin(), done.end(), packet.sender), done.end());
    for (int id : done) bufferedBytes_.erase(id);
  }
  std::lock_guard<common::CriticalSection> lock(playerLock_);
  for (int id : done) {
    leaving_.erase(std::remove_if(leaving_.begin(), leaving_.end(), [id](const NetPlayer& p) { return p.id == id; }), leaving_.end());
  }
}

void NetGame::ReadReplayedCommands() {
  NetCommand command;
  for (;;) {
    const NetReplayer::Read read = replayer_.ReadCommand(command);
    if (read == NetReplayer::Read::Record) {
      local_.push_back(command);
      continue;
    }
    // The end of the data inside a tick still lets the tick run; the playback ends at the next step.
    if (read == NetReplayer::Read::End) endOfReplay_ = true;
    return;
  }
}

std::uint64_t NetGame::ScriptsCheck() const {
  const std::uint64_t scripts = hooks_->ScriptDigest();
  // Spread before it is folded in: the two parts never cancel each other.
  const std::uint64_t spread = hooks_->ScriptValuesDigest() * 0xc4ceb9fe1a85ec53ull;
  return scripts ^ ((spread << 29) | (spread >> 35));
}

void NetGame::RecordOrCheckTick() {
  const bool cameraTick = tick_ % NetReplayer::CameraInterval == 0;
  if (mode_ == ModeRecord) {
    // The tick packet's check value: the draw and the game's state as the tick begins.
    const int draw = hooks_->DrawCheckValue();
    const std::int32_t value = replayer_.CheckValue(draw, hooks_->StateDigest());
    replayer_.RecordTick(tick_, value, NetReplayer::ScriptCheck(ScriptsCheck()));
    if (cameraTick) replayer_.RecordCamera(hooks_->GetCamera());
  } else if (mode_ == ModePlayback) {
    if (!replayer_.CheckTick([this] { return hooks_->DrawCheckValue(); }, [this] { return hooks_->StateDigest(); },
                             [this] { return ScriptsCheck(); })) {
      endOfReplay_ = true;
      return;
    }
    NetReplayer::CameraRecord camera;
    if (!cameraTick) return;
    if (replayer_.ReadCamera(camera)) {
      hooks_->SetCamera(camera);
    } else {
      endOfReplay_ = true;
    }
  }
}

// A tick packet of the most orders a tick carries fits the peer's frame.
static_assert(TickPacketHeaderSize + NetCommand::WireSize * NetGame::MaxOrdersPerTick < platform::net::PeerOptions{}.maxFrameSize);

void NetGame::QueueCommand(const NetCommand& command) {
  if (!queueing_) return;
  // The list empties at every tick.
  if (local_.empty()) localOrders_ = 0;
  if (!command.IsCamera()) {
    if (localOrders_ >= MaxOrdersPerTick) {
      const int player = networked_ ? ownPlayerId_.load() : 0;
      if (orderRefusals_.Note(player, L"more orders in a tick than it carries", [this] { return Now(); })) {
        debug::LogFormat(common::format(L"NetCmd %d: Object with id %i refused: player %d gave more than %d orders in one tick") % command.id %
                         command.objectId % player % MaxOrdersPerTick);
      }
      return;
    }
    ++localOrders_;
  }
  local_.push_back(command);
}

void NetGame::SetMission(const MissionId& mission) {
  {
    std::lock_guard<common::CriticalSection> lock(playerLock_);
    if (mission == mission_) return;
    mission_ = mission;
  }
  debug::LogFormat(common::format(L"NetGame: this machine plays %s") % DescribeMission(mission));
  peer_.SetGameData(EncodeMission(mission));
  // Joiners that came before it was known are judged now.
  if (peer_.IsHosting()) peer_.ReviewSeatWaiters();
}

MissionId NetGame::GetMission() const {
  std::lock_guard<common::CriticalSection> lock(playerLock_);
  return mission_;
}

int NetGame::GetCommandTick() const {
  const int tick = tick_;
  return networked_ && lastSentTick_ == tick ? tick + 1 : tick;
}

// Whatever a host announces, a game is for two at most; a joiner not yet in its session waits for both.
int NetGame::GetExpectedPlayers() const {
  const int announced = peer_.GetSessionPlayers();
  return announced > 0 ? std::clamp(announced, 1, Players) : Players;
}

std::vector<int> NetGame::PlayerIds() const {
  std::lock_guard<common::CriticalSection> lock(playerLock_);
  std::vector<int> ids;
  for (const NetPlayer& player : players_) ids.push_back(player.id);
  return ids;
}

bool NetGame::Rendezvous() {
  if (begun_ || sessionLost_) return true;
  const int present = static_cast<int>(PlayerIds().size());
  const int expected = GetExpectedPlayers();
  if (peer_.IsHosting()) FreeSilentSeats(present >= expected);
  if (present >= expected) return true;
  if (present != waitingLogged_) {
    waitingLogged_ = present;
    debug::LogFormat(common::format(L"NetGame: Waiting for players (%d of %d)") % present % expected);
  }
  return false;
}

void NetGame::FreeSilentSeats(bool full) {
  std::vector<int> waiting;
  for (const NetPlayer& player : GetPlayers()) {
    if (player.id != ownPlayerId_ && player.tick < 0) waiting.push_back(player.id);
  }
  for (int id : seats_.Overdue(waiting, full, Now())) {
    const int seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(seats_.GetTimeout()).count());
    packetLog_.Note(PacketLog::Joiners, GaveSeatBackKind, [id, seconds] {
      return (common::format(L"NetGame: player %d gives its seat back: no sign of its mission within %d s") % id % seconds).str();
    }, Now());
    peer_.DropOther(id);
  }
}

void NetGame::ResendToNewcomers() {
  std::vector<int> present = PlayerIds();
  std::sort(present.begin(), present.end());
  if (std::includes(sentTo_.begin(), sentTo_.end(), present.begin(), present.end())) return;
  // The joiner left and another came before the game began: the newcomer never had this packet.
  sentTo_ = present;
  peer_.SendToOther(sendBuffer_.Data(), sendBuffer_.Size());
}

void NetGame::LogFigures() const {
  if (!networked_ || !begun_) return;
  const WaitFigures& figures = waits_.Figures();
  const double seconds = std::chrono::duration<double>(Now() - waits_.BegunAt()).count();
  const double mean = figures.ticks > 0 ? figures.totalMs / figures.ticks : 0.0;
  debug::LogFormat(common::format(L"NetGame: %d ticks after the first in %.3f s, waiting %.3f ms a tick on average and %.3f ms at "
                                  L"most, %d check values differed") %
                   figures.ticks % seconds % mean % figures.maxMs % mismatches_);
}

void NetGame::WaitForData(std::chrono::milliseconds timeout) {
  std::unique_lock<common::CriticalSection> lock(receiveLock_);
  arrived_.wait_for(lock, timeout, [this] { return arrivals_ != seenArrivals_; });
}

std::uint64_t NetGame::GetArrivals() const {
  std::lock_guard<common::CriticalSection> lock(receiveLock_);
  return arrivals_;
}

void NetGame::NoteArrival() {
  {
    std::lock_guard<common::CriticalSection> lock(receiveLock_);
    ++arrivals_;
  }
  arrived_.notify_all();
}

void NetGame::SendTickPacket() {
  sendBuffer_.Clear();
  sendBuffer_.WriteInt(ownPlayerId_);
  sendBuffer_.WriteInt(tick_);
  const int draw = hooks_->DrawCheckValue();
  const std::uint64_t state = hooks_->StateDigest();
  ownCheckValue_ = MakeCheckValue(draw, state, ScriptsCheck());
  sendBuffer_.WriteInt(ownCheckValue_);
  for (NetCommand& command : local_) command.player = ownPlayerId_;
  WriteCommands(local_, sendBuffer_);
  // Our own orders run at the tick their packet travels for, here as on the other machine; camera
  // orders stay on this one.
  receivedList_.insert(receivedList_.end(), local_.begin(), local_.end());
  local_.clear();
  lastSentTick_ = tick_;
  sentTo_ = PlayerIds();
  std::sort(sentTo_.begin(), sentTo_.end());
  waits_.Sent(Now());
  peer_.SendToOther(sendBuffer_.Data(), sendBuffer_.Size());
}

void NetGame::ReceivePacket() {
  // At most one packet per player still missing this tick: the first of that player's for this tick,
  // wherever it is among the player's packets. A faster player's next packet waits until this tick
  // has run. A player who left still has what it sent before it went read, at the ticks it was sent
  // for.
  struct Waiting {
    int id;
    bool left;
  };
  std::vector<Waiting> waiting;
  {
    std::lock_guard<common::CriticalSection> lock(playerLock_);
    for (const NetPlayer& player : players_) {
      if (player.id != ownPlayerId_ && player.tick != tick_) waiting.push_back({player.id, false});
    }
    for (const NetPlayer& player : leaving_) {
      if (player.tick != tick_) waiting.push_back({player.id, true});
    }
  }
  std::vector<Received> taken;
  std::vector<std::pair<int, int>> stale;
  {
    std::lock_guard<common::CriticalSection> lock(receiveLock_);
    for (const Waiting& player : waiting) {
      std::size_t found = received_.size();
      for (std::size_t i = 0; i < received_.size(); ++i) {
        if (received_[i].sender == player.id && PacketTick(received_[i].bytes) == tick_) {
          found = i;
          break;
        }
      }
      // Without this tick's packet behind them, lower ticks may be a player's next mission: they wait,
      // unless the player left.
      if (found == received_.size() && !player.left) continue;
      for (std::size_t i = received_.size(); i-- > 0;) {
        Received& packet = received_[i];
        if (packet.sender != player.id) continue;
        const int tick = PacketTick(packet.bytes);
        if (i != found && !(tick < tick_ && i < found)) continue;
        bufferedBytes_[player.id] -= packet.bytes.size();
        if (i == found) {
          taken.push_back(std::move(packet));
        } else {
          stale.emplace_back(player.id, tick);
        }
        received_.erase(received_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (const auto& [sender, tick] : stale) DropStale(sender, tick);
  for (const Received& packet : taken) {
    receiveBuffer_.Clear();
    receiveBuffer_.Write(packet.bytes.data(), packet.bytes.size());
    receiveBuffer_.SetReadPosition(0);
    TickPacketHeader header;
    receiveBuffer_.ReadInt(header.player);
    receiveBuffer_.ReadInt(header.tick);
    receiveBuffer_.ReadInt(header.checkValue);
    std::vector<NetCommand> commands;
    ReadCommands(receiveBuffer_, commands);
    bool known = false;
    {
      std::lock_guard<common::CriticalSection> lock(playerLock_);
      for (std::vector<NetPlayer>* list : {&players_, &leaving_}) {
        for (NetPlayer& player : *list) {
          if (player.id != packet.sender) continue;
          player.tick = header.tick;
          player.checkValue = header.checkValue;
          known = true;
        }
      }
    }
    if (known) receivedList_.insert(receivedList_.end(), commands.begin(), commands.end());
  }
}

void NetGame::DropOldMission() {
  std::lock_guard<common::CriticalSection> lock(receiveLock_);
  std::map<int, bool> begun;
  std::deque<Received> kept;
  for (Received& packet : received_) {
    bool& current = begun[packet.sender];
    current = current || PacketTick(packet.bytes) == 0;
    if (current) {
      kept.push_back(std::move(packet));
    } else {
      bufferedBytes_[packet.sender] -= packet.bytes.size();
    }
  }
  received_.swap(kept);
}

bool NetGame::AllPlayersReady() {
  std::lock_guard<common::CriticalSection> lock(playerLock_);
  if (sessionLost_) {
    // Nobody sends anything new: a tick runs only with the host's packet, never without it, and a game
    // that had not begun never begins.
    if (!begun_ || endedWith_.empty()) return false;
    for (int id : endedWith_) {
      bool here = false;
      for (const std::vector<NetPlayer>* list : {&players_, &leaving_}) {
        for (const NetPlayer& player : *list) here = here || (player.id == id && player.tick == tick_);
      }
      if (!here) return false;
    }
  } else if (!begun_ && static_cast<int>(players_.size()) < GetExpectedPlayers()) {
    // The joiner may have gone since the rendezvous: the game begins only with both players.
    return false;
  }
  for (const NetPlayer& player : players_) {
    if (player.id != ownPlayerId_ && player.tick != tick_) return false;
  }
  // A tick whose packet this machine never sent (its session had ended) has no check value to
  // compare.
  if (lastSentTick_ != tick_) return true;
  // A player who left is waited for no more; what it sent for this tick was read with the rest.
  for (const std::vector<NetPlayer>* list : {&players_, &leaving_}) {
    for (const NetPlayer& player : *list) {
      if (player.id == ownPlayerId_ || player.tick != tick_ || player.checkValue == ownCheckValue_) continue;
      debug::trace(L"Out of sync!\n");
      const bool generator = ((player.checkValue ^ ownCheckValue_) & CheckValueDrawMask) != 0;
      const int tick = tick_;
      const int sent = player.checkValue;
      const int ours = ownCheckValue_;
      packetLog_.Note(player.id, OutOfSyncKind, [tick, &player, sent, ours, generator] {
        return (common::format(L"Out of sync at tick %d: player %d sent check value %d, ours is %d (%s)") % tick % player.id % sent % ours %
                (generator ? L"the generator differs" : L"the game's state differs")).str();
      }, Now());
      ++mismatches_;
    }
  }
  return true;
}

bool NetGame::LostPlayersStillSending() const {
  // The peer reads the host's stream to its end before the host goes: until then, what it sent
  // before the end may still come.
  std::lock_guard<common::CriticalSection> lock(playerLock_);
  for (int id : endedWith_) {
    for (const NetPlayer& player : players_) {
      if (player.id == id && player.tick != tick_) return true;
    }
  }
  return false;
}

void NetGame::ExecuteCommands(std::vector<NetCommand>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) list[i].sequence = static_cast<std::int32_t>(i);
  std::stable_sort(list.begin(), list.end(), [](const NetCommand& a, const NetCommand& b) {
    return a.player != b.player ? a.player < b.player : a.sequence < b.sequence;
  });
  // Whatever a command does when executed, it must not queue orders of its own.
  struct QueueingOff {
    explicit QueueingOff(bool& flag) : flag_(flag) { flag_ = false; }
    ~QueueingOff() { flag_ = true; }
    bool& flag_;
  } off(queueing_);
  const std::vector<NetCommand> commands = std::move(list);
  list.clear();
  for (const NetCommand& command : commands) {
    if (mode_ == ModePlayback || networked_) hooks_->ExecuteCommand(command);
    // Recorded only when the stream will be saved: a network game always runs in mode 0.
    if (mode_ == ModeRecord) replayer_.RecordCommand(command);
  }
}

void NetGame::Refuse(int sender, const wchar_t* kind, const std::function<std::wstring()>& why) {
  const SteadyTime now = Now();
  // Logged before it is counted: whoever watches the count from another thread finds the line written.
  packetLog_.Note(sender, kind, [sender, &why] { return (common::format(L"NetGame: packet of player %d refused: %s") % sender % why()).str(); },
                  now);
  ++refusedPackets_;
  // Only the host removes players; a joiner that dropped its host would end its own game.
  if (!badPackets_.Count(sender, now) || !peer_.IsHosting()) return;
  packetLog_.Note(PacketLog::Joiners, DroppedKind, [sender] {
    return (common::format(L"NetGame: player %d dropped after %d refused packets within %d s") % sender % MaxRefusedPackets %
            static_cast<int>(RefusalWindow.count())).str();
  }, now);
  peer_.DropOther(sender);
}

void NetGame::DropStale(int sender, int tick) {
  const int now = tick_;
  packetLog_.Note(sender, StaleKind, [sender, tick, now] {
    return (common::format(L"NetGame: packet of player %d dropped: tick %d already past at tick %d") % sender % tick % now).str();
  }, Now());
  ++stalePackets_;
}

void NetGame::AppendReceived(int sender, const std::uint8_t* data, std::size_t size) {
  TickPacketHeader header;
  const PacketFault fault = CheckTickPacket(data, size, sender, header);
  if (fault != PacketFault::None) {
    Refuse(sender, PacketFaultText(fault), [fault] { return std::wstring(PacketFaultText(fault)); });
    return;
  }
  if (header.tick > tick_ + MaxTicksAhead) {
    const int now = tick_;
    Refuse(sender, AheadKind, [&header, now] { return (common::format(L"tick %d beyond the game's %d") % header.tick % now).str(); });
    return;
  }
  bool known = false;
  {
    std::lock_guard<common::CriticalSection> lock(playerLock_);
    known = std::any_of(players_.begin(), players_.end(), [sender](const NetPlayer& p) { return p.id == sender; });
  }
  if (!known) {
    Refuse(sender, UnknownKind, [] { return std::wstring(UnknownKind); });
    return;
  }
  Received packet;
  packet.sender = sender;
  packet.bytes.assign(data, data + size);
  // Every command carries the player of the connection it came on, whatever its sender wrote.
  constexpr std::size_t playerField = 24;
  for (std::size_t at = TickPacketHeaderSize + playerField; at < size; at += NetCommand::WireSize) {
    const auto bits = static_cast<std::uint32_t>(sender);
    for (std::size_t b = 0; b < 4; ++b) packet.bytes[at + b] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
  bool kept = false;
  {
    std::lock_guard<common::CriticalSection> lock(receiveLock_);
    std::size_t& buffered = bufferedBytes_[sender];
    if (buffered + size <= MaxBufferedBytesPerPlayer) {
      buffered += size;
      received_.push_back(std::move(packet));
      ++arrivals_;
      kept = true;
    }
  }
  // Refused outside the lock: refusing may drop the player, whose going takes the lock.
  if (!kept) {
    Refuse(sender, WaitingKind, [] { return std::wstring(WaitingKind); });
    return;
  }
  arrived_.notify_all();
  // The seat's player has shown its loaded mission: the seat is taken for good, and those waiting for
  // it are told so now (AnswerSeatWanted counts the packet as shown).
  if (header.tick == 0 && !begun_ && peer_.IsHosting()) peer_.ReviewSeatWaiters();
  if (size != TickPacketHeaderSize) {
    packetLog_.Note(sender, ReceivedKind, [size] { return (common::format(L"Message received %d bytes") % size).str(); }, Now());
  }
}

void NetGame::AddPlayer(int id) {
  const NetInterface::PeerInfo info = peer_.GetPeerInfo(id);
  {
    std::lock_guard<common::CriticalSection> lock(playerLock_);
    NetPlayer player;
    player.id = id;
    player.name = info.name.substr(0, NetInterface::MaxNameLength);
    players_.push_back(std::move(player));
  }
  // This machine's own player once; any other as it comes, a line of the seat's kind.
  const auto connected = [&info] { return (common::format(L"Player %s connected") % NameForLog(info.name)).str(); };
  if (info.local) {
    debug::LogLine(connected());
  } else {
    packetLog_.Note(PacketLog::Joiners, TookSeatKind, connected, Now());
  }
  if (info.local) ownPlayerId_ = id;
  if (info.host) hostPlayerId_ = id;
  NoteArrival();
}

net::Result NetGame::OnMessage(net::MessageId id, void* message) {
  try {
    switch (id) {
      case net::MessageId::CreatePlayer:
        AddPlayer(static_cast<int>(static_cast<net::CreatePlayerMessage*>(message)->player));
        return net::Result::Ok;
      case net::MessageId::DestroyPlayer: {
        const auto& destroyed = *static_cast<net::DestroyPlayerMessage*>(message);
        const int player = static_cast<int>(destroyed.player);
        // This machine's own close takes every player with it, the other one too: nobody left it then.
        const bool ownClose = destroyed.reason == net::DestroyReason::Left;
        if (player == ownPlayerId_) {
          // Out of a session that ended under it, this machine said so already.
          if (!sessionLost_) debug::LogText(L"NetGame: this machine leaves the session");
        } else if (!ownClose) {
          const std::wstring why = LeavingText(destroyed.reason, player);
          packetLog_.Note(PacketLog::Joiners, LeftSeatKind, [player, &why] {
            return (common::format(L"Player disconnected\nNetGame: player %d left the session: %s") % player % why).str();
          }, Now(), 2);
        }
        // The session cannot outlive its host: its going, for whatever reason, ends the session here at
        // once, before the game could run a tick without it (the session's end follows it).
        if (player == hostPlayerId_ && player != ownPlayerId_ && !ownClose && !closing_) LoseSession();
        RemovePlayer(player);
        return net::Result::Ok;
      }
      case net::MessageId::IndicateConnect:
        return acceptConnections_ ? net::Result::Ok : net::Result::HostRejectedConnection;
      case net::MessageId::SeatWanted:
        return AnswerSeatWanted(static_cast<net::SeatWantedMessage*>(message)->playerName);
      case net::MessageId::CheckJoiner:
        return AnswerCheckJoiner(*static_cast<net::CheckJoinerMessage*>(message));
      case net::MessageId::Receive: {
        // Logged with its size when it is taken, as refused ones are when they are refused.
        const auto& receive = *static_cast<net::ReceiveMessage*>(message);
        AppendReceived(static_cast<int>(receive.sender), receive.data, receive.size);
        return net::Result::Ok;
      }
      case net::MessageId::TerminateSession: {
        if (!closing_) LoseSession();
        // The table empties, this machine's own player last; what the host sent before it went stays
        // to be read at its ticks.
        const int own = ownPlayerId_;
        for (int player : PlayerIds()) {
          if (player != own) RemovePlayer(player);
        }
        RemovePlayer(own);
        return net::Result::Ok;
      }
      default:
        return peer_.OnMessage(id, message);
    }
  } catch (const common::exception& error) {
    // Nothing may escape to the peer's thread: the failure goes to the log instead.
    const std::wstring text = error.message();
    packetLog_.Note(PacketLog::Joiners, FailedKind, [&text] { return L"NetGame: " + text; }, Now());
  }
  return net::Result::Ok;
}

std::wstring NetGame::LeavingText(platform::net::DestroyReason reason, int player) const {
  const bool host = player == hostPlayerId_;
  switch (reason) {
    case net::DestroyReason::ConnectionLost:
      return host ? L"its connection ended (the host quit, or let this player go)" : L"its connection ended (it quit, or its connection broke)";
    case net::DestroyReason::BadData:
      return L"it sent what the session's protocol does not allow";
    case net::DestroyReason::Overflow:
      return L"it did not read what was sent to it";
    case net::DestroyReason::Removed:
      return L"this host let it go";
    case net::DestroyReason::Left:
      break;
  }
  return L"this machine left";
}

net::Result NetGame::AnswerSeatWanted(const std::wstring& joiner) {
  if (begun_ || !acceptConnections_) return net::Result::HostRejectedConnection;
  std::vector<int> unshown;
  {
    std::lock_guard<common::CriticalSection> lock(playerLock_);
    for (const NetPlayer& player : players_) {
      if (player.id != ownPlayerId_ && player.tick < 0) unshown.push_back(player.id);
    }
  }
  {
    // A first packet that came and waits to be read shows the player's mission as well.
    std::lock_guard<common::CriticalSection> lock(receiveLock_);
    for (const Received& packet : received_) unshown.erase(std::remove(unshown.begin(), unshown.end(), packet.sender), unshown.end());
  }
  // The seat is taken by a player ready to play: the game begins as soon as its packet is read.
  if (unshown.empty()) return net::Result::SessionFull;
  std::wstring players;
  for (int id : unshown) players += (players.empty() ? L"" : L", ") + std::to_wstring(id);
  const int timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(seats_.GetTimeout()).count());
  packetLog_.Note(PacketLog::Joiners, SeatKind, [&] {
    return (common::format(L"NetGame: joiner %s waits for a seat: the session is full, and player %s has shown no loaded mission yet "
                           L"(a seat not shown within %d s of the session being full is given back)") %
            NameForLog(joiner) % players % timeout).str();
  }, Now());
  return net::Result::Pending;
}

net::Result NetGame::AnswerCheckJoiner(net::CheckJoinerMessage& check) {
  const MissionId own = GetMission();
  if (!own.IsKnown()) {
    packetLog_.Note(PacketLog::Joiners, UnloadedKind, [&] {
      return (common::format(L"NetGame: joiner %s waits: this machine's mission is not loaded yet") % NameForLog(check.playerName)).str();
    }, Now());
    return net::Result::Pending;
  }
  MissionId joiner;
  if (DecodeMission(check.game.data(), check.game.size(), joiner) && joiner == own) return net::Result::Ok;
  packetLog_.Note(PacketLog::Joiners, OtherMissionKind, [&] {
    return (common::format(L"NetGame: joiner %s refused: it plays %s, this machine %s: the join cannot succeed") %
            NameForLog(check.playerName) % DescribeMission(check.game) % DescribeMission(own)).str();
  }, Now());
  check.reply = EncodeMission(own);
  return net::Result::OtherGame;
}

void NetGame::RemovePlayer(int id) {
  // Once the game began, a player who leaves had its packets sent before it went: the other machine
  // still reads them at their ticks, so it runs the leaver's last orders as the leaver did. Before,
  // nobody ran a tick with it, and nothing of it counts: the host waits for the next joiner.
  const bool keep = begun_ && id != ownPlayerId_;
  {
    std::lock_guard<common::CriticalSection> lock(playerLock_);
    const auto gone = std::find_if(players_.begin(), players_.end(), [id](const NetPlayer& p) { return p.id == id; });
    if (gone != players_.end()) {
      if (keep) leaving_.push_back(*gone);
      players_.erase(gone);
    }
  }
  if (ownPlayerId_ == id) ownPlayerId_ = -1;
  // What was counted of its bad packets goes with it: a joiner that comes and goes again and again is
  // a new player each time, and leaves nothing behind.
  badPackets_.Forget(id);
  {
    std::lock_guard<common::CriticalSection> lock(receiveLock_);
    if (!keep) {
      received_.erase(std::remove_if(received_.begin(), received_.end(), [id](const Received& r) { return r.sender == id; }),
                      received_.end());
      bufferedBytes_.erase(id);
    }
    ++arrivals_;
  }
  arrived_.notify_all();
}

void NetGame::LoseSession() {
  {
    std::lock_guard<common::CriticalSection> lock(playerLock_);
    if (sessionLost_) return;
    for (const std::vector<NetPlayer>* list : {&players_, &leaving_}) {
      for (const NetPlayer& player : *list) {
        if (player.id != ownPlayerId_) endedWith_.push_back(player.id);
      }
    }
    sessionLost_ = true;
  }
  debug::LogText(L"NetGame: the session ended under this machine (its host went, or let this player go): it plays no tick alone");
  NoteArrival();
}

void NetGame::EndGame() {
  if (over_) return;
  over_ = true;
  if (begun_) {
    debug::LogFormat(common::format(L"NetGame: the network game is over on this machine at tick %d: it is no longer in the session") %
                     tick_.load());
  } else {
    debug::LogText(L"NetGame: the network game is over on this machine before it began: it is no longer in the session");
  }
  hooks_->EndSession();
}

void NetGame::ClearPlayers() {
  {
    std::lock_guard<common::CriticalSection> lock(playerLock_);
    players_.clear();
    leaving_.clear();
    endedWith_.clear();
  }
  ownPlayerId_ = -1;
  {
    std::lock_guard<common::CriticalSection> lock(receiveLock_);
    received_.clear();
    bufferedBytes_.clear();
    ++arrivals_;
  }
  arrived_.notify_all();
}

std::vector<NetPlayer> NetGame::GetPlayers() const {
  std::lock_guard<common::CriticalSection> lock(playerLock_);
  return players_;
}

void NetGame::SaveReplay(const std::wstring& fileName) {
  if (mode_ != ModeRecord) return;
  replayer_.Save(poly::PolyContext().Confined().GetSubContext(ReplayFolder, true), fileName);
}

void NetGame::LoadReplay(const std::wstring& fileName) {
  if (mode_ != ModePlayback) return;
  replayer_.Load(poly::PolyContext().Confined().GetSubContext(ReplayFolder), fileName);
}

}  // namespace network
