#pragma once
// What a modal loop calls once per turn: one whole frame of the application (its messages, input,
// game tick and drawing), so that the game keeps running behind a modal dialog.
namespace gui {

class FrameUpdateFunctor {
 public:
  virtual ~FrameUpdateFunctor() = default;
  virtual void operator()() = 0;
};

}  // namespace gui
