// The context code both OpenGL users share, on EGL (and, with GFX_WINDOW_TESTS set, on windows under an
// X display): the formats chosen and read back, a drawable's one format, the two profiles.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Gfx/GLContext.h"
#include "Platform/Window/Window.h"

namespace {

using gfx::GLDrawable;
using gfx::GLPixelFormat;
using gfx::GLProfile;

// Colour bits first, then red, green, blue, alpha, depth and stencil.
using Request = GLPixelFormat;

TEST(GLContextHeadless, TheClosestConfigurationIsChosenNotEglsOwnFirst) {
  struct Case {
    const char* what;
    GLPixelFormat request;
    int red, green, blue, alpha, depth, stencil;
  };
  // The expected bits are those of the configuration picked, not of the request: 5-5-5 comes back
  // as 5-6-5, the smallest that covers it. The table therefore counts on EGL offering these
  // configurations.
  const Case cases[] = {
      {"8-8-8-8 with depth 24 and stencil 8: exact", Request{32, 8, 8, 8, 8, 24, 8}, 8, 8, 8, 8, 24, 8},
      {"8-8-8: exact, not 10-bit", Request{24, 8, 8, 8, 0, 0, 0}, 8, 8, 8, 0, 0, 0},
      {"5-6-5 with depth 16: exact", Request{16, 5, 6, 5, 0, 16, 0}, 5, 6, 5, 0, 16, 0},
      {"5-5-5: the smallest meeting it", Request{15, 5, 5, 5, 0, 0, 0}, 5, 6, 5, 0, 0, 0},
      {"nothing asked: the smallest there is", Request{0, 0, 0, 0, 0, 0, 0}, 5, 6, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case takes a new drawable, so that no earlier choice can affect it.
    auto drawable = GLDrawable::Headless(8, 8);
    if (!drawable) GTEST_SKIP() << "no EGL here";
    const int format = drawable->ChooseFormat(c.request);
    ASSERT_GT(format, 0) << c.what;
    GLPixelFormat got;
    ASSERT_TRUE(drawable->DescribeFormat(format, got)) << c.what;
    EXPECT_EQ((std::vector<int>{got.redBits, got.greenBits, got.blueBits, got.alphaBits, got.depthBits, got.stencilBits}),
              (std::vector<int>{c.red, c.green, c.blue, c.alpha, c.depth, c.stencil}))
        << c.what;
  }
  // Needs no check for null: without EGL the loop above has already left the test through its
  // skip.
  auto drawable = GLDrawable::Headless(8, 8);
  EXPECT_EQ(drawable->ChooseFormat(Request{64, 16, 16, 16, 16, 0, 0}), 0) << "no configuration has 16-bit channels";
  // Number 0 is the answer for no match. Describing or setting it has to fail too, so a caller who
  // passes it on ends up without a format and gets an error text from CreateContext.
  GLPixelFormat none;
  EXPECT_FALSE(drawable->DescribeFormat(0, none));
  EXPECT_FALSE(drawable->SetFormat(0));
  std::string error;
  EXPECT_EQ(drawable->CreateContext(GLProfile::Compatibility, error), nullptr) << "no format set";
  EXPECT_FALSE(error.empty());
}

TEST(GLContextHeadless, ADrawableKeepsItsFirstFormatAndItsContextsDrawIntoIt) {
  auto drawable = GLDrawable::Headless(8, 8);
  if (!drawable) GTEST_SKIP() << "no EGL here";
  const int format = drawable->ChooseFormat(Request{32, 8, 8, 8, 8, 24, 8});
  // Both formats are chosen before either is set, which shows that choosing commits to nothing and
  // that SetFormat is what fixes the format.
  const int other = drawable->ChooseFormat(Request{16, 5, 6, 5, 0, 0, 0});
  ASSERT_TRUE(drawable->SetFormat(format));
  EXPECT_TRUE(drawable->SetFormat(format)) << "the same format again";
  EXPECT_FALSE(drawable->SetFormat(other));
  EXPECT_EQ(drawable->GetFormat(), format);

  struct Case {
    GLProfile profile;
    GLint mask;
  };
  for (const Case& c : {Case{GLProfile::Core33, GL_CONTEXT_CORE_PROFILE_BIT},
                        Case{GLProfile::Compatibility, GL_CONTEXT_COMPATIBILITY_PROFILE_BIT}}) {
    std::string error;
    auto context = drawable->CreateContext(c.profile, error);
    ASSERT_NE(context, nullptr) << error;
    // Nobody calls MakeCurrent here: creating the context must leave it current, and the GL calls
    // below depend on that.
    EXPECT_TRUE(context->IsCurrent());
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    // Masked before comparing, so other bits in the profile mask do not matter.
    EXPECT_EQ(mask & c.mask, c.mask);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::uint8_t rgba[4] = {};
    // (7, 7) is the last pixel of the 8x8 surface. The clear was pure green, so byte 1 of the RGBA
    // pixel must read 255.
    glReadPixels(7, 7, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[1], 255) << "the pbuffer is what it draws into";
    context.reset();
  }
}

TEST(GLContextHeadless, AResizedDrawableKeepsItsContextCurrentOnTheNewSize) {
  auto drawable = GLDrawable::Headless(8, 8);
  if (!drawable) GTEST_SKIP() << "no EGL here";
  ASSERT_TRUE(drawable->SetFormat(drawable->ChooseFormat(Request{32, 8, 8, 8, 8, 0, 0})));
  std::string error;
  auto context = drawable->CreateContext(GLProfile::Compatibility, error);
  ASSERT_NE(context, nullptr) << error;
  // Resized while the context is current. The context has to follow to the new surface by itself,
  // as nothing below makes it current again.
  drawable->Resize(32, 16);
  EXPECT_TRUE(context->IsCurrent());
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::uint8_t rgba[4] = {};
  // (31, 15) is the last pixel of the new 32x16 size and lies outside the old 8x8. Since rgba
  // starts at zero, a read that yields nothing fails the check.
  glReadPixels(31, 15, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_EQ(rgba[0], 255);
}

// A window keeps the format first set on it; a window made again takes another.
TEST(GLContextWindow, AWindowKeepsItsFormatUntilItIsMadeAgain) {
  if (!std::getenv("GFX_WINDOW_TESTS")) GTEST_SKIP() << "windows only under an X display";
  platform::WindowDesc desc;
  desc.title = L"context test";
  desc.clientWidth = desc.clientHeight = 16;
  platform::WindowHandle window = platform::CreateWindow(desc);
  ASSERT_NE(window, nullptr) << platform::LastWindowError();
  {
    // This scope ends before the window is made again, so no drawable or context still points at
    // the SDL window that gets replaced.
    auto drawable = GLDrawable::OfWindow(window);
    ASSERT_NE(drawable, nullptr);
    const GLPixelFormat single = Request{32, 8, 8, 8, 8, 24, 8};
    ASSERT_TRUE(drawable->SetFormat(drawable->ChooseFormat(single)));
    std::string error;
    auto context = drawable->CreateContext(GLProfile::Compatibility, error);
    ASSERT_NE(context, nullptr) << error;
    GLPixelFormat got;
    // A window's drawable has the one format number 1. Before a context exists, describing it
    // returns the request; asked here, after CreateContext, it returns what SDL reports.
    ASSERT_TRUE(drawable->DescribeFormat(1, got));
    EXPECT_EQ(got.alphaBits, 8) << "read back from the context";
    EXPECT_EQ(got.stencilBits, 8);
    EXPECT_FALSE(got.doubleBuffer);
    context.reset();
    // A second drawable on the same window meets the format the first one set, because formats are
    // recorded by SDL window id and not in the drawable. The comparison is with the earlier
    // request, not with the bits read back.
    auto again = GLDrawable::OfWindow(window);
    EXPECT_FALSE(again->SetFormat(again->ChooseFormat(Request{16, 5, 6, 5, 0, 16, 0})));
    EXPECT_TRUE(again->SetFormat(again->ChooseFormat(single))) << "the same format again";
  }
  ASSERT_TRUE(platform::RecreateWindow(window));
  // The new SDL window has a new id and so no recorded format, and the 5-6-5 request refused above
  // now goes through.
  auto drawable = GLDrawable::OfWindow(window);
  EXPECT_TRUE(drawable->SetFormat(drawable->ChooseFormat(Request{16, 5, 6, 5, 0, 16, 0})));
  drawable.reset();
  platform::DestroyWindow(window);
}

}  // namespace
