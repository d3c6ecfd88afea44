/*
 * Tests for decoding wave and Ogg Vorbis files and for music streamed from them. The stream tests
 * compare size, format and bytes with files generated on the spot. A file that can't be used still
 * yields a stream object, of size zero, together with one message box that the fixture captures.
 * The music tests give a stream to a Music object, move the manual clock and call Update
 * themselves, because fades, pausing and restarts are carried out there.
 */
#include <AL/al.h>

#include "Engine/sound/Music.h"
#include "Engine/sound/SoundStream.h"
#include "Foundation/common/Exception.h"
#include "SoundTestSupport.h"

namespace {

using sound_test::Chunk;
using sound_test::FmtChunk;
using sound_test::Pcm;
using sound_test::Riff;
using sound_test::Wave;

class SoundStreams : public sound_test::SoundFixture {};

TEST_F(SoundStreams, TheExtensionChoosesTheDecoder) {
  WriteSound("music.OGG", sound_test::OggVorbis(2, 22050, 4000));
  WriteSound("a.b.wav", Wave(1, 8000, 8, 100));
  WriteSound("noext", Wave(1, 8000, 8, 100));
  // Only the last extension counts and its case does not matter. A name without one is read as a
  // wave file.
  EXPECT_NE(dynamic_cast<sound::OggStream*>(sound::OpenSoundStream(L"music.OGG", false).get()), nullptr);
  EXPECT_NE(dynamic_cast<sound::WaveStream*>(sound::OpenSoundStream(L"a.b.wav", false).get()), nullptr);
  EXPECT_NE(dynamic_cast<sound::WaveStream*>(sound::OpenSoundStream(L"noext", false).get()), nullptr);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SoundStreams, WaveChunksBeforeTheDataAreSkippedAtEvenLengths) {
  const std::string pcm = Pcm(301);
  // RIFF pads a chunk of odd length with one byte that its size field leaves out. LIST holds 3
  // bytes and junk holds 1, so a reader that skips by the size alone would land one byte early and
  // miss the next chunk.
  WriteSound("odd.wav", Riff(Chunk("LIST", "abc") + FmtChunk(1, 1, 11025, 8) + Chunk("junk", "x") + Chunk("data", pcm)));
  const auto stream = sound::OpenSoundStream(L"odd.wav", false);
  ASSERT_EQ(stream->Size(), 301);
  EXPECT_EQ(stream->Format().SamplesPerSec, 11025u);
  EXPECT_EQ(sound::AlFormat(stream->Format()), AL_FORMAT_MONO8);
  // Filled with 'z' so that bytes Read leaves untouched would show up among the 99 that have to be
  // zero.
  std::string read(400, 'z');
  EXPECT_EQ(stream->Read(read.data(), 400), 301);
  EXPECT_EQ(read.substr(0, 301), pcm);
  EXPECT_EQ(read.substr(301), std::string(99, '\0'));  // the rest of the request is zeroed
  EXPECT_EQ(stream->Position(), 301);
  stream->Rewind();
  EXPECT_EQ(stream->Position(), 0);
}

TEST_F(SoundStreams, FormatsMapToTheirOpenAlConstants) {
  struct Case {
    unsigned channels, bits;
    int format;
  } cases[] = {{1, 8, AL_FORMAT_MONO8}, {1, 16, AL_FORMAT_MONO16}, {2, 8, AL_FORMAT_STEREO8}, {2, 16, AL_FORMAT_STEREO16}};
  // Channel count and sample size are the only fields set, so the mapping must not need a sample
  // rate.
  for (const Case& c : cases) {
    sound::WaveFormat format;
    format.Channels = static_cast<std::uint16_t>(c.channels);
    format.BitsPerSample = static_cast<std::uint16_t>(c.bits);
    EXPECT_EQ(sound::AlFormat(format), c.format) << c.channels << " " << c.bits;
  }
}

TEST_F(SoundStreams, DamagedFilesAreReportedAndStayEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
    const wchar_t* box;
  } cases[] = {
      {"norifF.wav", std::string("RIFX") + std::string(40, '\0'), L"Invalid file data \"norifF.wav\" (RIFF signature not found)"},
      {"nofmt.wav", Riff(Chunk("data", Pcm(10))), L"Invalid file data \"nofmt.wav\" (fmt info not found)"},
      {"float.wav", Riff(FmtChunk(3, 1, 8000, 32) + Chunk("data", Pcm(8))), L"Invalid file data \"float.wav\" (not a PCM wave)"},
      {"nodata.wav", Riff(FmtChunk(1, 1, 8000, 8)), L"Invalid file data \"nodata.wav\" (data chunk not found)"},
      {"short.wav", "RI", L"Invalid file data \"short.wav\" (RIFF signature not found)"},
      {"garbage.ogg", std::string(64, 'x'), L"Invalid file data \"garbage.ogg\" (not an Ogg Vorbis stream)"},
  };
  // Each file breaks at a different point: wrong signature, data without a format, a format tag
  // other than 1 (PCM), no data, a file too short for a signature, and bytes that are not Ogg.
  for (const Case& c : cases) {
    // Boxes pile up over the whole test, so they are cleared for the count of one to belong to
    // this file.
    boxes_.clear();
    WriteSound(c.name, c.bytes);
    const auto stream = sound::OpenSoundStream(common::NarrowToWide(c.name), false);
    EXPECT_EQ(stream->Size(), 0) << c.name;
    ASSERT_EQ(boxes_.size(), 1u) << c.name;
    EXPECT_EQ(boxes_[0], c.box);
  }
}

TEST_F(SoundStreams, MissingAndEscapingNamesGiveLoadErrors) {
  // The second name climbs out of the Sounds folder and must fail in the same way as a file that
  // does not exist.
  for (const wchar_t* name : {L"missing.wav", L"../outside.wav"}) {
    boxes_.clear();
    const auto stream = sound::OpenSoundStream(name, false);
    EXPECT_EQ(stream->Size(), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    // rfind with position 0 is a starts-with test; the rest of the message is left open.
    EXPECT_EQ(boxes_[0].rfind(L"Error loading file \"", 0), 0u) << boxes_[0];
  }
}

TEST_F(SoundStreams, ADataChunkLongerThanTheFileIsCutToWhatIsThere) {
  std::string image = Riff(FmtChunk(1, 1, 8000, 8) + Chunk("data", Pcm(50)));
  // The size field is the 4 bytes just before the 50 bytes of data, lowest byte first. The image
  // is 94 bytes long, so this is index 94 - 54 = 40. An odd data length would add a pad byte and
  // shift it.
  image[image.size() - 50 - 4] = static_cast<char>(0xFF);  // the data size's low byte: 255 claimed
  WriteSound("long.wav", image);
  EXPECT_LE(sound::OpenSoundStream(L"long.wav", false)->Size(), 50);
}

TEST_F(SoundStreams, OggDecodesTheSameWholeOrStreamed) {
  WriteSound("tone.ogg", sound_test::OggVorbis(2, 22050, 6000));
  const auto whole = sound::OpenSoundStream(L"tone.ogg", false);
  const auto streamed = sound::OpenSoundStream(L"tone.ogg", true);
  // 6000 frames of 2 channels at 2 bytes each give 24000 bytes. The streamed one must report that
  // size before anything is read from it.
  ASSERT_EQ(whole->Size(), 6000 * 2 * 2);
  EXPECT_EQ(streamed->Size(), whole->Size());
  EXPECT_EQ(whole->Format().Channels, 2);
  EXPECT_EQ(whole->Format().BitsPerSample, 16);
  EXPECT_EQ(sound::AlFormat(whole->Format()), AL_FORMAT_STEREO16);
  std::vector<char> a(static_cast<std::size_t>(whole->Size())), b(a.size());
  EXPECT_EQ(whole->Read(a.data(), whole->Size()), whole->Size());
  int got = 0;
  // A streamed read may return less than was asked for, so the loop goes by the bytes it really
  // got. The break ends it if the decoder stops early, and the count below then fails.
  while (got < streamed->Size()) {
    const int n = streamed->Read(b.data() + got, 1000);
    if (n <= 0) break;
    got += n;
  }
  EXPECT_EQ(got, whole->Size());
  EXPECT_EQ(a, b);
  streamed->Rewind();
  EXPECT_EQ(streamed->Position(), 0);
}

TEST_F(SoundStreams, MusicFromAnEmptyStreamCannotBeBuilt) {
  WriteSound("empty.wav", Wave(1, 8000, 8, 0));
  try {
    sound::Music music(sound::OpenSoundStream(L"empty.wav", true), false);
    // Reached only if the constructor did not throw.
    FAIL() << "built from an empty stream";
  } catch (const common::failure& error) {
    EXPECT_NE(error.message().find(L"Sound stream is empty, can't create sound sample from empty stream"),
              std::wstring::npos);
  }
}

TEST_F(SoundStreams, MusicFadesOutOnPauseAndBackInOnPlay) {
  WriteSound("song.wav", Wave(1, 8000, 8, 40000));
  sound::Music music(sound::OpenSoundStream(L"song.wav", true), false);
  music.SetVolume(0.5f);
  music.Play();
  EXPECT_EQ(music.GetState(), sound::Music::Playing);
  music.Pause();
  // A full fade takes 1250 ms, so 250 ms bring the level down to 1 - 250 / 1250 = 0.8. The
  // source's gain is volume times level: 0.5 * 0.8 = 0.4.
  Advance(250);
  music.Update();
  EXPECT_NEAR(music.GetFadeLevel(), 0.8f, 1e-4f);
  ALfloat gain = 0.0f;
  alGetSourcef(music.GetSource(), AL_GAIN, &gain);
  EXPECT_NEAR(gain, 0.4f, 1e-4f);
  Advance(1000);
  // Pause only begins the fade. The source itself is paused by the update that finds the level at
  // zero.
  music.Update();
  EXPECT_EQ(music.GetFadeLevel(), 0.0f);
  ALint state = 0;
  alGetSourcei(music.GetSource(), AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PAUSED);
  music.Play();
  // Half of the 1250 ms fade, now going up from 0 to 0.5.
  Advance(625);
  music.Update();
  EXPECT_NEAR(music.GetFadeLevel(), 0.5f, 1e-4f);
  Advance(625);
  music.Update();
  EXPECT_EQ(music.GetFadeLevel(), 1.0f);
}

TEST_F(SoundStreams, MusicAtVolumeZeroStopsRefillingAndRestartsWhenRaised) {
  WriteSound("song.wav", Wave(1, 8000, 8, 300000));
  sound::Music music(sound::OpenSoundStream(L"song.wav", true), true);
  // The constructor has already filled three buffers, before any call to Play.
  EXPECT_EQ(music.GetStream().Position(), 3 * sound::Music::BufferBytes);
  music.SetVolume(0.0f);
  music.Update();  // not playing, but silent: nothing is touched
  EXPECT_EQ(music.GetStream().Position(), 3 * sound::Music::BufferBytes);
  music.SetVolume(1.0f);
  music.Play();
  // Stops the source without telling the Music object, which has to notice in Update and start it
  // again.
  alSourceStop(music.GetSource());  // as if it ran dry
  music.Update();
  EXPECT_EQ(music.GetState(), sound::Music::Playing);
  // Started again from the stream's position with three fresh buffers.
  EXPECT_EQ(music.GetStream().Position(), 300000);
}

}  // namespace
