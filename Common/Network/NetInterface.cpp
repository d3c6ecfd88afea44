#include "Network/NetInterface.h"

#include "Foundation/common/Exception.h"

NetInterface& NetInterface::Instance() { return common::Singleton<NetInterface>::Instance(); }

void NetInterface::Reset() {
  Close();
  SessionName.clear();
  Port = DefaultPort;
  hosting_ = 0;
  application_.clear();
}

void NetInterface::RequirePeer(const wchar_t* failureText) const {
  if (!hasPeer_) throw common::failure(COMMON_HERE, failureText);
}

void NetInterface::Initialize(const std::wstring& applicationGuid) {
  application_ = applicationGuid;
  // There is no peer transport to make one with.
  throw common::failure(COMMON_HERE, L"NetInterface: Initialize Failed");
}

void NetInterface::SelectServiceProvider() { RequirePeer(L"NetInterface: EnumServiceProviders failed!"); }

void NetInterface::SetPeerInfo(const std::wstring&) { RequirePeer(L"NetInterface: SetPeerInfo failed"); }

void NetInterface::Host(int) {
  hosting_ = 1;
  RequirePeer(L"NetInterface: Host failed");
}

void NetInterface::EnumHosts() { RequirePeer(L"NetInterface: EnumHosts failed"); }

bool NetInterface::ConnectTo(const std::wstring&) { return false; }

void NetInterface::Close() { hasPeer_ = false; }
