/*
 * Carries the stream calls over to a C runtime FILE and reads the rest of a stream as bytes or
 * text. Without a file, Read and Write give 0 and the position calls give -1. ReadText builds on
 * ReadBytes and that on Read, so both work on any stream implementation.
 */
#include "Foundation/poly/PolyStream.h"

#include <sys/stat.h>

#include <limits>

#include "Foundation/common/TextConversion.h"

namespace poly {

boost::intrusive_ptr<PolyStream_Impl_CRT> PolyStream_Impl_CRT::Create(std::FILE* file) {
  return boost::intrusive_ptr<PolyStream_Impl_CRT>(new PolyStream_Impl_CRT(file));
}

// A stream that has ended (Replace streams after Commit) holds no file: it reads and writes nothing.
PolyStream_Impl_CRT::~PolyStream_Impl_CRT() {
  if (file_ != nullptr) std::fclose(file_);
}

int PolyStream_Impl_CRT::Read(void* buffer, int bytes) {
  if (bytes <= 0 || file_ == nullptr) return 0;
  return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(bytes), file_));
}

int PolyStream_Impl_CRT::Write(const void* data, int bytes) {
  if (bytes <= 0 || file_ == nullptr) return 0;
  return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(bytes), file_));
}

int PolyStream_Impl_CRT::Seek(int offset, int origin) {
  static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // The origin indexes the table above, whose order must match the values 0, 1 and 2 of Origin.
  if (origin < Begin || origin > End || file_ == nullptr) return -1;
  return std::fseek(file_, offset, origins[origin]);
}

int PolyStream_Impl_CRT::Tell() {
  if (file_ == nullptr) return -1;
  const long position = std::ftell(file_);
  // A position too large for int becomes -1 instead of being cut; the -1 of a failed ftell passes
  // through unchanged.
  return position > std::numeric_limits<int>::max() ? -1 : static_cast<int>(position);
}

int PolyStream_Impl_CRT::Size() {
  struct stat status {};
  if (file_ == nullptr) return -1;
  if (::fstat(fileno(file_), &status) != 0 || status.st_size > std::numeric_limits<int>::max()) return -1;
  return static_cast<int>(status.st_size);
}

std::wstring PolyStream::ReadText(const TextEncoding& encoding) { return ReadText(encoding.codePage); }

std::string PolyStream::ReadBytes() {
  constexpr int BlockSize = 1024;
  char block[BlockSize];
  std::string bytes;
  for (;;) {
    const int read = Read(block, BlockSize);
    if (read > 0) bytes.append(block, static_cast<std::size_t>(read));
    // A short block is taken as the end, so Read must fill the block while data remains. A file of
    // 2048 bytes takes three reads, the last giving 0.
    if (read < BlockSize) break;
  }
  return bytes;
}

std::wstring PolyStream::ReadText(unsigned codePage) {
  // All bytes are gathered before converting, so no multi-byte character is split between blocks.
  const std::string bytes = ReadBytes();
  std::wstring text;
  common::MultiByteToWide(bytes.data(), bytes.size(), text, codePage);
  return text;
}

}  // namespace poly
