#pragma once
// Music played from a stream through three rotating OpenAL buffers, with a fade on pause and resume.
// The sound thread calls Update on every pass: it moves the fade and refills finished buffers.
#include <cstdint>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

namespace sound {

class SoundStream;

class Music : public common::basic_counted {
 public:
  enum State { Playing, Paused, Stopped };

  static constexpr int BufferBytes = 88200;
  static constexpr std::uint32_t FadeStepMs = 25;
  static constexpr float FadeStep = 0.02f;

  // Throws common::failure when the stream is empty.
  Music(std::unique_ptr<SoundStream> stream, bool looping);
  ~Music() override;
  Music(const Music&) = delete;
  Music& operator=(const Music&) = delete;

  void Play();
  void Pause();
  void Stop();
  void SetVolume(float volume);
  void Update();

  State GetState() const { return state_; }
  float GetFadeLevel() const { return fadeLevel_; }  // For tests.
  float GetVolume() const { return volume_; }
  unsigned GetSource() const { return source_; }
  SoundStream& GetStream() const { return *stream_; }

 private:
  void Open();
  void DeleteSource();
  void ApplyGain();

  std::unique_ptr<SoundStream> stream_;
  unsigned buffers_[3] = {0, 0, 0};
  int queued_ = 0;
  unsigned source_ = 0;
  int format_ = 0;
  int frequency_ = 0;
  State state_ = Stopped;
  float fadeLevel_ = 1.0f;
  float fadeStep_ = 0.0f;
  std::uint32_t fadeTime_ = 0;
  bool looping_ = false;
  float volume_ = 1.0f;
};

using MusicPtr = boost::intrusive_ptr<Music>;

}  // namespace sound
