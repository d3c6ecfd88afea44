// Every test of this binary starts on a file-system root of its own. The binary runs as one process,
// and one test's mounts (the test fonts, the test effects) would otherwise change what the next one
// loads: a renderer started after a font test finds a default font that it would not find alone.
#include <gtest/gtest.h>

#include "Foundation/poly/PolyContext.h"
#include "Foundation/poly/PolyContextVFS.h"

namespace {

class FreshRootPerTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    if (poly::GetRootContext()) poly::CreateRootContext();
  }
};

const bool installed = (testing::UnitTest::GetInstance()->listeners().Append(new FreshRootPerTest), true);

}  // namespace
