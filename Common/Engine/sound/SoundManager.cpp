#include "Engine/sound/SoundManager.h"

namespace sound {

SoundManager& SoundManager::Instance() { return common::Singleton<SoundManager>::Instance(); }

void SoundManager::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  markedTicks_ = 0;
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
