#pragma once
// Decoders that turn sound files into little-endian PCM: RIFF WAVE with PCM data and Ogg Vorbis.
// Samples read a stream whole; music reads one while it plays. Files are opened through the
// confined file system under "Sounds/", so a sound name from data cannot reach outside it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/poly/PolyStream.h"

namespace sound {

// The layout of a WAVE "fmt " chunk. Channels, rate and bits are what consumers use.
struct WaveFormat {
  std::uint16_t FormatTag = 0;
  std::uint16_t Channels = 0;
  std::uint32_t SamplesPerSec = 0;
  std::uint32_t AvgBytesPerSec = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
};

// Where a RIFF WAVE image keeps its PCM data. Throws common::failure with the short text of the
// first problem ("RIFF signature not found", "fmt info not found", "not a PCM wave",
// "data chunk not found"). A data chunk that claims more than the image holds is cut to what is there.
struct WaveLayout {
  WaveFormat Format;
  std::size_t DataOffset = 0;
  std::size_t DataSize = 0;
};
WaveLayout ParseWave(const unsigned char* data, std::size_t size);

class SoundStream {
 public:
  virtual ~SoundStream() = default;

  // Never throws: a file that cannot be read or decoded is reported once in a message box (in the
  // log under StreamFailuresToLog) and the stream stays empty (Size 0).
  virtual void Open(const std::wstring& name, bool streaming) = 0;
  virtual void Close() = 0;
  virtual void Rewind() = 0;
  // Zeroes the n bytes first, then copies what is left up to n; returns the bytes copied.
  virtual int Read(void* destination, int n) = 0;
  virtual int Size() const = 0;
  virtual const WaveFormat& Format() const = 0;
  virtual int Position() const = 0;
};

class WaveStream : public SoundStream {
 public:
  void Open(const std::wstring& name, bool streaming) override;
  void Close() override;
  void Rewind() override { position_ = 0; }
  int Read(void* destination, int n) override;
  int Size() const override { return static_cast<int>(layout_.DataSize); }
  const WaveFormat& Format() const override { return layout_.Format; }
  int Position() const override { return position_; }

 private:
  std::vector<unsigned char> file_;
  WaveLayout layout_;
  int position_ = 0;
};

class OggStream : public SoundStream {
 public:
  OggStream();
  ~OggStream() override;
  void Open(const std::wstring& name, bool streaming) override;
  void Close() override;
  void Rewind() override;
  int Read(void* destination, int n) override;
  int Size() const override { return size_; }
  const WaveFormat& Format() const override { return format_; }
  int Position() const override { return position_; }

 private:
  struct Decoder;
  void OpenDecoder(const std::wstring& name);

  std::unique_ptr<Decoder> decoder_;  // only while streaming
  std::vector<unsigned char> pcm_;    // only when not streaming
  WaveFormat format_;
  int size_ = 0;
  int position_ = 0;
};

// While one lives on a thread, the streams that thread fails to open are reported in the log only,
// not in a message box: the sound thread opens streams under the sound lock, where a box would hold
// every sound, and every caller waiting for the lock, until somebody closes it.
class StreamFailuresToLog {
 public:
  StreamFailuresToLog();
  ~StreamFailuresToLog();
  StreamFailuresToLog(const StreamFailuresToLog&) = delete;
  StreamFailuresToLog& operator=(const StreamFailuresToLog&) = delete;

 private:
  bool previous_;
};

// ".ogg" (any case) after the last '.' gives an Ogg stream, any other name a WAVE stream; opened at once.
std::unique_ptr<SoundStream> OpenSoundStream(const std::wstring& name, bool streaming);

// The OpenAL format constant of a PCM layout: bits/8 + (channels & 2) + 0x10FF.
int AlFormat(const WaveFormat& format);

// The largest PCM size a stream accepts: a damaged header cannot make us allocate without bound.
constexpr int MaxStreamBytes = 256 * 1024 * 1024;

}  // namespace sound
