// The peer session's wire: any byte stream, cut into chunks as TCP may deliver it, gives its frames or
// ends the stream; every frame and every datagram is read as each record kind and is refused or read.
// The first byte sets the chunk size; the next two form the frame limit, which grows fourfold after
// the first frame, as a stream's does once its player is known.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Platform/Net/Wire.h"

namespace {

namespace wire = platform::net::wire;

template <class Record>
void DecodeAs(const std::uint8_t* data, std::size_t size) {
  Record record;
  // A record that was read writes back to bytes that read again.
  if (wire::Decode(data, size, record)) {
    const std::vector<std::uint8_t> again = wire::Encode(record);
    Record copy;
    if (!wire::Decode(again.data(), again.size(), copy)) std::abort();
  }
}

void DecodeEveryKind(const std::uint8_t* data, std::size_t size) {
  DecodeAs<wire::Hello>(data, size);
  DecodeAs<wire::Welcome>(data, size);
  DecodeAs<wire::Reject>(data, size);
  DecodeAs<wire::EnumRequest>(data, size);
  DecodeAs<wire::EnumResponse>(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t chunk = 1 + data[0];
  const std::size_t limit = 1 + (static_cast<std::size_t>(data[1]) | (static_cast<std::size_t>(data[2]) << 8));
  data += 3;
  size -= 3;

  DecodeEveryKind(data, size);

  wire::FrameAssembler assembler(limit);
  std::size_t frames = 0;
  std::size_t current = limit;
  for (std::size_t at = 0; at < size; at += chunk) {
    const wire::FrameAssembler::Status status =
        assembler.Feed(data + at, std::min(chunk, size - at), [&](std::uint8_t, const std::uint8_t* payload, std::size_t length) {
          if (length + 1 > current) std::abort();
          DecodeEveryKind(payload, length);
          if (++frames == 1) {
            current = 4 * limit;
            assembler.SetLimit(current);
          }
          return true;
        });
    // What waits for the rest of a frame never exceeds one frame.
    if (assembler.Buffered() > current + wire::FrameHeaderSize) std::abort();
    if (status != wire::FrameAssembler::Status::Ok) break;
  }
  return 0;
}
