/*
 * Keeps whole sounds in OpenAL buffers and plays them through one source per sample, either with a
 * single buffer or with several parts queued in turn. Gain, pitch and placement are remembered in
 * the object as well as sent to OpenAL, so they outlive a Release and are applied again by Init or
 * Init3D. A sample made of parts relies on UpdateQueue being called while it plays, to notice when
 * the part to be looped has been reached.
 */
#include "Engine/sound/Sample.h"

#include <AL/al.h>

#include "Engine/sound/SoundStream.h"

namespace sound {

// An empty stream leaves the buffer at 0, which the callers treat as no sound. The stream is
// rewound afterwards so that it can be loaded again.
void SampleBuffer::Load(SoundStream& stream) {
  Free();
  const int size = stream.Size();
  if (size <= 0) return;
  const WaveFormat& format = stream.Format();
  const int frameBytes = format.Channels * format.BitsPerSample / 8;
  std::vector<unsigned char> block(static_cast<std::size_t>(size));
  stream.Read(block.data(), size);
  stream.Rewind();
  alGenBuffers(1, &Buffer);
  Size = size;
  // In 16-bit stereo a frame takes 2 x 16 / 8 = 4 bytes, so 176400 bytes are 44100 frames.
  Frames = frameBytes > 0 ? size / frameBytes : 0;
  alBufferData(Buffer, AlFormat(format), block.data(), size, static_cast<ALsizei>(format.SamplesPerSec));
}

void SampleBuffer::Free() {
  if (Buffer != 0) alDeleteBuffers(1, &Buffer);
  Buffer = 0;
  Size = 0;
  Frames = 0;
}

Sample::Sample(SoundStream& stream, bool looping) {
  Create(stream);
  SetLooping(looping);
}

Sample::~Sample() {
  // The source goes before its buffer: OpenAL keeps a buffer that a source still holds.
  if (source_ != 0) alDeleteSources(1, &source_);
  source_ = 0;
  buffer_.Free();
}

// Overwrites source_, so an earlier source has to be released first. With an empty stream the
// source gets buffer 0, which OpenAL takes as none.
void Sample::Create(SoundStream& stream) {
  buffer_.Load(stream);
  alGenSources(1, &source_);
  alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_.Buffer));
}

// A new source starts with OpenAL's defaults, hence the remembered settings are sent again.
void Sample::Init(SoundStream& stream) {
  Create(stream);
  alSourcef(source_, AL_GAIN, Volume * gain_);
  alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
  alSourcef(source_, AL_PITCH, pitch_);
}

void Sample::Release() {
  if (source_ != 0) alDeleteSources(1, &source_);
  source_ = 0;
  buffer_.Free();
}

void Sample::Play() {
  if (source_ != 0) alSourcePlay(source_);
}

void Sample::Stop() {
  if (source_ != 0) alSourceStop(source_);
}

void Sample::Pause() {
  if (source_ != 0) alSourcePause(source_);
}

void Sample::SetLooping(bool looping) {
  looping_ = looping;
  if (source_ != 0) alSourcei(source_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void Sample::SetGain(float gain) {
  gain_ = gain;
  if (source_ != 0) alSourcef(source_, AL_GAIN, Volume * gain_);
}

void Sample::SetPitch(float pitch) {
  pitch_ = pitch;
  if (source_ != 0) alSourcef(source_, AL_PITCH, pitch_);
}

namespace {

int SourceState(unsigned source) {
  // Without a source the sample counts as stopped, so it is neither playing nor paused.
  if (source == 0) return AL_STOPPED;
  ALint state = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

}  // namespace

bool Sample::IsPlaying() const { return SourceState(source_) == AL_PLAYING; }

bool Sample::IsPaused() const { return SourceState(source_) == AL_PAUSED; }

void Sample3D::Create3D(const std::vector<SoundStream*>& streams) {
  if (!streams.empty() && streams.front() != nullptr) {
    Create(*streams.front());
  } else {
    alGenSources(1, &source_);
  }
  // Positions are in world coordinates, not relative to the listener.
  alSourcei(source_, AL_SOURCE_RELATIVE, AL_FALSE);
}

// Needs an existing source, unlike the setters below, which test for one.
void Sample3D::ApplyPlacement() {
  alSource3f(source_, AL_POSITION, position_.x, position_.y, position_.z);
  alSource3f(source_, AL_VELOCITY, velocity_.x, velocity_.y, velocity_.z);
  alSourcef(source_, AL_REFERENCE_DISTANCE, referenceDistance_);
  alSourcef(source_, AL_MAX_DISTANCE, maxDistance_);
}

void Sample3D::Init3D(const std::vector<SoundStream*>& streams) {
  Create3D(streams);
  alSourcef(source_, AL_GAIN, Volume * gain_);
  alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
  alSourcef(source_, AL_PITCH, pitch_);
  ApplyPlacement();
}

void Sample3D::QueuePart(int /*part*/) {}

void Sample3D::UpdateQueue() {}

void Sample3D::SetPosition(const math::vec3& position) {
  position_ = position;
  if (source_ != 0) alSource3f(source_, AL_POSITION, position.x, position.y, position.z);
}

void Sample3D::SetVelocity(const math::vec3& velocity) {
  velocity_ = velocity;
  if (source_ != 0) alSource3f(source_, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
}

void Sample3D::SetDistances(float reference, float maximum) {
  referenceDistance_ = reference;
  maxDistance_ = maximum;
  if (source_ != 0) {
    alSourcef(source_, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source_, AL_MAX_DISTANCE, maximum);
  }
}

MultiSample3D::~MultiSample3D() { FreeParts(); }

void MultiSample3D::FreeParts() {
  // The source holds the queued buffers, so it goes first.
  if (source_ != 0) alDeleteSources(1, &source_);
  source_ = 0;
  for (SampleBuffer& part : parts_) part.Free();
  parts_.clear();
}

void MultiSample3D::Release() {
  if (source_ != 0) FreeParts();
}

// Only remembered here: OpenAL would repeat the whole queue of a looping source, so the flag waits
// until QueuePart or UpdateQueue finds the loop part reached.
void MultiSample3D::SetLooping(bool looping) { looping_ = looping; }

void MultiSample3D::Create3D(const std::vector<SoundStream*>& streams) {
  FreeParts();
  parts_.resize(streams.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    // A null stream leaves an empty part in its place, so part numbers keep matching the stream
    // list.
    if (streams[i] != nullptr) parts_[i].Load(*streams[i]);
  }
  alGenSources(1, &source_);
  alSourcei(source_, AL_SOURCE_RELATIVE, AL_FALSE);
}

void MultiSample3D::Init3D(const std::vector<SoundStream*>& streams) {
  Create3D(streams);
  alSourcef(source_, AL_GAIN, Volume * gain_);
  alSourcef(source_, AL_PITCH, pitch_);
  ApplyPlacement();
  // Queues the part that was asked for while there was no source.
  QueuePart(currentPart_);
}

void MultiSample3D::QueueBuffers(int first, int count) {
  for (int i = first; i < first + count && i < GetPartCount(); ++i) {
    // An empty part has no buffer: queueing none keeps the sequence going without it.
    if (i >= 0 && parts_[i].Buffer != 0) alSourceQueueBuffers(source_, 1, &parts_[i].Buffer);
  }
}

// Moves the sound on to a part, queueing those that lead up to it. A negative part ends the
// sequence: -1 lets what is queued play out before the closing parts, while anything lower drops
// the queue and starts the closing parts at once.
void MultiSample3D::QueuePart(int part) {
  if (source_ == 0) {
    currentPart_ = part;
    return;
  }
  if (part < 0 && IsPlaying()) {
    // The loop flag goes first: OpenAL counts no buffer of a looping source as processed, so the
    // unqueueing below would fail while it is set.
    alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
    if (part < -1) {
      alSourceStop(source_);
      // Everything still queued goes; asking OpenAL for more than that would unqueue nothing at all.
      ALint queued = 0;
      alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
      std::vector<ALuint> dropped(static_cast<std::size_t>(queued > 0 ? queued : 0));
      if (!dropped.empty()) alSourceUnqueueBuffers(source_, queued, dropped.data());
    }
    // Queues all that follows the current part. With three parts and part 1 current, this starts
    // at 2 and queues 3 - 1 - 1 = 1 part.
    if (currentPart_ >= 0) QueueBuffers(currentPart_ + 1, GetPartCount() - currentPart_ - 1);
    if (part < -1) alSourcePlay(source_);
    currentPart_ = part;
    return;
  }
  if (played_ == 0) {
    // Asking for part 1 queues parts 0 and 1.
    QueueBuffers(0, part + 1);
  } else {
    // The parts before it were heard already: the loop part alone comes back.
    QueueBuffers(part, 1);
    played_ = part;
  }
  // Part 0 can loop at once, since played_ is 0 too. For a later part on a first run the flag is
  // left to UpdateQueue, or the parts leading up to it would repeat as well.
  if (part >= 0 && part == played_) alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
  currentPart_ = part;
}

void MultiSample3D::UpdateQueue() {
  // Without looping_ there is no loop part to wait for, so finished buffers stay on the source.
  if (source_ == 0 || !looping_ || !IsPlaying()) return;
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0; --processed) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source_, 1, &buffer);
    ++played_;
    // With part 1 current, finishing part 0 raises played_ to 1 and the flag is set. Only part 1
    // is left in the queue by then, so it alone repeats.
    if (played_ == currentPart_) alSourcei(source_, AL_LOOPING, AL_TRUE);
  }
}

}  // namespace sound
