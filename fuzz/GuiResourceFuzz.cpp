// GUI resource files: any bytes read as a dialog file and as an id map give a resource, a map or an
// error; nothing leaks or crashes.
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "Gui/ResourceFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    std::stringbuf bytes(text);
    gui::ReadResource(bytes, L"fuzz.xml");
  } catch (const std::exception&) {
  }
  try {
    std::stringbuf bytes(text);
    gui::detail::ResourceIDMap map;
    gui::ReadIdMap(map, bytes, L"IDmap.xml");
  } catch (const std::exception&) {
  }
  return 0;
}
