/*
 * Saves cursor descriptions through a context rooted in a temporary folder and loads them back.
 * One test checks the values, the order of the items in the file and the period worked out for a
 * negative one. The other damages a saved file and checks that a failed load throws and changes
 * nothing in the caller's description. The raw text is read and written through the folder, past
 * the context, so that the tests can see and cut the stored form.
 */
#include <gtest/gtest.h>

#include "Engine/render/CursorDescFile.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/tests/TempFolder.h"

namespace {

class CursorDescFileTest : public testing::Test {
 protected:
  TempFolder folder;
  // Declared after folder because its root is taken from it; members are made in the order of
  // their declaration.
  poly::PolyContext context{poly::PolyContext_Impl_CRT::Create(folder.Root())};
};

render::CursorDesc Sample(float period) {
  render::CursorDesc description;
  description.Size = 32;
  description.HotSpotX = 3;
  description.HotSpotY = 5;
  description.Texture = L"Cursors/arrow.dds";
  description.AnimationFrames = 4;
  description.AnimationSpeed = 0.25f;
  description.AnimationPeriod = period;
  description.LoopAnimation = true;
  return description;
}

TEST_F(CursorDescFileTest, ReadsItsItemsInOrderAndWorksOutAMissingPeriod) {
  struct Case {
    float stored;
    float expected;
  };
  // Only a negative period is replaced, by frames times speed: 4 x 0.25 = 1. A stored 0 is kept as
  // 0.
  for (const Case& c : {Case{2.5f, 2.5f}, Case{0.0f, 0.0f}, Case{-1.0f, 1.0f}}) {
    render::SaveCursorDesc(Sample(c.stored), L"arrow.cdsc", context);
    render::CursorDesc loaded;
    render::LoadCursorDesc(loaded, L"arrow.cdsc", context);
    EXPECT_EQ(loaded.Size, 32);
    EXPECT_EQ(loaded.HotSpotX, 3);
    EXPECT_EQ(loaded.HotSpotY, 5);
    EXPECT_EQ(loaded.Texture, L"Cursors/arrow.dds");
    EXPECT_EQ(loaded.AnimationFrames, 4);
    EXPECT_EQ(loaded.AnimationSpeed, 0.25f);
    EXPECT_EQ(loaded.AnimationPeriod, c.expected);
    EXPECT_TRUE(loaded.LoopAnimation);
  }
  const std::string text = folder.Read("arrow.cdsc");
  std::size_t at = text.find("<Cursor");
  for (const char* item : {"<Size>", "<HotSpotX>", "<HotSpotY>", "<Texture>", "<AnimationFrames>",
                           "<AnimationSpeed>", "<AnimationPeriod>", "<LoopAnimation>"}) {
    ASSERT_NE(at, std::string::npos) << item;
    // Each search starts where the last item was found, so an item out of order gives npos and
    // fails the next check, or the one after the loop for the last item.
    at = text.find(item, at);
  }
  EXPECT_NE(at, std::string::npos);
}

TEST_F(CursorDescFileTest, AMissingOrDamagedFileLeavesTheDescriptionAsItWas) {
  render::SaveCursorDesc(Sample(1.0f), L"whole.cdsc", context);
  const std::string whole = folder.Read("whole.cdsc");
  // The cut comes after the Size item, so a loader that filled the caller's description as it read
  // would leave 32 there instead of 7.
  folder.Write("cut.cdsc", whole.substr(0, whole.find("<AnimationSpeed>")));
  folder.Write("wrong.cdsc", std::string(whole).replace(whole.find("</Size>"), 7, "</Sise>"));
  for (const wchar_t* name : {L"cut.cdsc", L"wrong.cdsc", L"none.cdsc"}) {
    render::CursorDesc description;
    description.Size = 7;
    EXPECT_ANY_THROW(render::LoadCursorDesc(description, name, context));
    EXPECT_EQ(description.Size, 7);
  }
}

}  // namespace
