#pragma once
// The process's network session in a role, as the program takes it at start-up: alone, hosting a
// session, or joined to a host on this machine (another session in the test, OtherHost).
#include <chrono>

#include "Network/NetGame.h"
#include "Network/NetInterface.h"

enum class Role { Alone, Hosting, Joining };

// A host of "Session" for two players on a free port of this machine, over a peer of its own.
class OtherHost {
 public:
  OtherHost() {
    session_.Start();
    peer_.Port = 0;
    peer_.Host(2);
  }
  int Port() const { return peer_.Port; }

 private:
  NetInterface peer_;
  network::NetGame session_{peer_};
};

inline void TakeRole(Role role, int hostPort) {
  network::NetGame& net = network::NetGame::Instance();
  NetInterface& peer = NetInterface::Instance();
  net.Reset();
  if (role == Role::Alone) return;
  net.Start();
  peer.SetPeerInfo(L"Here");
  if (role == Role::Hosting) {
    peer.Port = 0;
    peer.Host(2);
    return;
  }
  peer.Port = hostPort;
  peer.HostAddress = "127.0.0.1";
  peer.EnumHosts();
  // The role is the peer's, whatever the join's end: the join is left as soon as the host answers
  // (OtherHost, which loads no mission, keeps every joiner waiting). A bound only a lost host reaches.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  peer.Join(network::NetGame::SessionName, [giveUp](const NetInterface::JoinStatus& status) {
    return status.phase != NetInterface::JoinStatus::Phase::Waiting && std::chrono::steady_clock::now() < giveUp;
  });
}

inline void LeaveRole() {
  network::NetGame::Instance().Reset();
  NetInterface::Instance().Reset();
}
