/*
 * Builds whole sound files in memory as byte strings, either RIFF WAVE or Ogg Vorbis, and leaves
 * saving them to the caller. The WAVE path runs from PcmFormat and Pcm16 into WaveImage, which
 * puts WaveHeader's bytes in front of the PCM data. The Vorbis path feeds float samples to
 * libvorbis in chunks, and its packets go through an Ogg stream whose pages are appended to the
 * result. Both paths are plain functions without shared state; the encoder's state lives in a
 * local VorbisEncoder for the length of one call.
 */
#include "Engine/sound/SoundWriter.h"

#include <algorithm>
#include <cmath>

#include <vorbis/vorbisenc.h>

#include "Foundation/common/Exception.h"

namespace sound {

namespace {

// Writes the low byte first and drops bits above 16, so 0x1234 becomes 34 12 whatever the byte
// order of the machine.
void PutU16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// The encoder's state, cleared in reverse order of its set-up however the encoding ends.
struct VorbisEncoder {
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  ogg_stream_state stream{};
  // Becomes true only after dsp, block and stream are set up. When the layout is refused before
  // that, the destructor clears just the info and the comment.
  bool analysing = false;

  VorbisEncoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~VorbisEncoder() {
    if (analysing) {
      ogg_stream_clear(&stream);
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  VorbisEncoder(const VorbisEncoder&) = delete;
  VorbisEncoder& operator=(const VorbisEncoder&) = delete;
};

}  // namespace

WaveFormat PcmFormat(int channels, int samplesPerSecond, int bitsPerSample) {
  WaveFormat format;
  format.FormatTag = 1;
  format.Channels = static_cast<std::uint16_t>(channels);
  format.SamplesPerSec = static_cast<std::uint32_t>(samplesPerSecond);
  // Bytes of one frame: 2 channels of 16 bits give 4, and at 22050 Hz the next line then gives
  // 88200 bytes per second.
  format.BlockAlign = static_cast<std::uint16_t>(channels * bitsPerSample / 8);
  format.AvgBytesPerSec = format.SamplesPerSec * format.BlockAlign;
  format.BitsPerSample = static_cast<std::uint16_t>(bitsPerSample);
  return format;
}

std::string WaveHeader(const WaveFormat& format, std::uint32_t dataBytes) {
  std::string out("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes but counts "WAVE", both chunk heads, the data
  // and its pad byte. For 3 data bytes it is 4 + 8 + 16 + 8 + 3 + 1 = 40, in a file of 48 bytes.
  PutU32(out, 4 + 8 + 16 + 8 + dataBytes + (dataBytes & 1));
  out.append("WAVEfmt ", 8);
  PutU32(out, 16);
  PutU16(out, format.FormatTag);
  PutU16(out, format.Channels);
  PutU32(out, format.SamplesPerSec);
  PutU32(out, format.AvgBytesPerSec);
  PutU16(out, format.BlockAlign);
  PutU16(out, format.BitsPerSample);
  out.append("data", 4);
  // The data chunk gives the unpadded length, so a reader does not take the pad byte for sound.
  PutU32(out, dataBytes);
  return out;
}

std::string WaveImage(const WaveFormat& format, const std::string& pcm) {
  std::string out = WaveHeader(format, static_cast<std::uint32_t>(pcm.size()));
  out += pcm;
  if (pcm.size() & 1) out += '\0';
  return out;
}

std::string Pcm16(const std::vector<float>& samples) {
  std::string out;
  out.reserve(samples.size() * 2);
  for (const float sample : samples) {
    const float clipped = std::clamp(sample, -1.0f, 1.0f);
    // One factor serves both signs, so -1 becomes -32767 and -32768 is not produced; 0.5 gives
    // 16383.5, rounded to 16384.
    const auto value = static_cast<std::int16_t>(std::lround(clipped * 32767.0f));
    PutU16(out, static_cast<std::uint16_t>(value));
  }
  return out;
}

std::string OggVorbisImage(int channels, int samplesPerSecond, const std::vector<float>& samples, float quality) {
  VorbisEncoder encoder;
  if (channels < 1 || channels > 2 ||
      vorbis_encode_init_vbr(&encoder.info, channels, samplesPerSecond, quality) != 0) {
    throw common::failure(COMMON_HERE, L"Ogg Vorbis cannot encode %d channels at %d Hz") % channels % samplesPerSecond;
  }
  vorbis_analysis_init(&encoder.dsp, &encoder.info);
  vorbis_block_init(&encoder.dsp, &encoder.block);
  // The serial number is fixed: the same samples give the same file on every run.
  ogg_stream_init(&encoder.stream, 1);
  encoder.analysing = true;

  std::string out;
  // With all set, pages are forced out even when partly filled; otherwise a page is taken only
  // once libogg has enough data for it.
  auto flush = [&](bool all) {
    ogg_page page;
    while (all ? ogg_stream_flush(&encoder.stream, &page) : ogg_stream_pageout(&encoder.stream, &page)) {
      out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
      out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
    }
  };
  ogg_packet header, commentPacket, codePacket;
  vorbis_analysis_headerout(&encoder.dsp, &encoder.comment, &header, &commentPacket, &codePacket);
  ogg_stream_packetin(&encoder.stream, &header);
  ogg_stream_packetin(&encoder.stream, &commentPacket);
  ogg_stream_packetin(&encoder.stream, &codePacket);
  // Forcing the three header packets out makes the audio packets start on a new page, as the
  // Vorbis mapping to Ogg requires.
  flush(true);

  auto drain = [&] {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&encoder.dsp, &encoder.block) == 1) {
      vorbis_analysis(&encoder.block, nullptr);
      vorbis_bitrate_addblock(&encoder.block);
      while (vorbis_bitrate_flushpacket(&encoder.dsp, &packet)) {
        ogg_stream_packetin(&encoder.stream, &packet);
        flush(false);
      }
    }
  };
  // The division drops an incomplete last frame: 5 stereo samples make 2 frames.
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  constexpr std::size_t Chunk = 4096;
  for (std::size_t at = 0; at < frames; at += Chunk) {
    const std::size_t count = std::min(Chunk, frames - at);
    float** buffer = vorbis_analysis_buffer(&encoder.dsp, static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
      for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(at + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
    }
    vorbis_analysis_wrote(&encoder.dsp, static_cast<int>(count));
    drain();
  }
  // Writing 0 frames tells libvorbis that the input has ended, so the next drain also gets the
  // blocks it was holding back.
  vorbis_analysis_wrote(&encoder.dsp, 0);
  drain();
  flush(true);
  return out;
}

}  // namespace sound
