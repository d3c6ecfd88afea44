#include "Engine/sound/AudioDevice.h"

namespace sound {

AudioDevice& AudioDevice::Instance() { return common::Singleton<AudioDevice>::Instance(); }

AudioDevice::~AudioDevice() { Close(); }

void AudioDevice::Reset() { Close(); }

void AudioDevice::Open(void* /*window*/, int /*channels*/, int frequency, int /*bitsPerSample*/) {
  frequency_ = frequency;
  open_ = true;
}

void AudioDevice::Close() {
  open_ = false;
  frequency_ = 0;
}

Listener& Listener::Instance() {
  static Listener listener;
  return listener;
}

void Listener::Apply() {}

}  // namespace sound
