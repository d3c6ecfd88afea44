#pragma once
// Writers of the two sound file kinds the streams read: RIFF WAVE images of PCM data, and Ogg Vorbis
// files encoded through libvorbis. The sample-data tool writes the sample's sounds and music with
// them, and a listening run its mix.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/sound/SoundStream.h"

namespace sound {

// The PCM layout of 8-bit unsigned or 16-bit signed little-endian samples, channels interleaved.
WaveFormat PcmFormat(int channels, int samplesPerSecond, int bitsPerSample);

// The 44 bytes before the PCM data of a WAVE file: "RIFF" with its size, "WAVE", the "fmt " chunk
// and the head of the "data" chunk of that many bytes.
std::string WaveHeader(const WaveFormat& format, std::uint32_t dataBytes);
// A whole WAVE file around the PCM bytes (padded to an even length).
std::string WaveImage(const WaveFormat& format, const std::string& pcm);

// Samples from -1 to 1 as 16-bit little-endian PCM bytes; beyond the range they are clipped.
std::string Pcm16(const std::vector<float>& samples);

// An Ogg Vorbis file of the samples (channels interleaved, -1 to 1) at the variable-bit-rate quality
// (-0.1 to 1). Throws common::failure when libvorbis refuses the layout.
std::string OggVorbisImage(int channels, int samplesPerSecond, const std::vector<float>& samples, float quality = 0.4f);

}  // namespace sound
