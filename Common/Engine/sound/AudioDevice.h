#pragma once
// The OpenAL output device and context, opened once at start-up (unless the settings or the
// application state keep sound off), and the one listener record that follows the camera. Sound
// plays only while both are held.
//
// The device is reached through an AudioDriver: OpenAL's own output, or its loopback device
// (ALC_SOFT_loopback), which plays to no sound card but mixes on demand into memory (Render), so a
// test or a listening run hears what the game plays. Tests of the opening give a driver of their own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/common/Singleton.h"
#include "Foundation/math/Vector.h"

namespace sound {

// The ALC calls that opening and closing a device make.
class AudioDriver {
 public:
  virtual ~AudioDriver() = default;

  virtual bool HasEnumeration() = 0;
  // The device names: zero-terminated names, ended by an empty one; may be null.
  virtual const char* DeviceList() = 0;
  // A null name opens the default device. Null when it does not open.
  virtual void* OpenDevice(const char* name) = 0;
  virtual void CloseDevice(void* device) = 0;
  // The attributes end with 0. Null when no context can be made.
  virtual void* CreateContext(void* device, const int* attributes) = 0;
  virtual void DestroyContext(void* context) = 0;
  virtual void* CurrentContext() = 0;
  virtual void MakeContextCurrent(void* context) = 0;
  // ALC_MAJOR_VERSION and ALC_MINOR_VERSION of the device.
  virtual void GetVersion(void* device, int& major, int& minor) = 0;
  // The distance model, Doppler factor and speed of sound of the current context.
  virtual void SetWorld(int distanceModel, float dopplerFactor, float speedOfSound) = 0;
  // Mixes the next frames (16-bit stereo) into the destination; false for a device that plays by
  // itself.
  virtual bool Render(void* device, std::int16_t* destination, int frames) = 0;
};

// OpenAL's output device (the sound card, or the null output with ALSOFT_DRIVERS=null).
std::unique_ptr<AudioDriver> MakeOpenAlDriver();
// OpenAL's loopback device: 16-bit stereo, mixed only by Render, no device list.
std::unique_ptr<AudioDriver> MakeLoopbackDriver();

class AudioDevice {
 public:
  static constexpr int RenderChannels = 2;

  static AudioDevice& Instance();

  // Back to the state of a new device: closed, on OpenAL's output driver. For tests.
  void Reset();
  // The driver of the next Open; null gives OpenAL's output driver again. Closes the device.
  void UseDriver(std::unique_ptr<AudioDriver> driver);

  // Only the frequency is used. Never raises: a device that cannot open is one log line and leaves
  // sound off.
  void Open(void* window, int channels, int frequency, int bitsPerSample);
  void Close();
  bool IsOpen() const { return device_ != nullptr && context_ != nullptr; }
  int GetFrequency() const { return frequency_; }
  // The name of the device in use; empty for the default device.
  const std::string& GetDeviceName() const { return deviceName_; }  // For tests.

  // Mixes the next frames of what plays into the destination (RenderChannels 16-bit samples a
  // frame); false, with nothing written, unless the device is open on a driver that mixes on demand.
  // Callers keep the sound manager's lock (SoundManager::Mix).
  bool Render(std::int16_t* destination, int frames);

  // The first listed device of OpenAL 1.1 or later; empty when none is (then the default device is
  // used and its version checked). Versions as major x 100 + minor.
  static std::string ChooseDevice(const std::vector<std::pair<std::string, int>>& namesAndVersions);

 private:
  friend struct Loki::CreateUsingNew<AudioDevice>;
  AudioDevice();
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  int ProbeVersion(const char* name);

  std::unique_ptr<AudioDriver> driver_;
  void* device_ = nullptr;
  void* context_ = nullptr;
  int frequency_ = 0;
  std::string deviceName_;
};

// Where the sounds are heard from. The game writes it through SoundManager::SetListener, under the
// sound lock, since the sound thread reads the position.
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
