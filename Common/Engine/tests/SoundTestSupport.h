#pragma once
// Sound fixtures: OpenAL on its null output (so tests run on machines without audio), a temporary
// "Sounds/" folder with WAVE and Ogg files written here, captured message boxes, and a manual clock.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include "Engine/sound/AudioDevice.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Debug/Sinks.h"

namespace sound_test {

inline void PutU16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
inline void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}
inline std::string Chunk(const char* id, const std::string& data) {
  std::string out(id, 4);
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  out += data;
  if (data.size() & 1) out += '\0';
  return out;
}
inline std::string FmtChunk(unsigned tag, unsigned channels, unsigned rate, unsigned bits) {
  std::string fmt;
  PutU16(fmt, tag);
  PutU16(fmt, channels);
  PutU32(fmt, rate);
  PutU32(fmt, rate * channels * bits / 8);
  PutU16(fmt, channels * bits / 8);
  PutU16(fmt, bits);
  return Chunk("fmt ", fmt);
}
// A RIFF WAVE image around the given chunks.
inline std::string Riff(const std::string& chunks) { return Chunk("RIFF", "WAVE" + chunks); }
// PCM bytes counting up, so reads can be checked byte by byte.
inline std::string Pcm(std::size_t bytes) {
  std::string data(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 7 + 1);
  return data;
}
inline std::string Wave(unsigned channels, unsigned rate, unsigned bits, std::size_t bytes) {
  return Riff(FmtChunk(1, channels, rate, bits) + Chunk("data", Pcm(bytes)));
}

// A short Ogg Vorbis file of a sine tone.
inline std::string OggVorbis(int channels, int rate, int frames) {
  vorbis_info info;
  vorbis_info_init(&info);
  vorbis_encode_init_vbr(&info, channels, rate, 0.1f);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 7);
  std::string out;
  auto flush = [&](bool all) {
    ogg_page page;
    while (all ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
      out.append(reinterpret_cast<char*>(page.header), static_cast<std::size_t>(page.header_len));
      out.append(reinterpret_cast<char*>(page.body), static_cast<std::size_t>(page.body_len));
    }
  };
  ogg_packet header, commentPacket, codePacket;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codePacket);
  flush(true);
  float** buffer = vorbis_analysis_buffer(&dsp, frames);
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < frames; ++i) buffer[c][i] = 0.3f * std::sin(static_cast<float>(i) * 0.05f * (c + 1));
  }
  vorbis_analysis_wrote(&dsp, frames);
  vorbis_analysis_wrote(&dsp, 0);
  ogg_packet packet;
  while (vorbis_analysis_blockout(&dsp, &block) == 1) {
    vorbis_analysis(&block, nullptr);
    vorbis_bitrate_addblock(&block);
    while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
      ogg_stream_packetin(&stream, &packet);
      flush(false);
    }
  }
  flush(true);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// Every sound test runs with the device open on OpenAL's null output, "Sounds/" on a temporary
// folder, message boxes captured and a manual millisecond clock.
class SoundFixture : public ::testing::Test {
 protected:
  SoundFixture() : clock_(1000, 1000000), scoped_(clock_) {
    ::setenv("ALSOFT_DRIVERS", "null", 0);
    if (!poly::GetRootContext()) poly::CreateRootContext();
    folder_.MakeFolder("Sounds");
    poly::GetRootContext()->Mount(L"Sounds/", poly::PolyContext_Impl_CRT::Create(folder_.Root() + L"Sounds/"));
    previousBox_ = platform::SetMessageBoxSink([this](const platform::MessageBoxRequest& request) {
      boxes_.push_back(request.text);
      return platform::IDOK;
    });
    sound::SoundManager::Instance().Reset();
    sound::AudioDevice::Instance().Open(nullptr, 2, 44100, 16);
    sound::Listener::Instance() = sound::Listener();
  }
  ~SoundFixture() override {
    sound::SoundManager::Instance().Reset();
    sound::AudioDevice::Instance().Close();
    platform::SetMessageBoxSink(previousBox_);
    poly::GetRootContext()->Unmount(L"Sounds/");
  }

  void WriteSound(const std::string& name, const std::string& bytes) const { folder_.Write("Sounds/" + name, bytes); }
  void WriteIni(const std::string& name, const std::string& text) const { folder_.Write("Sounds/" + name, text); }
  std::wstring SoundsFolder() const { return folder_.Root() + L"Sounds/"; }
  void Advance(int milliseconds) { clock_.AdvanceCounter(milliseconds); }

  TempFolder folder_;
  platform::ManualClock clock_;
  platform::ScopedClock scoped_;
  std::vector<std::wstring> boxes_;
  platform::MessageBoxSink previousBox_;
};

}  // namespace sound_test
