#pragma once
// The peer interface of network games: one peer that hosts a session or finds and joins one by name,
// names the local player and sends each tick's packet to the other players. Every failure is fatal: a
// common::failure that names the call.
//
// No peer transport exists yet: Initialize fails, so a network game ends start-up with
// "NetInterface: Initialize Failed", and every call that needs a peer fails with its own text.
#include <string>

#include "Foundation/common/Singleton.h"

class NetInterface {
 public:
  static constexpr int DefaultPort = 1315;
  // Player and session names are cut to this many characters.
  static constexpr std::size_t MaxNameLength = 259;

  static NetInterface& Instance();

  // Back to the state of a new interface. For tests.
  void Reset();

  // Makes the peer for the application and its message handler.
  void Initialize(const std::wstring& applicationGuid);
  void SelectServiceProvider();
  void SetPeerInfo(const std::wstring& name);
  void Host(int maxPlayers);
  void EnumHosts();
  // True once joined to the found session of that name.
  bool ConnectTo(const std::wstring& sessionName);
  // Closes the peer, when there is one.
  void Close();

  bool HasPeer() const { return hasPeer_; }
  bool IsHosting() const { return hosting_ != 0; }

  std::wstring SessionName;
  int Port = DefaultPort;

 private:
  friend struct Loki::CreateUsingNew<NetInterface>;
  NetInterface() = default;
  NetInterface(const NetInterface&) = delete;
  NetInterface& operator=(const NetInterface&) = delete;

  void RequirePeer(const wchar_t* failureText) const;

  bool hasPeer_ = false;
  int hosting_ = 0;
  std::wstring application_;
};
