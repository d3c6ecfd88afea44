// The effect files of the sample data that the game's own effects load (the labels, the loading
// screen's cross-fade, the minimap's pictures) compile with the effect framework and offer what those
// effects look up.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Fx/Effect.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace {

std::string SampleEffectSource(const std::string& file) {
  // The tests' data folder lies at Game/tests/data; the sample data at data/.
  std::string root = TEST_DATA_DIR;
  root.erase(root.size() - std::string("Game/tests/data").size());
  std::ifstream in(root + "data/Media/Effects/" + file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SampleEffectFiles, CompileWithTheirTechniqueAndParameters) {
  struct Case {
    const char* file;
    std::vector<const char*> parameters;
  };
  const Case cases[] = {
      {"labels.fx", {"vBillBrdUp", "vBillBrdRight", "tTexture", "mViewProj", "vEyePos"}},
      {"morphtex_tl.fx", {"tTextureFrom", "tTextureTo", "vCoeff", "vInvScreenSize"}},
      {"gui_fog.fx", {"TLParameters", "tTexture", "InvMapSize", "WarFogTexture"}},
      {"gui_strategic.fx", {"TLParameters", "tTexture", "InvMapSize", "WarFogTexture"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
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
    const std::string source = SampleEffectSource(c.file);
    ASSERT_FALSE(source.empty());
    std::unique_ptr<fx::Effect> effect;
    std::string messages;
    ASSERT_TRUE(gfx::Succeeded(
        fx::CreateEffect(device.get(), source.data(), source.size(), c.file, noIncludes, effect, &messages)))
        << messages;
    EXPECT_TRUE(messages.empty()) << messages;
    ASSERT_TRUE(gfx::Succeeded(effect->SetTechnique(0)));
    std::uint32_t passes = 0;
    ASSERT_TRUE(gfx::Succeeded(effect->Begin(&passes, 0)));
    EXPECT_EQ(passes, 1u);
    effect->End();
    for (const char* name : c.parameters) EXPECT_GE(effect->GetParameterByName(name), 0) << name;
  }
}

}  // namespace
