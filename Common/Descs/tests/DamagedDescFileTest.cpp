#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "DescTestUtil.h"
#include "Descs/objects/TankDesc.h"
#include "ObjectDescSupport.h"

namespace {

// A descriptor file damaged anywhere, in any of a few ways, fails with an error or loads; it never
// crashes the reader or sends it into an endless or gigantic read.
TEST(DamagedDescFile, AnyTwoBytesOfABinaryFile) {
  objects::testing::LogCapture log;
  const std::string data = descs::testing::ToBinary(objects::TankDesc());
  int refused = 0;
  for (const char* bytes : {"\x7f\x7f", "\x05\x00", "\xff\xff"}) {
    for (std::size_t at = 0; at + 2 <= data.size(); ++at) {
      SCOPED_TRACE(at);
      try {
        descs::testing::FromBinary(data.substr(0, at) + std::string(bytes, 2) + data.substr(at + 2));
      } catch (const std::exception&) {
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 0);
}

// Hand edits of an XML file: every attribute value (class ids, references, tracking levels,
// versions) set to values it must not hold.
TEST(DamagedDescFile, EditedAttributesOfAnXmlFile) {
  objects::testing::LogCapture log;
  const std::wstring xml = descs::testing::ToXml(objects::TankDesc());
  int edits = 0;
  for (std::size_t at = xml.find(L"=\""); at != std::wstring::npos; at = xml.find(L"=\"", at + 1)) {
    const std::size_t value = at + 2;
    const std::size_t end = xml.find(L'"', value);
    for (const wchar_t* edited : {L"-7", L"7", L"99999", L""}) {
      ++edits;
      try {
        descs::testing::FromXml(xml.substr(0, value) + edited + xml.substr(end));
      } catch (const std::exception&) {
      }
    }
  }
  EXPECT_GT(edits, 40);
}

}  // namespace
