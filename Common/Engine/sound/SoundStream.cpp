/*
 * Turns sound files into PCM, held in memory or decoded on demand. OpenSoundStream picks a decoder
 * by extension and opens it. A WAVE image is loaded whole and ParseWave finds the PCM in it, while
 * Ogg data is either decoded in full or pulled through Decoder as Read is called. Errors travel as
 * exceptions inside Open: OpenReporting reports and rethrows them, then Open swallows them and
 * closes the stream, so callers see a failed open as a stream of Size 0.
 */
#include "Engine/sound/SoundStream.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include <vorbis/vorbisfile.h>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"
#include "Foundation/poly/PolyBuf.h"
#include "Foundation/poly/PolyContext.h"
#include "Platform/Debug/Sinks.h"

namespace sound {

namespace {

// Assembles the bytes low first, so neither host byte order nor alignment matters: 44 AC in hex
// gives 44100.
std::uint16_t ReadU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t ReadU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Chunk {
  std::size_t data = 0;  // offset of the chunk's data
  std::size_t size = 0;  // its size as stored, cut to what the image holds
};

// Walks chunks from `from` to `end`; each is padded to an even length.
bool FindChunk(const unsigned char* image, std::size_t from, std::size_t end, const char* id, Chunk& found) {
  std::size_t at = from;
  while (at + 8 <= end) {
    // Held in 64 bits so that a size near the 32-bit limit cannot wrap the sum for the next chunk.
    const std::uint64_t size = ReadU32(image + at + 4);
    if (std::memcmp(image + at, id, 4) == 0) {
      found.data = at + 8;
      found.size = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - found.data));
      return true;
    }
    // A chunk at 12 with 5 data bytes puts the next at 12 + 8 + 5 + 1 = 26. Each step is at least
    // 8, so the walk ends even on zero sizes.
    const std::uint64_t next = static_cast<std::uint64_t>(at) + 8 + size + (size & 1);
    if (next > end) break;
    at = static_cast<std::size_t>(next);
  }
  return false;
}

thread_local bool failuresToLog = false;

// Reports a stream that could not be opened, the way every sound file failure is reported.
void ReportOpenFailure(const std::wstring& text) {
  if (failuresToLog) {
    debug::LogLine(text);
    return;
  }
  platform::MessageBox(nullptr, text, std::wstring(), platform::MB_OK | platform::MB_ICONINFORMATION);
}

poly::PolyStream OpenSoundFile(const std::wstring& name) {
  return poly::PolyContext().Confined().OpenStream(L"Sounds/" + name);
}

std::wstring SoundPath(const std::wstring& name) { return L"Sounds/" + name; }

template <class OpenFunction>
void OpenReporting(const std::wstring& name, OpenFunction open) {
  try {
    open();
  } catch (const common::io_error& error) {
    ReportOpenFailure((common::format(L"Error loading file \"%s\" (%s)") % error.path() % error.reason()).str());
    throw;
  } catch (const common::failure& error) {
    ReportOpenFailure((common::format(L"Invalid file data \"%s\" (%s)") % name % error.message()).str());
    throw;
  }
}

}  // namespace

WaveLayout ParseWave(const unsigned char* data, std::size_t size) {
  WaveLayout layout;
  Chunk riff;
  if (!FindChunk(data, 0, size, "RIFF", riff) || riff.size < 4 || std::memcmp(data + riff.data, "WAVE", 4) != 0) {
    throw common::failure(L"RIFF signature not found");
  }
  // Both searches below begin after the "WAVE" tag, so the fmt and data chunks may come in either
  // order. The end was already cut to the image, which bounds them both.
  const std::size_t start = riff.data + 4;
  const std::size_t end = riff.data + riff.size;
  Chunk fmt;
  if (!FindChunk(data, start, end, "fmt ", fmt) || fmt.size < 16) throw common::failure(L"fmt info not found");
  const unsigned char* f = data + fmt.data;
  layout.Format.FormatTag = ReadU16(f);
  layout.Format.Channels = ReadU16(f + 2);
  layout.Format.SamplesPerSec = ReadU32(f + 4);
  layout.Format.AvgBytesPerSec = ReadU32(f + 8);
  layout.Format.BlockAlign = ReadU16(f + 12);
  layout.Format.BitsPerSample = ReadU16(f + 14);
  if (layout.Format.FormatTag != 1) throw common::failure(L"not a PCM wave");
  Chunk pcm;
  if (!FindChunk(data, start, end, "data", pcm)) throw common::failure(L"data chunk not found");
  layout.DataOffset = pcm.data;
  // The cap keeps the size within int, which Size() and the positions use.
  layout.DataSize = std::min<std::size_t>(pcm.size, MaxStreamBytes);
  return layout;
}

// 8-bit mono gives 1 + 0 + 0x10FF = 0x1100, and 16-bit stereo gives 2 + 2 + 0x10FF = 0x1103.
int AlFormat(const WaveFormat& format) { return format.BitsPerSample / 8 + (format.Channels & 2) + 0x10FF; }

// The whole file is kept in memory whether or not streaming is asked for.
void WaveStream::Open(const std::wstring& name, bool /*streaming*/) {
  Close();
  try {
    OpenReporting(name, [&] {
      poly::PolyStream stream = OpenSoundFile(name);
      const int size = stream.Size();
      if (size < 0) throw common::read_write_error(SoundPath(name));
      std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
      if (size > 0 && stream.Read(bytes.data(), size) != size) throw common::read_write_error(SoundPath(name));
      try {
        layout_ = ParseWave(bytes.data(), bytes.size());
      } catch (const common::failure& error) {
        debug::LogFormat(common::format(L"%s: %s") % name % error.message());
        throw;
      }
      file_ = std::move(bytes);
    });
  } catch (const common::exception&) {
    Close();
  }
  Rewind();
}

void WaveStream::Close() {
  file_.clear();
  file_.shrink_to_fit();
  layout_ = WaveLayout();
  position_ = 0;
}

int WaveStream::Read(void* destination, int n) {
  if (n <= 0) return 0;
  std::memset(destination, 0, static_cast<std::size_t>(n));
  // Asking for 4096 bytes with 1000 left copies 1000 and leaves 3096 zeroes; the position never
  // passes Size().
  const int count = std::max(0, std::min(n, Size() - position_));
  if (count > 0) std::memcpy(destination, file_.data() + layout_.DataOffset + position_, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

// The vorbisfile decoder reads its file through our stream with these callbacks.
struct OggStream::Decoder {
  poly::PolyStream file;
  OggVorbis_File vorbis{};
  bool open = false;

  ~Decoder() {
    // Runs before the members are destroyed, so file still exists while vorbisfile cleans up. Only
    // a successful open leaves something to clear.
    if (open) ov_clear(&vorbis);
  }

  static std::size_t ReadFile(void* buffer, std::size_t size, std::size_t count, void* source) {
    auto* self = static_cast<Decoder*>(source);
    const std::size_t wanted = size * count;
    if (wanted == 0) return 0;
    const int got = self->file.Read(buffer, static_cast<int>(std::min<std::size_t>(wanted, 1 << 30)));
    // vorbisfile expects a result like fread's, a count of items and not of bytes. A failed read
    // returns 0, as the end of the file does.
    return got > 0 ? static_cast<std::size_t>(got) / size : 0;
  }
  static int SeekFile(void* source, ogg_int64_t offset, int origin) {
    auto* self = static_cast<Decoder*>(source);
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    return self->file.Seek(static_cast<int>(offset), origin) == 0 ? 0 : -1;
  }
  static int CloseFile(void* /*source*/) { return 0; }
  static long TellFile(void* source) { return static_cast<Decoder*>(source)->file.Tell(); }
};

// Defined here because destroying the unique_ptr needs the complete Decoder, which the header only
// declares.
OggStream::OggStream() = default;
OggStream::~OggStream() = default;

void OggStream::OpenDecoder(const std::wstring& name) {
  // Lives on the heap at a fixed address, because vorbisfile keeps this pointer for its callbacks.
  // It moves into decoder_ last, so a throw on the way frees it and leaves decoder_ empty.
  auto decoder = std::make_unique<Decoder>();
  decoder->file = OpenSoundFile(name);
  const ov_callbacks callbacks{&Decoder::ReadFile, &Decoder::SeekFile, &Decoder::CloseFile, &Decoder::TellFile};
  if (ov_open_callbacks(decoder.get(), &decoder->vorbis, nullptr, 0, callbacks) != 0) {
    throw common::failure(L"not an Ogg Vorbis stream");
  }
  decoder->open = true;
  const vorbis_info* info = ov_info(&decoder->vorbis, -1);
  const ogg_int64_t frames = ov_pcm_total(&decoder->vorbis, -1);
  if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0 || frames < 0) {
    throw common::failure(L"unsupported Ogg Vorbis stream");
  }
  // One second of stereo at 44100 Hz is 44100 * 2 * 2 = 176400 bytes. The limit is checked in 64
  // bits, before size_ narrows the value to int.
  const ogg_int64_t bytes = frames * info->channels * 2;
  if (bytes > MaxStreamBytes) throw common::failure(L"sound data too large");
  format_.FormatTag = 1;
  format_.Channels = static_cast<std::uint16_t>(info->channels);
  format_.SamplesPerSec = static_cast<std::uint32_t>(info->rate);
  format_.BitsPerSample = 16;
  format_.BlockAlign = static_cast<std::uint16_t>(info->channels * 2);
  format_.AvgBytesPerSec = format_.SamplesPerSec * format_.BlockAlign;
  size_ = static_cast<int>(bytes);
  decoder_ = std::move(decoder);
}

void OggStream::Open(const std::wstring& name, bool streaming) {
  Close();
  try {
    OpenReporting(name, [&] {
      OpenDecoder(name);
      if (streaming) {
        Rewind();
        return;
      }
      pcm_.resize(static_cast<std::size_t>(size_));
      int filled = 0;
      int section = 0;
      // ov_read may return fewer bytes than asked, hence the loop. If it stops early, the rest of
      // pcm_ stays zero and size_ is unchanged.
      while (filled < size_) {
        const long got = ov_read(&decoder_->vorbis, reinterpret_cast<char*>(pcm_.data()) + filled, size_ - filled, 0, 2,
                                 1, &section);
        if (got <= 0) break;
        filled += static_cast<int>(got);
      }
      // From here Read copies from pcm_; an empty decoder_ is how it tells the two modes apart.
      decoder_.reset();
    });
  } catch (const common::exception&) {
    Close();
  }
  position_ = 0;
}

void OggStream::Close() {
  decoder_.reset();
  pcm_.clear();
  pcm_.shrink_to_fit();
  format_ = WaveFormat();
  size_ = 0;
  position_ = 0;
}

void OggStream::Rewind() {
  position_ = 0;
  // The decoder must move along with position_; otherwise Read would count from zero but continue
  // at the old spot.
  if (decoder_) ov_pcm_seek(&decoder_->vorbis, 0);
}

int OggStream::Read(void* destination, int n) {
  if (n <= 0) return 0;
  std::memset(destination, 0, static_cast<std::size_t>(n));
  const int wanted = std::max(0, std::min(n, size_ - position_));
  int count = 0;
  if (decoder_) {
    int section = 0;
    while (count < wanted) {
      const long got =
          ov_read(&decoder_->vorbis, static_cast<char*>(destination) + count, wanted - count, 0, 2, 1, &section);
      if (got <= 0) break;
      count += static_cast<int>(got);
    }
  } else if (wanted > 0) {
    std::memcpy(destination, pcm_.data() + position_, static_cast<std::size_t>(wanted));
    count = wanted;
  }
  position_ += count;
  return count;
}

// Restoring the earlier value instead of false lets these objects nest: ending an inner one keeps
// the outer in force.
StreamFailuresToLog::StreamFailuresToLog() : previous_(failuresToLog) { failuresToLog = true; }

StreamFailuresToLog::~StreamFailuresToLog() { failuresToLog = previous_; }

std::unique_ptr<SoundStream> OpenSoundStream(const std::wstring& name, bool streaming) {
  std::unique_ptr<SoundStream> stream;
  const std::size_t dot = name.rfind(L'.');
  std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  if (extension == L".ogg") {
    stream = std::make_unique<OggStream>();
  } else {
    stream = std::make_unique<WaveStream>();
  }
  stream->Open(name, streaming);
  // Not null even when the open failed, so callers have to look at Size().
  return stream;
}

}  // namespace sound
