#pragma once
// What the engine's GL tests share: the window they draw on under an X display, and their frames
// compared with the PNG images in data/, exactly. A missing or different golden image is written to
// the build folder and the test fails, so a new picture is looked at before it is copied into the
// sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/RenderWindow.h"
#include "Platform/Image/ImageFile.h"
#include "Platform/Image/TextureFiles.h"
#include "Platform/Window/Window.h"

namespace engine_gl_test {

// With ENGINE_WINDOW_TESTS set, a shown window of size x size that the renderer draws on (none, and
// the test fails, when it cannot be made); otherwise none, and the renderer runs headless.
inline platform::WindowHandle OpenTestWindow(const wchar_t* title, int size, render::RenderWindow& renderWindow) {
  if (!std::getenv("ENGINE_WINDOW_TESTS")) return nullptr;
  platform::WindowDesc desc;
  desc.title = title;
  desc.clientWidth = desc.clientHeight = size;
  platform::WindowHandle window = platform::CreateWindow(desc);
  if (window == nullptr) {
    ADD_FAILURE() << platform::LastWindowError();
    return nullptr;
  }
  platform::ShowWindow(window, platform::SW_SHOW);
  renderWindow = render::RenderWindow(window, true);
  return window;
}

inline std::uint32_t At(const image::Image& i, unsigned x, unsigned y) {
  std::uint32_t v;
  std::memcpy(&v, i.At(0, 0).data() + (static_cast<std::size_t>(y) * i.width + x) * 4, 4);
  return v;
}

// The image in A8R8G8B8, whatever it was (alpha of formats without it: full).
inline image::Image Argb(const image::Image& i) {
  image::Image out;
  EXPECT_TRUE(image::ConvertImage(i, gfx::FormatA8R8G8B8, out));
  return out;
}

inline ::testing::AssertionResult MatchesGolden(const image::Image& picture, const std::string& name) {
  const image::Image argb = Argb(picture);
  const std::string golden = std::string(GOLDEN_DIR) + "/" + name + ".png";
  std::string why;
  bool same = false;
  if (std::filesystem::exists(golden)) {
    std::ifstream in(golden, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    image::Image expected;
    if (gfx::Failed(image::ReadImageFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                         expected, &why))) {
      why = "golden image " + golden + " unreadable: " + why;
    } else {
      const image::Image e = Argb(expected);
      if (e.width != argb.width || e.height != argb.height) {
        why = "golden image " + golden + " has another size";
      } else {
        same = true;
        for (unsigned y = 0; y < e.height && same; ++y)
          for (unsigned x = 0; x < e.width && same; ++x)
            if (At(e, x, y) != At(argb, x, y)) {
              std::ostringstream s;
              s << "first difference at (" << x << ", " << y << "): expected " << std::hex << At(e, x, y) << " got "
                << At(argb, x, y);
              why = s.str();
              same = false;
            }
      }
    }
  } else {
    why = "no golden image " + golden;
  }
  if (same) return ::testing::AssertionSuccess();
  std::filesystem::create_directories(GOLDEN_OUT_DIR);
  const std::string out = std::string(GOLDEN_OUT_DIR) + "/" + name + ".png";
  std::vector<std::uint8_t> file;
  image::WriteImageFile(argb, image::FilePng, file);
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                             static_cast<std::streamsize>(file.size()));
  return ::testing::AssertionFailure() << why << "; picture written to " << out;
}

// A scene cleared to black, the drawing, and the main view's back buffer read back.
inline image::Image DrawnFrame(render::d3dRender::d3dRenderer& renderer, const std::function<void()>& draw) {
  renderer.Clear(7, render::ColorValue(0, 0, 0, 1), 1.0f, 0);
  renderer.BeginScene();
  draw();
  renderer.EndScene();
  image::Image i;
  EXPECT_EQ(image::ReadSurface(renderer.GetView(0)->GetBackBuffer(), i), gfx::ResultOk);
  return i;
}

}  // namespace engine_gl_test
