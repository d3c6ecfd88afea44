#include "Network/NetInterface.h"

#include <algorithm>
#include <thread>

#include "Foundation/common/Exception.h"

namespace net = platform::net;

namespace {

// Why a host turned a joiner away, as the joiner is told.
const wchar_t* RefusalText(net::Result result) {
  return result == net::Result::SessionFull ? L"the session is full" : L"the host's game has begun";
}

// A host of another version of the network protocol never takes this program.
common::failure VersionRefusal(const common::SourceLocation& where, int hostVersion) {
  common::failure refusal(where, L"NetInterface: Join refused (the host speaks version %d of the network protocol, this program version %d)");
  refusal % hostVersion % static_cast<int>(net::Peer::ProtocolVersion());
  return refusal;
}

}  // namespace

NetInterface& NetInterface::Instance() { return common::Singleton<NetInterface>::Instance(); }

NetInterface::NetInterface() = default;

NetInterface::~NetInterface() { Close(); }

void NetInterface::Reset() {
  Close();
  SessionName.clear();
  Port = DefaultPort;
  HostAddress.clear();
  Options = net::PeerOptions();
  Clock = std::chrono::steady_clock::now;
  hosting_ = 0;
  application_ = net::Guid();
}

void NetInterface::RequirePeer(const wchar_t* failureText) const {
  if (!peer_) throw common::failure(COMMON_HERE, failureText);
}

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
  peer_ = std::move(peer);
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
  desc.maxPlayers = static_cast<std::uint32_t>(std::max(maxPlayers, 0));
  desc.sessionName = SessionName.substr(0, MaxNameLength);
  std::uint16_t bound = 0;
  const net::Result result = peer_->Host(desc, static_cast<std::uint16_t>(Port), &bound);
  if (result == net::Result::PortInUse) throw common::failure(COMMON_HERE, L"NetInterface: Host port conflict");
  if (result != net::Result::Ok) throw common::failure(COMMON_HERE, L"NetInterface: Host failed");
  Port = bound;
  sessionPlayers_ = maxPlayers;
}

void NetInterface::EnumHosts() {
  RequireTransport(L"NetInterface: EnumHosts failed");
  if (Port == 0) throw common::failure(COMMON_HERE, L"NetInterface: AddComponent failed");
  StopEnumeration();
  net::Handle handle = 0;
  const net::Result result =
      peer_->EnumHosts(application_, net::Address{HostAddress, static_cast<std::uint16_t>(Port)}, EnumRetryInterval, handle);
  if (result != net::Result::Ok) throw common::failure(COMMON_HERE, L"NetInterface: EnumHosts failed");
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  enumeration_ = handle;
}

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

void NetInterface::OnEnumHostsResponse(const net::EnumHostsResponseMessage& response) {
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  const std::wstring name = response.application.sessionName.substr(0, MaxNameLength);
  for (FoundHost& host : hosts_) {
    if (host.desc.instance != response.application.instance) continue;
    host.desc = response.application;
    host.sessionName = name;
    host.version = response.version;
    return;
  }
  hosts_.push_back(FoundHost{response.application, response.host, name, response.version});
}

bool NetInterface::FindHost(const std::wstring& sessionName, FoundHost& found) const {
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  const std::wstring wanted = sessionName.substr(0, MaxNameLength);
  for (const FoundHost& host : hosts_) {
    if (host.sessionName != wanted) continue;
    found = host;
    return true;
  }
  return false;
}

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

void NetInterface::Join(const std::wstring& sessionName, const std::function<bool()>& pump, std::chrono::milliseconds timeout) {
  RequirePeer(L"NetInterface: Connect failed");
  // A host that turned this player away is asked again after a pause, not at once.
  constexpr std::chrono::milliseconds retryPause(500);
  const auto giveUp = Clock() + timeout;
  auto nextAttempt = Clock();
  net::Result lastFailure = net::Result::Ok;
  int refusingVersion = 0;
  bool inFlight = false;
  bool joined = false;
  int players = 0;
  const auto abandon = [&] {
    net::Handle handle = 0;
    {
      std::lock_guard<common::CriticalSection> lock(hostListLock_);
      handle = inFlight ? connecting_ : 0;
    }
    if (handle != 0) peer_->CancelAsyncOperation(handle);
  };
  while (!joined) {
    if (pump && !pump()) {
      abandon();
      throw common::failure(COMMON_HERE, L"NetInterface: Join cancelled");
    }
    if (inFlight) {
      {
        std::lock_guard<common::CriticalSection> lock(hostListLock_);
        if (connectDone_) {
          inFlight = false;
          connecting_ = 0;
          joined = connectResult_ == net::Result::Ok;
          if (!joined) lastFailure = connectResult_;
          refusingVersion = connectHostVersion_;
          nextAttempt = Clock() + retryPause;
        }
      }
      // A host that does not take this player now never will: its game has begun, it is full, or it
      // speaks another version.
      if (lastFailure == net::Result::HostRejectedConnection || lastFailure == net::Result::SessionFull) {
        throw common::failure(COMMON_HERE, L"NetInterface: Join refused (%s)") % RefusalText(lastFailure);
      }
      if (lastFailure == net::Result::InvalidVersion) throw VersionRefusal(COMMON_HERE, refusingVersion);
    } else if (Clock() >= nextAttempt) {
      FoundHost host;
      if (FindHost(sessionName, host)) {
        if (host.version != net::Peer::ProtocolVersion()) throw VersionRefusal(COMMON_HERE, host.version);
        hosting_ = 0;
        players = static_cast<int>(host.desc.maxPlayers);
        {
          std::lock_guard<common::CriticalSection> lock(hostListLock_);
          connectDone_ = false;
        }
        // The peer writes the handle before its result can reach the handler.
        const net::Result started = peer_->Connect(host.desc, host.address, &connecting_);
        inFlight = started == net::Result::Pending;
        if (!inFlight) {
          lastFailure = started;
          nextAttempt = Clock() + retryPause;
        }
      }
    }
    if (joined) break;
    // An attempt under way is the peer's to end: it times out of itself, unless the host keeps this
    // player waiting for a seat that may come free.
    if (!inFlight && Clock() >= giveUp) {
      if (lastFailure == net::Result::Ok) throw common::failure(COMMON_HERE, L"NetInterface: Join timed out");
      throw common::failure(COMMON_HERE, L"NetInterface: Join timed out (%s)") % net::ResultText(lastFailure);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sessionPlayers_ = players;
  StopEnumeration();
}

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
}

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
    }
  }
  return net::Result::Ok;
}

bool NetInterface::IsEnumerating() const {
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  return enumeration_ != 0;
}

std::vector<NetInterface::FoundHost> NetInterface::GetFoundHosts() const {
  std::lock_guard<common::CriticalSection> lock(hostListLock_);
  return hosts_;
}

int NetInterface::GetLocalPlayer() const { return peer_ ? static_cast<int>(peer_->GetLocalPlayer()) : 0; }

namespace network {

std::wstring NameForLog(const std::wstring& name) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  for (wchar_t c : name.substr(0, NetInterface::MaxNameLength)) {
    const auto code = static_cast<std::uint32_t>(c);
    if (c == L'\\') {
      text += L"\\\\";
    } else if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0) || code == 0x2028 || code == 0x2029) {
      text += L"\\x";
      if (code > 0xff) {
        text += digits[(code >> 12) & 0xf];
        text += digits[(code >> 8) & 0xf];
      }
      text += digits[(code >> 4) & 0xf];
      text += digits[code & 0xf];
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace network
