#pragma once
// The effect files of the engine's tests: a new file-system root whose "Effects/" mount is the tests'
// own effect folder (tests/data/Effects). It holds the colouring effect the main renderer loads when
// it starts, and the small effects the effect tests compile; "Fonts/" holds the test font as "Default".
#include <string>

#include "FontTestSupport.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"

namespace render_test {

inline void MountTestEffects() {
  poly::CreateRootContext()->Mount(L"Effects/",
                                   poly::PolyContext_Impl_CRT::Create(common::NarrowToWide(TEST_DATA_DIR "/Effects/")));
  MountTestFonts();
}

}  // namespace render_test
