#pragma once
// The rubber band of the game screen: the player presses the left button on the map and drags, and
// every unit of the player's own inside the dragged rectangle is selected, live while the button is
// held. The frame keeps the selection from before the drag, so that leaving through the menu in the
// middle of a drag can put it back. The game window drives it (BeginFrameSelection and the rest).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Foundation/geometry/Frustrum.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"

class SelectionFrame {
 public:
  // A rectangle narrower than this in either direction selects and draws nothing.
  static constexpr int MinimumSpan = 6;
  static constexpr std::uint32_t Colour = 0xff00ff00;

  SelectionFrame() = default;
  ~SelectionFrame() = default;
  SelectionFrame(const SelectionFrame&) = delete;
  SelectionFrame& operator=(const SelectionFrame&) = delete;

  // Empty list, not dragging, all corners 0.
  void Reset();
  // The outline into the GUI's draw buffers at the depth while it spans MinimumSpan both ways.
  void Draw(float depth) const;

  void Begin(int x, int y, bool add, const std::vector<objects::GameObjectPtr>& selection);
  void SetSecondCorner(int x, int y) {
    x2 = x;
    y2 = y;
  }
  bool IsDragging() const { return dragging; }
  // Whether both sides reach the span.
  bool Spans(int span) const { return std::abs(x1 - x2) >= span && std::abs(y1 - y2) >= span; }

  // Corner 1 is where the drag began.
  int x1 = 0;
  int x2 = 0;
  int y1 = 0;
  int y2 = 0;
  math::frustrum frustum;
  std::vector<objects::GameObjectPtr> startSelection;
  bool add = false;
  bool dragging = false;
};
