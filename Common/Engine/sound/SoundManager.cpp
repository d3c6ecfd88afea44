#include "Engine/sound/SoundManager.h"

namespace sound {

SoundManager& SoundManager::Instance() { return common::Singleton<SoundManager>::Instance(); }

void SoundManager::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  markedTicks_ = 0;
  initialized_ = false;
  active_ = true;
  volumes_[0] = volumes_[1] = 1.0f;
}

void SoundManager::Init() {
  std::lock_guard<std::mutex> guard(lock_);
  initialized_ = true;
}

bool SoundManager::IsInitialized() const {
  std::lock_guard<std::mutex> guard(lock_);
  return initialized_;
}

void SoundManager::SetVolume(int channel, float value) {
  if (channel < 0 || channel > 1) return;
  std::lock_guard<std::mutex> guard(lock_);
  volumes_[channel] = value;
}

float SoundManager::GetVolume(int channel) const {
  if (channel < 0 || channel > 1) return 0.0f;
  std::lock_guard<std::mutex> guard(lock_);
  return volumes_[channel];
}

void SoundManager::SetActive(bool active) {
  std::lock_guard<std::mutex> guard(lock_);
  active_ = active;
}

bool SoundManager::IsActive() const {
  std::lock_guard<std::mutex> guard(lock_);
  return active_;
}

void SoundManager::Clear(bool shutdown) {
  std::lock_guard<std::mutex> guard(lock_);
  if (shutdown) initialized_ = false;
}

void SoundManager::PlayObjectSound(SoundEmitter& /*emitter*/, const std::wstring& /*name*/, bool /*detached*/) {}

void SoundManager::StopObjectLoop(SoundEmitter& /*emitter*/, const std::wstring& /*name*/) {}

void SoundManager::RemoveObjectSounds(SoundEmitter& /*emitter*/) {}

void SoundManager::MarkTick() {
  std::lock_guard<std::mutex> guard(lock_);
  ++markedTicks_;
}

std::int64_t SoundManager::GetMarkedTicks() const {
  std::lock_guard<std::mutex> guard(lock_);
  return markedTicks_;
}

}  // namespace sound
