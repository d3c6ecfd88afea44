// The map's effect files of the sample data compile with the effect framework and offer what the map
// effects look up: their technique and every parameter.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Fx/Effect.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace {

// One row of the test: a file is compiled anew for each technique listed, so terrain.fx, with two
// rows, is compiled twice.
struct EffectFileCase {
  const char* file;
  const char* technique;  // empty: the first
  std::vector<const char*> parameters;
};

// Added to the terrain blend, decal and spline rows; the Water.fx and TechShadowGen rows go
// without.
const std::vector<const char*> kWarFog = {"InvMapSize", "WarFogTexture"};

// Takes `names` by value, so it grows its own copy and leaves `more`, the shared list, as it was.
std::vector<const char*> WithWarFog(std::vector<const char*> names, const std::vector<const char*>& more) {
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

std::vector<EffectFileCase> EffectFileCases() {
  return {
      {"terrain.fx", "TechLayerBlend",
       WithWarFog({"matViewProj", "matLightViewProj", "matShadowTexProj", "vLayers", "vLightDir", "cLightDiffuse",
             "cLightAmbient", "vParams", "tDiffuseMap", "tBlendMap", "tShadowMap", "matLayer0", "matLayer1",
             "matLayer2", "tLayerTex0", "tLayerTex1", "tLayerTex2", "tColorMap"},
            kWarFog)},
      {"terrain.fx", "TechShadowGen", {"matLightViewProj", "tShadowMap"}},
      {"decals.fx", "",
       WithWarFog({"matViewProj", "matLightViewProj", "matShadowTexProj", "vLightDir", "cLightDiffuse", "cLightAmbient",
             "tShadowMap", "tBaseTexture", "tBumpTexture", "vEyePos"},
            kWarFog)},
      {"Water.fx", "TechDefault",
       {"matViewProj", "vLightDir", "cLightDiffuse", "cLightAmbient", "vEyePos", "tCubeEnvMap", "tBumpTex",
        "tGradientTex", "vParams", "vBumpSpeed", "matLightViewProj", "matShadowTexProj", "tShadowMap"}},
      {"splines.fx", "",
       WithWarFog({"matViewProj", "matLightViewProj", "matShadowTexProj", "vLightDir", "cLightDiffuse", "cLightAmbient",
             "tShadowMap", "tBaseTexture"},
            kWarFog)},
  };
}

// Gives the file's bytes, or an empty string if it can't be opened, which the test's check of the
// source turns into a failure.
std::string MapEffectSource(const std::string& file) {
  // The tests' data folder lies at Common/GameComponents/tests/data; the sample data at data/.
  std::string root = TEST_DATA_DIR;
  // Cuts by length alone, without comparing the text, so TEST_DATA_DIR must end in exactly this
  // path with no slash after it: "/src/Common/GameComponents/tests/data" leaves "/src/", whose
  // slash the next line relies on.
  root.erase(root.size() - std::string("Common/GameComponents/tests/data").size());
  std::ifstream in(root + "data/Media/Effects/" + file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(MapEffectFiles, CompileWithTheirTechniquesAndParameters) {
  gfx::Ptr<gfx::RecordingDirect3D> d3d = gfx::Ptr<gfx::RecordingDirect3D>::Adopt(new gfx::RecordingDirect3D());
  gfx::PresentParameters params;
  params.BackBufferWidth = params.BackBufferHeight = 4;
  params.Windowed = 1;
  gfx::Ptr<gfx::Device> device;
  ASSERT_TRUE(gfx::Succeeded(d3d->CreateDevice(0, gfx::DeviceTypeHal, nullptr, 0, &params, device.out())));
  // Refuses every include, so each effect file has to be complete in itself.
  const auto noIncludes = [](const std::string&, std::string&, std::string& error) {
    error = "no includes";
    return false;
  };
  // A failed ASSERT leaves the whole test, so later rows don't run; a failed EXPECT lets the row
  // go on. The trace names the row in either case.
  for (const EffectFileCase& c : EffectFileCases()) {
    SCOPED_TRACE(std::string(c.file) + " " + c.technique);
    const std::string source = MapEffectSource(c.file);
    ASSERT_FALSE(source.empty());
    std::unique_ptr<fx::Effect> effect;
    std::string messages;
    ASSERT_TRUE(gfx::Succeeded(
        fx::CreateEffect(device.get(), source.data(), source.size(), c.file, noIncludes, effect, &messages)))
        << messages;
    // Success alone is not enough: a warning that still lets the effect compile fails here.
    EXPECT_TRUE(messages.empty()) << messages;
    // An empty name keeps index 0, the first technique; a negative index from the lookup stops
    // before SetTechnique.
    int technique = 0;
    if (*c.technique != '\0') technique = effect->GetTechniqueByName(c.technique);
    ASSERT_GE(technique, 0);
    ASSERT_TRUE(gfx::Succeeded(effect->SetTechnique(technique)));
    std::uint32_t passes = 0;
    ASSERT_TRUE(gfx::Succeeded(effect->Begin(&passes, 0)));
    EXPECT_EQ(passes, 1u);
    effect->End();
    // Index 0 is a valid parameter. The names are looked up in the effect, not in the technique
    // set above, and each missing one is reported in the same run.
    for (const char* name : c.parameters) EXPECT_GE(effect->GetParameterByName(name), 0) << name;
  }
}

}  // namespace
