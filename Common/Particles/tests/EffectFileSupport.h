#pragma once
// What the particle library's tests of the sample effect files share: the file's text from the
// hand-written data tree, compiled with the effect framework on a recording device.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Platform/Fx/Effect.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace particles_test {

// The text of data/Media/Effects/<file>; empty when it does not open.
inline std::string SampleEffectSource(const std::string& file) {
  std::string root = TEST_DATA_DIR;
  root.erase(root.size() - std::string("Common/Particles/tests/data").size());
  std::ifstream in(root + "data/Media/Effects/" + file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sample effect file compiled on a recording device, without includes; a failure names the file
// and the compiler's messages, which must be empty.
inline ::testing::AssertionResult CompileSampleEffect(const std::string& file, gfx::Ptr<gfx::Device>& device,
                                                      std::unique_ptr<fx::Effect>& effect) {
  const std::string source = SampleEffectSource(file);
  if (source.empty()) return ::testing::AssertionFailure() << file << " not found";
  gfx::Ptr<gfx::RecordingDirect3D> d3d = gfx::Ptr<gfx::RecordingDirect3D>::Adopt(new gfx::RecordingDirect3D());
  gfx::PresentParameters params;
  params.BackBufferWidth = params.BackBufferHeight = 4;
  params.Windowed = 1;
  if (!gfx::Succeeded(d3d->CreateDevice(0, gfx::DeviceTypeHal, nullptr, 0, &params, device.out()))) {
    return ::testing::AssertionFailure() << "no recording device";
  }
  const auto noIncludes = [](const std::string&, std::string&, std::string& error) {
    error = "no includes";
    return false;
  };
  std::string messages;
  if (!gfx::Succeeded(fx::CreateEffect(device.get(), source.data(), source.size(), file.c_str(), noIncludes, effect,
                                       &messages)) ||
      !messages.empty()) {
    return ::testing::AssertionFailure() << file << ": " << messages;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace particles_test
