/*
 * Records a drag as two corners and draws its outline once both sides reach MinimumSpan.
 */
#include "Game/Hud/SelectionFrame.h"

#include <algorithm>

#include "Gui/WindowManager.h"

void SelectionFrame::Reset() {
  startSelection.clear();
  dragging = false;
  x1 = x2 = y1 = y2 = 0;
}

void SelectionFrame::Begin(int x, int y, bool addMode, const std::vector<objects::GameObjectPtr>& selection) {
  x1 = x2 = x;
  y1 = y2 = y;
  dragging = true;
  add = addMode;
  startSelection = selection;
}

void SelectionFrame::Draw(float depth) const {
  if (!dragging || !Spans(MinimumSpan)) return;
  // The drag may run in any direction: from (50, 40) to (20, 90) gives left 20, top 40, right 50,
  // bottom 90.
  const gui::Rect rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  gui::WindowManager::Instance().GetBufferPool().AddColorFrame(rect, depth, Colour);
}
