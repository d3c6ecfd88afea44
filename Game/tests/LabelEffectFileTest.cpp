// The labels' effect file of the sample data compiles with the effect framework and offers what the
// label effect looks up.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Platform/Fx/Effect.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace {

std::string LabelEffectSource() {
  // The tests' data folder lies at Game/tests/data; the sample data at data/.
  std::string root = TEST_DATA_DIR;
  root.erase(root.size() - std::string("Game/tests/data").size());
  std::ifstream in(root + "data/Media/Effects/labels.fx", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(LabelEffectFile, CompilesWithItsTechniqueAndParameters) {
  gfx::Ptr<gfx::RecordingDirect3D> d3d = gfx::Ptr<gfx::RecordingDirect3D>::Adopt(new gfx::RecordingDirect3D());
  gfx::PresentParameters params;
  params.BackBufferWidth = params.BackBufferHeight = 4;
  params.Windowed = 1;
  gfx::Ptr<gfx::Device> device;
  ASSERT_TRUE(gfx::Succeeded(d3d->CreateDevice(0, gfx::DeviceTypeHal, nullptr, 0, &params, device.out())));
  const auto noIncludes = [](const std::string&, std::string&, std::string& error) {
    error = "no includes";
    return false;
  };
  const std::string source = LabelEffectSource();
  ASSERT_FALSE(source.empty());
  std::unique_ptr<fx::Effect> effect;
  std::string messages;
  ASSERT_TRUE(gfx::Succeeded(
      fx::CreateEffect(device.get(), source.data(), source.size(), "labels.fx", noIncludes, effect, &messages)))
      << messages;
  EXPECT_TRUE(messages.empty()) << messages;
  ASSERT_TRUE(gfx::Succeeded(effect->SetTechnique(0)));
  std::uint32_t passes = 0;
  ASSERT_TRUE(gfx::Succeeded(effect->Begin(&passes, 0)));
  EXPECT_EQ(passes, 1u);
  effect->End();
  for (const char* name : {"vBillBrdUp", "vBillBrdRight", "tTexture", "mViewProj", "vEyePos"}) {
    EXPECT_GE(effect->GetParameterByName(name), 0) << name;
  }
}

}  // namespace
