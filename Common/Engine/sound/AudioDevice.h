#pragma once
// The OpenAL output device and context, opened once at start-up (unless the settings or the
// application state keep sound off), and the one listener record that follows the camera. Sound
// plays only while both are held.
#include <string>
#include <vector>

#include "Foundation/common/Singleton.h"
#include "Foundation/math/Vector.h"

namespace sound {

class AudioDevice {
 public:
  static AudioDevice& Instance();

  // Back to the state of a new device: closed. For tests.
  void Reset();

  // Only the frequency is used. Never raises: a device that cannot open is one log line and leaves
  // sound off.
  void Open(void* window, int channels, int frequency, int bitsPerSample);
  void Close();
  bool IsOpen() const { return device_ != nullptr && context_ != nullptr; }
  int GetFrequency() const { return frequency_; }
  // The name of the device in use; empty for the default device.
  const std::string& GetDeviceName() const { return deviceName_; }

  // The first listed device of OpenAL 1.1 or later; empty when none is (then the default device is
  // used and its version checked). Exposed for tests with a list of names and their versions.
  static std::string ChooseDevice(const std::vector<std::pair<std::string, int>>& namesAndVersions);

 private:
  friend struct Loki::CreateUsingNew<AudioDevice>;
  AudioDevice() = default;
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  void* device_ = nullptr;
  void* context_ = nullptr;
  int frequency_ = 0;
  std::string deviceName_;
};

// Where the sounds are heard from.
class Listener {
 public:
  static Listener& Instance();

  // Hands the record to OpenAL (the up vector negated), when the device is open.
  void Apply();

  math::vec3 Position;
  math::vec3 Forward{0.0f, 0.0f, 1.0f};
  math::vec3 Up{0.0f, 1.0f, 0.0f};
};

}  // namespace sound
