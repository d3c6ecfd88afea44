#pragma once
// Sounds decoded whole into OpenAL buffers and played on one source each: `Sample` without position
// (interface sounds), `Sample3D` at a place in the world, and `MultiSample3D`, a sequence of parts on
// one source of which one may loop, with the tail played when the loop ends (start, loop and end of a
// burst). Every call assumes the audio device is open; a sample without a source is silent and every
// OpenAL call on it is skipped, so a sample that failed to load is harmless.
#include <boost/core/noncopyable.hpp>
#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "Foundation/common/Counted.h"
#include "Foundation/math/Vector.h"

namespace sound {

class SoundStream;

struct SampleBuffer {
  unsigned Buffer = 0;  // OpenAL buffer id, 0 = none
  int Size = 0;
  int Frames = 0;

  // Loads the stream whole (then rewinds it). An empty stream makes no buffer.
  void Load(SoundStream& stream);
  void Free();
};

class Sample : public common::basic_counted, private boost::noncopyable {
 public:
  Sample() = default;
  // An interface sound: the stream loaded into the buffer, a source with it attached, the looping set.
  Sample(SoundStream& stream, bool looping);
  ~Sample() override;

  virtual void Create(SoundStream& stream);
  virtual void Init(SoundStream& stream);
  virtual void Release();
  virtual void Play();
  virtual void Stop();
  virtual void Pause();
  virtual void SetLooping(bool looping);

  void SetGain(float gain);
  void SetPitch(float pitch);
  bool IsPlaying() const;
  // Paused by Pause (AL_PAUSED), so Play goes on from where it stood.
  bool IsPaused() const;
  bool HasSource() const { return source_ != 0; }

  unsigned GetSource() const { return source_; }
  const SampleBuffer& GetBuffer() const { return buffer_; }
  float GetGain() const { return gain_; }  // For tests.
  float GetPitch() const { return pitch_; }  // For tests.
  bool IsLooping() const { return looping_; }

  // The sound's own level; it reaches OpenAL with the next SetGain or Init.
  float Volume = 1.0f;

 protected:
  SampleBuffer buffer_;
  unsigned source_ = 0;
  float gain_ = 1.0f;
  float pitch_ = 1.0f;
  bool looping_ = false;
};

using SamplePtr = boost::intrusive_ptr<Sample>;

class Sample3D : public Sample {
 public:
  virtual void Create3D(const std::vector<SoundStream*>& streams);
  virtual void Init3D(const std::vector<SoundStream*>& streams);
  virtual void QueuePart(int part);
  virtual void UpdateQueue();

  void SetPosition(const math::vec3& position);
  void SetVelocity(const math::vec3& velocity);
  void SetDistances(float reference, float maximum);

  const math::vec3& GetPosition() const { return position_; }
  const math::vec3& GetVelocity() const { return velocity_; }
  float GetReferenceDistance() const { return referenceDistance_; }
  float GetMaxDistance() const { return maxDistance_; }

 protected:
  void ApplyPlacement();

  math::vec3 position_{0.0f, 0.0f, 0.0f};
  math::vec3 velocity_{0.0f, 0.0f, 0.0f};
  float referenceDistance_ = 100.0f;
  float maxDistance_ = 200.0f;
};

using Sample3DPtr = boost::intrusive_ptr<Sample3D>;

class MultiSample3D : public Sample3D {
 public:
  ~MultiSample3D() override;

  void Release() override;
  void SetLooping(bool looping) override;
  void Create3D(const std::vector<SoundStream*>& streams) override;
  void Init3D(const std::vector<SoundStream*>& streams) override;
  // A part from 0 queues up to it (the parts before it first when nothing played yet) and makes it
  // the looping part; -1 ends the loop after its current pass and queues the tail; below -1 cuts the
  // loop at once and plays the tail.
  void QueuePart(int part) override;
  // Unqueues finished parts; once the loop part is the only one left it loops.
  void UpdateQueue() override;

  int GetCurrentPart() const { return currentPart_; }
  void SetCurrentPart(int part) { currentPart_ = part; }
  int GetPlayedCount() const { return played_; }  // For tests.
  int GetPartCount() const { return static_cast<int>(parts_.size()); }

 private:
  void FreeParts();
  void QueueBuffers(int first, int count);

  std::vector<SampleBuffer> parts_;
  int played_ = 0;
  int currentPart_ = -1;
};

}  // namespace sound
