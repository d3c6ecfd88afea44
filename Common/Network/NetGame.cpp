#include "Network/NetGame.h"

#include "Foundation/poly/PolyContext.h"
#include "Network/NetInterface.h"

namespace network {

NetGame& NetGame::Instance() { return common::Singleton<NetGame>::Instance(); }

void NetGame::Reset() {
  networked_ = false;
  mode_ = ModeNone;
  acceptConnections_ = true;
  hooks_.Mouse = false;
}

void NetGame::Start() {
  NetInterface& peer = NetInterface::Instance();
  peer.Close();
  peer.Initialize(ApplicationGuid);
  peer.SessionName = SessionName;
  peer.Port = NetInterface::DefaultPort;
  peer.SelectServiceProvider();
  networked_ = true;
}

void NetGame::SaveReplay(const std::wstring&) {
  // Nothing is recorded yet, so there is nothing to write.
}

void NetGame::LoadReplay(const std::wstring& fileName) {
  if (mode_ != ModePlayback) return;
  poly::PolyContext().GetSubContext(ReplayFolder).OpenStream(fileName);
}

}  // namespace network
