/*
 * Feeds a stream to an OpenAL source block by block and fades its gain. Play and Pause set the
 * state and the direction of the fade, while Update does the work over time: it steps the fade,
 * pauses the source once silent, restarts one that has stopped and refills played buffers. Without
 * regular calls to Update a fade does not move and the queue runs dry.
 */
#include "Engine/sound/Music.h"

#include <vector>

#include <AL/al.h>

#include "Engine/sound/SoundClock.h"
#include "Engine/sound/SoundStream.h"
#include "Foundation/common/Exception.h"

namespace sound {

Music::Music(std::unique_ptr<SoundStream> stream, bool looping) : stream_(std::move(stream)), looping_(looping) {
  Open();
}

Music::~Music() { DeleteSource(); }

// The source goes before the buffers, since OpenAL does not delete buffers still attached to a
// source.
void Music::DeleteSource() {
  if (source_ == 0) return;
  alSourceStop(source_);
  alDeleteSources(1, &source_);
  alDeleteBuffers(3, buffers_);
  source_ = 0;
  for (unsigned& buffer : buffers_) buffer = 0;
  queued_ = 0;
}

void Music::Open() {
  if (!stream_ || stream_->Size() == 0) {
    throw common::failure(COMMON_HERE,
                          L"Sound stream is empty, can't create sound sample from empty stream");
  }
  alGenBuffers(3, buffers_);
  format_ = AlFormat(stream_->Format());
  frequency_ = static_cast<int>(stream_->Format().SamplesPerSec);
  std::vector<unsigned char> block(BufferBytes);
  for (unsigned buffer : buffers_) {
    const int got = stream_->Read(block.data(), BufferBytes);
    alBufferData(buffer, format_, block.data(), got, frequency_);
  }
  alGenSources(1, &source_);
  alSourceQueueBuffers(source_, 3, buffers_);
  queued_ = 3;
}

void Music::ApplyGain() {
  if (source_ != 0) alSourcef(source_, AL_GAIN, volume_ * fadeLevel_);
}

void Music::Play() {
  if (source_ != 0) alSourcePlay(source_);
  // Only a resume fades in; after Stop the music starts at the fade level it had.
  if (state_ == Paused) {
    fadeStep_ = FadeStep;
    fadeTime_ = SoundMilliseconds();
  }
  state_ = Playing;
}

// The source keeps playing here, and Update pauses it when the fade reaches 0.
void Music::Pause() {
  if (state_ == Playing) {
    fadeStep_ = -FadeStep;
    fadeTime_ = SoundMilliseconds();
  }
  state_ = Paused;
}

void Music::Stop() {
  if (source_ != 0) alSourceStop(source_);
  state_ = Stopped;
}

void Music::SetVolume(float volume) {
  volume_ = volume;
  ApplyGain();
}

void Music::Update() {
  const std::uint32_t now = SoundMilliseconds();
  if (fadeStep_ != 0.0f) {
    // Unsigned subtraction survives the wrap of the clock, and the signed test rejects a fadeTime_
    // ahead of now. If 60 ms have passed, two steps are taken and 10 ms carry over to the next
    // pass.
    while (fadeStep_ != 0.0f && now - fadeTime_ >= FadeStepMs && static_cast<std::int32_t>(now - fadeTime_) >= 0) {
      fadeTime_ += FadeStepMs;
      fadeLevel_ += fadeStep_;
      // Fifty steps of 0.02 do not add up to exactly 1 in floats: the ends are snapped so that a
      // full fade takes its 1.25 s and not one step more.
      if (fadeLevel_ <= FadeStep * 0.5f) {
        fadeLevel_ = 0.0f;
        fadeStep_ = 0.0f;
      } else if (fadeLevel_ >= 1.0f - FadeStep * 0.5f) {
        fadeLevel_ = 1.0f;
        fadeStep_ = 0.0f;
      }
    }
    ApplyGain();
    if (fadeStep_ == 0.0f && fadeLevel_ == 0.0f && source_ != 0) alSourcePause(source_);
  }
  const bool fading = fadeStep_ != 0.0f;
  // A fade-out still needs data although the state is already Paused.
  if (fadeLevel_ == 0.0f || volume_ == 0.0f || (state_ != Playing && !fading)) return;
  if (source_ == 0) return;

  ALint sourceState = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &sourceState);
  if (sourceState != AL_PLAYING) {
    // Ran out of data: start again from where the stream stands (from the beginning at its end).
    if (stream_->Position() == stream_->Size()) stream_->Rewind();
    DeleteSource();
    Open();
    ApplyGain();
    alSourcePlay(source_);
    state_ = Playing;
    return;
  }

  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  bool ended = false;
  std::vector<unsigned char> block;
  while (processed > 0) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source_, 1, &buffer);
    if (ended) {
      --queued_;
      --processed;
      if (queued_ <= 0) {
        Stop();
        stream_->Rewind();
        break;
      }
      continue;
    }
    const int left = stream_->Size() - stream_->Position();
    if (left > 0) {
      // A stream of 200000 bytes is read as 88200, 88200 and 23600.
      const int count = left > BufferBytes ? BufferBytes : left;
      block.resize(static_cast<std::size_t>(count));
      stream_->Read(block.data(), count);
      alBufferData(buffer, format_, block.data(), count, frequency_);
      alSourceQueueBuffers(source_, 1, &buffer);
      if (left <= BufferBytes) {
        if (looping_) {
          stream_->Rewind();
        } else {
          ended = true;
        }
      }
    } else {
      ended = true;
    }
    --processed;
  }
}

}  // namespace sound
