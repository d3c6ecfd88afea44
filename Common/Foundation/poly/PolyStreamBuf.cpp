/*
 * Puts one buffer between a standard stream and a PolyStream, holding either read-ahead or pending
 * writes, never both. A null put area means that no writes are pending. StartWriting and
 * StartReading change direction, and last_ records the latest transfer so that they seek only when
 * it went the other way. Once a short write clears good_, it stays false, and later flushes, seeks
 * and changes of direction fail.
 */
#include "Foundation/poly/PolyStreamBuf.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace poly {

PolyStreamBuf::PolyStreamBuf(PolyStream stream, std::size_t bufferBytes)
    : stream_(std::move(stream)), buffer_(std::max<std::size_t>(bufferBytes, 1)) {
  // Both areas start out empty, so the first character put or taken arrives in overflow or
  // underflow. The buffer has at least one byte because overflow stores a character right after
  // setting it up.
  setg(buffer_.data(), buffer_.data(), buffer_.data());
  setp(nullptr, nullptr);
}

PolyStreamBuf::~PolyStreamBuf() { FlushWrites(); }

bool PolyStreamBuf::WriteThrough(const char* data, std::streamsize count) {
  while (good_ && count > 0) {
    // The stream counts in int, so larger transfers go in pieces of at most INT_MAX bytes.
    const int chunk = static_cast<int>(std::min<std::streamsize>(count, INT_MAX));
    const int written = stream_.Write(data, chunk);
    last_ = Last::Written;
    if (written != chunk) good_ = false;
    data += chunk;
    count -= chunk;
  }
  return good_;
}

std::streamsize PolyStreamBuf::ReadThrough(char* buffer, std::streamsize count) {
  std::streamsize total = 0;
  while (total < count) {
    const int chunk = static_cast<int>(std::min<std::streamsize>(count - total, INT_MAX));
    const int got = stream_.Read(buffer + total, chunk);
    last_ = Last::Read;
    if (got <= 0) break;
    total += got;
    if (got < chunk) break;
  }
  return total;
}

bool PolyStreamBuf::FlushWrites() {
  if (pbase() == nullptr) return good_;
  const bool written = WriteThrough(pbase(), pptr() - pbase());
  // The put area is dropped even after a failure, so the destructor does not send the same bytes
  // again.
  setp(nullptr, nullptr);
  return written;
}

bool PolyStreamBuf::StartWriting() {
  // Counted before setg empties the get area. With 100 bytes read ahead and 30 taken, the file
  // stands 70 bytes past the caller's place, and the seek below goes back by 70.
  const std::streamsize unread = egptr() - gptr();
  setg(buffer_.data(), buffer_.data(), buffer_.data());
  if (last_ == Last::Read) {
    if (stream_.Seek(-static_cast<int>(unread), PolyStreamDefs::Current) != 0) return false;
    last_ = Last::Nothing;
  }
  return good_;
}

bool PolyStreamBuf::StartReading() {
  // The flush comes first because it may itself set last_ to Written, which the next test must
  // see.
  if (!FlushWrites()) return false;
  if (last_ == Last::Written) {
    if (stream_.Seek(0, PolyStreamDefs::Current) != 0) return false;
    last_ = Last::Nothing;
  }
  return true;
}

PolyStreamBuf::int_type PolyStreamBuf::overflow(int_type ch) {
  if (!(pbase() == nullptr ? StartWriting() : FlushWrites())) return traits_type::eof();
  // Both branches above leave the put area null, so it is set up afresh here. An eof argument
  // stores nothing and still reports success.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

std::streamsize PolyStreamBuf::xsputn(const char* data, std::streamsize count) {
  if (pbase() != nullptr && epptr() - pptr() >= count) {
    std::memcpy(pptr(), data, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
  }
  // The base class fills the room left and calls overflow for more: 1000 bytes with 400 free put
  // 400 in this buffer and 600 in the next.
  if (count < static_cast<std::streamsize>(buffer_.size())) return std::streambuf::xsputn(data, count);
  // Too big to buffer: whatever is buffered first, then the data in one piece.
  if (!(pbase() == nullptr ? StartWriting() : FlushWrites())) return 0;
  return WriteThrough(data, count) ? count : 0;
}

PolyStreamBuf::int_type PolyStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!StartReading()) return traits_type::eof();
  const std::streamsize got = ReadThrough(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

std::streamsize PolyStreamBuf::xsgetn(char* buffer, std::streamsize count) {
  // Bytes read ahead go out first, since the stream already stands past them. A rest of at least a
  // buffer's size is then read straight into the caller's memory, with the get area left empty, so
  // a later StartWriting finds nothing to give back.
  const std::streamsize buffered = std::min<std::streamsize>(egptr() - gptr(), count);
  std::memcpy(buffer, gptr(), static_cast<std::size_t>(buffered));
  gbump(static_cast<int>(buffered));
  if (buffered == count) return count;
  const std::streamsize rest = count - buffered;
  if (rest < static_cast<std::streamsize>(buffer_.size())) {
    return buffered + std::streambuf::xsgetn(buffer + buffered, rest);
  }
  if (!StartReading()) return buffered;
  return buffered + ReadThrough(buffer + buffered, rest);
}

int PolyStreamBuf::sync() { return FlushWrites() ? 0 : -1; }

PolyStreamBuf::pos_type PolyStreamBuf::seekoff(off_type offset, std::ios_base::seekdir dir,
                                               std::ios_base::openmode /*which*/) {
  const pos_type failed(off_type(-1));
  if (!FlushWrites()) return failed;
  if (dir == std::ios_base::cur) {
    // The stream stands past the read-ahead; the caller means the position of the next byte read.
    offset -= egptr() - gptr();
    // With nothing read ahead, asking for the position needs only Tell and no seek. With 70 bytes
    // unread the offset is -70, and the code below seeks back and drops them.
    if (offset == 0 && gptr() == egptr()) {
      const int at = stream_.Tell();
      return at < 0 ? failed : pos_type(at);
    }
  }
  setg(buffer_.data(), buffer_.data(), buffer_.data());
  // A successful seek is also the positioning needed between reading and writing, so the next
  // transfer may go either way without another.
  last_ = Last::Nothing;
  const int origin = dir == std::ios_base::beg   ? PolyStreamDefs::Begin
                     : dir == std::ios_base::cur ? PolyStreamDefs::Current
                                                 : PolyStreamDefs::End;
  if (offset < INT_MIN || offset > INT_MAX || stream_.Seek(static_cast<int>(offset), origin) != 0) return failed;
  const int at = stream_.Tell();
  return at < 0 ? failed : pos_type(at);
}

PolyStreamBuf::pos_type PolyStreamBuf::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace poly
