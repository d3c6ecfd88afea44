#pragma once
// The peer interface of network games: one peer that hosts a session or finds and joins one by name,
// names the local player, sends each tick's packet to the other player and answers player lookups.
// Every failure of the peer is fatal: a common::failure whose text starts with "NetInterface: " and
// names the call.
//
// The session's message handler (network::NetGame::OnMessage) runs on the peer's I/O thread and
// forwards what it does not handle to NetInterface::OnMessage. The host list, the running host
// enumeration and the connect in flight are guarded by the host-list lock; nothing here waits for the
// I/O thread while it holds that lock.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/common/CriticalSection.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Singleton.h"
#include "Platform/Net/Peer.h"

class NetInterface {
 public:
  using MessageHandler = platform::net::MessageHandler;

  static constexpr int DefaultPort = 1315;
  // Player and session names are cut to this many characters.
  static constexpr std::size_t MaxNameLength = platform::net::MaxNameLength;
  // How often a running host enumeration asks again.
  static constexpr std::chrono::milliseconds EnumRetryInterval{1000};
  // A found host that has not answered the enumeration for this long is forgotten: it went, and one
  // that starts again under its name is another.
  static constexpr std::chrono::milliseconds HostSilence{5000};
  // The most found hosts kept; beyond them the one silent longest is forgotten.
  static constexpr std::size_t MaxFoundHosts = 64;
  // A join asks a host that turned it away again after this pause, and one it could not reach after
  // the shorter one.
  static constexpr std::chrono::milliseconds RefusalPause{2000};
  static constexpr std::chrono::milliseconds RetryPause{500};

  // A host that answered the enumeration.
  struct FoundHost {
    platform::net::ApplicationDesc desc;
    platform::net::Address address;
    std::wstring sessionName;
    // Its network protocol version: another than this program's cannot be joined.
    std::uint16_t version = 0;
    // When it last answered, on the interface's clock.
    std::chrono::steady_clock::time_point answered;
  };

  // Where a join stands, as the player is shown it.
  struct JoinStatus {
    enum class Phase {
      // No host of the session answers.
      Looking,
      // A host answers: this player asks it for the seat.
      Asking,
      // The host keeps this player waiting for its seat, which may come free.
      Waiting,
      // The host turned this player away (refusal); it is asked again after a pause.
      Full,
    };
    Phase phase = Phase::Looking;
    // Full: SessionFull, or HostRejectedConnection (the host's game has begun).
    platform::net::Result refusal = platform::net::Result::Ok;
    // The host asked, from Asking on.
    platform::net::Address host;
  };

  struct PeerInfo {
    std::wstring name;
    bool local = false;
    // The player that hosts the session.
    bool host = false;
  };

  static NetInterface& Instance();
  NetInterface();
  ~NetInterface();
  NetInterface(const NetInterface&) = delete;
  NetInterface& operator=(const NetInterface&) = delete;

  // Back to the state of a new interface. For tests.
  void Reset();

  // Makes the peer for the application (a GUID in registry form) and its message handler.
  void Initialize(const std::wstring& applicationGuid, MessageHandler handler);
  void SelectServiceProvider();
  void SetPeerInfo(const std::wstring& name);
  // The game this program plays, as the join compares it (network::EncodeMission of its mission): a
  // joiner brings it to the host, a host's session judges joiners by its own. Kept for a peer made
  // later.
  void SetGameData(const std::vector<std::uint8_t>& game);
  // Host's failure when the port is held by another program: "NetInterface: Host port conflict".
  class PortHeld : public common::failure {
   public:
    using common::failure::failure;
  };
  // Join's refusal by a host of another mission, or of the same over other data.
  class OtherMission : public common::failure {
   public:
    using common::failure::failure;
  };
  // Hosts SessionName on Port for that many players, the host included: 2 (1 hosts for nobody else);
  // Port 0 takes a free port and Port becomes it.
  void Host(int maxPlayers);
  // Starts asking for hosts of the application on Port, at HostAddress (empty: on the local network
  // and this machine), until a join succeeds or the peer closes.
  void EnumHosts();
  void OnEnumHostsResponse(const platform::net::EnumHostsResponseMessage& response);
  // Joins the found session of that name, waiting for the result. False when no such session was found
  // or the host did not take this player.
  bool ConnectTo(const std::wstring& sessionName);
  // Joins the session of that name, and never gives up: waits until a host of that name answers the
  // running enumeration (the one that answered last, of those not silent for HostSilence), asks it
  // for the seat, waits as long as the host says so, and asks again after RefusalPause when the host
  // turns this player away (its session is full, or its game has begun: its seat may come free, or the
  // session end and another begin under the name), after RetryPause when the host could not be reached
  // (a host that went, or answered for another session, is forgotten and looked for again). Calls
  // pump about every millisecond with where the join stands; when pump answers false (the player
  // leaves) the join ends there and Join returns false, having left nothing behind. True once this
  // player is in the session. Only a host that speaks another version of the network protocol, or plays
  // another mission, ends it, as no wait changes that: "NetInterface: Join refused (the host speaks
  // version H of the network protocol, this program version P)", "NetInterface: Join refused (the host
  // of session NAME plays the mission "M" (its data's digest D), this program the mission ...: the join
  // cannot succeed)".
  bool Join(const std::wstring& sessionName, const std::function<bool(const JoinStatus&)>& pump);
  PeerInfo GetPeerInfo(int player) const;
  // To the other player, guaranteed; the result is the peer's and is not judged.
  platform::net::Result SendToOther(const void* data, std::size_t size);
  // On the host: closes the connection to the other player, who leaves the session, when it is still
  // that player (Peer::DropOther); nothing without a peer or on a joiner. May be called from the
  // message handler.
  void DropOther(int player);
  // On the host: the handler is asked again about every joiner waiting for the seat
  // (Peer::ReviewSeatWaiters); nothing without a peer.
  void ReviewSeatWaiters();
  // Closes the peer, when there is one.
  void Close();

  // The handler for what the session does not handle itself.
  platform::net::Result OnMessage(platform::net::MessageId id, void* message);

  bool HasPeer() const { return peer_ != nullptr; }
  bool IsHosting() const { return hosting_ != 0; }
  // How many players the session is for, the host included: what the host was started with, or what
  // the joined host announced; 0 before either.
  int GetSessionPlayers() const { return sessionPlayers_; }
  bool IsEnumerating() const;
  std::vector<FoundHost> GetFoundHosts() const;
  int GetLocalPlayer() const;

  std::wstring SessionName;
  int Port = DefaultPort;
  // Where EnumHosts asks: an IPv4 address or "localhost"; empty for the local network and this machine.
  std::string HostAddress;
  // The peer's limits and, for tests, its link shim; taken by Initialize.
  platform::net::PeerOptions Options;
  // The clock of Join's pauses and of the found hosts' silence; tests drive their own.
  std::function<std::chrono::steady_clock::time_point()> Clock = std::chrono::steady_clock::now;

 private:
  void RequirePeer(const wchar_t* failureText) const;
  void RequireTransport(const wchar_t* failureText) const;
  bool FindHost(const std::wstring& sessionName, FoundHost& found) const;
  void ForgetHost(const platform::net::Guid& instance);
  void StopEnumeration();

  std::unique_ptr<platform::net::Peer> peer_;
  int hosting_ = 0;
  std::atomic<int> sessionPlayers_{0};
  bool providerSelected_ = false;
  platform::net::Guid application_;

  mutable common::CriticalSection hostListLock_;
  platform::net::Handle enumeration_ = 0;
  std::vector<FoundHost> hosts_;
  // The connect Join waits for: its handle (written by the peer before its result can come), and the
  // result once it came.
  platform::net::Handle connecting_ = 0;
  bool connectDone_ = false;
  // The host said that it keeps the connect waiting for the seat.
  bool connectKeptWaiting_ = false;
  platform::net::Result connectResult_ = platform::net::Result::Ok;
  std::uint16_t connectHostVersion_ = 0;
  // The host's game, when it turned this player away for another.
  std::vector<std::uint8_t> connectHostGame_;
  std::vector<std::uint8_t> gameData_;
};

namespace network {

// A player, session or mission name as it may enter the log: control characters written as escapes
// and backslashes doubled, its start and end kept within NetInterface::MaxNameLength characters
// (platform::QuoteText).
std::wstring NameForLog(const std::wstring& name);

}  // namespace network
