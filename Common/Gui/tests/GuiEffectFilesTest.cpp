// The four GUI effect files of the sample data, compiled by the effect framework on the recording
// device: each has a technique 0 that runs, "TLParameters" as a four-float vector and, for the
// textured ones, the texture "tTexture".
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Gui/GuiEffects.h"
#include "Platform/Fx/Effect.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace gui_test {
namespace {

// Builds the path as GAME_MEDIA_DIR/name.fx, since the effect constants carry no extension, and
// narrows the name one character at a time, which works for plain ASCII names. A file that does
// not open records a non-fatal failure and gives an empty string, so the caller has to check for
// that before compiling.
std::string ReadEffectFile(const wchar_t* effectFile) {
  const std::wstring wide(effectFile);
  const std::string path = std::string(GAME_MEDIA_DIR) + "/" + std::string(wide.begin(), wide.end()) + ".fx";
  // Binary mode hands the compiler the bytes as stored, with no line-ending translation.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(GuiEffectFilesTest, EachFileCompilesWithTechniqueZeroAndItsParameters) {
  gfx::Ptr<gfx::RecordingDirect3D> d3d = gfx::Ptr<gfx::RecordingDirect3D>::Adopt(new gfx::RecordingDirect3D());
  gfx::Ptr<gfx::Device> device;
  gfx::PresentParameters p;
  p.BackBufferWidth = p.BackBufferHeight = 8;
  p.Windowed = 1;
  ASSERT_EQ(d3d->CreateDevice(0, gfx::DeviceTypeHal, nullptr, 0x40, &p, device.out()), gfx::ResultOk);

  struct Case {
    const wchar_t* file;
    bool textured;
  };
  // The flag is tested in both directions below: a textured effect must have "tTexture" and the
  // plain one must not.
  const Case cases[] = {{gui::VertexColorEffect::EffectFile, false},
                        {gui::TextureEffect::EffectFile, true},
                        {gui::TextureVColorModEffect::EffectFile, true},
                        {gui::PatternLineEffect::EffectFile, true}};
  // Refuses every include request, so each effect has to compile from its own source alone.
  const fx::IncludeCallback noIncludes = [](const std::string&, std::string&, std::string& error) {
    error = "the GUI effects include nothing";
    return false;
  };
  for (const Case& c : cases) {
    const std::wstring wide(c.file);
    SCOPED_TRACE(std::string(wide.begin(), wide.end()));
    const std::string source = ReadEffectFile(c.file);
    ASSERT_FALSE(source.empty());
    std::unique_ptr<fx::Effect> effect;
    std::string messages;
    ASSERT_EQ(fx::CreateEffect(device.get(), source.data(), source.size(), "gui.fx", noIncludes, effect, &messages),
              gfx::ResultOk)
        << messages;
    // A compile that succeeds but leaves messages behind still fails the test.
    EXPECT_EQ(messages, "");
    // Fatal, because the description of technique 0 is dereferenced on the next line.
    ASSERT_GE(effect->GetTechniqueCount(), 1u);
    EXPECT_EQ(effect->GetTechniqueDesc(0)->Passes, 1u);

    const int tl = effect->GetParameterByName("TLParameters");
    // A negative index means the name was not found; stopping here keeps it from being used as an
    // index below.
    ASSERT_GE(tl, 0);
    EXPECT_EQ(effect->GetParameterDesc(tl)->Class, fx::ClassVector);
    EXPECT_EQ(effect->GetParameterDesc(tl)->Columns, 4u);
    const int texture = effect->GetParameterByName("tTexture");
    EXPECT_EQ(texture >= 0, c.textured);
    if (texture >= 0) {
      EXPECT_EQ(effect->GetParameterDesc(texture)->Type, fx::TypeTexture);
    }

    // The values are not read back; only the result of SetVector is checked.
    const float screen[4] = {1.0f / 64.0f, 1.0f / 32.0f, 63.0f / 64.0f, 31.0f / 32.0f};
    EXPECT_EQ(effect->SetTechnique(0), gfx::ResultOk);
    EXPECT_EQ(effect->SetVector(tl, screen), gfx::ResultOk);
    // Begin reports the pass count through this variable, and it has to agree with the one pass of
    // the technique description. The pass calls must then sit between Begin and End.
    std::uint32_t passes = 0;
    EXPECT_EQ(effect->Begin(&passes, 0), gfx::ResultOk);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(effect->BeginPass(0), gfx::ResultOk);
    EXPECT_EQ(effect->EndPass(), gfx::ResultOk);
    EXPECT_EQ(effect->End(), gfx::ResultOk);
  }
}

}  // namespace
}  // namespace gui_test
