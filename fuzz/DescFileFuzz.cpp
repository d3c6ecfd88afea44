// Descriptor files: any bytes (XML when they start with '<', else binary) give a descriptor that
// writes back, or an error; nothing leaks, crashes or allocates far beyond the file's size.
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "Descs/descs/DescCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const bool xml = size > 0 && data[0] == '<';
    descs::BasicDescPtr desc = xml ? descs::ReadDescXml(bytes, L"fuzz.dsc") : descs::ReadDescBinary(bytes, L"fuzz.dsc");
    if (desc) {
      std::stringbuf out;
      descs::WriteDescBinary(out, *desc);
    }
  } catch (const std::exception&) {
  }
  return 0;
}
