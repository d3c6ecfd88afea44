/*
 * Guards the playback state with one recursive lock and does the periodic work in Pass, run by the
 * sound thread or through Update. A 3D sound goes from PlayScheme, which weighs it and queues it
 * in requests_, to Update3D, which on the first unpaused pass after NotifyTick turns it into an
 * entry of playing_ and from then on follows, parks, revives or erases it. Entries and requests
 * point into schemes_, so both lists are emptied before the schemes are. StopThread has to run
 * before the lock is taken, because the thread needs that lock to see the flag and end.
 */
#include "Engine/sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <pthread.h>
#include <utility>

#include "Engine/sound/AudioDevice.h"
#include "Engine/sound/SoundClock.h"
#include "Engine/sound/SoundStream.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"

namespace sound {

namespace {

// Left squared because range checks compare it with MaxDistanceSq; PlayScheme takes the root
// itself where it needs a real distance.
float SquaredDistance(const math::vec3& a, const math::vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void SoundLock::lock() {
  if (mutex_.try_lock()) return;
  const auto start = std::chrono::steady_clock::now();
  mutex_.lock();
  const std::int64_t waited = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  std::int64_t worst = worstWait_.load(std::memory_order_relaxed);
  // A failed exchange reloads `worst`, so the loop ends when this wait is stored or another thread
  // has stored one at least as long.
  while (waited > worst && !worstWait_.compare_exchange_weak(worst, waited, std::memory_order_relaxed)) {
  }
}

SoundManager::MainCall::MainCall(const SoundManager& manager) : manager_(const_cast<SoundManager&>(manager)) {
  manager_.lock_.lock();
  // Changed only under the lock, so the depth counts the nested calls of the one thread that holds
  // it.
  ++manager_.callDepth_;
}

SoundManager::MainCall::~MainCall() {
  std::vector<SoundHolderPtr> released;
  // Only the outermost call takes the list, because after an inner one the lock is still held. The
  // swap leaves released_ empty before any destructor runs, so an object that calls the manager
  // while dying starts a fresh outermost call.
  if (--manager_.callDepth_ == 0) released.swap(manager_.released_);
  manager_.lock_.unlock();
  // `released` goes here, outside the lock: the objects whose last holders they were die now.
}

SoundManager& SoundManager::Instance() { return common::Singleton<SoundManager>::Instance(); }

SoundManager::~SoundManager() {
  StopThread();
  MainCall call(*this);
  ClearLocked(true);
  schemes_.clear();
}

void SoundManager::Reset() {
  StopThread();
  MainCall call(*this);
  ClearLocked(true);
  schemes_.clear();
  initialized_ = false;
  volumes_[0] = volumes_[1] = 1.0f;
  clock_ = 0;
  newTick_ = false;
  notifiedTicks_ = 0;
  active_ = true;
  gameClockPaused_ = false;
  pauseCount_ = 1;
  tooManySounds_ = false;
  // The seed of a new manager, so Rand repeats the same sequence after each Reset.
  random_.seed(1);
  lock_.ResetWorstWait();
  keepJournal_ = false;
  journal_.clear();
}

void SoundManager::StopThread() {
  // The thread only stops between passes (it checks the flag under the lock), so it never ends
  // half-way through an update.
  if (!thread_.joinable()) return;
  // The caller must not hold the sound lock here: the thread reads the flag only after taking it,
  // and join would wait forever. The flag is lowered again after the join so that a later Init can
  // start a new thread.
  stopThread_ = true;
  thread_.join();
  stopThread_ = false;
}

void SoundManager::ThreadProc() {
  // A box would hold every sound, and every caller waiting for the lock, until somebody closes it.
  const StreamFailuresToLog quiet;
  for (;;) {
    // Locks without MainCall, so holders dropped by the pass stay in released_ and no game object
    // dies on this thread.
    lock_.LockForPass();
    if (stopThread_) {
      lock_.unlock();
      return;
    }
    Pass();
    lock_.unlock();
    {
      // Counting under passLock_ closes the gap between a waiter's check of the count and its
      // sleep; without it the notification could fall into that gap and be missed.
      std::lock_guard<std::mutex> guard(passLock_);
      passes_.fetch_add(1, std::memory_order_release);
    }
    passDone_.notify_all();
    // Sleeps with the lock free, which gives waiting callers their turn between passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SoundManager::Init(const std::wstring& soundsFolder, bool startThread) {
  StopThread();
  MainCall call(*this);
  // Playing entries point at their schemes.
  ClearEntries();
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
  // The first pass must already find a current copy of the game clock, so this comes before the
  // thread starts.
  SyncGameClock();
  // The thread starts while this call still holds the lock, so its first pass waits until Init has
  // finished.
  if (startThread) {
    thread_ = std::thread([this] {
      // Named for whoever reads the program's threads (a debugger, a crash dump, the flood test's figures).
      pthread_setname_np(pthread_self(), "sound");
      ThreadProc();
    });
  }
}

bool SoundManager::IsInitialized() const {
  MainCall call(*this);
  return initialized_;
}

void SoundManager::SetVolume(int channel, float value) {
  if (channel < 0 || channel > 1) return;
  MainCall call(*this);
  volumes_[channel] = value;
  // Sounds that already play get the new gain here; later ones read it from volumes_ when they are
  // made.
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
  MainCall call(*this);
  return volumes_[channel];
}

void SoundManager::SyncGameClock() {
  gameClockPaused_ = managers::TimeManager::Instance().Clock().GetState() == common::Timer::Paused;
}

void SoundManager::PauseSamples() {
  for (PlayingSound& entry : playing_) {
    // A sound still waiting for its delay does not play yet, so it is not paused here and keeps
    // its StartTime.
    if (entry.Instance.Sample && entry.Instance.Sample->IsPlaying()) entry.Instance.Sample->Pause();
  }
}

void SoundManager::ResumeSamples() {
  // A sound that ended while the game was held stays ended; one still waiting for its delay starts
  // when the delay is over.
  for (PlayingSound& entry : playing_) {
    if (entry.Instance.Sample && entry.Instance.Sample->IsPaused()) entry.Instance.Sample->Play();
  }
}

void SoundManager::Pause() {
  MainCall call(*this);
  SyncGameClock();
  // Only the step from 0 to 1 switches the sound over; a further Pause, from 1 to 2, just counts
  // and needs its own Resume.
  if (pauseCount_++ != 0) return;
  PauseSamples();
  if (music_[1]) music_[1]->Pause();
  if (music_[0]) music_[0]->Play();
}

void SoundManager::Resume() {
  MainCall call(*this);
  SyncGameClock();
  // Acts only on the step from 1 to 0, so the first Resume of a new manager starts the game
  // sounds. An extra Resume at 0 is ignored and the count never goes negative.
  if (pauseCount_ == 0 || --pauseCount_ != 0) return;
  ResumeSamples();
  if (music_[0]) music_[0]->Pause();
  if (music_[1]) music_[1]->Play();
}

int SoundManager::GetPauseCount() const {
  MainCall call(*this);
  return pauseCount_;
}

void SoundManager::SetActive(bool active) {
  MainCall call(*this);
  // Called every application tick: the thread's copy of the game clock stays current.
  SyncGameClock();
  if (active == active_) return;
  active_ = active;
  // While the game is paused its samples and the mission music are held already, so focus moves
  // only the front-end music. Starting the others here would break the pause.
  if (pauseCount_ != 0) {
    if (music_[0]) active ? music_[0]->Play() : music_[0]->Pause();
    return;
  }
  active ? ResumeSamples() : PauseSamples();
  if (music_[1]) active ? music_[1]->Play() : music_[1]->Pause();
}

bool SoundManager::IsActive() const {
  MainCall call(*this);
  return active_;
}

bool SoundManager::IsGameClockPaused() const {
  MainCall call(*this);
  return gameClockPaused_;
}

void SoundManager::SetAside(SoundHolderPtr& holder) {
  // The move leaves the caller's pointer null, so erasing the entry afterwards drops no reference.
  if (holder) released_.push_back(std::move(holder));
}

std::vector<PlayingSound>::iterator SoundManager::ErasePlaying(std::vector<PlayingSound>::iterator entry) {
  // Must come before the erase, which would otherwise release the holder under the lock and
  // perhaps on the sound thread.
  SetAside(entry->Holder);
  return playing_.erase(entry);
}

void SoundManager::ClearEntries() {
  for (PlayRequest& request : requests_) SetAside(request.Holder);
  for (PlayingSound& entry : playing_) SetAside(entry.Holder);
  requests_.clear();
  playing_.clear();
}

std::size_t SoundManager::GetReleasedCount() const {
  // Takes the lock directly, since a MainCall would let go of the very holders being counted when
  // it leaves.
  std::lock_guard<SoundLock> guard(lock_);
  return released_.size();
}

void SoundManager::ClearLocked(bool shutdown) {
  interfaceSound_.reset();
  music_[1].reset();
  ClearEntries();
  // The cached streams and their total go together; GetStream evicts by that total.
  cache_.clear();
  cacheTotal_ = 0;
  // The front-end music in slot 0 outlives the end of a mission and goes only at shut-down.
  if (shutdown) {
    music_[0].reset();
    initialized_ = false;
  }
}

void SoundManager::Clear(bool shutdown) {
  // At the end of a mission the thread keeps running; the lock alone keeps it out while the lists
  // are emptied.
  if (shutdown) StopThread();
  MainCall call(*this);
  ClearLocked(shutdown);
}

void SoundManager::PlayMusic(int slot, const std::wstring& file) {
  if (slot < 0 || slot > 1) return;
  MainCall call(*this);
  // An occupied slot keeps its music, so the old piece has to be cleared first: slot 1 goes with
  // any Clear, slot 0 only with a shut-down.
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
  MainCall call(*this);
  if (!initialized_) return;
  SoundScheme* found = FindScheme(scheme);
  if (found == nullptr) return;
  // The scheme reads the time through SoundClock, which returns this copy; without the refresh it
  // would see the time of the last pass.
  clock_ = SoundMilliseconds();
  interfaceSound_ = found->PlayInterface(*this);
  if (interfaceSound_) interfaceSound_->SetGain(volumes_[0]);
}

void SoundManager::PlayInterfaceFile(const std::wstring& file) {
  MainCall call(*this);
  if (!initialized_) return;
  const std::unique_ptr<SoundStream> stream = OpenSoundStream(file, false);
  // The sample loads the stream whole into its buffer, so the stream may die at the end of this
  // call. The assignment also drops the previous interface sound.
  interfaceSound_ = new Sample(*stream, false);
  interfaceSound_->SetGain(volumes_[0]);
  interfaceSound_->Play();
}

void SoundManager::StopInterfaceSound() {
  MainCall call(*this);
  interfaceSound_.reset();
}

bool SoundManager::HasInterfaceSound() const {
  MainCall call(*this);
  return interfaceSound_ != nullptr;
}

void SoundManager::SetListener(const math::vec3& position, const math::vec3& forward, const math::vec3& up) {
  MainCall call(*this);
  Listener& listener = Listener::Instance();
  listener.Position = position;
  listener.Forward = forward;
  listener.Up = up;
  listener.Apply();
}

void SoundManager::NotifyTick() {
  MainCall call(*this);
  SyncGameClock();
  // A flag and not a count: two ticks notified before the next pass are handled as one, while
  // notifiedTicks_ still grows by two.
  newTick_ = true;
  ++notifiedTicks_;
}

std::int64_t SoundManager::GetNotifiedTicks() const {
  MainCall call(*this);
  return notifiedTicks_;
}

math::vec3 SoundManager::ListenerPosition() const { return Listener::Instance().Position; }

// Gives 0 to 32767.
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
      // Marks the stream as used at the current clock_, which protects it from the eviction below
      // for as long as clock_ keeps this value.
      entry.LastUse = clock_;
      return entry.Stream.get();
    }
  }
  cache_.push_back({name, OpenSoundStream(name, false), clock_});
  cacheTotal_ += cache_.back().Stream->Size();
  // Points at the stream itself, which stays in place when the vector moves its entries during the
  // erasing below.
  SoundStream* added = cache_.back().Stream.get();
  // Evicts the least recently used streams until the total fits. With 20000000 last used at 100
  // and 10000000 at 200, adding 8000000 at 300 makes 38000000, above 33554432; the one from 100
  // goes and 18000000 remain.
  while (cacheTotal_ > CacheLimit) {
    auto oldest = cache_.end();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      // Streams used at this same clock_ are spared because GetStreams may already have handed out
      // their pointers. Empty ones are passed over, as erasing them would not lower the total.
      if (it->Stream->Size() == 0 || it->LastUse >= clock_ || it->Stream.get() == added) continue;
      if (oldest == cache_.end() || it->LastUse < oldest->LastUse) oldest = it;
    }
    // Nothing may be evicted, so the cache stays above its limit for now.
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
  MainCall call(*this);
  if (!initialized_) return;
  PlayScheme(object, position, scheme, fixed);
}

void SoundManager::PlayAt(const math::vec3& position, const std::wstring& scheme) {
  PlaySound3D(nullptr, position, scheme, true);
}

void SoundManager::PlayObjectSound(SoundEmitter& object, const std::wstring& scheme, bool fixed) {
  MainCall call(*this);
  if (!initialized_) return;
  // Sound lock, then the object's: the order the sound thread takes them in.
  const math::vec3 position = object.GetCurrentPosition();
  // A fixed sound is queued without its emitter: it neither follows nor holds it, and
  // StopObjectLoop and RemoveObjectSounds will not find it.
  PlayScheme(fixed ? nullptr : &object, position, scheme, fixed);
}

// Tells whether an entry still counts as running: a parked silent loop, a playing sample, or one
// waiting for its delay. It also has an effect, starting a sample whose delay is over.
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
  clock_ = SoundMilliseconds();
  if (object != nullptr) {
    // An emitter has its playing sound of a scheme replaced, not doubled. A loop that still runs
    // is kept and the new request is dropped.
    auto existing = std::find_if(playing_.begin(), playing_.end(), [&](const PlayingSound& entry) {
      return entry.Object == object && entry.Scheme->Name == name;
    });
    if (existing != playing_.end()) {
      if (IsActiveEntry(*existing) && existing->Instance.Looping) return;
      // A negative priority refuses the request, and the sound already playing is left alone.
      if (existing->Scheme->PickEffect(*this, position) < 0.0f) return;
      ErasePlaying(existing);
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
  // Keeps the emitter alive while the request waits, since Object is a bare pointer that the sound
  // thread will call.
  if (object != nullptr) request.Holder = &object->GetSoundHolder();
  request.Weight = weight;
  request.Scheme = scheme;
  request.Position = position;
  request.Fixed = fixed;
  // Keeps the queue in falling weight. The comparison is strict, so equal weights stay in order of
  // arrival: a new 20 goes behind a queued 100 and 20.
  auto at = std::find_if(requests_.begin(), requests_.end(),
                         [&](const PlayRequest& queued) { return queued.Weight < weight; });
  requests_.insert(at, std::move(request));
  // Only what the listener hears at full strength: a sound asked for far off (the camera on another
  // part of the map) is faint or left out.
  if (keepJournal_ && d <= scheme->Distance * 100.0f) journal_.push_back(name);
}

void SoundManager::KeepRequestJournal(bool keep) {
  MainCall call(*this);
  keepJournal_ = keep;
  // Switching either way starts from an empty journal.
  journal_.clear();
}

std::vector<std::wstring> SoundManager::TakeRequestJournal() {
  MainCall call(*this);
  return std::exchange(journal_, {});
}

void SoundManager::StopObjectLoop(SoundEmitter& object, const std::wstring& name) {
  MainCall call(*this);
  auto entry = std::find_if(playing_.begin(), playing_.end(), [&](const PlayingSound& playing) {
    return playing.Object == &object && playing.Scheme->Name == name;
  });
  if (entry == playing_.end()) return;
  SoundInstance& instance = entry->Instance;
  if (instance.Looping) {
    // Cleared first, so that an audible entry playing its tail is no longer parked by distance in
    // Update3D but erased when it ends.
    instance.Looping = false;
    if (instance.Sample) {
      instance.Sample->SetLooping(false);
      // -2 cuts the loop at once, -1 lets the current pass of it finish; both then play the tail.
      instance.Sample->QueuePart(entry->Scheme->Breakable ? -2 : -1);
    }
  } else if (!entry->Fixed) {
    ErasePlaying(entry);
  }
}

void SoundManager::RemoveObjectSounds(SoundEmitter& object) {
  MainCall call(*this);
  for (auto it = playing_.begin(); it != playing_.end();) {
    // The erased entry's holder moves to released_, so the emitter lives at least until this call
    // has left the lock.
    it = it->Object == &object ? ErasePlaying(it) : it + 1;
  }
}

void SoundManager::Update() {
  MainCall call(*this);
  SyncGameClock();
  Pass();
}

bool SoundManager::WaitForPass(std::chrono::milliseconds bound) {
  if (!thread_.joinable()) {
    Update();
    return true;
  }
  std::unique_lock<std::mutex> guard(passLock_);
  // The pass running now may have begun before this call: the one after it is wanted.
  const std::uint64_t wanted = passes_.load(std::memory_order_acquire) + 2;
  return passDone_.wait_for(guard, bound, [&] { return passes_.load(std::memory_order_acquire) >= wanted; });
}

bool SoundManager::Mix(std::int16_t* destination, int frames) {
  MainCall call(*this);
  return AudioDevice::Instance().Render(destination, frames);
}

void SoundManager::Pass() {
  // Read once, so the delays and cache uses of the whole pass share one time.
  clock_ = SoundMilliseconds();
  for (MusicPtr& music : music_) {
    if (music) music->Update();
  }
  if (interfaceSound_ && !interfaceSound_->IsPlaying()) interfaceSound_.reset();
  // Music and the interface sound are served above, so they go on. Requests and newTick_ stay as
  // they are until the game clock runs again.
  if (gameClockPaused_) return;
  Update3D();
}

// The first half runs on each unpaused pass and keeps the existing entries current; the second,
// after the newTick_ check, runs once per notified tick, admitting requests, setting velocities
// and reviving parked loops.
void SoundManager::Update3D() {
  const math::vec3 listener = ListenerPosition();
  for (auto it = playing_.begin(); it != playing_.end();) {
    SoundInstance& instance = it->Instance;
    if (!instance.Sample) {
      it = ErasePlaying(it);
      continue;
    }
    instance.Sample->UpdateQueue();
    if (!it->Fixed && it->Object != nullptr) it->Position = it->Object->GetCurrentPosition();
    if (!instance.Silent) {
      // A non-zero StartTime means a delay is pending. It has to be checked before IsPlaying, or a
      // sound that has not begun would be taken for one that ended.
      if (instance.StartTime != 0) {
        if (instance.StartTime < clock_) {
          instance.StartTime = 0;
          instance.Sample->Play();
        }
      } else if (!instance.Sample->IsPlaying() && !instance.Sample->IsPaused()) {
        // Ended. A paused one (the game screen hidden, the focus lost) waits for its Resume.
        instance.Sample.reset();
      }
    }
    if (instance.Sample && !it->Fixed) instance.Sample->SetPosition(it->Position);
    // Parks a loop out of range: its source is released but the entry stays for a later revival.
    // With MaxDistanceSq 40000, a loop 210 away (44100) is parked. Sounds that do not loop play to
    // their end.
    if (instance.Sample && instance.Looping && !instance.Silent &&
        SquaredDistance(listener, it->Position) > instance.MaxDistanceSq) {
      instance.Sample->Stop();
      instance.Sample->Release();
      instance.Silent = true;
    }
    if (!instance.Sample) {
      it = ErasePlaying(it);
      continue;
    }
    ++it;
  }

  if (!newTick_) return;
  newTick_ = false;
  tooManySounds_ = false;
  // Parked loops take none of the MaxAudible places.
  int audible = static_cast<int>(
      std::count_if(playing_.begin(), playing_.end(), [](const PlayingSound& entry) { return !entry.Instance.Silent; }));
  for (PlayRequest& request : requests_) {
    // CreateInstance can read this flag through TooManySounds. With 12 audible, the first request
    // that becomes audible makes 13 and the next one finds the flag set; as the queue is sorted,
    // the heaviest requests come first.
    if (audible >= MaxAudible) tooManySounds_ = true;
    SoundInstance instance = request.Scheme->CreateInstance(*this, request.Position);
    if (!instance.Sample) {
      SetAside(request.Holder);
      continue;
    }
    if (!instance.Silent) ++audible;
    PlayingSound entry;
    entry.Object = request.Object;
    entry.Holder = std::move(request.Holder);
    entry.Scheme = request.Scheme;
    entry.Position = request.Position;
    entry.Fixed = request.Fixed;
    entry.Instance = std::move(instance);
    playing_.push_back(std::move(entry));
  }
  requests_.clear();
  // Runs after the requests are admitted, so a new sound has its velocity within the same tick.
  for (PlayingSound& entry : playing_) {
    if (entry.Instance.Sample && !entry.Fixed && entry.Object != nullptr) {
      const math::vec3 motion = entry.Object->GetMotionDelta();
      // Scales the motion of one tick by 20: a step of 0.5 gives a velocity of 10.
      entry.Instance.Sample->SetVelocity(math::vec3(motion.x * 20.0f, motion.y * 20.0f, motion.z * 20.0f));
    }
  }
  std::vector<std::wstring> revived;
  // Parked loops come last and get only the places the new requests left free.
  for (PlayingSound& entry : playing_) {
    if (audible >= MaxAudible) break;
    SoundInstance& instance = entry.Instance;
    if (!instance.Silent || !instance.Looping || !instance.Sample) continue;
    // At most one loop of each scheme name returns per tick; a second one in range waits for a
    // later tick.
    if (std::find(revived.begin(), revived.end(), entry.Scheme->Name) != revived.end()) continue;
    if (SquaredDistance(listener, entry.Position) >= instance.MaxDistanceSq) continue;
    ++audible;
    // Parking released the source, so the sample is set up again from the streams before Play.
    // They may have left the cache meanwhile, and GetStreams then opens them anew.
    instance.Sample->Init3D(GetStreams(instance.PartNames));
    instance.Sample->Play();
    instance.Silent = false;
    revived.push_back(entry.Scheme->Name);
  }
}

}  // namespace sound
