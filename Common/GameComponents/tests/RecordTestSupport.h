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

}  // namespace terraintest
