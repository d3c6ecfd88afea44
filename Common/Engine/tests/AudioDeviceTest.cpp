// Opening the audio device through a driver of the test's own: the walk over the listed devices, the
// three failures that leave sound off, and the default device when no listed one will do.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>

#include "Engine/sound/AudioDevice.h"
#include "Foundation/common/Log.h"
#include "Foundation/tests/TempFolder.h"

namespace {

// Devices by name ("" the default one) with their versions; what the device is asked is written
// down in order.
class FakeDriver : public sound::AudioDriver {
 public:
  // By default a device is a working one of version 1.1; the tests switch off opening or context
  // making, or lower the version.
  struct Device {
    int major = 1, minor = 1;
    bool opens = true;
    bool makesContexts = true;
  };

  FakeDriver(std::vector<std::string>* calls, bool enumeration, std::string list, std::map<std::string, Device> devices)
      : calls_(calls), enumeration_(enumeration), list_(std::move(list)), devices_(std::move(devices)) {}

  bool HasEnumeration() override { return enumeration_; }
  const char* DeviceList() override { return list_.c_str(); }
  // A null name means the default device: it is logged as "(default)" but looked up under the
  // empty name. An empty string passed by mistake would be logged as "open " instead, so the tests
  // can tell the two apart. The handle returned is the address of the map entry, which stays put
  // because the map is not changed after construction.
  void* OpenDevice(const char* name) override {
    const std::string key = name == nullptr ? std::string("(default)") : name;
    calls_->push_back("open " + key);
    auto found = devices_.find(name == nullptr ? std::string() : key);
    return found != devices_.end() && found->second.opens ? &found->second : nullptr;
  }
  void CloseDevice(void* device) override { calls_->push_back("close " + NameOf(device)); }
  // The attributes are pairs of key and value ended by a zero key, and null adds nothing to the
  // line. The context handle is the device's own pointer, which lets DestroyContext log the device
  // name through NameOf.
  void* CreateContext(void* device, const int* attributes) override {
    std::string text = "context " + NameOf(device);
    for (const int* at = attributes; at != nullptr && *at != 0; at += 2) text += " " + std::to_string(at[0]) + "=" + std::to_string(at[1]);
    calls_->push_back(text);
    return static_cast<Device*>(device)->makesContexts ? device : nullptr;
  }
  void DestroyContext(void* context) override { calls_->push_back("destroy " + NameOf(context)); }
  void* CurrentContext() override { return current_; }
  void MakeContextCurrent(void* context) override { current_ = context; }
  void GetVersion(void* device, int& major, int& minor) override {
    major = static_cast<Device*>(device)->major;
    minor = static_cast<Device*>(device)->minor;
  }
  // The factor and the speed are logged as whole numbers, so a change in their fractions would go
  // unnoticed.
  void SetWorld(int distanceModel, float dopplerFactor, float speedOfSound) override {
    calls_->push_back("world " + std::to_string(distanceModel) + " " + std::to_string(static_cast<int>(dopplerFactor)) + " " +
                      std::to_string(static_cast<int>(speedOfSound)));
  }
  bool Render(void*, std::int16_t*, int) override { return false; }

 private:
  // Finds the name by comparing addresses with the map's entries; a handle that is not one of them
  // gives "?", which makes a wrong close or destroy show up in the call list.
  std::string NameOf(void* device) const {
    for (const auto& [name, entry] : devices_) {
      if (&entry == device) return name.empty() ? "(default)" : name;
    }
    return "?";
  }

  std::vector<std::string>* calls_;
  bool enumeration_;
  std::string list_;
  std::map<std::string, Device> devices_;
  void* current_ = nullptr;
};

class AudioDeviceOpen : public ::testing::Test {
 protected:
  // The device and the log are singletons that outlast a test. This body runs before the members
  // are destroyed, so both are reset while calls, which the driver points to, and the folder still
  // exist.
  ~AudioDeviceOpen() override {
    sound::AudioDevice::Instance().Reset();
    debug::LogFile::Instance().Reset();
  }

  // Opens through the driver; the log's lines.
  std::string Open(bool enumeration, const std::string& list, std::map<std::string, FakeDriver::Device> devices) {
    calls.clear();
    const std::wstring log = folder_.Root() + L"audio.log";
    debug::LogFile::Instance().Open(log);
    sound::AudioDevice& audio = sound::AudioDevice::Instance();
    audio.UseDriver(std::make_unique<FakeDriver>(&calls, enumeration, list, std::move(devices)));
    audio.Open(nullptr, 2, 22050, 16);
    debug::LogFile::Instance().Close();
    std::ifstream in(folder_.Path() / "audio.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::vector<std::string> calls;

 private:
  testing_support::TempFolder folder_;
};

// The line logged when the world settings are made; the tests expect it last after a successful
// opening.
const std::string World = "world " + std::to_string(AL_LINEAR_DISTANCE) + " 10 3000";
const std::string Frequency = std::to_string(ALC_FREQUENCY) + "=22050";

// The walk goes on past the first fitting device: "newer" is asked for its version too, yet "new"
// is chosen because it comes earlier in the list.
TEST_F(AudioDeviceOpen, TheListIsWalkedAndTheFirstDeviceOfVersionOnePointOneIsOpened) {
  FakeDriver::Device old{1, 0};
  FakeDriver::Device broken;
  broken.opens = false;
  FakeDriver::Device mute;
  mute.makesContexts = false;
  // The length is passed because the names are separated by zero characters, at which a plain
  // conversion would stop. The names with their zeros take 4 + 7 + 5 + 4 + 6 = 26 characters, and
  // the 27th is the literal's own terminator, the empty name that ends the list.
  const std::string log = Open(true, std::string("old\0broken\0mute\0new\0newer\0", 27),
                               {{"old", old}, {"broken", broken}, {"mute", mute}, {"new", {}}, {"newer", {1, 2}}});
  EXPECT_TRUE(sound::AudioDevice::Instance().IsOpen());
  EXPECT_EQ(sound::AudioDevice::Instance().GetDeviceName(), "new");
  // A device that does not open leaves nothing to close, and one that makes no context is closed
  // without a destroy.
  const std::vector<std::string> expected = {
      // Each listed device is opened, asked for its version through a context of its own, closed.
      "open old", "context old", "destroy old", "close old", "open broken", "open mute", "context mute", "close mute",
      "open new", "context new", "destroy new", "close new", "open newer", "context newer", "destroy newer", "close newer",
      // Then the chosen one for good, with the frequency asked for.
      "open new", "context new " + Frequency, World};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(log, "");
}

TEST_F(AudioDeviceOpen, WithoutADeviceOfVersionOnePointOneTheDefaultDeviceIsCheckedInstead) {
  struct Case {
    const char* name;
    bool enumeration;
    std::string list;
    FakeDriver::Device defaultDevice;
    bool opens;
  };
  const Case cases[] = {
      {"listed devices all older", true, std::string("old\0", 5), {1, 1}, true},
      {"an empty list", true, std::string(), {1, 1}, true},
      {"no enumeration", false, std::string("new\0", 5), {1, 1}, true},
      {"the default device too old", true, std::string("old\0", 5), {1, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = Open(c.enumeration, c.list, {{"old", {1, 0}}, {"new", {}}, {"", c.defaultDevice}});
    EXPECT_EQ(sound::AudioDevice::Instance().IsOpen(), c.opens);
    // The name stays empty in both outcomes, so only IsOpen tells a working default device from
    // sound being off.
    EXPECT_EQ(sound::AudioDevice::Instance().GetDeviceName(), "");
    ASSERT_FALSE(calls.empty());
    const auto opened = std::find(calls.begin(), calls.end(), "open (default)");
    ASSERT_NE(opened, calls.end()) << "the default device, not the list's empty end";
    // The world settings are made last, and only if the device was accepted.
    EXPECT_EQ(c.opens, calls.back() == World);
    EXPECT_EQ(log.find("OpenAL version 1.1 required, sound disabled") != std::string::npos, !c.opens) << log;
  }
}

// Each failure undoes just what was done before it: nothing after a failed open, a close after a
// failed context, a destroy and then a close after a version that is too low. Version 0.9 is
// refused although its minor number is above 1.
TEST_F(AudioDeviceOpen, EachFailureIsOneLogLineAndLeavesSoundOff) {
  FakeDriver::Device shut;
  shut.opens = false;
  FakeDriver::Device mute;
  mute.makesContexts = false;
  struct Case {
    FakeDriver::Device device;
    const char* line;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {shut, "Cant open audio device, sound disabled", {"open (default)"}},
      {mute, "Cant create audio context, sound disabled", {"open (default)", "context (default) " + Frequency, "close (default)"}},
      {{0, 9}, "OpenAL version 1.1 required, sound disabled",
       {"open (default)", "context (default) " + Frequency, "destroy (default)", "close (default)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string log = Open(false, std::string(), {{"", c.device}});
    EXPECT_FALSE(sound::AudioDevice::Instance().IsOpen());
    EXPECT_EQ(calls, c.calls);
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

// Versions are single numbers here, with 101 the lowest accepted. 101 wins over 102 by its place
// in the list, and 100 or 0 alone gives the empty name.
TEST(AudioDeviceChoice, TheFirstDeviceOfVersionOnePointOneIsChosen) {
  EXPECT_EQ(sound::AudioDevice::ChooseDevice({{"old", 100}, {"new", 101}, {"newer", 102}}), "new");
  EXPECT_EQ(sound::AudioDevice::ChooseDevice({{"old", 100}, {"broken", 0}}), "");
  EXPECT_EQ(sound::AudioDevice::ChooseDevice({}), "");
}

}  // namespace
