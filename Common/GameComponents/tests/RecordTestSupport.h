#pragma once
// Writes a record with one archive kind and reads it back with the matching reader, in memory.
#include <sstream>
#include <string>

#include "Foundation/common/Serialization.h"

namespace terraintest {

template <class OArchive, class IArchive, class T, class U>
void RoundTrip(const T& saved, U& loaded, const char* name) {
  std::stringbuf bytes;
  {
    common::ArchiveFile<OArchive> file(bytes, L"memory");
    common::SaveItem(file, name, saved);
    file.Close();
  }
  std::stringbuf in(bytes.str());
  common::ArchiveFile<IArchive> file(in, L"memory");
  common::LoadItem(file, name, loaded);
  file.Close();
}

// The XML text of a record saved as the item `name`.
template <class T>
std::string XmlText(const T& value, const char* name) {
  std::stringbuf bytes;
  {
    common::XmlOArchiveFile file(bytes, L"memory");
    common::SaveItem(file, name, value);
    file.Close();
  }
  return bytes.str();
}

// Reads the item `name` of XML text, as the file `file` (the name errors carry).
template <class T>
void LoadXmlText(const std::string& text, const char* name, T& value, const std::wstring& file) {
  std::stringbuf in(text);
  common::XmlIArchiveFile archive(in, file);
  common::LoadItem(archive, name, value);
  archive.Close();
}

}  // namespace terraintest
