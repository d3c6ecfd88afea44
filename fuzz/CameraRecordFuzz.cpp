// Saved map cameras and their settings (see CameraRecordInput.h).
#include <cstdint>

#include "CameraRecordInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadCameraRecord(fuzz::Bytes(data, size));
  return 0;
}
