#pragma once
#include <cwchar>
#include <locale>
#include <streambuf>
#include <string>
#include <vector>

namespace common {

// Wide text over a byte buffer holding UTF-8: what the wide XML archives read and write. The
// encoding is fixed: the C locale's wide conversion would abort on text outside ASCII, and files
// must not depend on the locale of the machine that wrote them. Imbuing another locale changes
// nothing. A buffer is used for reading or for writing, not both, and cannot seek.
class Utf8StreamBuf : public std::wstreambuf {
 public:
  explicit Utf8StreamBuf(std::streambuf& bytes, std::size_t bufferChars = 4096);
  Utf8StreamBuf(const Utf8StreamBuf&) = delete;
  Utf8StreamBuf& operator=(const Utf8StreamBuf&) = delete;
  ~Utf8StreamBuf() override;

  // False once a byte could not be written or the bytes read were not UTF-8.
  bool Good() const { return good_; }

  // Up to `count` of the characters that reading gives next, without taking them: fewer at the end
  // of the text or beyond the buffer's size.
  std::wstring Peek(std::size_t count);

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;
  int_type underflow() override;

 private:
  bool FlushChars();
  // Decodes more characters after those not read yet; false when none could be added.
  bool Fill();

  using Codecvt = std::codecvt<wchar_t, char, std::mbstate_t>;

  std::streambuf& bytes_;
  // Holds the conversion facet alive.
  std::locale utf8_;
  const Codecvt& codecvt_;
  std::vector<wchar_t> chars_;
  std::vector<char> encoded_;
  std::mbstate_t outState_{};
  std::mbstate_t inState_{};
  // Bytes read but not converted yet (a sequence cut by the end of a read, or no room left).
  std::size_t pendingBytes_ = 0;
  bool good_ = true;
};

}  // namespace common
