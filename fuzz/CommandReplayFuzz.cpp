// Command-stream replay files: any bytes read as the "Replay" archive give a replayer or an error,
// and whatever stream it holds plays back to its end without reading past it or looping.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/BinaryIArchive.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Network/NetReplayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size));
  network::NetReplayer replayer;
  try {
    common::BinaryIArchiveFile file(bytes, L"replay.replay");
    common::LoadItem(file, "Replay", replayer);
  } catch (const std::exception&) {
    return 0;
  }
  replayer.Rewind();
  const std::size_t end = replayer.GetData().Size();
  // Every tick reads at least one byte or ends the playback.
  for (std::size_t tick = 0; tick <= end + 1; ++tick) {
    NetCommand command;
    network::NetReplayer::Read read;
    while ((read = replayer.ReadCommand(command)) == network::NetReplayer::Read::Record) {
    }
    if (read == network::NetReplayer::Read::End) return 0;
    try {
      if (!replayer.CheckTick([] { return 0; }, [] { return std::uint64_t{0}; }, [] { return std::uint64_t{0}; })) return 0;
    } catch (const common::failure&) {
    }
    network::NetReplayer::CameraRecord camera;
    if (tick % 10 == 0 && !replayer.ReadCamera(camera)) return 0;
    if (replayer.GetData().ReadPosition() > end) std::abort();
  }
  std::abort();
}
