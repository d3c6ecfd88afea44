#pragma once
// The audio output device, opened once at start-up (unless the settings or the application state keep
// sound off), and the one listener record that follows the camera. Sound plays only while the device
// is open.
//
// The device is silent for now: opening it opens no system device, it only marks the device open, so
// that the rules of when sound starts hold before sound itself exists.
#include "Foundation/common/Singleton.h"
#include "Foundation/math/Vector.h"

namespace sound {

class AudioDevice {
 public:
  static AudioDevice& Instance();

  // Back to the state of a new device: closed. For tests.
  void Reset();

  // Only the frequency is used. Never raises: a device that cannot open leaves sound off.
  void Open(void* window, int channels, int frequency, int bitsPerSample);
  void Close();
  bool IsOpen() const { return open_; }
  int GetFrequency() const { return frequency_; }

 private:
  friend struct Loki::CreateUsingNew<AudioDevice>;
  AudioDevice() = default;
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  bool open_ = false;
  int frequency_ = 0;
};

// Where the sounds are heard from.
class Listener {
 public:
  static Listener& Instance();

  // Hands the record to the device.
  void Apply();

  math::vec3 Position;
  math::vec3 Forward{0.0f, 0.0f, 1.0f};
  math::vec3 Up{0.0f, 1.0f, 0.0f};
};

}  // namespace sound
