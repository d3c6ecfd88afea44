#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "Descs/descs/DescCache.h"

namespace descs::testing {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Fixture files are ASCII XML: widening byte by byte is enough.
inline BasicDescPtr ReadFixture(const std::string& relative) {
  const std::string bytes = ReadBytes(std::string(TEST_DATA_DIR) + "/" + relative);
  std::wistringstream stream(std::wstring(bytes.begin(), bytes.end()));
  return ReadDescXml(stream, std::wstring(relative.begin(), relative.end()));
}

template <class T>
boost::intrusive_ptr<T> ReadFixtureAs(const std::string& relative) {
  auto desc = ReadFixture(relative);
  auto* typed = dynamic_cast<T*>(desc.get());
  return boost::intrusive_ptr<T>(typed);
}

inline std::wstring ToXml(const BasicDesc& desc) {
  std::wostringstream out;
  WriteDescXml(out, desc);
  return out.str();
}

inline BasicDescPtr FromXml(const std::wstring& xml, const std::wstring& name = L"memory.dsc") {
  std::wistringstream in(xml);
  return ReadDescXml(in, name);
}

inline std::string ToBinary(const BasicDesc& desc) {
  std::ostringstream out;
  WriteDescBinary(out, desc);
  return out.str();
}

inline BasicDescPtr FromBinary(const std::string& bytes, const std::wstring& name = L"memory.dsc") {
  std::istringstream in(bytes);
  return ReadDescBinary(in, name);
}

}  // namespace descs::testing
