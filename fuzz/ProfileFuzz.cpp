// Player profiles: any bytes read as a profile file give a profile whose name is a valid profile name,
// or an error; nothing leaks or crashes.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "Game/Base/GameProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const GameProfile profile = GameProfile::Read(bytes, L"Players/Fuzz/settings.gpr", L"Fuzz");
    if (!GameProfile::IsValidName(profile.Name)) std::abort();
  } catch (const std::exception&) {
  }
  return 0;
}
