#pragma once
#include <streambuf>
#include <vector>

#include "Foundation/poly/PolyStream.h"

namespace poly {

// A standard stream buffer on a PolyStream, so that standard streams and archives can work on any
// file of the virtual file system. Reading and writing may alternate; positions are the stream's.
// Transfers larger than the buffer go straight to the stream.
class PolyStreamBuf : public std::streambuf {
 public:
  explicit PolyStreamBuf(PolyStream stream, std::size_t bufferBytes = 64 * 1024);
  PolyStreamBuf(const PolyStreamBuf&) = delete;
  PolyStreamBuf& operator=(const PolyStreamBuf&) = delete;
  // Writes out what is still buffered; the owner calls pubsync() first when it must know.
  ~PolyStreamBuf() override;

  // False once the stream took fewer bytes than it was given.
  bool Good() const { return good_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int_type underflow() override;
  std::streamsize xsgetn(char* buffer, std::streamsize count) override;
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  bool FlushWrites();
  // A C runtime stream must be positioned between reading and writing: each switch seeks, and
  // the bytes read ahead and not taken are given back.
  bool StartWriting();
  bool StartReading();
  bool WriteThrough(const char* data, std::streamsize count);
  std::streamsize ReadThrough(char* buffer, std::streamsize count);

  enum class Last { Nothing, Read, Written };

  PolyStream stream_;
  std::vector<char> buffer_;
  Last last_ = Last::Nothing;
  bool good_ = true;
};

}  // namespace poly
