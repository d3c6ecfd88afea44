/*
 * Opens and closes the OpenAL device and context through a replaceable driver, and hands the
 * listener to OpenAL. Open picks a device, creates its context, makes it current and only then
 * sets the world parameters, which act on the current context. The device and context fields are
 * set together after both have been created, and rendering and the listener do nothing while they
 * are null. The handles belong to the driver that made them, so the device is closed before the
 * driver changes.
 */
#include "Engine/sound/AudioDevice.h"

#include <cstring>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "Foundation/common/Log.h"

namespace sound {

namespace {

ALCdevice* Device(void* device) { return static_cast<ALCdevice*>(device); }
ALCcontext* Context(void* context) { return static_cast<ALCcontext*>(context); }

class OpenAlDriver : public AudioDriver {
 public:
  bool HasEnumeration() override { return alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") == ALC_TRUE; }
  const char* DeviceList() override { return alcGetString(nullptr, ALC_DEVICE_SPECIFIER); }
  void* OpenDevice(const char* name) override { return alcOpenDevice(name); }
  void CloseDevice(void* device) override { alcCloseDevice(Device(device)); }
  void* CreateContext(void* device, const int* attributes) override {
    return alcCreateContext(Device(device), attributes);
  }
  void DestroyContext(void* context) override { alcDestroyContext(Context(context)); }
  void* CurrentContext() override { return alcGetCurrentContext(); }
  void MakeContextCurrent(void* context) override { alcMakeContextCurrent(Context(context)); }
  void GetVersion(void* device, int& major, int& minor) override {
    // Starting from zero makes a query that writes nothing read as version 0, which fails the
    // version check.
    ALCint values[2] = {0, 0};
    alcGetIntegerv(Device(device), ALC_MAJOR_VERSION, 1, &values[0]);
    alcGetIntegerv(Device(device), ALC_MINOR_VERSION, 1, &values[1]);
    major = values[0];
    minor = values[1];
  }
  void SetWorld(int distanceModel, float dopplerFactor, float speedOfSound) override {
    alDistanceModel(distanceModel);
    alDopplerFactor(dopplerFactor);
    alSpeedOfSound(speedOfSound);
  }
  bool Render(void*, std::int16_t*, int) override { return false; }
};

// Mixes nothing by itself: every frame comes out of Render, on the calling thread. OpenAL then runs
// no mixing thread of its own either.
class LoopbackDriver final : public OpenAlDriver {
 public:
  // Without enumeration, Open goes straight to the default device and checks its version after
  // opening.
  bool HasEnumeration() override { return false; }
  const char* DeviceList() override { return nullptr; }
  // The name is ignored. A device is returned only when both entry points were found, which is why
  // Render can call render_ without testing it.
  void* OpenDevice(const char*) override {
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) return nullptr;
    // The extension's entry points come from the library by name, as extensions do.
    open_ = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    return open_ != nullptr && render_ != nullptr ? open_(nullptr) : nullptr;
  }
  // Builds one zero-terminated list of key and value pairs. Attributes of ALC_FREQUENCY, 44100, 0
  // become the four format values, then ALC_FREQUENCY, 44100 and the closing 0: seven numbers in
  // all.
  void* CreateContext(void* device, const int* attributes) override {
    // The format of the mix comes first; the caller's attributes (its frequency) follow.
    std::vector<ALCint> all = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT};
    // Only keys are tested for the end mark, so a value of 0 does not cut the list short.
    for (const int* at = attributes; at != nullptr && *at != 0; at += 2) {
      all.push_back(at[0]);
      all.push_back(at[1]);
    }
    all.push_back(0);
    return alcCreateContext(Device(device), all.data());
  }
  bool Render(void* device, std::int16_t* destination, int frames) override {
    render_(Device(device), destination, frames);
    return true;
  }

 private:
  LPALCLOOPBACKOPENDEVICESOFT open_ = nullptr;
  LPALCRENDERSAMPLESSOFT render_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioDriver> MakeOpenAlDriver() { return std::make_unique<OpenAlDriver>(); }
std::unique_ptr<AudioDriver> MakeLoopbackDriver() { return std::make_unique<LoopbackDriver>(); }

AudioDevice& AudioDevice::Instance() { return common::Singleton<AudioDevice>::Instance(); }

AudioDevice::AudioDevice() : driver_(MakeOpenAlDriver()) {}

// The body runs before the members are destroyed, so driver_ is still there to close the device.
AudioDevice::~AudioDevice() { Close(); }

void AudioDevice::Reset() { UseDriver(nullptr); }

void AudioDevice::UseDriver(std::unique_ptr<AudioDriver> driver) {
  Close();
  driver_ = driver ? std::move(driver) : MakeOpenAlDriver();
}

std::string AudioDevice::ChooseDevice(const std::vector<std::pair<std::string, int>>& namesAndVersions) {
  for (const auto& [name, version] : namesAndVersions) {
    // Version 1.1 is 1 x 100 + 1 = 101. Version 1.0 gives 100 and a device that failed its probe
    // gives 0, so both are passed over.
    if (version >= 101) return name;
  }
  return std::string();
}

// Opens the device briefly with a context of its own, made current while the version is read. The
// context that was current before is put back before the temporary one is destroyed. A device or
// context that cannot be made counts as version 0.
int AudioDevice::ProbeVersion(const char* name) {
  void* device = driver_->OpenDevice(name);
  if (device == nullptr) return 0;
  int version = 0;
  if (void* context = driver_->CreateContext(device, nullptr)) {
    void* previous = driver_->CurrentContext();
    driver_->MakeContextCurrent(context);
    int major = 0, minor = 0;
    driver_->GetVersion(device, major, minor);
    version = major * 100 + minor;
    driver_->MakeContextCurrent(previous);
    driver_->DestroyContext(context);
  }
  driver_->CloseDevice(device);
  return version;
}

void AudioDevice::Open(void* /*window*/, int /*channels*/, int frequency, int /*bitsPerSample*/) {
  Close();
  // With enumeration, the first listed device of version 1.1 or later; when none is, the default
  // device with the version check (rather than opening the list's empty end marker unchecked).
  std::string chosen;
  if (driver_->HasEnumeration()) {
    std::vector<std::pair<std::string, int>> listed;
    // Each step skips a name and its terminator. A list holding "A", "B" and the empty end mark
    // takes two passes and stops at the empty name.
    for (const char* name = driver_->DeviceList(); name != nullptr && *name != '\0'; name += std::strlen(name) + 1) {
      listed.emplace_back(name, ProbeVersion(name));
    }
    chosen = ChooseDevice(listed);
  }
  const bool byName = !chosen.empty();
  void* device = driver_->OpenDevice(byName ? chosen.c_str() : nullptr);
  if (device == nullptr) {
    debug::LogLine(L"Cant open audio device, sound disabled");
    return;
  }
  const int attributes[] = {ALC_FREQUENCY, frequency, 0};
  void* context = driver_->CreateContext(device, attributes);
  if (context == nullptr) {
    debug::LogLine(L"Cant create audio context, sound disabled");
    driver_->CloseDevice(device);
    return;
  }
  // Stored before the version check, so that Close can take down the context and device if the
  // check fails.
  device_ = device;
  context_ = context;
  driver_->MakeContextCurrent(context);
  // A device chosen by name already passed the check in ProbeVersion.
  if (!byName) {
    int major = 0, minor = 0;
    driver_->GetVersion(device, major, minor);
    if (major < 1 || (major == 1 && minor < 1)) {
      debug::LogLine(L"OpenAL version 1.1 required, sound disabled");
      Close();
      return;
    }
  }
  deviceName_ = chosen;
  frequency_ = frequency;
  driver_->SetWorld(AL_LINEAR_DISTANCE, 10.0f, 3000.0f);
}

// The order matters: the context stops being current, is destroyed, and only then is its device
// closed. Clearing the fields makes a repeated call harmless, which Open, UseDriver and the
// destructor rely on.
void AudioDevice::Close() {
  if (context_ != nullptr) {
    driver_->MakeContextCurrent(nullptr);
    driver_->DestroyContext(context_);
  }
  if (device_ != nullptr) driver_->CloseDevice(device_);
  context_ = nullptr;
  device_ = nullptr;
  frequency_ = 0;
  deviceName_.clear();
}

bool AudioDevice::Render(std::int16_t* destination, int frames) {
  if (!IsOpen() || frames <= 0) return false;
  return driver_->Render(device_, destination, frames);
}

Listener& Listener::Instance() {
  static Listener listener;
  return listener;
}

void Listener::Apply() {
  if (!AudioDevice::Instance().IsOpen()) return;
  alListener3f(AL_POSITION, Position.x, Position.y, Position.z);
  // OpenAL takes six numbers, forward and then up. The default Up of (0, 1, 0) is sent as (0, -1,
  // 0).
  const ALfloat orientation[6] = {Forward.x, Forward.y, Forward.z, -Up.x, -Up.y, -Up.z};
  alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace sound
