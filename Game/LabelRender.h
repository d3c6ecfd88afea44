#pragma once
// Camera-facing textured quads (labels such as the circles that mark an order's target) collected
// during a frame and drawn in batches. For now it holds its label mode, which the application sets at
// start-up and the game window per label mode; the batches come with the game window's labels.
#include "Foundation/common/Singleton.h"

namespace managers {

class LabelRender {
 public:
  static constexpr int DefaultLabelMode = 4;

  static LabelRender& Instance();

  // Back to the state of a new renderer. For tests.
  void Reset();

  // Frees every batch, at the end of a mission.
  void Clear();

  int GetLabelMode() const { return labelMode_; }
  void SetLabelMode(int mode) { labelMode_ = mode; }

 private:
  friend struct Loki::CreateUsingNew<LabelRender>;
  LabelRender() = default;
  LabelRender(const LabelRender&) = delete;
  LabelRender& operator=(const LabelRender&) = delete;

  int labelMode_ = DefaultLabelMode;
};

}  // namespace managers
