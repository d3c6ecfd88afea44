/*
 * Converts 16-byte identifiers to text and back, draws random ones, and gives result codes a short
 * wording. Parse accepts what ToString writes, so a value survives the round trip; bytes appear in
 * the text in storage order, with no group swapped. No call changes state that another depends on.
 */
#include <random>

#include "Platform/Net/Peer.h"

namespace platform::net {

namespace {

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

// Takes 36 characters, or 38 with both braces, in either letter case. The value is built in a
// local, so guid stays untouched on failure.
bool Guid::Parse(std::wstring_view text, Guid& guid) {
  if (text.size() == 38 && text.front() == L'{' && text.back() == L'}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  Guid parsed;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != L'-') return false;
      ++i;
      continue;
    }
    const int high = HexValue(text[i]);
    // Index i + 1 stays in range: the groups hold 8, 4, 4, 4 and 12 digits, all even, so no pair
    // starts at the last character.
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // For example, "A1" gives 10 * 16 + 1 = 161.
    parsed.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
    i += 2;
  }
  guid = parsed;
  return true;
}

Guid Guid::Random() {
  std::random_device device;
  Guid guid;
  // Each draw fills four bytes, lowest first, so the array's size must be a multiple of four.
  for (std::size_t i = 0; i < guid.bytes.size(); i += 4) {
    const unsigned value = device();
    for (std::size_t j = 0; j < 4; ++j) guid.bytes[i + j] = static_cast<std::uint8_t>(value >> (8 * j));
  }
  return guid;
}

std::wstring Guid::ToString() const {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text = L"{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // These byte indexes match text positions 8, 13, 18 and 23 in Parse, the brace not counted.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += L'-';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xf];
  }
  return text + L'}';
}

bool Guid::IsNull() const {
  for (std::uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

const wchar_t* ResultText(Result result) {
  switch (result) {
    case Result::Ok: return L"ok";
    case Result::Pending: return L"pending";
    case Result::NotInitialized: return L"not initialised";
    case Result::AlreadyInitialized: return L"already initialised";
    case Result::AlreadyConnected: return L"already in a session";
    case Result::InvalidParam: return L"invalid parameter";
    case Result::InvalidPlayer: return L"no such player";
    case Result::InvalidHandle: return L"no such operation";
    case Result::PortInUse: return L"port in use";
    case Result::AddressError: return L"address not usable";
    case Result::NoConnection: return L"not connected";
    case Result::HostRejectedConnection: return L"refused by the host";
    case Result::SessionFull: return L"session full";
    case Result::InvalidApplication: return L"another application";
    case Result::InvalidVersion: return L"another protocol version";
    case Result::InvalidInstance: return L"another session";
    case Result::TimedOut: return L"timed out";
    case Result::UserCancel: return L"cancelled";
    case Result::ConnectionLost: return L"connection lost";
    case Result::OtherGame: return L"another game";
  }
  // Reached only by a value that no case names.
  return L"unknown result";
}

}  // namespace platform::net
