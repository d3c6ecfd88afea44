#pragma once
// Binary archives held in a string: the editor's copies of a patch's heights, layers and colours
// (copy and paste, undo). Reading a damaged text raises common::archive_error.
#include <sstream>
#include <string>

#include "Foundation/common/Serialization.h"

namespace map {

// The items `write` saves into a binary archive file, as bytes in a string.
template <class Write>
std::string WriteBinaryText(const Write& write) {
  std::stringbuf bytes;
  {
    common::BinaryOArchiveFile file(bytes, L"memory");
    write(file);
    file.Close();
  }
  return bytes.str();
}

// Reads the text back through `read`; errors name the text by `name`.
template <class Read>
void ReadBinaryText(const std::string& text, const wchar_t* name, const Read& read) {
  std::stringbuf bytes(text);
  common::BinaryIArchiveFile file(bytes, name);
  read(file);
  file.Close();
}

}  // namespace map
