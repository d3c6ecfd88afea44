/*
 * Holds the one peer of a network game and turns its failing calls into exceptions, return values
 * or another try. The main path is Initialize, SelectServiceProvider, then Host, or EnumHosts
 * followed by Join or ConnectTo. Answers reach OnMessage on the peer's I/O thread, which fills the
 * host list and records the result of the connect in flight; Join polls both from its own thread.
 * The host-list lock guards this shared state, and calls that make the peer report back run
 * outside it, because the handler takes the same lock. Close undoes the provider choice and the
 * host list, so a new game repeats the sequence.
 */
#include "Network/NetInterface.h"

#include <algorithm>
#include <thread>

#include "Foundation/common/Exception.h"
#include "Network/NetMission.h"
#include "Platform/Text/QuotedText.h"

namespace net = platform::net;

namespace {

// A host of another version of the network protocol never takes this program. The player reads it in
// a box: it says what happened, with no place in the source.
common::failure VersionRefusal(int hostVersion) {
  common::failure refusal(L"NetInterface: Join refused (the host speaks version %d of the network protocol, this program version %d)");
  refusal % hostVersion % static_cast<int>(net::Peer::ProtocolVersion());
  return refusal;
}

// A host of another mission, or of the same over other data, never takes this program either.
NetInterface::OtherMission MissionRefusal(const std::wstring& session, const std::vector<std::uint8_t>& hostGame,
                                          const std::vector<std::uint8_t>& own) {
  // The host's game is bytes received from it. When they don't decode, DescribeMission still
  // yields a phrase, so the refusal has a complete text whatever the host sent.
  NetInterface::OtherMission refusal(L"NetInterface: Join refused (the host of session %s plays %s, this program %s: the join cannot succeed)");
  refusal % network::NameForLog(session) % network::DescribeMission(hostGame) % network::DescribeMission(own);
  return refusal;
}

}  // namespace

NetInterface& NetInterface::Instance() { return common::Singleton<NetInterface>::Instance(); }

NetInterface::NetInterface() = default;

NetInterface::~NetInterface() { Close(); }

// Close alone keeps the session name, port, address, options, clock, game data and hosting flag,
// so they carry over to the next peer; Reset puts these back as well.
void NetInterface::Reset() {
  Close();
  SessionName.clear();
  Port = DefaultPort;
  HostAddress.clear();
  Options = net::PeerOptions();
  Clock = std::chrono::steady_clock::now;
  gameData_.clear();
  hosting_ = 0;
  application_ = net::Guid();
}

void NetInterface::RequirePeer(const wchar_t* failureText) const {
  if (!peer_) throw common::failure(COMMON_HERE, failureText);
}

// Close clears the provider flag, so SelectServiceProvider is needed again after it. The port
// check makes the later casts to 16 bits exact: 65536 would otherwise turn into 0, which Host
// takes as a request for a free port.
void NetInterface::RequireTransport(const wchar_t* failureText) const {
  if (!providerSelected_) throw common::failure(COMMON_HERE, L"NetInterface: SetSP failed");
  if (Port < 0 || Port > 65535) throw common::failure(COMMON_HERE, L"NetInterface: AddComponent failed");
  RequirePeer(failureText);
}

void NetInterface::Initialize(const std::wstring& applicationGuid, MessageHandler handler) {
  net::Guid application;
  if (!net::Guid::Parse(applicationGuid, application)) throw common::failure(COMMON_HERE, L"NetInterface: Initialize Failed");
  application_ = application;
  if (peer_) throw common::failure(COMMON_HERE, L"NetInterface: Initialize Failed");
  auto peer = std::make_unique<net::Peer>();
  if (peer->Initialize(std::move(handler), Options) != net::Result::Ok) {
    throw common::failure(COMMON_HERE, L"NetInterface: Initialize Failed");
  }
  peer->SetGameData(gameData_);
  // The peer becomes the member only after it has started and has the game data. A throw before
  // this destroys the local one, and HasPeer stays false.
  peer_ = std::move(peer);
}

void NetInterface::SetGameData(const std::vector<std::uint8_t>& game) {
  gameData_ = game;
  if (peer_) peer_->SetGameData(gameData_);
}

void NetInterface::SelectServiceProvider() {
  // Our peer has one transport; what is left to check is that there is a peer to carry it.
  RequirePeer(L"NetInterface: EnumServiceProviders failed!");
  providerSelected_ = true;
}

void NetInterface::SetPeerInfo(const std::wstring& name) {
  RequirePeer(L"NetInterface: SetPeerInfo failed");
  if (peer_->SetPeerInfo(name.substr(0, MaxNameLength)) != net::Result::Ok) {
    throw common::failure(COMMON_HERE, L"NetInterface: SetPeerInfo failed");
  }
}

void NetInterface::Host(int maxPlayers) {
  hosting_ = 1;
  RequireTransport(L"NetInterface: Host failed");
  net::ApplicationDesc desc;
  desc.application = application_;
  // A negative count becomes 0 before the cast; unsigned, -1 would read as 4294967295 players.
  desc.maxPlayers = static_cast<std::uint32_t>(std::max(maxPlayers, 0));
  desc.sessionName = SessionName.substr(0, MaxNameLength);
  std::uint16_t bound = 0;
  const net::Result result = peer_->Host(desc, static_cast<std::uint16_t>(Port), &bound);
  if (result == net::Result::PortInUse) throw PortHeld(COMMON_HERE, L"NetInterface: Host port conflict");
  if (result != net::Result::Ok) throw common::failure(COMMON_HERE, L"NetInterface: Host failed");
  // Written only after success, so a failed Host leaves Port as the caller set it. With Port 0
  // this is where the port really bound becomes known.
  Port = bound;
  sessionPlayers_ = maxPlayers;
}

void NetInterface::EnumHosts() {
  RequireTransport(L"NetInterface: EnumHosts failed");
  // Port 0 passes RequireTransport because Host may pick a free port, but asking for hosts needs a
  // definite one.
  if (Port == 0) throw common::failure(COMMON_HERE, L"NetInterface: AddComponent failed");
  StopEnumeration();
  net::Handle handle = 0;
  const net::Result result =
      peer_->EnumHosts(application_, net::Address{HostAddress, static_cast<std::uint16_t>(Port)}, EnumRetryInterval, handle);
  if (result != net::Result::Ok) throw common::failure(COMMON_HERE, L"NetInterface: EnumHosts failed");
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  enumeration_ = handle;
}

// Takes the handle under the lock, cancels without it, then locks again. By then OnMessage may
// have zeroed the handle on completion; the comparison clears it only if it is still the one
// cancelled here.
void NetInterface::StopEnumeration() {
  net::Handle handle = 0;
  {
    std::lock_guard<common::CriticalSection> lock(hostListLock_);
    handle = enumeration_;
  }
  // Outside the lock: the peer reports the end to the handler, which takes it.
  if (handle != 0 && peer_) peer_->CancelAsyncOperation(handle);
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  if (enumeration_ == handle) enumeration_ = 0;
}

// The list has one entry for each instance GUID, not for each name: a repeated answer refreshes
// its entry and keeps the address of the first. Silent hosts are removed only when a new instance
// is to be added, so readers must check the age themselves.
void NetInterface::OnEnumHostsResponse(const net::EnumHostsResponseMessage& response) {
  const auto now = Clock();
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  const std::wstring name = response.application.sessionName.substr(0, MaxNameLength);
  for (FoundHost& host : hosts_) {
    if (host.desc.instance != response.application.instance) continue;
    host.desc = response.application;
    host.sessionName = name;
    host.version = response.version;
    host.answered = now;
    return;
  }
  // Hosts that went silent make room; what the list holds stays bounded whatever answers.
  hosts_.erase(std::remove_if(hosts_.begin(), hosts_.end(), [now](const FoundHost& host) { return now - host.answered > HostSilence; }),
               hosts_.end());
  if (hosts_.size() >= MaxFoundHosts) {
    hosts_.erase(std::min_element(hosts_.begin(), hosts_.end(),
                                  [](const FoundHost& a, const FoundHost& b) { return a.answered < b.answered; }));
  }
  hosts_.push_back(FoundHost{response.application, response.host, name, response.version, now});
}

// Both names are cut to the same length, so an overlong wanted name still matches. Of two hosts
// with that name that answered 1 s and 3 s ago the first is taken; one silent for 6 s is passed
// over even while still listed. On false, `found` is untouched.
bool NetInterface::FindHost(const std::wstring& sessionName, FoundHost& found) const {
  const auto now = Clock();
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  const std::wstring wanted = sessionName.substr(0, MaxNameLength);
  const FoundHost* latest = nullptr;
  for (const FoundHost& host : hosts_) {
    if (host.sessionName != wanted || now - host.answered > HostSilence) continue;
    if (latest == nullptr || host.answered > latest->answered) latest = &host;
  }
  if (latest != nullptr) found = *latest;
  return latest != nullptr;
}

void NetInterface::ForgetHost(const net::Guid& instance) {
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  hosts_.erase(std::remove_if(hosts_.begin(), hosts_.end(), [&](const FoundHost& host) { return host.desc.instance == instance; }),
               hosts_.end());
}

// A single try: no handle is asked for, so Connect's own return value is the result, unlike in
// Join, where it arrives through OnMessage.
bool NetInterface::ConnectTo(const std::wstring& sessionName) {
  FoundHost host;
  if (!peer_ || !FindHost(sessionName, host) || host.version != net::Peer::ProtocolVersion()) return false;
  hosting_ = 0;
  // Not under the host-list lock: joining makes the peer call the handler, which may need it.
  if (peer_->Connect(host.desc, host.address) != net::Result::Ok) return false;
  sessionPlayers_ = static_cast<int>(host.desc.maxPlayers);
  StopEnumeration();
  return true;
}

// Each pass calls pump, then either looks at the connect in flight or, once nextAttempt has come,
// starts one. Pauses are times compared with Clock rather than sleeps, so pump keeps running
// through them and the player can leave at once.
bool NetInterface::Join(const std::wstring& sessionName, const std::function<bool(const JoinStatus&)>& pump) {
  using Phase = JoinStatus::Phase;
  RequirePeer(L"NetInterface: Connect failed");
  JoinStatus status;
  auto nextAttempt = Clock();
  FoundHost asked;
  bool inFlight = false;
  // Zeroing connecting_ after the cancel makes OnMessage ignore a completion that comes late, as
  // its handle matches nothing any more.
  const auto abandon = [&] {
    net::Handle handle = 0;
    {
      std::lock_guard<common::CriticalSection> lock(hostListLock_);
      handle = inFlight ? connecting_ : 0;
    }
    if (handle != 0) peer_->CancelAsyncOperation(handle);
    std::lock_guard<common::CriticalSection> lock(hostListLock_);
    connecting_ = 0;
  };
  for (;;) {
    if (pump && !pump(status)) {
      abandon();
      return false;
    }
    if (inFlight) {
      bool done = false;
      bool keptWaiting = false;
      net::Result result = net::Result::Ok;
      int hostVersion = 0;
      std::vector<std::uint8_t> hostGame;
      {
        std::lock_guard<common::CriticalSection> lock(hostListLock_);
        done = connectDone_;
        keptWaiting = connectKeptWaiting_;
        result = connectResult_;
        hostVersion = connectHostVersion_;
        hostGame = connectHostGame_;
        // Cleared under the same lock that copies the result, so a finished connect is taken once.
        if (done) connecting_ = 0;
      }
      if (!done) {
        if (keptWaiting) status.phase = Phase::Waiting;
      } else {
        inFlight = false;
        if (result == net::Result::Ok) break;
        if (result == net::Result::InvalidVersion) throw VersionRefusal(hostVersion);
        if (result == net::Result::OtherGame) throw MissionRefusal(sessionName, hostGame, gameData_);
        if (result == net::Result::SessionFull || result == net::Result::HostRejectedConnection) {
          // Its seat may come free, or its session end and another begin under its name.
          status.phase = Phase::Full;
          status.refusal = result;
          // Refused at 10.0 s, the host is asked again from 12.0 s on; it stays in the host list
          // meanwhile, unlike one that could not be reached.
          nextAttempt = Clock() + RefusalPause;
        } else {
          // It went, answered for a session that is no more, or never answered: looked for again.
          ForgetHost(asked.desc.instance);
          status.phase = Phase::Looking;
          nextAttempt = Clock() + RetryPause;
        }
      }
    } else if (Clock() >= nextAttempt) {
      // Not finding a host sets no pause: the list is searched again on the next pass, so a
      // connect starts soon after an answer arrives.
      if (!FindHost(sessionName, asked)) {
        status.phase = Phase::Looking;
      } else {
        if (asked.version != net::Peer::ProtocolVersion()) throw VersionRefusal(asked.version);
        hosting_ = 0;
        {
          std::lock_guard<common::CriticalSection> lock(hostListLock_);
          // Both flags must be cleared before Connect, since the result can arrive on the I/O
          // thread before Connect returns. Clearing them afterwards could wipe it out, and the
          // loop would wait for a completion already gone.
          connectDone_ = false;
          connectKeptWaiting_ = false;
        }
        // The peer writes the handle before its result can reach the handler.
        const net::Result started = peer_->Connect(asked.desc, asked.address, &connecting_);
        // Only Pending promises a later completion. Any other result counts as a failed start and
        // is tried again after RetryPause.
        inFlight = started == net::Result::Pending;
        if (inFlight) {
          // A host that turned this player away stays the one it waits for until it answers otherwise.
          if (status.phase != Phase::Full || status.host.host != asked.address.host || status.host.port != asked.address.port) {
            status.phase = Phase::Asking;
          }
          status.host = asked.address;
        } else {
          nextAttempt = Clock() + RetryPause;
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sessionPlayers_ = static_cast<int>(asked.desc.maxPlayers);
  StopEnumeration();
  return true;
}

// Player ids are positive; 0, which GetLocalPlayer gives without a peer, fails here like an
// unknown player.
NetInterface::PeerInfo NetInterface::GetPeerInfo(int player) const {
  net::PlayerInfo info;
  if (!peer_ || player <= 0 || peer_->GetPeerInfo(static_cast<net::PlayerId>(player), info) != net::Result::Ok) {
    throw common::failure(COMMON_HERE, L"NetInterface: GetPeerInfo failed!");
  }
  return PeerInfo{info.name, info.local, info.host};
}

net::Result NetInterface::SendToOther(const void* data, std::size_t size) {
  if (!peer_) return net::Result::NotInitialized;
  return peer_->SendToOther(data, size);
}

void NetInterface::DropOther(int player) {
  if (peer_ && player > 0) peer_->DropOther(static_cast<net::PlayerId>(player));
}

void NetInterface::ReviewSeatWaiters() {
  if (peer_) peer_->ReviewSeatWaiters();
}

// The peer is closed and destroyed before the lock is taken, as its handler may need that lock to
// finish. May be called twice: the destructor calls it again after an explicit Close.
void NetInterface::Close() {
  if (peer_) peer_->Close();
  peer_.reset();
  sessionPlayers_ = 0;
  providerSelected_ = false;
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  enumeration_ = 0;
  hosts_.clear();
  connecting_ = 0;
  connectDone_ = false;
  connectKeptWaiting_ = false;
}

// Completions are told apart by handle, and 0 means no operation, so it never matches. Messages of
// other kinds are answered with Ok and otherwise ignored.
net::Result NetInterface::OnMessage(net::MessageId id, void* message) {
  if (id == net::MessageId::EnumHostsResponse) {
    OnEnumHostsResponse(*static_cast<net::EnumHostsResponseMessage*>(message));
  } else if (id == net::MessageId::AsyncOpComplete) {
    const auto& complete = *static_cast<net::AsyncOpCompleteMessage*>(message);
    std::lock_guard<common::CriticalSection> lock(hostListLock_);
    if (complete.handle != 0 && complete.handle == enumeration_) enumeration_ = 0;
    if (complete.handle != 0 && complete.handle == connecting_) {
      connectDone_ = true;
      connectResult_ = complete.result;
      connectHostVersion_ = complete.hostVersion;
      connectHostGame_ = complete.hostGame;
    }
  } else if (id == net::MessageId::KeptWaiting) {
    const auto& waiting = *static_cast<net::KeptWaitingMessage*>(message);
    std::lock_guard<common::CriticalSection> lock(hostListLock_);
    if (waiting.connect != 0 && waiting.connect == connecting_) connectKeptWaiting_ = true;
  }
  return net::Result::Ok;
}

bool NetInterface::IsEnumerating() const {
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  return enumeration_ != 0;
}

std::vector<NetInterface::FoundHost> NetInterface::GetFoundHosts() const {
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  // Returned as a copy made under the lock, so the caller can walk it while the I/O thread changes
  // the list.
  return hosts_;
}

int NetInterface::GetLocalPlayer() const { return peer_ ? static_cast<int>(peer_->GetLocalPlayer()) : 0; }

namespace network {

std::wstring NameForLog(const std::wstring& name) { return platform::QuoteText(name, NetInterface::MaxNameLength); }

}  // namespace network
