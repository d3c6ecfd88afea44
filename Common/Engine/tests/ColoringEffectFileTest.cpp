// The colouring effect file of the sample data compiles with the effect framework and has what the
// colouring effect looks up: technique 0 with one pass, and its four parameters.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Platform/Fx/Effect.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace {

// Read in binary so that the compiler gets the bytes as stored. A file that cannot be opened gives
// an empty string, which the test checks before it compiles anything.
std::string ColoringSource() {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/../../../../data/Media/Effects/Coloring.fx", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ColoringEffectFile, CompilesWithTechniqueZeroAndTheFourParameters) {
  const std::string source = ColoringSource();
  ASSERT_FALSE(source.empty());
  gfx::Ptr<gfx::RecordingDirect3D> d3d = gfx::Ptr<gfx::RecordingDirect3D>::Adopt(new gfx::RecordingDirect3D());
  gfx::PresentParameters params;
  params.BackBufferWidth = params.BackBufferHeight = 4;
  params.Windowed = 1;
  gfx::Ptr<gfx::Device> device;
  ASSERT_TRUE(gfx::Succeeded(d3d->CreateDevice(0, gfx::DeviceTypeHal, nullptr, 0, &params, device.out())));
  std::unique_ptr<fx::Effect> effect;
  std::string messages;
  // Refuses every include, so the effect file has to be complete in itself.
  const auto noIncludes = [](const std::string&, std::string&, std::string& error) {
    error = "no includes";
    return false;
  };
  ASSERT_TRUE(gfx::Succeeded(fx::CreateEffect(device.get(), source.data(), source.size(), "Coloring.fx", noIncludes,
                                              effect, &messages)))
      << messages;
  // A successful compilation that leaves any message, even a warning, fails the test.
  EXPECT_TRUE(messages.empty()) << messages;
  ASSERT_GE(effect->GetTechniqueCount(), 1u);
  std::uint32_t passes = 0;
  // The technique is selected before Begin, because Begin reports the pass count of the current
  // technique; End closes that Begin before the parameters are looked up.
  ASSERT_TRUE(gfx::Succeeded(effect->SetTechnique(0)));
  ASSERT_TRUE(gfx::Succeeded(effect->Begin(&passes, 0)));
  EXPECT_EQ(passes, 1u);
  effect->End();
  // The lookup gives an index from 0 up, and a negative one counts as a parameter that was not
  // found.
  for (const char* name : {"matWorld", "matViewProj", "vColor", "vParams"})
    EXPECT_GE(effect->GetParameterByName(name), 0) << name;
}

}  // namespace
