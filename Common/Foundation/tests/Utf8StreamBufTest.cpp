/*
 * Checks the wide stream buffer that keeps its text as UTF-8 in a byte buffer underneath. Tiny
 * buffer sizes force a refill or flush between almost all characters, and the failure tests expect
 * Good() to turn false on bad input or a refused write.
 */
#include <gtest/gtest.h>

#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "Foundation/common/Utf8StreamBuf.h"

namespace {

// One character from each UTF-8 length, repeated so that sequences straddle every buffer edge.
const std::wstring Sample = std::wstring(L"a\u00e9\u20ac\U0001D11E") + L"a\u00e9\u20ac\U0001D11E" + L"z";
// The literal is split because a hex escape takes in all hex digits that follow, and the letter a
// is one.
const std::string SampleUtf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E" "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E" "z";

TEST(Utf8StreamBuf, WritesAndReadsUtf8AcrossBufferEdges) {
  for (std::size_t bufferChars : {1u, 2u, 3u, 4096u}) {
    SCOPED_TRACE(bufferChars);
    std::stringbuf bytes;
    {
      common::Utf8StreamBuf text(bytes, bufferChars);
      std::wostream out(&text);
      out << Sample;
      out.flush();
      EXPECT_TRUE(out.good());
      EXPECT_TRUE(text.Good());
    }
    EXPECT_EQ(bytes.str(), SampleUtf8);

    std::stringbuf input(SampleUtf8);
    common::Utf8StreamBuf text(input, bufferChars);
    std::wistream in(&text);
    std::wstring read((std::istreambuf_iterator<wchar_t>(in)), std::istreambuf_iterator<wchar_t>());
    EXPECT_EQ(read, Sample);
    EXPECT_TRUE(text.Good());
  }
}

TEST(Utf8StreamBuf, BadBytesEndTheTextAndAreReported) {
  // The first text holds a byte that UTF-8 never uses; the second stops after two bytes of a
  // three-byte sequence.
  for (const std::string& bad : {std::string("ab\xFF" "cd"), std::string("ab\xE2\x82")}) {
    std::stringbuf input(bad);
    common::Utf8StreamBuf text(input, 2);
    std::wistream in(&text);
    std::wstring read((std::istreambuf_iterator<wchar_t>(in)), std::istreambuf_iterator<wchar_t>());
    EXPECT_EQ(read.substr(0, 2), L"ab");
    EXPECT_FALSE(text.Good());
  }
}

// Accepts nothing: a full disk.
class FullDisk : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(Utf8StreamBuf, FailedWriteIsReported) {
  FullDisk full;
  common::Utf8StreamBuf text(full, 4);
  std::wostream out(&text);
  out << L"more than four characters";
  // The flush pushes out characters still in the buffer, so the failure has surfaced before the
  // checks.
  out.flush();
  EXPECT_TRUE(out.bad());
  EXPECT_FALSE(text.Good());
}

}  // namespace
