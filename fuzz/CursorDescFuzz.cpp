// Cursor description files: any bytes give a description or an error; nothing leaks or crashes.
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "Engine/render/CursorDescFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size));
  try {
    render::CursorDesc description;
    render::ReadCursorDesc(description, bytes, L"fuzz.cdsc");
  } catch (const std::exception&) {
  }
  return 0;
}
