/*
 * Puts a wide stream buffer over a byte buffer and converts with a UTF-8 facet. Writing collects
 * characters in chars_, and FlushChars encodes them into encoded_ and passes the bytes on. Reading
 * goes the other way: Fill takes bytes into encoded_ and decodes them into chars_. Both directions
 * share these two buffers and good_, which stays false after the first failure.
 */
#include "Foundation/common/Utf8StreamBuf.h"

#include <algorithm>
#include <cstring>

#include <boost/archive/detail/utf8_codecvt_facet.hpp>

namespace common {

namespace {
// The longest UTF-8 sequence of one character.
constexpr std::size_t MaxSequence = 6;
}  // namespace

// The locale owns the new facet, so utf8_ has to be initialized before codecvt_ refers into it.
// With 4096 characters encoded_ gets 4096 * 6 + 6 = 24582 bytes.
Utf8StreamBuf::Utf8StreamBuf(std::streambuf& bytes, std::size_t bufferChars)
    : bytes_(bytes),
      utf8_(std::locale::classic(), new boost::archive::detail::utf8_codecvt_facet),
      codecvt_(std::use_facet<Codecvt>(utf8_)),
      chars_(std::max<std::size_t>(bufferChars, 1)),
      encoded_(chars_.size() * MaxSequence + MaxSequence) {
  setp(chars_.data(), chars_.data() + chars_.size());
  // An empty get area makes the first read go through underflow.
  setg(chars_.data(), chars_.data(), chars_.data());
}

Utf8StreamBuf::~Utf8StreamBuf() {
  // The owner flushes and checks Good(); this is only the last chance for text not yet written.
  FlushChars();
}

// One call of the facet may convert only part of the text, so this loops from where it stopped.
bool Utf8StreamBuf::FlushChars() {
  const wchar_t* from = pbase();
  const wchar_t* const end = pptr();
  while (good_ && from != end) {
    const wchar_t* fromNext = from;
    char* toNext = encoded_.data();
    const auto result = codecvt_.out(outState_, from, end, fromNext, encoded_.data(),
                                      encoded_.data() + encoded_.size(), toNext);
    const std::streamsize count = toNext - encoded_.data();
    // A round that neither takes a character nor gives a byte counts as failure, or the loop would
    // never end.
    if (result == std::codecvt_base::error || (fromNext == from && count == 0) ||
        bytes_.sputn(encoded_.data(), count) != count) {
      good_ = false;
    }
    from = fromNext;
  }
  // The put area is emptied after a failure too: text that could not be written is dropped, and
  // good_ keeps the error.
  setp(chars_.data(), chars_.data() + chars_.size());
  return good_;
}

Utf8StreamBuf::int_type Utf8StreamBuf::overflow(int_type ch) {
  if (!FlushChars()) return traits_type::eof();
  // An eof argument only asks for a flush. Otherwise the flush has made room, as chars_ holds at
  // least one character.
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

int Utf8StreamBuf::sync() {
  if (pptr() == pbase()) return good_ ? 0 : -1;
  return FlushChars() && bytes_.pubsync() == 0 ? 0 : -1;
}

Utf8StreamBuf::int_type Utf8StreamBuf::underflow() {
  if (gptr() == egptr() && !Fill()) return traits_type::eof();
  return traits_type::to_int_type(*gptr());
}

std::wstring Utf8StreamBuf::Peek(std::size_t count) {
  while (static_cast<std::size_t>(egptr() - gptr()) < count && Fill()) {
  }
  return std::wstring(gptr(), std::min<std::size_t>(count, egptr() - gptr()));
}

// Unread characters move to the front first, so Peek can gather more without losing any. When they
// already fill chars_, nothing is read and the result is false.
bool Utf8StreamBuf::Fill() {
  const std::size_t unread = static_cast<std::size_t>(egptr() - gptr());
  std::copy(gptr(), egptr(), chars_.data());
  setg(chars_.data(), chars_.data(), chars_.data() + unread);
  wchar_t* const start = chars_.data() + unread;
  wchar_t* const end = chars_.data() + chars_.size();
  while (good_ && start != end) {
    // Each byte gives at most one character: never read more than there is room for.
    const std::size_t room = std::min<std::size_t>(end - start, encoded_.size() - pendingBytes_);
    const std::streamsize got =
        room == 0 ? 0
                  : std::max<std::streamsize>(bytes_.sgetn(encoded_.data() + pendingBytes_,
                                                           static_cast<std::streamsize>(room)),
                                              0);
    const std::size_t available = pendingBytes_ + static_cast<std::size_t>(got);
    // No bytes left over and none read is a proper end of text, so good_ stays true.
    if (available == 0) return false;

    const char* fromNext = encoded_.data();
    wchar_t* toNext = start;
    const auto result =
        codecvt_.in(inState_, encoded_.data(), encoded_.data() + available, fromNext, start, end, toNext);
    // A cut sequence waits at the front of encoded_ for the next read: after E2 82 of the
    // three-byte E2 82 AC, two bytes are pending and AC completes the character.
    pendingBytes_ = static_cast<std::size_t>(encoded_.data() + available - fromNext);
    std::memmove(encoded_.data(), fromNext, pendingBytes_);
    // Text before bad bytes still counts; reading stops at them.
    if (result == std::codecvt_base::error) good_ = false;
    if (toNext != start) {
      setg(chars_.data(), chars_.data(), toNext);
      return true;
    }
    // The bytes end inside a character.
    if (got == 0) good_ = false;
  }
  return false;
}

}  // namespace common
