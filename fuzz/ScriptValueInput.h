#pragma once
// One input of the script-value target, also replayed by the script tests: the bytes read as a
// holder's "LuaData" field in every holder version from binary or XML bytes (XML when they start
// with '<'), each value handed to a script state and read back. Failures are exceptions it expects.
#include <exception>
#include <sstream>
#include <string>

#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/BinaryIArchive.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/common/XmlWIArchive.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaValue.h"
#include "Scripts/LuaValueSerialization.h"

namespace fuzz {


// A holder of a "LuaData" field written at a given class version.
struct Holder {
  scripts::LuaValue value;
  unsigned version = 2;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    scripts::LoadLuaData(archive, value, version);
  }
};

template <class File>
void ReadHolder(const std::string& data, unsigned version, scripts::LuaState& state) {
  std::stringbuf bytes(data);
  try {
    File file(bytes, L"fuzz");
    Holder holder;
    holder.version = version;
    common::LoadItem(file, "Holder", holder);
    file.Close();
    state.SetTop(0);
    scripts::PushLuaValue(holder.value, state);
    scripts::LuaValue back;
    scripts::ReadLuaValue(back, state, -1);
    state.SetTop(0);
  } catch (const std::exception&) {
  }
}


inline void ReadScriptValues(const std::string& bytes, scripts::LuaState& state) {
  const bool xml = !bytes.empty() && bytes[0] == '<';
  for (unsigned version : {0u, 1u, 2u}) {
    if (xml) {
      ReadHolder<common::XmlIArchiveFile>(bytes, version, state);
    } else {
      ReadHolder<common::BinaryIArchiveFile>(bytes, version, state);
    }
  }
}

}  // namespace fuzz
