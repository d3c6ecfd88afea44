// Binary archives: any bytes read as a record fail with an exception or load; nothing leaks or crashes.
#include "FuzzRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadRecord<common::BinaryIArchiveFile>(data, size);
  return 0;
}
