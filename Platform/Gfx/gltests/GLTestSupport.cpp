/*
 * Draws test scenes on a real device, reads the frame back and compares it byte by byte with a
 * stored PNG. SetUp makes the optional window, then the Direct3D object, then the device; TearDown
 * releases them in reverse. Frame passes the back buffer to ReadBack, and a test hands the
 * resulting Image to MatchesGolden. A failed read-back travels as an empty Image and becomes a
 * test failure only in MatchesGolden.
 */
#include "GLTestSupport.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "Platform/Window/Window.h"

namespace gfx_test {

Image ReadBack(gfx::Device& device, gfx::Surface& target) {
  gfx::SurfaceDesc desc;
  target.GetDesc(&desc);
  gfx::Ptr<gfx::Surface> copy;
  Image image;
  if (gfx::Failed(device.CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, gfx::PoolSystemMem,
                                                    copy.out())))
    return image;
  if (gfx::Failed(device.GetRenderTargetData(&target, copy.get()))) return image;
  gfx::LockedRect locked;
  if (gfx::Failed(copy->LockRect(&locked, nullptr, gfx::LockReadOnly))) return image;
  image.width = desc.Width;
  image.height = desc.Height;
  image.argb.resize(static_cast<std::size_t>(desc.Width) * desc.Height);
  // Rows are copied one at a time because Pitch may exceed the 4 * Width bytes of pixels in a row;
  // the target must have four bytes per pixel.
  for (unsigned y = 0; y < desc.Height; ++y)
    std::memcpy(&image.argb[static_cast<std::size_t>(y) * desc.Width],
                static_cast<const std::uint8_t*>(locked.Bits) + static_cast<std::size_t>(y) * locked.Pitch,
                desc.Width * 4);
  copy->UnlockRect();
  // The X byte carries no defined value, so it is forced to opaque; otherwise an exact comparison
  // could fail on bits nobody drew.
  if (desc.Format == gfx::FormatX8R8G8B8)
    for (auto& p : image.argb) p |= 0xFF000000u;
  return image;
}

::testing::AssertionResult MatchesGolden(const Image& image, const std::string& name) {
  if (image.argb.empty()) return ::testing::AssertionFailure() << "no image read back";
  std::vector<std::uint8_t> rgba(image.argb.size() * 4);
  for (std::size_t i = 0; i < image.argb.size(); ++i) {
    const std::uint32_t p = image.argb[i];
    // Shifts reorder the word into the bytes PNG uses: 0xFF102030 becomes 10 20 30 FF.
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(p >> 16);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(p);
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(p >> 24);
  }
  const std::string golden = std::string(GOLDEN_DIR) + "/" + name + ".png";
  int w = 0, h = 0, channels = 0;
  // The final 4 makes stb expand the file to RGBA whatever it stores, so once the sizes agree both
  // buffers have equal length.
  stbi_uc* expected = stbi_load(golden.c_str(), &w, &h, &channels, 4);
  std::ostringstream why;
  bool same = false;
  if (!expected) {
    why << "no golden image " << golden;
  } else if (static_cast<unsigned>(w) != image.width || static_cast<unsigned>(h) != image.height) {
    why << "golden image is " << w << "x" << h << ", frame " << image.width << "x" << image.height;
  } else {
    same = true;
    for (std::size_t i = 0; i < rgba.size(); ++i)
      if (rgba[i] != expected[i]) {
        // Byte index to pixel: with width 64, i = 1030 gives p = 257, which is column 1 of row 4.
        const std::size_t p = i / 4;
        why << "first difference at (" << p % image.width << ", " << p / image.width << "): expected RGBA "
            << int(expected[p * 4]) << "," << int(expected[p * 4 + 1]) << "," << int(expected[p * 4 + 2]) << ","
            << int(expected[p * 4 + 3]) << " got " << int(rgba[p * 4]) << "," << int(rgba[p * 4 + 1]) << ","
            << int(rgba[p * 4 + 2]) << "," << int(rgba[p * 4 + 3]);
        same = false;
        break;
      }
  }
  if (expected) stbi_image_free(expected);
  if (same) return ::testing::AssertionSuccess();
  std::filesystem::create_directories(GOLDEN_OUT_DIR);
  const std::string out = std::string(GOLDEN_OUT_DIR) + "/" + name + ".png";
  stbi_write_png(out.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 4, rgba.data(),
                 static_cast<int>(image.width * 4));
  return ::testing::AssertionFailure() << why.str() << "; frame written to " << out;
}

void GLDeviceTest::SetUp() {
  // Under an X display the same scenes run on a window's context and must give the same pixels.
  gfx::WindowHandle focus = nullptr;
  if (std::getenv("GFX_WINDOW_TESTS")) {
    platform::WindowDesc desc;
    desc.title = L"gfx test";
    desc.clientWidth = desc.clientHeight = Size;
    window_ = platform::CreateWindow(desc);
    ASSERT_NE(window_, nullptr) << platform::LastWindowError();
    platform::ShowWindow(window_, platform::SW_SHOW);
    focus = window_;
  }
  d3d_ = gfx::Ptr<gfx::Direct3D>::Adopt(gfx::CreateGLDirect3D(gfx::WindowHostFactory()));
  params_.BackBufferWidth = Size;
  params_.BackBufferHeight = Size;
  params_.BackBufferFormat = gfx::FormatA8R8G8B8;
  params_.BackBufferCount = 1;
  params_.SwapEffect = gfx::SwapDiscard;
  params_.Windowed = 1;
  params_.EnableAutoDepthStencil = 1;
  params_.AutoDepthStencilFormat = gfx::FormatD24S8;
  params_.PresentationInterval = gfx::PresentIntervalImmediate;
  const gfx::Result r = d3d_->CreateDevice(gfx::DefaultAdapter, gfx::DeviceTypeHal, focus,
                                           gfx::CreateHardwareVertexProcessing, &params_, device_.out());
  // A skip here also keeps the test body from running, so Frame does not meet a null device_.
  if (gfx::Failed(r)) GTEST_SKIP() << "no OpenGL device here";
}

void GLDeviceTest::TearDown() {
  // The device goes before the window it was created on. This also runs after a failed or skipped
  // SetUp, when window_ may still be null.
  device_.reset();
  d3d_.reset();
  if (window_) platform::DestroyWindow(window_);
}

// Call this before presenting: under SwapDiscard, Direct3D promises nothing about the back
// buffer's contents afterwards.
Image GLDeviceTest::Frame() {
  gfx::Ptr<gfx::Surface> back;
  device_->GetBackBuffer(0, 0, gfx::BackBufferMono, back.out());
  return ReadBack(*device_, *back);
}

}  // namespace gfx_test
