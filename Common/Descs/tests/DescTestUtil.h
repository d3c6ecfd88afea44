/*
 * Converts descriptors to and from XML text, UTF-8 bytes, binary data and fixture files, all
 * without the cache. Tests use the pairs to write a descriptor, alter the result and read it back.
 */
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "Descs/descs/DescCache.h"
#include "Foundation/common/TextConversion.h"

namespace descs::testing {

// A missing file gives an empty string like an empty one, so the error comes later, from the
// archive reader.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The relative path also serves as the name for the reader, so tests can look for it in error
// messages.
inline BasicDescPtr ReadFixture(const std::string& relative) {
  std::stringbuf bytes(ReadBytes(std::string(TEST_DATA_DIR) + "/" + relative));
  return ReadDescXml(bytes, std::wstring(relative.begin(), relative.end()));
}

// Gives null when the descriptor is of another class. `desc` keeps the object alive until the
// returned pointer has its own reference.
template <class T>
boost::intrusive_ptr<T> ReadFixtureAs(const std::string& relative) {
  auto desc = ReadFixture(relative);
  auto* typed = dynamic_cast<T*>(desc.get());
  return boost::intrusive_ptr<T>(typed);
}

// XML as UTF-8 bytes and as the text they encode.
inline std::string ToXmlBytes(const BasicDesc& desc) {
  std::stringbuf bytes;
  WriteDescXml(bytes, desc);
  return bytes.str();
}

inline std::wstring ToXml(const BasicDesc& desc) {
  const std::string bytes = ToXmlBytes(desc);
  std::wstring text;
  common::MultiByteToWide(bytes.data(), bytes.size(), text, 65001);
  return text;
}

// The default name serves tests that do not look at the error message.
inline BasicDescPtr FromXml(const std::wstring& xml, const std::wstring& name = L"memory.dsc") {
  std::stringbuf bytes(common::WideToNarrow(xml, 65001));
  return ReadDescXml(bytes, name);
}

inline std::string ToBinary(const BasicDesc& desc) {
  std::stringbuf bytes;
  WriteDescBinary(bytes, desc);
  return bytes.str();
}

// The buffer copies the data, so a temporary, such as a cut-off substr, may be passed.
inline BasicDescPtr FromBinary(const std::string& data, const std::wstring& name = L"memory.dsc") {
  std::stringbuf bytes(data);
  return ReadDescBinary(bytes, name);
}

}  // namespace descs::testing
