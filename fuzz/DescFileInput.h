#pragma once
// One input of the descriptor-file target, also replayed by the descriptor tests: the bytes read as a
// descriptor file (XML when they start with '<', else binary) and, when they load, written back.
#include <exception>
#include <sstream>
#include <string>

#include "Descs/descs/DescCache.h"

namespace fuzz {

inline void ReadDescFile(const std::string& data) {
  std::stringbuf bytes(data);
  try {
    const bool xml = !data.empty() && data[0] == '<';
    descs::BasicDescPtr desc = xml ? descs::ReadDescXml(bytes, L"fuzz.dsc") : descs::ReadDescBinary(bytes, L"fuzz.dsc");
    if (desc) {
      std::stringbuf out;
      descs::WriteDescBinary(out, *desc);
    }
  } catch (const std::exception&) {
  }
}

}  // namespace fuzz
