#include "Engine/sound/SoundManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "Engine/sound/AudioDevice.h"
#include "Engine/sound/SoundStream.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Log.h"
#include "Platform/Clock/Clock.h"

namespace sound {

namespace {

float SquaredDistance(const math::vec3& a, const math::vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

SoundManager& SoundManager::Instance() { return common::Singleton<SoundManager>::Instance(); }

SoundManager::~SoundManager() {
  StopThread();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ClearLocked(true);
  schemes_.clear();
}

void SoundManager::Reset() {
  StopThread();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ClearLocked(true);
  schemes_.clear();
  initialized_ = false;
  volumes_[0] = volumes_[1] = 1.0f;
  clock_ = 0;
  newTick_ = false;
  notifiedTicks_ = 0;
  active_ = true;
  gamePaused_ = false;
  pauseCount_ = 1;
  tooManySounds_ = false;
  random_.seed(1);
}

void SoundManager::StopThread() {
  // The thread only stops between passes (it checks the flag under the lock), so it never ends
  // half-way through an update.
  if (!thread_.joinable()) return;
  stopThread_ = true;
  thread_.join();
  stopThread_ = false;
}

void SoundManager::ThreadProc() {
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      if (stopThread_) return;
      Update();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SoundManager::Init(const std::wstring& soundsFolder, bool startThread) {
  StopThread();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Playing entries point at their schemes.
  requests_.clear();
  playing_.clear();
  schemes_.clear();
  if (!AudioDevice::Instance().IsOpen()) return;
  initialized_ = true;
  const common::IniFile schemes(soundsFolder + L"schemes.ini");
  const std::wstring effects = soundsFolder + L"effects.ini";
  std::vector<std::wstring> sections;
  schemes.GetSectionNames(sections);
  try {
    for (const std::wstring& section : sections) {
      schemes_.push_back(std::make_unique<SoundScheme>(schemes, section, effects));
    }
  } catch (const std::exception& error) {
    // A damaged line ends the reading; the schemes read so far stay usable.
    debug::LogFormat(common::format(L"Error loading sound schemes (%s)") % error.what());
  }
  if (startThread) thread_ = std::thread([this] { ThreadProc(); });
}

bool SoundManager::IsInitialized() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return initialized_;
}

void SoundManager::SetVolume(int channel, float value) {
  if (channel < 0 || channel > 1) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  volumes_[channel] = value;
  if (channel == 0) {
    for (PlayingSound& entry : playing_) {
      if (entry.Instance.Sample) entry.Instance.Sample->SetGain(value);
    }
  } else {
    for (MusicPtr& music : music_) {
      if (music) music->SetVolume(value);
    }
  }
}

float SoundManager::GetVolume(int channel) const {
  if (channel < 0 || channel > 1) return 0.0f;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return volumes_[channel];
}

void SoundManager::ForEachSample(void (Sample::*action)()) {
  for (PlayingSound& entry : playing_) {
    if (entry.Instance.Sample) (entry.Instance.Sample.get()->*action)();
  }
}

void SoundManager::Pause() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (pauseCount_++ != 0) return;
  ForEachSample(&Sample::Pause);
  if (music_[1]) music_[1]->Pause();
  if (music_[0]) music_[0]->Play();
}

void SoundManager::Resume() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (pauseCount_ == 0 || --pauseCount_ != 0) return;
  ForEachSample(&Sample::Play);
  if (music_[0]) music_[0]->Pause();
  if (music_[1]) music_[1]->Play();
}

int SoundManager::GetPauseCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return pauseCount_;
}

void SoundManager::SetActive(bool active) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (active == active_) return;
  active_ = active;
  if (pauseCount_ != 0) {
    if (music_[0]) active ? music_[0]->Play() : music_[0]->Pause();
    return;
  }
  ForEachSample(active ? &Sample::Play : &Sample::Pause);
  if (music_[1]) active ? music_[1]->Play() : music_[1]->Pause();
}

bool SoundManager::IsActive() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return active_;
}

void SoundManager::SetGamePaused(bool paused) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  gamePaused_ = paused;
}

void SoundManager::ClearLocked(bool shutdown) {
  interfaceSound_.reset();
  music_[1].reset();
  requests_.clear();
  playing_.clear();
  cache_.clear();
  cacheTotal_ = 0;
  if (shutdown) {
    music_[0].reset();
    initialized_ = false;
  }
}

void SoundManager::Clear(bool shutdown) {
  if (shutdown) StopThread();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ClearLocked(shutdown);
}

void SoundManager::PlayMusic(int slot, const std::wstring& file) {
  if (slot < 0 || slot > 1) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!initialized_ || music_[slot]) return;
  MusicPtr music(new Music(OpenSoundStream(file, true), false));
  if (slot == 0) {
    music->SetVolume(volumes_[1]);
    music->Play();
  } else {
    music->SetVolume(volumes_[0]);
  }
  music_[slot] = music;
}

void SoundManager::PlayInterfaceSound(const std::wstring& scheme) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!initialized_) return;
  SoundScheme* found = FindScheme(scheme);
  if (found == nullptr) return;
  clock_ = platform::MillisecondsSinceStart();
  interfaceSound_ = found->PlayInterface(*this);
  if (interfaceSound_) interfaceSound_->SetGain(volumes_[0]);
}

void SoundManager::PlayInterfaceFile(const std::wstring& file) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!initialized_) return;
  const std::unique_ptr<SoundStream> stream = OpenSoundStream(file, false);
  interfaceSound_ = new Sample(*stream, false);
  interfaceSound_->SetGain(volumes_[0]);
  interfaceSound_->Play();
}

void SoundManager::StopInterfaceSound() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  interfaceSound_.reset();
}

bool SoundManager::HasInterfaceSound() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return interfaceSound_ != nullptr;
}

void SoundManager::NotifyTick() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  newTick_ = true;
  ++notifiedTicks_;
}

std::int64_t SoundManager::GetNotifiedTicks() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return notifiedTicks_;
}

math::vec3 SoundManager::ListenerPosition() const { return Listener::Instance().Position; }

int SoundManager::Rand() { return static_cast<int>(random_() % 32768u); }

SoundScheme* SoundManager::FindScheme(const std::wstring& name) {
  for (const auto& scheme : schemes_) {
    if (scheme->Name == name) return scheme.get();
  }
  return nullptr;
}

bool SoundManager::IsCached(const std::wstring& name) const {
  return std::any_of(cache_.begin(), cache_.end(), [&](const CachedStream& entry) { return entry.Name == name; });
}

Music* SoundManager::GetMusic(int slot) const { return slot >= 0 && slot <= 1 ? music_[slot].get() : nullptr; }

SoundStream* SoundManager::GetStream(const std::wstring& name) {
  for (CachedStream& entry : cache_) {
    if (entry.Name == name) {
      entry.LastUse = clock_;
      return entry.Stream.get();
    }
  }
  cache_.push_back({name, OpenSoundStream(name, false), clock_});
  cacheTotal_ += cache_.back().Stream->Size();
  SoundStream* added = cache_.back().Stream.get();
  while (cacheTotal_ > CacheLimit) {
    auto oldest = cache_.end();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->Stream->Size() == 0 || it->LastUse >= clock_ || it->Stream.get() == added) continue;
      if (oldest == cache_.end() || it->LastUse < oldest->LastUse) oldest = it;
    }
    if (oldest == cache_.end()) break;
    cacheTotal_ -= oldest->Stream->Size();
    cache_.erase(oldest);
  }
  return added;
}

std::vector<SoundStream*> SoundManager::GetStreams(const std::vector<std::wstring>& names) {
  std::vector<SoundStream*> streams;
  for (const std::wstring& name : names) {
    if (SoundStream* stream = GetStream(name)) streams.push_back(stream);
  }
  return streams;
}

void SoundManager::PlaySound3D(SoundEmitter* object, const math::vec3& position, const std::wstring& scheme,
                               bool fixed) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!initialized_) return;
  PlayScheme(object, position, scheme, fixed);
}

void SoundManager::PlayAt(const math::vec3& position, const std::wstring& scheme) {
  PlaySound3D(nullptr, position, scheme, true);
}

void SoundManager::PlayObjectSound(SoundEmitter& object, const std::wstring& scheme, bool fixed) {
  if (!IsInitialized()) return;
  const math::vec3 position = object.GetCurrentPosition();
  PlaySound3D(fixed ? nullptr : &object, position, scheme, fixed);
}

bool SoundManager::IsActiveEntry(PlayingSound& entry) {
  SoundInstance& instance = entry.Instance;
  if (instance.Silent) return true;
  if (instance.Sample && instance.Sample->IsPlaying()) return true;
  if (instance.StartTime != 0) {
    if (instance.StartTime <= clock_ && instance.Sample) {
      instance.StartTime = 0;
      instance.Sample->Play();
    }
    return true;
  }
  return false;
}

void SoundManager::PlayScheme(SoundEmitter* object, const math::vec3& position, const std::wstring& name,
                              bool fixed) {
  clock_ = platform::MillisecondsSinceStart();
  if (object != nullptr) {
    auto existing = std::find_if(playing_.begin(), playing_.end(), [&](const PlayingSound& entry) {
      return entry.Object == object && entry.Scheme->Name == name;
    });
    if (existing != playing_.end()) {
      if (IsActiveEntry(*existing) && existing->Instance.Looping) return;
      if (existing->Scheme->PickEffect(*this, position) < 0.0f) return;
      playing_.erase(existing);
    }
  }
  SoundScheme* scheme = FindScheme(name);
  if (scheme == nullptr) return;
  const float priority = scheme->PickEffect(*this, position);
  if (priority < 0.0f) return;
  const float d = std::sqrt(SquaredDistance(ListenerPosition(), position));
  // A sound right at the listener gets the largest weight instead of a division by zero.
  const float weight = d > 0.0f ? scheme->Distance / d * priority * 100.0f
                                : (priority > 0.0f ? std::numeric_limits<float>::max() : 0.0f);
  PlayRequest request;
  request.Object = object;
  if (object != nullptr) request.Holder = &object->GetSoundHolder();
  request.Weight = weight;
  request.Scheme = scheme;
  request.Position = position;
  request.Fixed = fixed;
  auto at = std::find_if(requests_.begin(), requests_.end(),
                         [&](const PlayRequest& queued) { return queued.Weight < weight; });
  requests_.insert(at, std::move(request));
}

void SoundManager::StopObjectLoop(SoundEmitter& object, const std::wstring& name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto entry = std::find_if(playing_.begin(), playing_.end(), [&](const PlayingSound& playing) {
    return playing.Object == &object && playing.Scheme->Name == name;
  });
  if (entry == playing_.end()) return;
  SoundInstance& instance = entry->Instance;
  if (instance.Looping) {
    instance.Looping = false;
    if (instance.Sample) {
      instance.Sample->SetLooping(false);
      instance.Sample->QueuePart(entry->Scheme->Breakable ? -2 : -1);
    }
  } else if (!entry->Fixed) {
    playing_.erase(entry);
  }
}

void SoundManager::RemoveObjectSounds(SoundEmitter& object) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  playing_.erase(std::remove_if(playing_.begin(), playing_.end(),
                                [&](const PlayingSound& entry) { return entry.Object == &object; }),
                 playing_.end());
}

void SoundManager::Update() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  clock_ = platform::MillisecondsSinceStart();
  for (MusicPtr& music : music_) {
    if (music) music->Update();
  }
  if (interfaceSound_ && !interfaceSound_->IsPlaying()) interfaceSound_.reset();
  if (gamePaused_) return;
  Update3D();
}

void SoundManager::Update3D() {
  const math::vec3 listener = ListenerPosition();
  for (auto it = playing_.begin(); it != playing_.end();) {
    SoundInstance& instance = it->Instance;
    if (!instance.Sample) {
      it = playing_.erase(it);
      continue;
    }
    instance.Sample->UpdateQueue();
    if (!it->Fixed && it->Object != nullptr) it->Position = it->Object->GetCurrentPosition();
    if (!instance.Silent) {
      if (instance.StartTime != 0) {
        if (instance.StartTime < clock_) {
          instance.StartTime = 0;
          instance.Sample->Play();
        }
      } else if (!instance.Sample->IsPlaying()) {
        instance.Sample.reset();
      }
    }
    if (instance.Sample && !it->Fixed) instance.Sample->SetPosition(it->Position);
    if (instance.Sample && instance.Looping && !instance.Silent &&
        SquaredDistance(listener, it->Position) > instance.MaxDistanceSq) {
      instance.Sample->Stop();
      instance.Sample->Release();
      instance.Silent = true;
    }
    if (!instance.Sample) {
      it = playing_.erase(it);
      continue;
    }
    ++it;
  }

  if (!newTick_) return;
  newTick_ = false;
  tooManySounds_ = false;
  int audible = static_cast<int>(
      std::count_if(playing_.begin(), playing_.end(), [](const PlayingSound& entry) { return !entry.Instance.Silent; }));
  for (PlayRequest& request : requests_) {
    if (audible >= MaxAudible) tooManySounds_ = true;
    SoundInstance instance = request.Scheme->CreateInstance(*this, request.Position);
    if (!instance.Sample) continue;
    if (!instance.Silent) ++audible;
    PlayingSound entry;
    entry.Object = request.Object;
    entry.Holder = request.Holder;
    entry.Scheme = request.Scheme;
    entry.Position = request.Position;
    entry.Fixed = request.Fixed;
    entry.Instance = std::move(instance);
    playing_.push_back(std::move(entry));
  }
  requests_.clear();
  for (PlayingSound& entry : playing_) {
    if (entry.Instance.Sample && !entry.Fixed && entry.Object != nullptr) {
      const math::vec3 motion = entry.Object->GetMotionDelta();
      entry.Instance.Sample->SetVelocity(math::vec3(motion.x * 20.0f, motion.y * 20.0f, motion.z * 20.0f));
    }
  }
  std::vector<std::wstring> revived;
  for (PlayingSound& entry : playing_) {
    if (audible >= MaxAudible) break;
    SoundInstance& instance = entry.Instance;
    if (!instance.Silent || !instance.Looping || !instance.Sample) continue;
    if (std::find(revived.begin(), revived.end(), entry.Scheme->Name) != revived.end()) continue;
    if (SquaredDistance(listener, entry.Position) >= instance.MaxDistanceSq) continue;
    ++audible;
    instance.Sample->Init3D(GetStreams(instance.PartNames));
    instance.Sample->Play();
    instance.Silent = false;
    revived.push_back(entry.Scheme->Name);
  }
}

}  // namespace sound
