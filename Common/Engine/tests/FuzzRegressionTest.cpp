// Inputs the texture fuzz target found faults with, replayed: each loads or is refused with a
// documented error, and frees what it built (the sanitizer build checks for leaks and overflows).
#include <gtest/gtest.h>

#include <limits>

#define FUZZ_FINDINGS_THROW
#include "Engine/console/ConsoleTexture.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/TextureError.h"
#include "RenderTestSupport.h"
#include "fuzz/Replay.h"
#include "fuzz/TextureDataInput.h"

namespace {

using render_test::NullRendererTest;

// Findings arrive as exceptions and are caught per file, so one bad input is reported with its
// path and the rest are still replayed. The count at the end keeps the test from passing on an
// empty folder.
TEST_F(NullRendererTest, FuzzFindingsOfTexturesLoadOrFailCleanly) {
  const int inputs = fuzz::ReplayFolder(std::filesystem::path(TEST_DATA_DIR) / "fuzz" / "texture_data",
                                        [](const std::filesystem::path& path, const std::string& bytes) {
                                          try {
                                            fuzz::ReadTextureRecords(bytes);
                                          } catch (const fuzz::FindingError& e) {
                                            ADD_FAILURE() << path << ": " << e.what;
                                          }
                                        });
  EXPECT_GT(inputs, 0);
}

// The sizes overflow in different places. 65536 x 32768 is 2^31 texels, one more than an int
// holds, and at 4 bytes each 2^33 bytes; the largest int squared goes far beyond that. Create has
// to refuse them with its own error code before it allocates or multiplies in int.
TEST_F(NullRendererTest, AStaticTextureTooLargeToHoldIsRefusedWithoutOverflow) {
  const int huge = std::numeric_limits<int>::max();
  const struct {
    int width, height;
  } cases[] = {{huge, huge}, {huge, 2}, {65536, 32768}};
  for (const auto& c : cases) {
    render::StaticConsoleTextureImpl impl(nullptr, nullptr);
    try {
      impl.Create(render::TextureDesc(1, 0, c.width, c.height, 1, 1, render::FormatA8R8G8B8));
      ADD_FAILURE() << c.width << " x " << c.height << " made";
    } catch (const render::TextureError& e) {
      EXPECT_EQ(e.Code(), render::TextureNotSupported);
    }
  }
}

}  // namespace
