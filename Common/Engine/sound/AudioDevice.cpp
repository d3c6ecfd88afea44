#include "Engine/sound/AudioDevice.h"

#include <cstring>

#include <AL/al.h>
#include <AL/alc.h>

#include "Foundation/common/Log.h"

namespace sound {

namespace {

// The version a device reports through a context of its own; 0 when it does not open.
int ProbeVersion(const char* name) {
  ALCdevice* device = alcOpenDevice(name);
  if (device == nullptr) return 0;
  int version = 0;
  if (ALCcontext* context = alcCreateContext(device, nullptr)) {
    ALCcontext* previous = alcGetCurrentContext();
    alcMakeContextCurrent(context);
    ALCint major = 0, minor = 0;
    alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
    version = major * 100 + minor;
    alcMakeContextCurrent(previous);
    alcDestroyContext(context);
  }
  alcCloseDevice(device);
  return version;
}

}  // namespace

AudioDevice& AudioDevice::Instance() { return common::Singleton<AudioDevice>::Instance(); }

AudioDevice::~AudioDevice() { Close(); }

void AudioDevice::Reset() { Close(); }

std::string AudioDevice::ChooseDevice(const std::vector<std::pair<std::string, int>>& namesAndVersions) {
  for (const auto& [name, version] : namesAndVersions) {
    if (version >= 101) return name;
  }
  return std::string();
}

void AudioDevice::Open(void* /*window*/, int /*channels*/, int frequency, int /*bitsPerSample*/) {
  Close();
  // With enumeration, the first listed device of version 1.1 or later; when none is, the default
  // device with the version check (rather than opening the list's empty end marker unchecked).
  std::string chosen;
  if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") == ALC_TRUE) {
    std::vector<std::pair<std::string, int>> listed;
    for (const char* name = alcGetString(nullptr, ALC_DEVICE_SPECIFIER); name != nullptr && *name != '\0';
         name += std::strlen(name) + 1) {
      listed.emplace_back(name, ProbeVersion(name));
    }
    chosen = ChooseDevice(listed);
  }
  const bool byName = !chosen.empty();
  ALCdevice* device = alcOpenDevice(byName ? chosen.c_str() : nullptr);
  if (device == nullptr) {
    debug::LogLine(L"Cant open audio device, sound disabled");
    return;
  }
  const ALCint attributes[] = {ALC_FREQUENCY, frequency, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (context == nullptr) {
    debug::LogLine(L"Cant create audio context, sound disabled");
    alcCloseDevice(device);
    return;
  }
  device_ = device;
  context_ = context;
  alcMakeContextCurrent(context);
  if (!byName) {
    ALCint major = 0, minor = 0;
    alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
    if (major < 1 || (major == 1 && minor < 1)) {
      debug::LogLine(L"OpenAL version 1.1 required, sound disabled");
      Close();
      return;
    }
  }
  deviceName_ = chosen;
  frequency_ = frequency;
  alDistanceModel(AL_LINEAR_DISTANCE);
  alDopplerFactor(10.0f);
  alSpeedOfSound(3000.0f);
}

void AudioDevice::Close() {
  if (context_ != nullptr) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
  }
  if (device_ != nullptr) alcCloseDevice(static_cast<ALCdevice*>(device_));
  context_ = nullptr;
  device_ = nullptr;
  frequency_ = 0;
  deviceName_.clear();
}

Listener& Listener::Instance() {
  static Listener listener;
  return listener;
}

void Listener::Apply() {
  if (!AudioDevice::Instance().IsOpen()) return;
  alListener3f(AL_POSITION, Position.x, Position.y, Position.z);
  const ALfloat orientation[6] = {Forward.x, Forward.y, Forward.z, -Up.x, -Up.y, -Up.z};
  alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace sound
